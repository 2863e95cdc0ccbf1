#pragma once
// Helpers of the object-model tests: a journal of calls, and a controlled object and a controller
// that write every call they receive into it and can act during a call.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "Common/math/Vector.h"
#include "Common/object/ControlledObject.h"
#include "Common/object/VarMessage.h"
#include "tests/Common/base/ArchiveTestSupport.h"

// A vector as a tuple, for comparisons in tests.
inline std::tuple<f32, f32, f32> XYZ(const Vector3& v)
{
    return {v.x, v.y, v.z};
}

// The calls seen, in order, as "name.Hook".
inline std::vector<std::string>& Journal()
{
    static std::vector<std::string> journal;
    return journal;
}

// The journal lines that end with ".hook".
inline std::vector<std::string> JournalOf(const std::string& hook)
{
    std::vector<std::string> lines;
    for (const std::string& line : Journal())
        if (line.size() > hook.size() && line.compare(line.size() - hook.size(), hook.size(), hook) == 0 &&
            line[line.size() - hook.size() - 1] == '.')
            lines.push_back(line);
    return lines;
}

// A handler's answer to a message: true when it consumes it; it may leave a result.
typedef std::function<bool(const VarMessage& msg, Var*& result)> Answer;

// "name.Msg <id in hex>", the journal line of a message seen.
inline std::string MessageLine(const std::string& name, const VarMessage& msg)
{
    char id[16];
    std::snprintf(id, sizeof id, "%x", unsigned(msg.m_nID));
    return name + ".Msg " + id;
}

// Descriptors of test classes (not registered): a class with the given ID and base.
constexpr Class TestClass(u32 id, const char* name, const Class* base)
{
    return Class{id, name, "test class", 0, base, nullptr, nullptr, nullptr};
}

// A controller that journals its hooks and runs m_action(hook) after journaling each.
class Probe : public BaseController
{
public:
    static inline const Class StaticClass = TestClass(2999, "Probe", CLASSOF(BaseController));
    const Class* DynamicClass() const override { return m_pClass; }

    void Animate(float) override { Call("Animate"); }
    void PostAnimate(float) override { Call("PostAnimate"); }
    void UpdateConstraints(float) override { Call("UpdateConstraints"); }
    void NotifyWarp(bool) override { Call("NotifyWarp"); }
    void Fixup(Archive&) override { Call("Fixup"); }
    bool MessageProc(const VarMessage& msg, Var*& result) override
    {
        Journal().push_back(MessageLine(m_name, msg));
        return m_answer ? m_answer(msg, result) : false;
    }
    void Destroy() override
    {
        Call("Destroy");
        if (m_bLeaveOnDestroy)
            BaseController::Destroy();
        else
            Target::Destroy(); // a faulty class that forgets to leave its owner
    }

    void Call(const char* hook)
    {
        Journal().push_back(m_name + "." + hook);
        if (m_action)
            m_action(hook);
    }

    std::string m_name;
    const Class* m_pClass = &StaticClass;
    bool m_bLeaveOnDestroy = true;
    std::function<void(const std::string&)> m_action;
    Answer m_answer;
};

// A controlled object that journals its own hooks and answers the scene questions of the update
// from its fields.
class Subject : public ControlledObject
{
public:
    static inline const Class StaticClass = TestClass(2998, "Subject", CLASSOF(ControlledObject));
    const Class* DynamicClass() const override { return m_pClass; }

    void Animate(float) override { Note("Animate"); }
    void Validate() override { Note(mFlags.TestFlag(UPDATE_PENDING) ? "Validate(pending)" : "Validate"); }

    // Answers with m_answer when it has one, else as every controlled object does.
    bool MessageProc(const VarMessage& msg, Var*& result) override
    {
        Journal().push_back(MessageLine(m_name, msg));
        return m_answer ? m_answer(msg, result) : ControlledObject::MessageProc(msg, result);
    }

    void Note(const std::string& hook) { Journal().push_back(m_name + "." + hook); }

    std::string m_name = "obj";
    const Class* m_pClass = &StaticClass;
    Answer m_answer;

    // The scene as the object sees it.
    bool m_bInScene = false;
    bool m_bFirstList = false;
    bool m_bCulled = false;
    float m_fContribution = 0.0f;
    u8 m_nProximityClass = 0;
    // What the update stored.
    int m_nContribution = -1;
    int m_nProximity = -1;

protected:
    bool InScene(bool& firstList) const override
    {
        firstList = m_bFirstList;
        return m_bInScene;
    }
    bool IsCulled() const override
    {
        Journal().push_back(m_name + ".Cull");
        return m_bCulled;
    }
    float SceneContribution() const override
    {
        Journal().push_back(m_name + ".Contribution");
        return m_fContribution;
    }
    u8 SceneProximity() const override
    {
        Journal().push_back(m_name + ".Proximity");
        return m_nProximityClass;
    }
    void StoreSceneMeasures(u8 contribution, u8 proximity) override
    {
        m_nContribution = contribution;
        m_nProximity = proximity;
    }
};

// Makes objects and controllers for one test, destroys every object it made at the end (objects
// and their controllers hold each other until then) and checks that nothing was reported that
// the test did not expect.
class ObjectTest : public ::testing::Test
{
protected:
    void SetUp() override { Journal().clear(); }
    void TearDown() override
    {
        for (Handle<Subject>& object : m_objects)
            object->Destroy();
        m_objects.clear();
        EXPECT_TRUE(m_dialogs.Quiet()) << "unexpected report: " << m_dialogs.Texts().front();
    }

    Subject* MakeSubject(const char* name = "obj")
    {
        m_objects.emplace_back(new Subject);
        m_objects.back()->m_name = name;
        return m_objects.back().Ptr();
    }
    static Handle<Probe> MakeProbe(const char* name)
    {
        Handle<Probe> probe = BaseController::Construct<Probe>();
        probe->m_name = name;
        return probe;
    }
    // A probe attached to the object at the priority.
    static Handle<Probe> Attach(Subject* object, const char* name, u32 priority)
    {
        Handle<Probe> probe = MakeProbe(name);
        probe->SetOwner(Handle<ControlledObject>(object), priority);
        return probe;
    }
    // The names of the object's controllers in chain order.
    static std::vector<std::string> Chain(const ControlledObject* object)
    {
        std::vector<std::string> names;
        for (BaseController* c = object->mControllers.Ptr(); c; c = c->m_hNext.Ptr())
            names.push_back(static_cast<Probe*>(c)->m_name);
        return names;
    }
    // The reports made so far, which the test expected; forgets them.
    static std::vector<std::string> TakeReports()
    {
        std::vector<std::string> texts = DialogRecorder::Texts();
        DialogRecorder::Texts().clear();
        return texts;
    }

    DialogRecorder m_dialogs;
    std::vector<Handle<Subject>> m_objects;
};

typedef std::vector<std::string> Lines;

#pragma once
// The simple conditions among the motion components: they only accept or reject a transition and
// change nothing in its evaluation. The surface materials under the next contact, a scripted
// condition, the rejections noted earlier in the same list evaluation, the current and next
// contacts, the states the actor was in lately, and an inert placeholder. Those that need no
// backtracking decide in the rejection pass before evaluation.

#include "Common/actor/Component.h"
#include "Common/base/Array.h"

class ActorAnchor;
class Var;

// The material classes under the next contact: the effect classes of its surface's materials
// (their class bits in the material-effect table) must share a bit with any-of, hold every bit of
// all-of and none of none-of.
class ComponentMaterial : public Component
{
    VEK_DECLARE_CLASS(ComponentMaterial)

    ComponentMaterial() = default;
    // Base record, any-of; from project version 44 none-of, then all-of.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentMaterial(*this); }
    // A contact without a layer that counts (a loaded, collidable material whose effect class is
    // in the table) rejects.
    EvalResult Evaluate(ComponentListContext& clc) const override;

    // The class bits of the contact's layers that count; false when none counts.
    static bool MaterialMask(const ActorAnchor& anchor, u32& dwMask);

    Flags m_AnyOf{1};
    Flags m_AllOf{0};
    Flags m_NoneOf{0};

private:
    ComponentMaterial(const ComponentMaterial&) = default;
};

// A scripted condition evaluated for the actor; none passes.
class ComponentMessage : public Component
{
    VEK_DECLARE_CLASS(ComponentMessage)

    ComponentMessage() = default;
    // The condition goes with the component.
    ~ComponentMessage() override;
    // Base record; from project version 71 the condition (a held value's stored form).
    void Serialize(Archive& ar) override;
    // With its own copy of the condition.
    Component* Clone() const override { return new ComponentMessage(*this); }
    EvalResult Evaluate(ComponentListContext& clc) const override;

    Var* m_pCondition = nullptr; // owned

private:
    ComponentMessage(const ComponentMessage& other);
};

// What earlier components of the same list evaluation noted when they rejected: the first item
// whose code is among the notes decides (passing with its bit 0); with none, the mode's bit 0.
class ComponentError : public Component
{
    VEK_DECLARE_CLASS(ComponentError)

    struct CodeItem
    {
        enum : u8
        {
            PASS_ON_MATCH = 0x1,
        };

        // The code, then the flags.
        void Serialize(Archive& ar);

        s32 m_iCode = -1;
        Flags8 m_ItemFlags{0};
    };
    enum : u8
    {
        PASS_WITHOUT_MATCH = 0x1, // m_Mode
    };

    ComponentError() = default;
    // Base record, the mode, then the items.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentError(*this); }
    EvalResult Evaluate(ComponentListContext& clc) const override;

    Flags8 m_Mode{PASS_WITHOUT_MATCH};
    ReAllocArray<CodeItem> m_aItems;

private:
    ComponentError(const ComponentError&) = default;
};

// The current contact against the one left (during evaluation) and the next contact against the
// current one (after it): whether each stands on nothing, rides on a moving object, and moves
// together with the other. A failed current contact is noted for the error test.
class ComponentAnchor : public Component
{
    VEK_DECLARE_CLASS(ComponentAnchor)

    // m_Tests.
    enum : u16
    {
        TEST_CURRENT = 0x1,       // the current contact, in the evaluation (noted when it fails)
        TEST_NEXT = 0x2,          // the next contact, after the evaluation
        FAIL_UNSUPPORTED = 0x8,   // fails on a contact standing on nothing
        FAIL_SUPPORTED = 0x4,     // fails on one standing on something
        FAIL_LINKED = 0x10,       // fails on one riding on a moving object
        FAIL_UNLINKED = 0x20,     // fails on one that does not
        FAIL_MOVES_WITH = 0x40,   // fails when the two move together
        FAIL_MOVES_APART = 0x80,  // fails when they do not
    };
    // What TestAnchor answers.
    static constexpr EvalResult kPass = -3;
    static constexpr EvalResult kFail = -2;

    ComponentAnchor() = default;
    // Base record; from project version 88 the tests (u16); before it one byte b for the tests
    // b * 4 + 1.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentAnchor(*this); }
    EvalResult Evaluate(ComponentListContext& clc) const override;
    bool PostReject(ComponentListContext& clc) const override;

    // The tested contact by the tests, against the other one; a missing contact counts as one
    // standing on something and riding on nothing.
    EvalResult TestAnchor(const ActorAnchor* pOther, const ActorAnchor* pTested) const;

    Flags16 m_Tests{0};

private:
    ComponentAnchor(const ComponentAnchor&) = default;
};

// The actor's recent states (its ring of the last eight entered): the first test whose elements
// match the latest entries decides (accepting with its bit 0); with none, the mode's bit 0.
class ComponentStateHistory : public Component
{
    VEK_DECLARE_CLASS(ComponentStateHistory)

    struct StateHistoryTest
    {
        enum : u8
        {
            ACCEPT_ON_MATCH = 0x1,
            IGNORE_MIRROR = 0x10, // a state matches whether entered mirrored or not
        };

        // Element k against the entry k steps back from the latest (wrapping in the ring): a
        // negative element matches anything. True for a test without elements.
        bool Match(const s16* pHistory, int iLatest) const;
        // The flags (bit 0 forced on for projects before version 99), then the elements.
        void Serialize(Archive& ar);

        Flags8 m_TestFlags{ACCEPT_ON_MATCH};
        ReAllocArray<s16> m_aiElements; // state indices, 0x4000 added for a mirrored entry
    };
    enum : u8
    {
        ACCEPT_WITHOUT_MATCH = 0x1, // m_Mode
    };

    ComponentStateHistory() = default;
    // Base record; from project version 69 the mode; then the tests.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentStateHistory(*this); }
    bool PreReject(ComponentListContext& clc) const override;

    Flags8 m_Mode{0};
    ReAllocArray<StateHistoryTest> m_aTests;

private:
    ComponentStateHistory(const ComponentStateHistory&) = default;
};

// A placeholder of the data: takes part as the base component does and changes nothing.
class ComponentEvent : public Component
{
    VEK_DECLARE_CLASS(ComponentEvent)

    ComponentEvent() = default;
    Component* Clone() const override { return new ComponentEvent(*this); }

private:
    ComponentEvent(const ComponentEvent&) = default;
};

#pragma once
// Helpers of the value tests: the log text of a value, an object that handles can name, and
// values moved through real archives over memory.

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/base/LogStream.h"
#include "Common/base/Memory.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/object/ControlledObject.h"
#include "Common/object/SceneLookup.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarController.h"
#include "tests/Common/base/ArchiveTestSupport.h"

// Variable id of the variable controller takes the value (owned), replacing what it held or
// added.
inline void SetControllerVar(VarController& vars, s16 id, Var* value)
{
    for (int i = 0; i < vars.m_aVars.Count(); ++i)
        if (vars.m_aVars[i].m_nID == id)
        {
            delete vars.m_aVars[i].m_pVar;
            vars.m_aVars[i].m_pVar = value;
            return;
        }
    const int n = vars.m_aVars.Count();
    OneAllocArray<VarController::VarPair> more;
    ASSERT_TRUE(more.Allocate(n + 1));
    for (int i = 0; i < n; ++i)
        more[i] = vars.m_aVars[i];
    more[n] = {id, value};
    vars.m_aVars.Free();
    ASSERT_TRUE(vars.m_aVars.Allocate(n + 1));
    for (int i = 0; i <= n; ++i)
        vars.m_aVars[i] = more[i];
}

// Deletes a value through its virtual destructor.
struct VarDeleter
{
    void operator()(Var* p) const { delete p; }
};
typedef std::unique_ptr<Var, VarDeleter> VarPtr;

// Every value kind, by the ID of its class.
inline const u32 kVarKinds[] = {
    VarClassID::kArray, VarClassID::kInt,     VarClassID::kFloat,   VarClassID::kFlags,     VarClassID::kMessage,
    VarClassID::kVarID, VarClassID::kBool,    VarClassID::kHandle,  VarClassID::kAnim,      VarClassID::kPose,
    VarClassID::kVector3, VarClassID::kGUID, VarClassID::kAttribute, VarClassID::kVector2, VarClassID::kResource,
};

inline VarPtr MakeVar(u32 id)
{
    return VarPtr(Var::Create(id));
}

// The value as kind K; a test failure (and a crash) when it is not one.
template <class K>
K& AsKind(const VarPtr& p)
{
    K* k = p->As<K>();
    EXPECT_NE(k, nullptr);
    return *k;
}

// A new array holding the elements (it owns them).
inline VarArray* MakeArray(std::initializer_list<Var*> elements)
{
    VarArray* a = new VarArray;
    a->m_apVars.Resize(int(elements.size()));
    int i = 0;
    for (Var* e : elements)
        a->m_apVars[i++] = e;
    return a;
}

// Collects the lines written to it.
class TextStream : public OutputStream
{
public:
    TextStream() : OutputStream(Make(m_lines)) {}
    std::string Text()
    {
        EndLine();
        std::string all;
        for (const std::string& line : m_lines)
            all += line;
        m_lines.clear();
        return all;
    }

private:
    struct Buf : OutputStreamBuf
    {
        std::vector<std::string>* m_pLines;
        void SendLine(char* line, int) override { m_pLines->push_back(line); }
    };
    static OutputStreamBuf* Make(std::vector<std::string>& lines)
    {
        Buf* buf = new (S_Mem::Alloc(sizeof(Buf), false)) Buf;
        buf->m_pLines = &lines;
        return buf;
    }
    std::vector<std::string> m_lines;
};

inline std::string LogText(const Var& v)
{
    TextStream os;
    v.LogDesc(os);
    return os.Text();
}

// An object that handles can name and archives can register.
class VarTestTarget : public BaseTarget
{
    VEK_DECLARE_CLASS(VarTestTarget)
};

// A controlled object: messages can be sent to it and it can be placed in a test scene.
class VarTestObject : public ControlledObject
{
    VEK_DECLARE_CLASS(VarTestObject)
};

// Scenes for GUID resolution: each object placed in a scene is listed with it; a scene is an
// object that is its own scene. Counts the object searches.
class TestScenes : public SceneLookup
{
public:
    TestScenes() : m_pPrevious(Install(this)) {}
    ~TestScenes() override { Install(m_pPrevious); }

    void Place(ControlledObject* object, ControlledObject* scene) { m_sceneOf[object] = scene; }
    void MakeScene(ControlledObject* scene) { m_sceneOf[scene] = scene; }

    bool IsPlaced(const ControlledObject& object) const override
    {
        const auto it = m_sceneOf.find(&object);
        return it != m_sceneOf.end() && it->second != &object;
    }
    Handle<ControlledObject> FindScene(ControlledObject& object) const override
    {
        const auto it = m_sceneOf.find(&object);
        return Handle<ControlledObject>(it == m_sceneOf.end() ? nullptr : it->second);
    }
    Handle<BaseTarget> FindObject(ControlledObject& scene, const VEK_GUID& guid) const override
    {
        ++m_nSearches;
        for (const auto& [object, itsScene] : m_sceneOf)
            if (itsScene == &scene && object != &scene && object->m_GUID == guid)
                return Handle<BaseTarget>(const_cast<ControlledObject*>(object));
        return Handle<BaseTarget>();
    }

    mutable int m_nSearches = 0;

private:
    const SceneLookup* m_pPrevious;
    std::map<const ControlledObject*, ControlledObject*> m_sceneOf;
};

// The resource directory with the tree of one resource class while it lives; values that hold
// its resources must go first.
class TestResources
{
public:
    static constexpr u32 kClass = 8015;

    TestResources()
    {
        G_ResourceDirectory.Init();
        G_ResourceDirectory.NewResourceTree(kClass, "Scripts", 0);
    }
    ~TestResources() { G_ResourceDirectory.Terminate(); }
    ResourceHandle Add(const char* name) { return G_ResourceDirectory.Add(kClass, name); }
};

inline const u16 kVarTestVersions[] = {19, 0};

// The bytes of a value stored by its holder (class ID, then the value's form) in a "GAME" chunk,
// after the identity records of the given objects.
inline Bytes StoreVar(Var* pVar, const std::vector<BaseTarget*>& objects = {})
{
    return WriteArchive(0, kGame, kVarTestVersions, [&](Archive& ar) {
        for (BaseTarget* object : objects)
            object->Serialize(ar);
        Var::SerializeOwned(ar, pVar);
    });
}

// Reads back what StoreVar wrote; objects take the identities stored before the value, so the
// value's handles bind to them. Null when the archive failed.
inline VarPtr LoadVar(const Bytes& bytes, const std::vector<BaseTarget*>& objects = {})
{
    MemoryReader reader(bytes);
    if (!reader.Open(0, kGame, kVarTestVersions))
        return nullptr;
    for (BaseTarget* object : objects)
        object->Serialize(*reader);
    Var* pVar = nullptr;
    Var::SerializeOwned(*reader, pVar);
    VarPtr value(pVar);
    return reader->Close() ? std::move(value) : nullptr;
}

#include <gtest/gtest.h>

#include <vector>

#include "Common/base/ArchiveVersions.h"
#include "Common/resource/Resource.h"
#include "Common/scene/Scene.h"
#include "tests/Common/base/ArchiveTestSupport.h"

namespace
{
class Prop : public BaseTarget
{
    VEK_DECLARE_CLASS(Prop)
};

VEK_DEFINE_CLASS(Prop, BaseTarget, 61001, "test prop")

// A scene whose objects are a plain list.
class PropScene : public Scene
{
public:
    const Class* DynamicClass() const override { return CLASSOF(Scene); }
    Handle<BaseTarget> ContainObjects(const Class*, ContainCallback callback, void* pData,
                                      const AxisAlignedBoundingBox*) override
    {
        for (const Handle<Prop>& h : m_aProps)
            if (Handle<BaseTarget> hStop = callback(h, nullptr, pData); hStop.IsValid())
                return hStop;
        return Handle<BaseTarget>();
    }
    Handle<Prop> Add(u32 id)
    {
        Handle<Prop> h(Prop::CreateObject());
        h.Ptr()->m_GUID.Set(id, 0, 0, 0);
        m_aProps.push_back(h);
        return h;
    }

    std::vector<Handle<Prop>> m_aProps;
};

const Class kScriptedClass = {8015, "Scripted", nullptr, 0, CLASSOF(Resource), nullptr, nullptr, nullptr};

// A resource holding handles to objects of the level, as time bars do.
class Scripted : public Resource
{
public:
    const Class* DynamicClass() const override { return &kScriptedClass; }
    void Serialize(Archive& ar) override
    {
        m_hFirst.Serialize(ar);
        m_hSecond.Serialize(ar);
        HandleRetrieve(ar);
    }
    void Fixup() override { ++m_nFixups; }

    Handle<Prop> m_hFirst;
    Handle<Prop> m_hSecond;
    int m_nFixups = 0;
};

VEK_GUID Guid(u32 id)
{
    VEK_GUID guid;
    guid.Set(id, 0, 0, 0);
    return guid;
}

// Reads a chunk holding two handles, to props 1 and 9, into the resource.
void ReadHandles(Scripted& r, u32 first, u32 second)
{
    const Bytes bytes = WriteArchive(0, ArchiveMagic("TIMB"), ScriptTimebarVersions, [&](Archive& ar) {
        ar.WrtHndl(first ? 61001 : 0, Guid(first));
        ar.WrtHndl(second ? 61001 : 0, Guid(second));
    });
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(0, ArchiveMagic("TIMB"), ScriptTimebarVersions));
    r.Serialize(*reader);
    EXPECT_TRUE(reader->Close());
}

// The object model walks a scene's objects through the scene itself. The scenes are emptied at
// the end (their plug-ins hold them until then).
struct ResourceScene : testing::Test
{
    void TearDown() override
    {
        for (Handle<Scene>& scene : m_scenes)
            scene->Destroy();
    }
    Handle<Scene> AsScene(PropScene* scene)
    {
        m_scenes.push_back(Handle<Scene>(scene));
        return m_scenes.back();
    }

    std::vector<Handle<Scene>> m_scenes;
};
}

TEST_F(ResourceScene, HandlesBindToTheObjectsOfTheSceneByGuid)
{
    PropScene* first = new PropScene;
    PropScene* second = new PropScene;
    Handle<Scene> hFirst = AsScene(first), hSecond = AsScene(second);
    Handle<Prop> p1 = first->Add(1), p2 = first->Add(2), again = second->Add(1);
    Scripted* r = new Scripted;
    ReadHandles(*r, 1, 9);
    ASSERT_NE(r->m_pRSD, nullptr);
    EXPECT_TRUE(r->m_hFirst.IsNull()); // nothing bound before a scene is set

    r->SetScene(hFirst);
    EXPECT_EQ(r->m_hFirst.Ptr(), p1.Ptr());
    EXPECT_TRUE(r->m_hSecond.IsNull()); // no object with that GUID
    EXPECT_EQ(p1.Ptr()->m_RefCnt, 6u); // the scene's list, p1 and the resource
    r->SetScene(hFirst); // already bound: nothing changes
    EXPECT_EQ(p1.Ptr()->m_RefCnt, 6u);

    r->SetScene(hSecond);
    EXPECT_EQ(r->m_hFirst.Ptr(), again.Ptr());
    EXPECT_EQ(p1.Ptr()->m_RefCnt, 4u);
    r->SetScene(Handle<Scene>());
    EXPECT_TRUE(r->m_hFirst.IsNull());
    EXPECT_EQ(again.Ptr()->m_RefCnt, 4u);

    // A loaded resource is bound by SceneLock without a Fixup call.
    r->m_Flags.SetFlags(Resource::Loaded);
    EXPECT_EQ(r->SceneLock(hFirst), r);
    EXPECT_EQ(r->m_hFirst.Ptr(), p1.Ptr());
    EXPECT_EQ(r->m_nFixups, 0);

    // Reading no handles drops the scene data and what it bound.
    ReadHandles(*r, 0, 0);
    EXPECT_EQ(r->m_pRSD, nullptr);
    EXPECT_EQ(p1.Ptr()->m_RefCnt, 4u);
    delete r;
}

TEST_F(ResourceScene, DeletingABoundResourceReleasesItsObjects)
{
    PropScene* scene = new PropScene;
    Handle<Scene> hScene = AsScene(scene);
    Handle<Prop> p1 = scene->Add(1);
    const u32 sceneRefs = hScene.Ptr()->m_RefCnt;
    Scripted* r = new Scripted;
    ReadHandles(*r, 1, 1);
    r->SetScene(hScene);
    EXPECT_EQ(r->m_hSecond.Ptr(), p1.Ptr());
    EXPECT_EQ(p1.Ptr()->m_RefCnt, 8u);
    delete r;
    EXPECT_EQ(p1.Ptr()->m_RefCnt, 4u);
    EXPECT_EQ(hScene.Ptr()->m_RefCnt, sceneRefs);
}

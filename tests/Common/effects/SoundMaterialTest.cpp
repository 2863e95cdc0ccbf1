#include <gtest/gtest.h>

#include "Common/effects/SoundMaterial.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/resource/VarResource.h"
#include "tests/Common/object/SceneTestSupport.h"

// The scene sound's class in this program, so that sound materials can be played.
class SceneSoundStandIn : public PR_Object
{
    VEK_DECLARE_CLASS(SceneSoundStandIn)
    AxisAlignedBoundingBox CalculateBounds() override { return {m_Pose.Pos, m_Pose.Pos}; }
};
VEK_DEFINE_CLASS(SceneSoundStandIn, PR_Object, CLASS_SCENE_SOUND, "scene sound stand-in")

namespace
{
class SoundMaterialTest : public SceneObjectTest
{
protected:
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        G_ResourceDirectory.Init();
        G_ResourceDirectory.NewResourceTree(SoundMaterial::kResourceClass, "Sounds", 0);
        G_ResourceDirectory.NewResourceTree(8015, "Scripts", 0);
    }
    void TearDown() override
    {
        SceneObjectTest::TearDown();
        G_ResourceDirectory.Terminate();
    }
    static VarResource* Naming(u32 classID, const char* name)
    {
        VarResource* r = new VarResource;
        r->m_hResource = G_ResourceDirectory.NewDynamic(classID, name);
        return r;
    }
    // The scene sounds in the scene's first root.
    static std::vector<BaseObject*> Sounds(TestScene* scene)
    {
        std::vector<BaseObject*> sounds;
        for (BaseObject* o = scene->m_Root0.m_hObjects.Ptr(); o; o = o->m_hSceneNext.Ptr())
            if (o->IsA(CLASSOF(SceneSoundStandIn)))
                sounds.push_back(o);
        return sounds;
    }
};
}

TEST_F(SoundMaterialTest, TheObjectPlaysASoundMaterialWhereItStands)
{
    TestScene* scene = MakeScene();
    Box* box = MakeBox("box", Vector3(3, 0, 0));
    box->AddToScene(Handle<SceneBase>(scene), 0);
    box->MessageSend(Handle<ControlledObject>(), BaseObject::MSG_PLAY_SOUND_MATERIAL, Naming(8016, "step.smt"), false);
    std::vector<BaseObject*> sounds = Sounds(scene);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0]->Transform().Pos.x, 3.0f);

    // Only sound materials play.
    box->MessageSend(Handle<ControlledObject>(), BaseObject::MSG_PLAY_SOUND_MATERIAL, Naming(8015, "bar.tmb"), false);
    box->MessageSend(Handle<ControlledObject>(), BaseObject::MSG_PLAY_SOUND_MATERIAL, new VarResource, false);
    EXPECT_EQ(Sounds(scene).size(), 1u);
    for (BaseObject* s : Sounds(scene))
        s->Destroy();
}

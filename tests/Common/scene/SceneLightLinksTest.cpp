// Lights placed in a scene: they join the light chain of the root they are filed under and leave
// it when they leave the scene, and an object's lighting activates them in the Lighter.
#include <gtest/gtest.h>

#include "Common/render/Light.h"
#include "Common/render/Lighter.h"
#include "tests/Common/scene/SceneWorldSupport.h"

namespace
{
class SceneLights : public testing::Test
{
protected:
    SceneLights()
        : m_sub(m_world.AddSubScene()), m_A(m_world.AddRoot(m_sub, Box3(-50, -10, -10, 10, 10, 10))),
          m_B(m_world.AddRoot(m_sub, Box3(10, -10, -10, 50, 10, 10)))
    {
    }
    ~SceneLights() override { Lighter::ClearActiveLights(); }

    SceneGraphRoot& Root(int i) { return *m_sub.GetRoot(i); }

    World m_world;
    SubScene& m_sub;
    SceneGraphNode& m_A;
    SceneGraphNode& m_B;
};
}

TEST_F(SceneLights, ALightJoinsAndLeavesItsRootsChain)
{
    Handle<Light> light = BaseObject::Construct<Light>();
    light->m_BasePose.Pos = Vector3(30, 0, 0);
    light->AddToScene(m_world.m_hScene, m_B.RootID());
    EXPECT_TRUE(Root(1).FindLight(light));
    EXPECT_FALSE(Root(0).FindLight(light));

    // An object in B is lit by B's lights.
    Block& block = m_world.AddBlock(Box3(20, -1, -1, 22, 1, 1), m_B.RootID());
    ASSERT_TRUE(m_world.m_hScene->ActivateObjectLighting(Handle<BaseObject>(&block)));
    EXPECT_TRUE(Lighter::IsActiveLight(light));
    EXPECT_EQ(Lighter::GetActiveLight(0).Ptr(), light.Ptr());

    // Leaving the scene takes it out of the chain, and out of the Lighter's lists.
    light->RemoveFromScene(false);
    EXPECT_FALSE(Root(1).FindLight(light));
    EXPECT_FALSE(Lighter::IsActiveLight(light));
    light->Destroy();
}

// A light carried into another room (a marker following its point) lights that room alone, and
// leaving the scene from there leaves no room's chain holding it.
TEST_F(SceneLights, ALightMovedIntoAnotherRootChangesChains)
{
    Handle<Light> light = BaseObject::Construct<Light>();
    light->m_BasePose.Pos = Vector3(-30, 0, 0);
    light->AddToScene(m_world.m_hScene, m_A.RootID());
    light->m_BasePose.Pos = Vector3(30, 0, 0);
    light->AddToScene(m_world.m_hScene, m_B.RootID());
    EXPECT_EQ(light->SceneRootID(), m_B.RootID());
    EXPECT_FALSE(Root(0).FindLight(light));
    EXPECT_TRUE(Root(1).FindLight(light));

    Block& block = m_world.AddBlock(Box3(-22, -1, -1, -20, 1, 1), m_A.RootID());
    ASSERT_TRUE(m_world.m_hScene->ActivateObjectLighting(Handle<BaseObject>(&block)));
    EXPECT_FALSE(Lighter::IsActiveLight(light)) << "the room it left is still lit by it";

    light->RemoveFromScene(false);
    EXPECT_FALSE(Root(0).FindLight(light));
    EXPECT_FALSE(Root(1).FindLight(light));
    light->Destroy();
}

// An anchor placed where a ray from the sample character hits the sample level's floor.
#include <gtest/gtest.h>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/Evaluator.h"
#include "Common/effects/RayCollisionContext.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/ActorTraceRunner.h"

namespace
{
// The first actor of the scene.
Handle<BaseTarget> First(Handle<BaseTarget> target, const AxisAlignedBoundingBox*, void*)
{
    return target;
}
} // namespace

// A ray down from above the character, which the query filter keeps off the character itself,
// meets the floor it stands on: the anchor lies below its feet with the floor's normal and material,
// on static geometry (no link).
TEST(ActorFloorAnchor, ARayDownFromTheCharacterPlacesAnAnchorOnTheFloor)
{
    DialogRecorder dialogs;
    ActorTraceRunner runner;
    bool bPlaced = false;
    runner.m_onStep = [&](Scene& scene) {
        if (bPlaced)
            return;
        Handle<Actor> actor;
        actor = scene.ContainObjects(CLASSOF(Actor), &First, nullptr, nullptr);
        ASSERT_TRUE(actor.IsValid());
        const Vector3 feet = actor->m_BasePose.Pos;
        RayCollisionContext rcc;
        rcc.m_dwFlags = ActorAnchor::kLinkQueryFlags;
        rcc.m_Ray.Start = feet + Vector3(0.0f, 0.0f, 100.0f);
        rcc.m_Ray.Delta = Vector3(0.0f, 0.0f, -300.0f);
        rcc.m_pfnCallback = &NoActorChildrenCB;
        rcc.m_pCallbackData = &actor;
        rcc.SetupContext(true);
        ASSERT_TRUE(scene.Collide(rcc, Handle<BaseObject>(actor)));
        ActorAnchor anchor(0, -1);
        anchor.Init(rcc, Handle<Scene>(&scene));
        EXPECT_EQ(anchor.m_dwStage, 1u);
        EXPECT_NEAR(anchor.m_Pos.m_vWorld.x, feet.x, 1e-3f);
        EXPECT_NEAR(anchor.m_Pos.m_vWorld.y, feet.y, 1e-3f);
        // Where the ray met the floor, on the floor's own normal, which leans little.
        EXPECT_EQ(anchor.m_Pos.m_vWorld.z, rcc.m_vHitPoint.z);
        EXPECT_GT(anchor.m_Pos.m_vWorld.z, feet.z - 100.0f);
        EXPECT_EQ(anchor.m_Normal.m_vWorld.z, rcc.m_vHitNormal.z);
        EXPECT_GT(anchor.m_Normal.m_vWorld.z, 0.9f);
        EXPECT_TRUE(anchor.m_hLink.IsNull());
        EXPECT_FALSE(anchor.m_Flags.TestFlag(ActorAnchor::LINKED));
        ASSERT_GE(anchor.m_aLayers.Count(), 1);
        EXPECT_TRUE(anchor.m_aLayers[0].m_hMaterial.IsValid());
        EXPECT_EQ(anchor.m_aLayers[0].m_fEffectWeight, 1.0f);
        bPlaced = true;
    };
    ASSERT_TRUE(runner.Run({"--level", "sample.gcx", "--frames", "3", "--fixed-step=0.1"}));
    EXPECT_EQ(runner.Failure(), nullptr);
    EXPECT_TRUE(bPlaced);
    EXPECT_TRUE(dialogs.Quiet());
}

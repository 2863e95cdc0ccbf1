// The actor's animation layers and simple movement: overlay and procedural requests refused by
// the state, the state queries (dead, under water) and the simple movement the AI moves it in.
#include <gtest/gtest.h>

#include "Common/anim/AnimObjectRequester.h"
#include "Common/anim/PACInfo.h"
#include "Common/geometry/GeometryModelWorld.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/math/MathTestSupport.h"
#include "tests/support/ActorFixture.h"

using namespace actorfixture;

namespace
{
using mathtest::ExpectNear;

class ActorLayers : public testing::Test
{
protected:
    // States: 0 allows no overlays and procedural kind 0; 1 allows overlays and kind 1; 2 is
    // dead and under water. The skeleton has settings for every procedural kind.
    void SetUp() override
    {
        ActorSkeletonBuilder b;
        AnimDesc walk;
        walk.m_vRootVelocity = Vector3(0.0f, 50.0f, 0.0f);
        b.AddAnimation(walk);
        StateDesc still(0);
        still.m_wFlags = AnimState::NoOverlays;
        still.m_wProcedural = 0x1;
        b.AddState(still);
        StateDesc free(0);
        free.m_wProcedural = 0x2;
        b.AddState(free);
        StateDesc drowned(0);
        drowned.m_wFlags = AnimState::Dead | AnimState::Underwater;
        b.AddState(drowned);
        ASSERT_TRUE(b.Build(0));
        Skeleton& s = Skeletons[0];
        ASSERT_TRUE(s.m_apPACInfo.Allocate(3));
        s.m_apPACInfo[0] = new PACTorsoTwistInfo;
        s.m_apPACInfo[1] = new PACLookAtInfo;
        s.m_apPACInfo[2] = new PACPointAtInfo;
        for (int i = 0; i < 3; ++i)
        {
            s.m_apPACInfo[i]->m_nFirstBone = 0;
            s.m_apPACInfo[i]->m_nLastBone = 1;
        }
        m_actor = MakeActor(0, 0);
    }
    void TearDown() override
    {
        m_actor->Destroy();
        Skeletons.Free();
    }

    static ProceduralAnimRequester Procedural(u8 kind)
    {
        ProceduralAnimRequester r;
        r.m_nKind = kind;
        return r;
    }
    // Whether the request made a controller (which then goes at once).
    static bool Made(Handle<BaseController> h)
    {
        if (h.IsNull())
            return false;
        h->Destroy();
        return true;
    }

    Handle<FixtureActor> m_actor;
};
} // namespace

// A state may forbid overlays and allows the procedural kinds of its mask; an actor that does
// not run its state machine is an animated object like any other. Kinds beyond 2 are never made.
TEST_F(ActorLayers, TheStateDecidesWhichLayersAreMade)
{
    OverlayAnimRequester overlay;
    overlay.m_nAnim = 0;
    struct Row
    {
        int state;
        bool dynamic;
        bool overlay;
        bool kinds[4];
    };
    const Row rows[] = {
        {0, true, false, {true, false, false, false}},
        {1, true, true, {false, true, false, false}},
        {0, false, true, {true, true, true, false}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.state);
        SCOPED_TRACE(row.dynamic);
        m_actor->InitialiseState(row.state);
        if (!row.dynamic)
            m_actor->mGeneralFlags.ClearFlags(Actor::GF_DYNAMIC);
        EXPECT_EQ(Made(m_actor->RequestOverlay(overlay)), row.overlay);
        for (u8 kind = 0; kind < 4; ++kind)
            EXPECT_EQ(Made(m_actor->RequestProcedural(Procedural(kind))), row.kinds[kind]) << int(kind);
    }
}

// The state queries answer for the current state; without one, none holds. An actor in an
// underwater state is drawn with the caustics.
TEST_F(ActorLayers, TheStateQueriesAnswerForTheCurrentState)
{
    EXPECT_FALSE(m_actor->IsDead());
    EXPECT_FALSE(GeometryModelWorld::IsUnderwaterActor(*m_actor));
    m_actor->InitialiseState(2);
    EXPECT_EQ(m_actor->GetAnimState(), 2);
    EXPECT_TRUE(m_actor->IsDead());
    EXPECT_TRUE(m_actor->IsUnderwater());
    EXPECT_FALSE(m_actor->IsSurfaceWater());
    EXPECT_TRUE(GeometryModelWorld::IsUnderwaterActor(*m_actor));
    m_actor->DestroyCommon();
    EXPECT_EQ(m_actor->GetAnimState(), -1);
    EXPECT_FALSE(m_actor->IsDead());
    EXPECT_FALSE(m_actor->IsUnderwater());
}

// In simple movement the base takes the root bone's place; leaving it puts the base back where
// the state's animation root lands on the root bone, so on and off at once leave the base as it
// was. An animation beyond the skeleton's keeps the base.
TEST_F(ActorLayers, SimpleMovementKeepsTheBodyWhereItStands)
{
    const Pose base(Vector3(10.0f, 0.0f, 0.0f), Quat::I);
    m_actor->SetBasePoseWS(base);
    m_actor->mMajorAnim.mTime = 0.5f;
    m_actor->SetSimpleMovement(true);
    ExpectNear(m_actor->m_BasePose.Pos, Vector3(10.0f, 25.0f, 0.0f));
    EXPECT_TRUE(m_actor->mGeneralFlags.TestFlags(Actor::GF_SIMPLE_MOVEMENT | Actor::GF_SIMPLE_ROOT));
    m_actor->ExitSimpleMovement();
    ExpectNear(m_actor->m_BasePose.Pos, base.Pos);
    EXPECT_FALSE(m_actor->mGeneralFlags.TestFlags(Actor::GF_SIMPLE_MOVEMENT | Actor::GF_SIMPLE_ROOT));

    m_actor->Matrices();
    m_actor->ExitSimpleMovement();
    EXPECT_TRUE(m_actor->mGeneralFlags.TestFlags(Actor::GF_MATRICES_VALID)) << "not in simple movement: nothing";

    m_actor->SetSimpleMovement(true);
    const Vector3 vThere = m_actor->m_BasePose.Pos;
    m_actor->mMajorAnim.mAnim = 5;
    m_actor->SetSimpleMovement(false);
    ExpectNear(m_actor->m_BasePose.Pos, vThere);
    EXPECT_FALSE(m_actor->mGeneralFlags.TestFlags(u32(Actor::GF_SIMPLE_MOVEMENT) | u32(Actor::GF_MATRICES_VALID)));
}

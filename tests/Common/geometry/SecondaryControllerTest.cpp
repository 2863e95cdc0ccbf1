/*
 * Tests of how a secondary controller steps its particles: time accumulation, bounds, lag
 * compensation, anchoring, the velocity cut, resets and warps, massless meshes, self-destruction,
 * collision, relaxation, storage and binding. Each test builds block bytes, binds them through the
 * fixture, then either steps with PostAnimate or calls one solver piece directly. Tests that call
 * ResolveConstraints or ResolveForce directly set sm_pCurController around the call and clear it
 * afterwards. A controller left as current would make later steps wait, as the last test shows.
 */
#include <cmath>

#include "tests/Common/geometry/SecondaryControllerTestSupport.h"

using namespace sctest;

namespace
{
// One free particle at rest at the root, in a mesh of the mass given.
SecondaryBlockBytes OneParticle(u8 flags = 0, f32 mass = 0.005f)
{
    SecondaryBlockBytes b;
    b.Particle(flags, {0, 0, 0});
    // The mass is passed on so the massless test can build the same one-particle mesh with 0.
    return PlainMesh(b, 0, 0, 1, mass);
}

bool Differs(const Vector3& a, const Vector3& b)
{
    // An exact comparison: a skipped update leaves the position bit for bit as it was, while a
    // step moves the free particle.
    return a.x != b.x || a.y != b.y || a.z != b.z;
}
} // namespace

using SecondaryStep = SecondaryFixture;

TEST_F(SecondaryStep, ShortUpdatesWaitUntilTheirSumReachesTheShortestStep)
{
    Bind(OneParticle());
    m_hController->PostAnimate(0.01f); // the reset, then one step
    struct
    {
        f32 dt;
        bool bSteps;
    } const updates[] = {{0.004f, false}, {0.004f, false}, {0.004f, true}, {0.01f, true}, {0.004f, false}};
    for (const auto& u : updates)
    {
        const Vector3 before = P(0);
        m_hController->PostAnimate(u.dt);
        EXPECT_EQ(Differs(P(0), before), u.bSteps) << u.dt;
    }
    EXPECT_FLOAT_EQ(m_hController->m_fTimeAccum, 0.004f);
    // Once PostAnimate returns, no controller is left marked as running.
    EXPECT_EQ(SecondaryController::GetCurController(), nullptr);
}

TEST_F(SecondaryStep, WithoutParticlesTheBoundsStayEmpty)
{
    SecondaryBlockBytes b;
    Bind(b);
    m_hController->PostAnimate(0.02f);
    const AxisAlignedBoundingBox& box = m_hController->m_Bounds;
    // A minimum above the maximum marks an empty box.
    EXPECT_GT(box.m_vecMin.x, box.m_vecMax.x);
}

TEST_F(SecondaryStep, BoundsHoldEveryParticle)
{
    SecondaryBlockBytes b;
    b.Particle(kFixed, {-1, 2, 3}).Particle(kFixed, {4, -5, 6});
    Bind(PlainMesh(b, 0, 0, 2));
    MoveOwner({10, 0, 0});
    m_hController->PostAnimate(0.01f);
    // The fixed particles are placed from the owner, so the owner's move of 10 along x turns -1
    // and 4 into 9 and 14.
    ExpectNear(m_hController->m_Bounds.m_vecMin, Vector3(9, -5, 3));
    ExpectNear(m_hController->m_Bounds.m_vecMax, Vector3(14, 2, 6));
}

// With the defaults (400 units per second) a step of 0.01 s lets the particles lag 4 units.
TEST_F(SecondaryStep, FreeParticlesFollowOnlyTheOwnersMovementBeyondTheAllowedLag)
{
    struct
    {
        f32 fMove;
        f32 fShift;
    } const cases[] = {{1.0f, 0.0f}, {4.0f, 0.0f}, {10.0f, 6.0f}};
    SecondaryBlockBytes b;
    b.Particle(0, {0, 0, 0}).Particle(kFixed, {0, 0, 0});
    Bind(PlainMesh(b, 0, 0, 2));
    for (const auto& c : cases)
    {
        // Each case measures its move from a zero centre, so the movement seen is exactly fMove.
        m_hController->m_vPrevCenter = Vector3::Zero;
        P(0) = P(1) = Vector3(0, 1, 2);
        m_hController->CalcCompensation(0.01f, 0.01f, Vector3(c.fMove, 0, 0));
        ExpectNear(P(0), Vector3(c.fShift, 1, 2));
        ExpectNear(P(1), Vector3(0, 1, 2));
        ExpectNear(m_hController->m_vPrevCenter, Vector3(c.fMove, 0, 0));
    }
}

TEST_F(SecondaryStep, AParticleAnchoredOnTheBoneFollowsItExactly)
{
    SecondaryBlockBytes b;
    b.Particle(kConnected, {0, 0, 0});
    b.Anchor(0, kNone, FootingLocal(0, {1, 2, 3}));
    Bind(PlainMesh(b, 0, 0, 1));
    for (int i = 0; i < 5; ++i)
    {
        MoveOwner(Vector3(f32(i), 0, f32(-2 * i)));
        m_hController->PostAnimate(0.02f);
        // With the local offset (1, 2, 3) on bone 0 and the owner at (i, 0, -2i), the particle
        // sits at (i + 1, 2, 3 - 2i). Its velocity stays zero because it is placed, not
        // integrated.
        ExpectNear(P(0), Vector3(f32(i) + 1, 2, f32(3 - 2 * i)));
        ExpectNear(V(0), Vector3::Zero);
    }
}

TEST_F(SecondaryStep, VelocityIsCutPerAxisAtTenThousand)
{
    Bind(OneParticle());
    // A force this large drives x and y far past the cut, so each is clamped on its own axis to
    // plus or minus 10000.
    m_World.m_vForce = Vector3(1.0e6f, -1.0e6f, 0.0f);
    m_hController->PostAnimate(0.01f);
    EXPECT_EQ(V(0).x, 10000.0f);
    EXPECT_EQ(V(0).y, -10000.0f);
    EXPECT_NEAR(V(0).z, -9.81, 0.01); // gravity alone stays below the cut
}

TEST_F(SecondaryStep, AResetSettlesTheParticlesAndLeavesThemStill)
{
    Bind(OneParticle());
    Reset();
    EXPECT_LT(P(0).z, 0.0f) << "the settling steps let it fall";
    ExpectNear(V(0), Vector3::Zero);
    // The reset request is cleared once the settling is done.
    EXPECT_FALSE(m_hController->m_flags.TestFlags(SecondaryController::CONTROLLER_RESET));
}

TEST_F(SecondaryStep, AWarpResetsAtTheOwnersNewPlace)
{
    Bind(OneParticle(kFixed));
    m_hController->PostAnimate(0.01f);
    MoveOwner({0, 50, 0});
    m_hController->PostAnimate(0.01f);
    ExpectNear(P(0), Vector3::Zero); // a fixed particle stays where it was
    m_hController->NotifyWarp(true);
    // The warp empties the bounds at once. The next PostAnimate resets, so even the fixed particle
    // lands at the owner's new place.
    EXPECT_GT(m_hController->m_Bounds.m_vecMin.x, m_hController->m_Bounds.m_vecMax.x);
    m_hController->PostAnimate(0.01f);
    ExpectNear(P(0), Vector3(0, 50, 0));
}

// A mesh of mass 0 has no inertia: gravity is left out and its particles are not integrated.
TEST_F(SecondaryStep, AMasslessMeshStaysFinite)
{
    Bind(OneParticle(0, 0.0f));
    m_World.m_vForce = Vector3(5, 0, 0);
    m_hController->PostAnimate(0.01f);
    m_hController->PostAnimate(0.01f);
    EXPECT_TRUE(std::isfinite(P(0).x) && std::isfinite(P(0).y) && std::isfinite(P(0).z));
    ExpectNear(P(0), Vector3::Zero);
}

TEST_F(SecondaryStep, AControllerNobodyDrawsForMoreThan200FramesDestroysItself)
{
    // Frames are counted from the bind at frame 1000: 200 unseen frames keep the controller, 201
    // destroy it.
    for (const u32 frames : {200u, 201u})
    {
        m_World.m_nFrame = 1000;
        Bind(OneParticle());
        m_World.m_nFrame = 1000 + frames;
        m_hController->PostAnimate(0.01f);
        EXPECT_EQ(m_hOwner->GetFirstController().IsNull(), frames > 200) << frames;
        // A controller that survived is destroyed here, so the next round binds a fresh one.
        if (m_hController->m_hOwner.IsValid())
            m_hController->Destroy();
    }
}

TEST_F(SecondaryStep, ACollidingParticleIsPushedOutOfASphereAndRepelled)
{
    SecondaryBlockBytes b;
    b.Particle(kCollide | kFixed, {0, 0, 0}).Particle(kCollide, {8, 0, 0});
    b.Collision(SecondaryCollision::SPHERE, 20.0f, 10.0f, 5.0f, {FootingLocal(0, {0, 0, 0})});
    // Mass 0 keeps gravity out, so the force checked below is the repulsion alone.
    Bind(PlainMesh(b, 0, 0, 2, 0.0f));
    m_hController->SetMatStack(m_hOwner->Matrices(), m_hOwner->MatrixCount());
    // The current controller and the simulation and micro-step notices are set up here, because
    // the solver pieces are called directly rather than through PostAnimate.
    SecondaryController::sm_pCurController = m_hController.Ptr();
    m_Data.NotifySimStart();
    m_Data.NotifyMicroStart(1.0f);
    // The expulsion moves the particle out half-way into the repulsion band; the fixed one stays.
    P(0) = Vector3::Zero;
    P(1) = Vector3(8, 0, 0);
    m_hController->ResolveConstraints(&State(), 0.0f);
    // The sphere has radius 10 and a band of 5. Half-way into the band gives 10 + 2.5 = 12.5.
    ExpectNear(P(1), Vector3(12.5f, 0, 0));
    ExpectNear(P(0), Vector3::Zero);
    // At distance 12 the repulsion is 20 x (1 - 2 / 5) outwards.
    P(1) = Vector3(12, 0, 0);
    m_hController->ResolveForce(&State());
    ExpectNear(State().m_pAccum[1], Vector3(12, 0, 0));
    SecondaryController::sm_pCurController = nullptr;
}

// A chain hanging from a fixed particle, each link one level lower: relaxation takes the stretch
// out of every link, the upper levels first.
TEST_F(SecondaryStep, RelaxationPullsAStretchedChainBackLevelByLevel)
{
    SecondaryBlockBytes b;
    b.Particle(kFixed, {0, 0, 0}, 0, 0).Particle(0, {0, 0, -10}, 0, 1).Particle(0, {0, 0, -20}, 0, 2);
    b.SpringType(SecondarySpringType::SEPARATING, 1.0f);
    b.Spring(0, 0, 1, 10.0f).Spring(0, 1, 2, 10.0f);
    b.Mesh(0, 0, 3, 1, 1, {0, 1, 2});
    Bind(b);
    m_hController->SetMatStack(m_hOwner->Matrices(), m_hOwner->MatrixCount());
    P(0) = Vector3::Zero;
    P(1) = Vector3(0, 0, -16);
    P(2) = Vector3(0, 0, -40);
    SecondaryController::sm_pCurController = m_hController.Ptr();
    // The root is fixed at 0. The links start stretched to 16 and 24 against their rest length of
    // 10.
    m_hController->ResolveConstraints(&State(), 0.0f);
    SecondaryController::sm_pCurController = nullptr;
    const f32 fLimit = 10.0f * std::sqrt(0.51f / 0.49f) + 1e-3f; // the stretch a link keeps
    EXPECT_LE((P(1) - P(0)).Length(), fLimit);
    EXPECT_LE((P(2) - P(1)).Length(), fLimit);
    ExpectNear(P(0), Vector3::Zero);
}

TEST_F(SecondaryStep, HoldsItsModelButIsNeverStored)
{
    Bind(OneParticle());
    // The controller answers with the same model handle it was bound to.
    EXPECT_TRUE(m_hController->GetGeometryModel() == m_hModel);
    DialogRecorder dialogs;
    const Bytes empty = WriteGameChunk([](Archive&) {});
    const Bytes written = WriteGameChunk([&](Archive& ar) { m_hController->Serialize(ar); });
    // Serialize writes nothing, giving the same bytes as an empty chunk, but it does report the
    // attempt.
    EXPECT_EQ(written, empty);
    EXPECT_FALSE(dialogs.Quiet());
}

TEST_F(SecondaryStep, BindingRefusesDataItCannotSimulate)
{
    struct
    {
        const char* name;
        bool bModel;
        u8 flags;
        const char* report;
    } const cases[] = {
        {"no model", false, SecondaryData::SECONDARY_MESH, "m_pGeometryModel"},
        {"not a model's", true, 0, "TestFlags(SECONDARY_MESH)"},
        {"another integration scheme", true, SecondaryData::SECONDARY_MESH | 1, nullptr},
    };
    for (const auto& c : cases)
    {
        SecondaryBlockBytes b = OneParticle();
        // Each case overwrites the block's flags to make one kind of data the controller should
        // refuse.
        b.flags = c.flags;
        SecondaryData data;
        ASSERT_TRUE(ReadSecondaryBlock(b.Build(), data, 0)) << c.name;
        data.m_pGeometryModel = c.bModel ? m_pModel : nullptr;
        Handle<SecondaryController> h = BaseController::Construct<SecondaryController>();
        DialogRecorder dialogs;
        EXPECT_FALSE(h->Create(&data)) << c.name;
        EXPECT_EQ(h->GetData(), nullptr) << c.name;
        EXPECT_EQ(h->GetState(), nullptr) << c.name;
        EXPECT_FALSE(dialogs.Quiet()) << c.name;
        // The third case names no report text; only that something was reported is checked.
        EXPECT_TRUE(!c.report || dialogs.Saw(c.report)) << c.name;
    }
}

// The scratch arrays are shared: a step never starts while another controller's runs.
TEST_F(SecondaryStep, AStepWaitsWhileAnotherControllerRuns)
{
    Bind(OneParticle());
    m_hController->PostAnimate(0.01f);
    const Vector3 before = P(0);
    Handle<SecondaryController> other = BaseController::Construct<SecondaryController>();
    // This stands in for another controller holding the shared scratch arrays mid-step.
    SecondaryController::sm_pCurController = other.Ptr();
    DialogRecorder dialogs;
    m_hController->PostAnimate(0.01f);
    EXPECT_TRUE(dialogs.Saw("!GetCurController()"));
    ExpectNear(P(0), before);
    // The refused step leaves the other controller marked as current, untouched.
    EXPECT_EQ(SecondaryController::GetCurController(), other.Ptr());
    SecondaryController::sm_pCurController = nullptr;
}

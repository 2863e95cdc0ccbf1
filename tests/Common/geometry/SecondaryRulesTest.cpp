/*
 * Drives the secondary-physics rules of springs, connectors, footings and collision shapes
 * directly on a SecondaryController built from hand-made data, without a full update. The
 * SecondaryRules fixture reads the block and creates the controller. It then installs a two-matrix
 * stack, makes this controller the current one and zeroes the force accumulators and weights, so
 * each rule's output can be read on its own. Parameter tables cover spanning and separating
 * springs. Further tests cover converging springs, connector chains, footings, sphere, cylinder
 * and plane shapes, resets, and the editing calls that resequence or remove particles, meshes and
 * collisions.
 */
#include <gtest/gtest.h>

#include "Common/geometry/GeometryModel.h"
#include "Common/geometry/SecondaryController.h"
#include "Common/geometry/SecondaryState.h"
#include "tests/Common/geometry/SecondaryTestSupport.h"
#include "tests/Common/math/MathTestSupport.h"
#include "tests/Common/object/ObjectTestSupport.h"

namespace
{
constexpr u8 kFixedParticle = SecondaryParticle::PARTICLE_FIXED;

// Float results here come from a few operations; 1e-4 absorbs their rounding.
void ExpectAt(const Vector3& v, const Vector3& e)
{
    mathtest::ExpectNear(v, e, 1e-4);
}

class TestModel : public GeometryModel
{
public:
    static inline const Class StaticClass = TestClass(2950, "SecondaryTestModel", CLASSOF(GeometryModel));
    const Class* DynamicClass() const override { return &StaticClass; }
};

// A controller over hand-made data running a step: the rules read it as the current controller.
// Matrix 0 is the identity, matrix 1 lifts by 100 on y.
class SecondaryRules : public testing::Test
{
protected:
    void Run(const SecondaryBlockBytes& b, int nVerts = 0)
    {
        // The read must succeed before Create, which binds the controller to the data and its
        // model.
        ASSERT_TRUE(ReadSecondaryBlock(b.Build(), m_Data, nVerts));
        m_Data.m_pGeometryModel = static_cast<GeometryModel*>(m_hModel.m_pResource);
        ASSERT_TRUE(m_Controller.Create(&m_Data));
        m_aMats[0] = Matrix3::I;
        m_aMats[1] = Matrix3::I;
        m_aMats[1].SetTranslation(Vector3(0, 100, 0));
        // Two matrices, so the blocks may use indices 0 and 1 only.
        m_Controller.SetMatStack(m_aMats, 2);
        // The rules reach the controller through this static; TearDown clears it so it never
        // points at a destroyed fixture.
        SecondaryController::sm_pCurController = &m_Controller;
        m_pState = m_Controller.GetState();
        // The rules only add into the accumulators and weights, so every slot starts at zero for
        // each test.
        for (u16 i = 0; i < MAX_SECONDARY_PARTICLES; ++i)
        {
            m_pState->m_pAccum[i] = Vector3::Zero;
            m_pState->m_pWeight[i] = 0.0f;
        }
    }
    void TearDown() override { SecondaryController::sm_pCurController = nullptr; }

    Vector3& P(u16 i) { return m_pState->m_pPosition[i]; }
    Vector3& F(u16 i) { return m_pState->m_pAccum[i]; }

    ResourceHandle m_hModel{new TestModel}; // outlives the controller's reference
    SecondaryData m_Data;
    SecondaryController m_Controller;
    Matrix3 m_aMats[2];
    SecondaryState* m_pState = nullptr;
};

// Two particles (flags given) of one mesh with one spring of the kind between them.
SecondaryBlockBytes Pair(u8 kind, u8 flagsA, u8 flagsB, f32 rest, f32 stiffness, u8 levelA = 1, u8 levelB = 1)
{
    SecondaryBlockBytes b;
    // Both particles are on matrix 0, so at rest they sit at the origin.
    b.Particle(flagsA, {}, 0, levelA).Particle(flagsB, {}, 0, levelB);
    b.SpringType(kind, stiffness).Spring(0, 0, 1, rest).Mesh(0, 0, 2, 1, 1, {0, 1});
    return b;
}

struct SpanningCase
{
    const char* name;
    u8 flagsA, flagsB;
    f32 length;
    bool bResult;
    Vector3 forceA, forceB;
};

class SecondarySpanning : public SecondaryRules, public testing::WithParamInterface<SpanningCase>
{
};

// A at the origin, B along +x; rest length 10, stiffness 0.5.
TEST_P(SecondarySpanning, PullsTowardsTheRestLength)
{
    const SpanningCase& c = GetParam();
    Run(Pair(SecondarySpringType::SPANNING, c.flagsA, c.flagsB, 10.0f, 0.5f));
    P(1) = Vector3(c.length, 0, 0);
    EXPECT_EQ(c.bResult, m_Data.GetSpring(0)->ResolveForce(m_pState));
    ExpectAt(F(0), c.forceA);
    ExpectAt(F(1), c.forceB);
}

// Rest length 10 and stiffness 0.5: at 12, the stretch of 2 times 0.5 gives 1 pulling each end
// inward. A fixed end receives nothing, and the other end gets 2. At 10 the call counts the spring
// but adds nothing. At length 0 there is no direction, so it returns false.
const SpanningCase kSpanning[] = {
    {"AtRestAddsNothingButCounts", 0, 0, 10.0f, true, {}, {}},
    {"OfLengthZeroAddsNothing", 0, 0, 0.0f, false, {}, {}},
    {"StretchedPullsBothEnds", 0, 0, 12.0f, true, {1, 0, 0}, {-1, 0, 0}},
    {"CompressedPushesBothEnds", 0, 0, 8.0f, true, {-1, 0, 0}, {1, 0, 0}},
    {"AFixedEndDoublesTheOther", kFixedParticle, 0, 12.0f, true, {}, {-2, 0, 0}},
    {"TheOtherFixedEndToo", 0, kFixedParticle, 12.0f, true, {2, 0, 0}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SecondarySpanning, testing::ValuesIn(kSpanning),
                         [](const testing::TestParamInfo<SpanningCase>& info) { return info.param.name; });

TEST_F(SecondaryRules, AForceSpringIsFixedOnlyWithAllItsParticlesFixed)
{
    // Only A is fixed, so the spring is not fixed yet; fixing B as well flips it.
    Run(Pair(SecondarySpringType::SPANNING, kFixedParticle, 0, 10.0f, 1.0f));
    EXPECT_FALSE(m_Data.GetSpring(0)->IsFixed());
    m_Data.GetParticle(1)->SetFlags(kFixedParticle);
    EXPECT_TRUE(m_Data.GetSpring(0)->IsFixed());
}

TEST_F(SecondaryRules, AConvergingSpringPullsToTheRestPlaceOnItsBone)
{
    SecondaryBlockBytes b;
    // Rest place (1,2,3) on matrix 1 gives (1,102,3). A particle 1 below it gets stiffness 0.5
    // times 1 upward. At the rest place the call returns false, unlike a spanning spring at rest.
    b.Particle(0, {1, 2, 3}, 0, 0, 0, 1).SpringType(SecondarySpringType::CONVERGING, 0.5f).ConvergingSpring(0, 0);
    b.Mesh(0, 0, 1, 1, 1);
    Run(b);
    SecondarySpring& spring = *m_Data.GetSpring(0);
    P(0) = Vector3(1, 101, 3);
    EXPECT_TRUE(spring.ResolveForce(m_pState));
    ExpectAt(F(0), Vector3(0, 0.5f, 0));
    F(0) = Vector3::Zero;
    P(0) = Vector3(1, 102, 3);
    EXPECT_FALSE(spring.ResolveForce(m_pState));
    ExpectAt(F(0), Vector3::Zero);
}

struct SeparatingCase
{
    const char* name;
    u8 levelA, levelB, flagsA;
    int passLevel;
    f32 length;
    bool bHolds;
    f32 shareA; // of the whole correction
};

class SecondarySeparating : public SecondaryRules, public testing::WithParamInterface<SeparatingCase>
{
};

// A at the origin, B below it on y; rest length 10.
TEST_P(SecondarySeparating, LimitsTheStretchByLevel)
{
    const SeparatingCase& c = GetParam();
    Run(Pair(SecondarySpringType::SEPARATING, c.flagsA, 0, 10.0f, 1.0f, c.levelA, c.levelB));
    P(1) = Vector3(0, -c.length, 0);
    // The pass level locks an end whose level is below it, as well as a fixed end. When both ends
    // are locked the constraint holds and nothing moves.
    EXPECT_EQ(c.bHolds, m_Data.GetSpring(0)->EXPTResolveConstraint(m_pState, c.passLevel));
    if (c.bHolds)
    {
        ExpectAt(P(0), Vector3::Zero);
        ExpectAt(P(1), Vector3(0, -c.length, 0));
        return;
    }
    // A sits above B; the correction moves A down and B up, so each move is positive.
    const f32 moveA = -P(0).y;
    const f32 moveB = P(1).y + c.length;
    EXPECT_NEAR(c.shareA, moveA / (moveA + moveB), 1e-5);
    // Near the rest length one pass takes away about the whole excess.
    EXPECT_NEAR(10.0f, P(0).y - P(1).y, 0.05f * (c.length - 10.0f));
}

// 10.2 is 2% over and is left alone; 10.5 is corrected. With levels 1 and 2 the lower end takes
// 0.45 of the move. A locked end takes 0, and the other takes all of it.
const SeparatingCase kSeparating[] = {
    {"ShorterIsLeftAlone", 1, 1, 0, 1, 8.0f, true, 0},
    {"TwoPercentOverIsLeftAlone", 1, 1, 0, 1, 10.2f, true, 0},
    {"EqualLevelsShareEvenly", 1, 1, 0, 1, 10.5f, false, 0.5f},
    {"TheLowerLevelMovesLess", 1, 2, 0, 1, 10.5f, false, 0.45f},
    {"TheHigherLevelMovesMore", 2, 1, 0, 1, 10.5f, false, 0.55f},
    {"AnEndBelowThePassIsLocked", 1, 2, 0, 2, 10.5f, false, 0.0f},
    {"AFixedEndIsLocked", 1, 1, kFixedParticle, 1, 10.5f, false, 0.0f},
    {"BothLockedHolds", 1, 1, kFixedParticle, 2, 12.0f, true, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, SecondarySeparating, testing::ValuesIn(kSeparating),
                         [](const testing::TestParamInfo<SeparatingCase>& info) { return info.param.name; });

TEST_F(SecondaryRules, TheAccumulatingSeparatingFormWeighsTheCorrectedEnds)
{
    // Stiffness 2 and B at -12 give a stretch of 2. Each end's target is its own full correction:
    // A at -2 and B at -10. Each target is accumulated with weight 0.005 times the stiffness.
    Run(Pair(SecondarySpringType::SEPARATING, 0, 0, 10.0f, 2.0f));
    P(1) = Vector3(0, -12, 0);
    ASSERT_TRUE(m_Data.GetSpring(0)->ResolveConstraint(m_pState));
    EXPECT_FLOAT_EQ(0.005f * 2.0f, m_pState->m_pWeight[0]);
    ExpectAt(F(0) / m_pState->m_pWeight[0], Vector3(0, -2, 0));
    ExpectAt(F(1) / m_pState->m_pWeight[1], Vector3(0, -10, 0));
    P(1) = Vector3(0, -10, 0);
    // At the rest length, and at length 0, the accumulating form reports nothing.
    EXPECT_FALSE(m_Data.GetSpring(0)->ResolveConstraint(m_pState));
    P(1) = Vector3::Zero;
    EXPECT_FALSE(m_Data.GetSpring(0)->ResolveConstraint(m_pState));
}
// Connector chains: particle 0 starts at the force connector 0, which hands on to the anchor 1 on
// a world point; particle 1's force connector ends its chain.
TEST_F(SecondaryRules, AChainReachingAnAnchorHoldsTheParticleOnItsFooting)
{
    SecondaryBlockBytes b;
    b.Particle(SecondaryParticle::PARTICLE_CONNECTED, {}, 0, 0, 0).Particle(SecondaryParticle::PARTICLE_CONNECTED, {}, 0, 0, 2);
    b.ForceConnector(0, 1).Anchor(0, 0xFF, FootingWorld({1, 2, 3})).ForceConnector(1, 0xFF).Mesh(0, 0, 0, 0, 0);
    Run(b);
    SecondaryConnector& chained = *m_Data.GetConnector(0);
    // The chain reaches the anchor, so the position is its world point (1,2,3), the velocity is
    // zero, and the force passes through unchanged.
    ExpectAt(chained.UpdatePosition(Vector3(9, 9, 9)), Vector3(1, 2, 3));
    ExpectAt(chained.UpdateVelocity(Vector3(9, 9, 9)), Vector3::Zero);
    ExpectAt(chained.UpdateForce(Vector3(9, 9, 9)), Vector3(9, 9, 9));
    SecondaryConnector& alone = *m_Data.GetConnector(2);
    // A force connector that ends its own chain passes position and velocity through.
    ExpectAt(alone.UpdatePosition(Vector3(4, 5, 6)), Vector3(4, 5, 6));
    ExpectAt(alone.UpdateVelocity(Vector3(4, 5, 6)), Vector3(4, 5, 6));
    // The anchor reports priority 1 and the lone force connector reports 127.
    EXPECT_EQ(1, m_Data.GetConnector(1)->GetPriority());
    EXPECT_EQ(127, alone.GetPriority());
}

// Footings: targets from the matrices, the particles or the last prepared vertices; each
// micro-step moves the position the given fraction of the way, and a reset puts it there.
TEST_F(SecondaryRules, FootingsFollowTheirTargets)
{
    SecondaryBlockBytes b;
    b.Particle(0, {1, 2, 3}, 0, 0, 0, 1).Particle(0, {});
    b.Anchor(0, 0xFF, FootingParticle(SecondaryFooting::PARTICLE_STATIC, 0))
        .Anchor(0, 0xFF, FootingParticle(SecondaryFooting::PARTICLE_DYNAMIC, 1))
        .Anchor(0, 0xFF, FootingVert(2))
        .Anchor(0, 0xFF, FootingLocal(1, {0, 0, 10}))
        .Mesh(0, 0, 0, 0, 0);
    // The model has 3 vertices, so the vertex footing on vertex 2 is valid.
    Run(b, 3);
    // The vertex footing reads the prepared vertex buffer, so the target is written before
    // stepping.
    GeometryModel::VertexBuffer[2] = Vector3(7, 8, 9);
    P(1) = Vector3(4, 4, 4);
    // Static particle 0 is on its rest place (1,102,3), dynamic particle 1 is at its current
    // (4,4,4), vertex 2 is at (7,8,9), and the local offset on matrix 1 is at (0,100,10).
    const Vector3 targets[] = {{1, 102, 3}, {4, 4, 4}, {7, 8, 9}, {0, 100, 10}};
    for (u8 i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(int(i));
        const SecondaryFooting& footing = *static_cast<SecondaryConnectorAnchor*>(m_Data.GetConnector(i))->m_pFooting;
        m_Data.GetConnector(i)->NotifySimStart();
        m_Data.GetConnector(i)->NotifyMicroStart(0.25f);
        // A 0.25 micro-step moves each footing a quarter of the way from the origin, except the
        // dynamic one, which is already at its target.
        ExpectAt(footing.GetPosition(), i == 1 ? targets[i] : targets[i] * 0.25f);
        m_Data.GetConnector(i)->NotifyReset();
        ExpectAt(footing.GetPosition(), targets[i]);
    }
}

// A sphere of radius 10, margin 5 and strength 20 around the origin.
class SecondaryShapes : public SecondaryRules
{
protected:
    void Shape(u8 kind, f32 strength, const std::vector<Bytes>& footings)
    {
        SecondaryBlockBytes b;
        b.Collision(kind, strength, 10.0f, 5.0f, footings);
        Run(b);
        m_pShape = m_Data.GetCollision(0);
        // A full micro-step after the start puts the footings on their targets before the shape is
        // queried.
        m_Data.NotifySimStart();
        m_Data.NotifyMicroStart(1.0f);
    }
    Vector3 Expel(const Vector3& p)
    {
        Vector3 out = Vector3::Zero;
        // A miss leaves the result zero, so the tests compare against zero.
        return m_pShape->CalcExpulsion(p, out) ? out : Vector3::Zero;
    }
    Vector3 Repel(const Vector3& p)
    {
        Vector3 out = Vector3::Zero;
        return m_pShape->CalcRepulsion(p, out) ? out : Vector3::Zero;
    }

    SecondaryCollision* m_pShape = nullptr;
};

TEST_F(SecondaryShapes, ASphereRepelsInItsBandAndExpelsHalfWayIntoIt)
{
    Shape(SecondaryCollision::SPHERE, 20.0f, {FootingWorld({})});
    // The margin band runs from 10 to 15; repulsion falls off linearly, so at 12 it is 20 times
    // 3/5 = 12. Inside the radius it is the full 20.
    ExpectAt(Repel({12, 0, 0}), {12, 0, 0});
    ExpectAt(Repel({0, -8, 0}), {0, -20, 0});
    ExpectAt(Repel({15.5f, 0, 0}), Vector3::Zero);
    // Expulsion moves the particle to half way into the band: 12.5 - 8 = 4.5. Past the radius, at
    // 10.5, nothing happens.
    ExpectAt(Expel({8, 0, 0}), {4.5f, 0, 0});
    ExpectAt(Expel({10.5f, 0, 0}), Vector3::Zero);
    EXPECT_TRUE(m_pShape->Contain({0, 14.9f, 0}));
    EXPECT_FALSE(m_pShape->Contain({0, 15.1f, 0}));
    m_pShape->m_fStrength = 0.0f;
    // With strength 0, expulsion only reaches the radius: 10 - 8 = 2.
    ExpectAt(Expel({8, 0, 0}), {2, 0, 0});
}

// No outward direction at the centre: the shape's last push of the step, else up.
TEST_F(SecondaryShapes, AParticleAtTheCentreIsPushedTheLastWayElseUp)
{
    Shape(SecondaryCollision::SPHERE, 20.0f, {FootingWorld({})});
    // The first push has no remembered direction, so it goes +z by 12.5. The push from (0,-3,0) is
    // 9.5 down, and the centre then follows that -y direction.
    ExpectAt(Expel(Vector3::Zero), {0, 0, 12.5f});
    ExpectAt(Expel({0, -3, 0}), {0, -9.5f, 0});
    ExpectAt(Expel(Vector3::Zero), {0, -12.5f, 0});
    // Starting the step forgets the remembered direction, so the push goes +z again.
    m_Data.NotifySimStart();
    ExpectAt(Expel(Vector3::Zero), {0, 0, 12.5f});
}

TEST_F(SecondaryShapes, ACylinderIsACapsule)
{
    Shape(SecondaryCollision::CYLINDER, 20.0f, {FootingWorld({}), FootingWorld({0, 0, 100})});
    // At z 50 the push is radial, 12.5 - 8. Past the z 100 end it runs along the axis from that
    // end, as a capsule would.
    ExpectAt(Expel({8, 0, 50}), {4.5f, 0, 0});
    ExpectAt(Expel({0, 0, 108}), {0, 0, 4.5f});
    ExpectAt(Repel({0, 12, 0}), {0, 12, 0});
    // On the axis: the last push of the step.
    ExpectAt(Expel({0, 0, 50}), {0, 12.5f, 0});
}

TEST_F(SecondaryShapes, ACylinderWithCoincidingEndsIsASphere)
{
    Shape(SecondaryCollision::CYLINDER, 20.0f, {FootingWorld({1, 1, 1}), FootingWorld({1, 1, 1})});
    // Both ends at (1,1,1): a point 12 above repels by 12 and a point 8 away expels by 4.5,
    // exactly as the sphere does.
    ExpectAt(Repel({1, 1, 13}), {0, 0, 12});
    ExpectAt(Expel({1, 9, 1}), {0, 4.5f, 0});
}

// A plane through the origin facing +z acts on the disc of radius 10 around the origin.
TEST_F(SecondaryShapes, APlanePushesAlongItsNormalOnItsDiscOnly)
{
    Shape(SecondaryCollision::PLANE, 20.0f, {FootingWorld({}), FootingWorld({0, 0, 1})});
    // The second footing sets the normal to +z. Below, at z -2, the push goes to half the margin,
    // 2.5, so it is 4.5. Above the plane, expulsion does nothing.
    ExpectAt(Expel({3, 0, -2}), {0, 0, 4.5f});
    ExpectAt(Expel({3, 0, 2}), Vector3::Zero);
    ExpectAt(Repel({3, 0, -2}), {0, 0, 20});
    // Repulsion is the full 20 below the plane. At z 3 in the band it is 20 times 2/5 = 8. At x
    // 20, outside the disc, it is zero.
    ExpectAt(Repel({0, 3, 3}), {0, 0, 8});
    ExpectAt(Repel({20, 0, -2}), Vector3::Zero);
    EXPECT_TRUE(m_pShape->Contain({0, 0, 4.9f}));
    EXPECT_FALSE(m_pShape->Contain({0, 0, 5.1f}));
}

TEST_F(SecondaryShapes, APlaneOfFootingsAThousandthApartNeverHits)
{
    Shape(SecondaryCollision::PLANE, 20.0f, {FootingWorld({}), FootingWorld({0, 0, 0.001f})});
    // Footings 0.001 apart give no usable normal, so neither call ever reports a hit.
    ExpectAt(Expel({0, 0, -2}), Vector3::Zero);
    ExpectAt(Repel({0, 0, -2}), Vector3::Zero);
}

// A reset puts the particles at rest on their bones and the connected ones where their chains say.
TEST_F(SecondaryRules, AResetPlacesTheParticles)
{
    SecondaryBlockBytes b;
    b.Particle(0, {1, 2, 3}, 0, 0, 0, 1).Particle(SecondaryParticle::PARTICLE_CONNECTED, {5, 5, 5}, 0, 0, 0);
    b.Anchor(1, 0xFF, FootingLocal(1, {0, 0, 10})).Mesh(0, 0, 0, 0, 0);
    Run(b);
    m_Data.NotifyReset();
    // Particle 0's rest (1,2,3) on matrix 1. The connected particle 1 takes its anchor's local
    // footing (0,100,10) instead of its own rest of (5,5,5).
    ExpectAt(P(0), {1, 102, 3});
    ExpectAt(P(1), {0, 100, 10});
}

// The editing tools' removal operations keep every reference pointing at the same element.
TEST_F(SecondaryRules, SwappingParticlesRenamesEveryReference)
{
    Run(Sheet(), 4);
    SecondaryParticle* pFirst = m_Data.GetParticle(0);
    // Swapping particles 0 and 3 moves the object itself, and renames the spring, connector and
    // footing indices that held either particle.
    m_Data.ResequenceParticle(0, 3, true);
    EXPECT_EQ(pFirst, m_Data.GetParticle(3));
    EXPECT_EQ(3, m_Data.GetSpring(0)->GetIndex(0));
    EXPECT_EQ(0, m_Data.GetSpring(1)->GetIndex(1));
    EXPECT_EQ(0, m_Data.GetSpring(3)->GetIndex(0));
    EXPECT_EQ(3, m_Data.GetConnector(0)->GetParticle());
    EXPECT_TRUE(static_cast<SecondaryConnectorAnchor*>(m_Data.GetConnector(0))->m_pFooting->FindParticle(3));
}

TEST_F(SecondaryRules, RemovingAParticleTakesWhatHoldsItAndKeepsTheOrder)
{
    Run(Sheet(), 4);
    SecondaryParticle* pLast = m_Data.GetParticle(3);
    // Later particles shift down one place, so the old particle 3 is now 2. The anchor on particle
    // 0 and its spring go with it, and every remaining spring index stays below 3.
    m_Data.RemoveParticle(0);
    ASSERT_EQ(3, m_Data.m_nParticleCount);
    EXPECT_EQ(pLast, m_Data.GetParticle(2));
    EXPECT_EQ(0, m_Data.m_nConnectorCount);
    ASSERT_EQ(3, m_Data.m_nSpringCount);
    for (u16 i = 0; i < m_Data.m_nSpringCount; ++i)
        for (int k = 0; k < SecondarySpringType::GetNumParticle(m_Data.GetSpring(i)->Kind()); ++k)
            EXPECT_LT(m_Data.GetSpring(i)->GetIndex(k), 3);
    EXPECT_EQ(1, m_Data.m_nCollisionCount);
}

TEST_F(SecondaryRules, DestroyingAMeshRemovesItsParticles)
{
    Run(Sheet(), 4);
    // The mesh takes its particles with it, along with their springs and its level table.
    m_Data.GetMesh(0)->Destroy();
    EXPECT_EQ(0, m_Data.m_nParticleCount);
    EXPECT_EQ(0, m_Data.m_nSpringCount);
    EXPECT_EQ(0, m_Data.GetMesh(0)->m_nLevelCount);
}

TEST_F(SecondaryRules, MovingACollisionMovesTheExclusionBits)
{
    SecondaryBlockBytes b = Sheet();
    b.Collision(SecondaryCollision::SPHERE, 1, 1, 1, {FootingWorld({})});
    Run(b, 4);
    // Swapping the two collisions moves particle 2's ignore bit from 0x01 to 0x02. Removing
    // collision 0 shifts the bits down, bringing it back to 0x01.
    m_Data.ResequenceCollision(0, 1, true);
    EXPECT_EQ(0x02, m_Data.GetParticle(2)->m_iIgnoreCollision);
    m_Data.RemoveCollision(0);
    EXPECT_EQ(1, m_Data.m_nCollisionCount);
    EXPECT_EQ(0x01, m_Data.GetParticle(2)->m_iIgnoreCollision);
}
} // namespace

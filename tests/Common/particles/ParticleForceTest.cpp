// Emitters as force sources: the sources gathered around a box, the directional, vortex and point
// forces with their falloffs, the type masks, and the secondary physics' force field through the
// hooks.
#include <cmath>

#include "Common/geometry/SecondaryWorld.h"
#include "Common/scene/Entity.h"
#include "Common/scene/ForceSources.h"
#include "tests/Common/particles/ParticleTestSupport.h"

namespace
{
using namespace ParticleTest;

// An entity that can be under water, as an actor's state may put it.
class Swimmer : public Entity
{
public:
    static inline const Class StaticClass = TestClass(2971, "Swimmer", CLASSOF(Entity));
    const Class* DynamicClass() const override { return &StaticClass; }
    bool IsUnderwater() const override { return m_bUnder; }
    bool m_bUnder = false;
};

class ForceTest : public Fixture
{
protected:
    // A force source of the kind and strength at the position: a box of half extents 100 x size.
    ParticleEmitter& Source(u8 kind, f32 strength, const Vector3& at = Vector3::Zero,
                            const Vector3& size = Vector3(1, 1, 1))
    {
        ParticleEmitter& e = MakeEmitter(at, size);
        e.m_nForceKind = kind;
        e.m_fForce = strength;
        e.m_fIntensity = 1.0f;
        e.ForceValidate(); // a source's bounds are its volume
        return e;
    }
    // The sources around the box, and what they do at p.
    static bool Total(u32 mask, const Vector3& p, Vector3& force, Vector3& displacement, f32 step = 1.0f)
    {
        force = displacement = Vector3::Zero;
        return ParticleEmitter::TotalEffect(mask, p, step, false, force, displacement);
    }
    void Gather() { ParticleEmitter::TotalEffectInit(m_world.m_hScene, Box3(-1000, -1000, -1000, 1000, 1000, 1000)); }
};
}

// A directional source pushes along its z axis inside its volume, not outside; its axial and
// radial falloffs fade it from their start to the volume's edge; two sources add.
TEST_F(ForceTest, ADirectionalSourceAndItsFalloffs)
{
    ParticleEmitter& e = Source(ParticleEmitter::FORCE_DIRECTIONAL, 2.0f);
    e.SetTransform(Pose(Vector3::Zero, Quat().FromVectorAngle(Vector3(1, 0, 0), 1.5707964f)), false);
    Gather();
    Vector3 force, displacement;
    EXPECT_TRUE(Total(0, Vector3(10, 10, 10), force, displacement));
    EXPECT_NEAR(force.x, 0.0f, 1e-5f);
    EXPECT_NEAR(force.y, 2.0f, 1e-5f) << "its z axis, turned onto y";
    EXPECT_NEAR(force.z, 0.0f, 1e-5f);
    EXPECT_FALSE(Total(0, Vector3(150, 0, 0), force, displacement));
    EXPECT_EQ(force, Vector3::Zero);

    e.SetTransform(Pose(Vector3::Zero, Quat::I), false);
    e.m_fAxialFalloff = 0.5f;
    Gather();
    const struct
    {
        f32 height, share;
    } axial[] = {{75.0f, 0.5f}, {40.0f, 1.0f}, {-75.0f, 0.5f}, {99.9f, 0.002f}};
    for (const auto& c : axial)
    {
        Total(0, Vector3(0, 0, c.height), force, displacement);
        EXPECT_NEAR(force.z, 2.0f * c.share, 1e-4f) << c.height;
    }
    e.m_fAxialFalloff = 1.0f;
    e.m_fRadialFalloff = 0.0f;
    Total(0, Vector3(30, 40, 0), force, displacement);
    EXPECT_NEAR(force.z, 2.0f * 0.5f, 1e-5f) << "half way out";

    e.m_fRadialFalloff = 1.0f;
    Source(ParticleEmitter::FORCE_DIRECTIONAL, 3.0f);
    Gather();
    Total(0, Vector3(0, 0, 10), force, displacement);
    EXPECT_FLOAT_EQ(force.z, 5.0f);
}

// A source's type is a bit of the mask; a mask of 0 takes every type, a type of 32 or more no
// other mask.
TEST_F(ForceTest, TypeMasks)
{
    const struct
    {
        u8 type;
        u32 mask;
        bool used;
    } cases[] = {
        {5, 0x20, true}, {5, 0, true}, {5, 0x10, false}, {40, 0xFFFFFFFF, false}, {40, 0, true}, {69, 0x20, true},
    };
    ParticleEmitter& e = Source(ParticleEmitter::FORCE_DIRECTIONAL, 1.0f);
    Gather();
    for (const auto& c : cases)
    {
        e.m_nForceType = c.type;
        Vector3 force, displacement;
        EXPECT_EQ(Total(c.mask, Vector3::Zero, force, displacement), c.used) << int(c.type) << " " << c.mask;
        EXPECT_EQ(force.z, c.used ? 1.0f : 0.0f);
    }
}

// A vortex moves a point along its circle: at (100, 0) a turn of 0.1 gives about (-0.50, 9.95),
// the radius kept. On the axis nothing turns; a point source pulls with the square of the
// distance and not at its centre.
TEST_F(ForceTest, VortexAndPointSources)
{
    Source(ParticleEmitter::FORCE_VORTEX, 0.1f, Vector3::Zero, Vector3(2, 2, 2));
    Gather();
    Vector3 force, displacement;
    ASSERT_TRUE(Total(0, Vector3(100, 0, 0), force, displacement));
    EXPECT_NEAR(displacement.x, -0.4963f, 1e-3f);
    EXPECT_NEAR(displacement.y, 9.9504f, 1e-3f);
    EXPECT_NEAR((Vector3(100, 0, 0) + displacement).Length(), 100.0f, 1e-3f);
    EXPECT_EQ(force, Vector3::Zero);
    EXPECT_TRUE(Total(0, Vector3(0, 0, 50), force, displacement));
    EXPECT_EQ(displacement, Vector3::Zero) << "on the axis";

    m_emitters.back()->m_nForceKind = ParticleEmitter::FORCE_POINT;
    m_emitters.back()->m_fForce = 2.0f;
    Total(0, Vector3(0, 0, 50), force, displacement);
    EXPECT_FLOAT_EQ(force.z, -2.0f / 2500.0f);
    EXPECT_TRUE(Total(0, Vector3::Zero, force, displacement));
    EXPECT_EQ(force, Vector3::Zero) << "at the centre";
}

// Every emitter meeting the box is gathered, force source or not; only volumes exert a force.
TEST_F(ForceTest, GatheringAndVolumes)
{
    MakeEmitter(Vector3::Zero, Vector3(1, 1, 1));
    Source(ParticleEmitter::FORCE_DIRECTIONAL, 1.0f, Vector3(5000, 0, 0));
    Source(ParticleEmitter::FORCE_DIRECTIONAL, 1.0f, Vector3::Zero, Vector3(1, 1, 0));
    ParticleEmitter& sphere = Source(ParticleEmitter::FORCE_DIRECTIONAL, 1.0f, Vector3(0, 300, 0));
    sphere.m_nShape = ParticleEmitter::SHAPE_SPHERE;
    ParticleEmitter::TotalEffectInit(m_world.m_hScene, Box3(-500, -500, -500, 500, 500, 500));
    EXPECT_EQ(ParticleEmitter::sm_aEffects.Count(), 3);
    Vector3 force, displacement;
    EXPECT_FALSE(Total(0, Vector3::Zero, force, displacement)) << "a plane has no volume";
    EXPECT_TRUE(Total(0, Vector3(0, 300, 50), force, displacement));
    sphere.m_nShape = ParticleEmitter::SHAPE_MESH;
    ParticleEmitter::TotalEffectInit(m_world.m_hScene, Box3(-500, -500, -500, 500, 500, 500));
    EXPECT_FALSE(Total(0, Vector3(0, 300, 50), force, displacement)) << "a mesh shape has none either";
}

// Loose mesh parts feel the force fields around their owner, by the air's type mask, or the
// water's while the owner is under water, along the sources' wandering directions.
TEST_F(ForceTest, TheSecondaryPhysicsFeelsTheFieldsOfItsMask)
{
    const ForceSources::Masks saved = ForceSources::sm_Masks;
    ForceSources::sm_Masks = ForceSources::Masks{1u << 3, 1u << 4};
    ParticleEmitter& air = Source(ParticleEmitter::FORCE_DIRECTIONAL, 1.0f);
    air.m_nForceType = 3;
    ParticleEmitter& water = Source(ParticleEmitter::FORCE_DIRECTIONAL, 4.0f);
    water.m_nForceType = 4;
    air.m_Wander.m_vecNormal = Vector3(1, 0, 0);
    water.m_Wander.m_vecNormal = Vector3(0, 1, 0);
    Handle<Swimmer> swimmer = BaseObject::Construct<Swimmer>();
    swimmer->SetTransform(Pose(Vector3(0, 0, 10), Quat::I), false);
    swimmer->AddToScene(m_world.m_hScene, 0);
    SecondaryWorld* world = SecondaryWorld::Get();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->ForceField(*swimmer, Vector3(0, 0, 10)), Vector3(1, 0, 0));
    swimmer->m_bUnder = true;
    EXPECT_EQ(world->ForceField(*swimmer, Vector3(0, 0, 10)), Vector3(0, 4, 0));
    EXPECT_EQ(world->ForceField(*swimmer, Vector3(0, 0, 500)), Vector3::Zero) << "outside the fields";
    swimmer->Destroy();
    ForceSources::sm_Masks = saved;
}

// An emitter's volume as a point test: inside or outside by shape (the sphere's and the cylinder
// side's tests strict, the box's inclusive), the taper, the offset, and points moved to the top.
#include <cmath>

#include "Common/particles/BoundPosContext.h"
#include "tests/Common/particles/ParticleTestSupport.h"

namespace
{
using namespace ParticleTest;
using BoundsTest = Fixture;
}

TEST_F(BoundsTest, PointsInsideAndOutside)
{
    const struct
    {
        const char* name;
        u8 shape;
        f32 base, top;
        Vector3 offset, point;
        bool inside;
    } cases[] = {
        {"box", 2, 1, 1, Vector3::Zero, {99, 0, 0}, true},
        {"box", 2, 1, 1, Vector3::Zero, {101, 0, 0}, false},
        {"box corner, inclusive", 2, 1, 1, Vector3::Zero, {100, 100, 100}, true},
        {"sphere surface, strict", 0, 1, 1, Vector3::Zero, {100, 0, 0}, false},
        {"sphere", 0, 1, 1, Vector3::Zero, {99.9f, 0, 0}, true},
        {"cylinder cap, inclusive", 1, 1, 1, Vector3::Zero, {0, 0, 100}, true},
        {"cylinder side, strict", 1, 1, 1, Vector3::Zero, {0, 100, 0}, false},
        {"tapered box, middle", 2, 0.5f, 1.5f, Vector3::Zero, {99, 0, 0}, true},
        {"tapered box, low", 2, 0.5f, 1.5f, Vector3::Zero, {60, 0, -90}, false},
        {"tapered box, high", 2, 0.5f, 1.5f, Vector3::Zero, {140, 0, 90}, true},
        {"box moved back by the offset", 2, 1, 1, {10, 0, 0}, {-105, 0, 0}, true},
        {"box moved back by the offset", 2, 1, 1, {10, 0, 0}, {95, 0, 0}, false},
    };
    for (const auto& c : cases)
    {
        ParticleEmitter& e = MakeEmitter(Vector3(0, 0, 0), Vector3(1, 1, 1), c.shape);
        e.m_fBaseScale = c.base;
        e.m_fTopScale = c.top;
        BoundPosContext bounds;
        ASSERT_TRUE(bounds.Init(Handle<ParticleEmitter>(&e), c.offset));
        Vector3 local, norm;
        EXPECT_EQ(bounds.LimitNormalize(c.point, local, norm), c.inside) << c.name;
    }
}

// An inside point moves to the top of the volume at its horizontal place: 0.999 of the half
// height for a box, cos(0.999 - its radius) for a sphere (about 0.54 on the axis); an outside
// point stays. The emitter's frame applies.
TEST_F(BoundsTest, InsidePointsSnapToTheTop)
{
    const Quat quarterZ(0.0f, 0.0f, 0.70710678f, 0.70710678f);
    ParticleEmitter& box = MakeEmitter(Vector3(0, 0, 0), Vector3(1, 1, 2), ParticleEmitter::SHAPE_BOX);
    box.SetTransform(Pose(Vector3(10, 20, 30), quarterZ), false);
    BoundPosContext bounds;
    ASSERT_TRUE(bounds.Init(Handle<ParticleEmitter>(&box), Vector3::Zero));
    const Vector3 snapped = bounds.LimitSnap(Vector3(15, 25, 0));
    EXPECT_NEAR(snapped.x, 15.0f, 1e-3f);
    EXPECT_NEAR(snapped.y, 25.0f, 1e-3f);
    EXPECT_NEAR(snapped.z, 30.0f + 0.999f * 200.0f, 1e-3f);
    EXPECT_EQ(XYZ(bounds.LimitSnap(Vector3(500, 0, 0))), XYZ(Vector3(500, 0, 0)));

    ParticleEmitter& sphere = MakeEmitter(Vector3(0, 0, 0), Vector3(1, 1, 1), ParticleEmitter::SHAPE_SPHERE);
    ASSERT_TRUE(bounds.Init(Handle<ParticleEmitter>(&sphere), Vector3::Zero));
    EXPECT_NEAR(bounds.LimitSnap(Vector3(0, 0, -50)).z, 100.0f * std::cos(0.999f), 1e-3f);
    EXPECT_NEAR(std::cos(0.999f), 0.541f, 1e-3f);
}

// Only a three-dimensional sphere, cylinder or box has a volume: any other emitter's context is
// not valid, finds every point outside and moves none.
TEST_F(BoundsTest, EmittersWithoutAVolume)
{
    for (const auto& [size, shape] : {std::pair{Vector3(1, 1, 0), u8(2)}, {Vector3(1, 1, 1), u8(3)}, {Vector3(0, 0, 0), u8(0)}})
    {
        ParticleEmitter& e = MakeEmitter(Vector3::Zero, size, shape);
        BoundPosContext bounds;
        EXPECT_FALSE(bounds.Init(Handle<ParticleEmitter>(&e), Vector3::Zero));
        Vector3 local, norm;
        EXPECT_FALSE(bounds.LimitNormalize(Vector3::Zero, local, norm));
        EXPECT_EQ(XYZ(bounds.LimitSnap(Vector3(1, 2, 3))), XYZ(Vector3(1, 2, 3)));
    }
}

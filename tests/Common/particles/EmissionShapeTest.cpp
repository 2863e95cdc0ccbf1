// The emission shapes: which shape an emitter's volume, flags and carrier choose, and where each
// shape puts its births (inside the shape, the same for the same draws): the volume shapes, the
// boxes of a carrying volume-box group, the ray-placed spheres, and the bone lines of a carrier.
#include <cmath>
#include <functional>

#include "Common/anim/Skeleton.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/scene/Entity.h"
#include "tests/Common/particles/ParticleTestSupport.h"
#include "tests/Common/scene/VolumeBoxTestSupport.h"

namespace
{
using namespace ParticleTest;
using Shape = ParticleStage::EmitFn;

// A quarter turn about Z.
const Quat kQuarterZ(0.0f, 0.0f, 0.70710678f, 0.70710678f);
constexpr f32 kEps = 1e-3f;

class ShapeTest : public Fixture
{
protected:
    // The emission context and shape the emitter gives a stage of the motion flags.
    Shape Prepare(ParticleEmitter& emitter, ParticleStage::EmitContext& ctx, u32 motion = 0)
    {
        m_Stage.m_MotionFlags.m_dwFlags = motion;
        const Shape shape = ParticleStage::EmitInit(Handle<ParticleEmitter>(&emitter), emitter.RootMatrix(), ctx, &m_Stage);
        ctx.m_pRand = &ParticleSystem::sm_Rand;
        ctx.m_hScene = emitter.GetScene();
        ctx.m_nRootID = u32(emitter.SceneRootID());
        return shape;
    }
    // n births of the emitter's shape, from the generator's start.
    std::vector<Vector3> Births(ParticleEmitter& emitter, int n, u32 motion = 0)
    {
        ParticleSystem::sm_Rand.m_dwState = 0;
        ParticleStage::EmitContext ctx;
        const Shape shape = Prepare(emitter, ctx, motion);
        std::vector<Vector3> births;
        for (int i = 0; shape && i < n; ++i)
            births.push_back((m_Runner.*shape)(ctx));
        return births;
    }
    // A birth in the emitter's frame, divided by the volume's half extents (axes without extent
    // left undivided).
    static Vector3 Normalised(ParticleEmitter& emitter, const Vector3& p)
    {
        const Vector3 local = emitter.RootMatrix().VectorTransformByOrthogonalInverse(p);
        const Vector3 half = emitter.m_vSize * 100.0f;
        return Vector3(half.x > 0 ? local.x / half.x : local.x, half.y > 0 ? local.y / half.y : local.y,
                       half.z > 0 ? local.z / half.z : local.z);
    }

    ParticleStageParms m_Stage;
    ParticleStage m_Runner;
};

// The generator's state whose next double is 0.5.
u32 StateBeforeHalf()
{
    u32 inverse = 1103515245u; // Newton's steps double the bits of the multiplier's inverse
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - 1103515245u * inverse;
    return (0x80000000u - 12345u) * inverse;
}
}

TEST_F(ShapeTest, TheDimensionCodeOfTheSize)
{
    const struct
    {
        Vector3 size;
        u32 code;
    } cases[] = {
        {{0, 0, 0}, 16},   {{1, 0, 0}, 33},    {{0, 2, 0}, 34},       {{0, 0, 3}, 36}, {{1, 1, 0}, 67},
        {{1, 0, 1}, 69},   {{0, 1, 1}, 70},    {{1, 1, 1}, 135},      {{0.01f, 5, 5}, 70},
    };
    for (const auto& c : cases)
    {
        ParticleEmitter& e = MakeEmitter(Vector3::Zero, c.size);
        EXPECT_EQ(e.DetectShape(), c.code) << c.size.x << " " << c.size.y << " " << c.size.z;
    }
}

TEST_F(ShapeTest, TheShapeFollowsTheVolumeAndItsFlags)
{
    using P = ParticleStage;
    constexpr u16 S = ParticleEmitter::EMIT_SURFACE, U = ParticleEmitter::EMIT_UPPER;
    constexpr u32 C = ParticleStageParms::MF_RAY_PLACED;
    const struct
    {
        Vector3 size;
        u8 shape;
        u16 flags;
        u32 motion;
        Shape expected;
        f32 zMin;
    } cases[] = {
        {{0, 0, 0}, 1, 0, 0, &P::EmitPos_Point, -1.0f},
        {{2, 0, 0}, 2, 0, 0, &P::EmitPos_Line, -1.0f},
        {{1, 1, 0}, 1, 0, 0, &P::EmitPos_Disc, 0.0f},
        {{1, 1, 0}, 2, 0, 0, &P::EmitPos_Plane, -1.0f},
        {{1, 1, 1}, 2, 0, 0, &P::EmitPos_Box, -1.0f},
        {{1, 1, 1}, 2, U, 0, &P::EmitPos_Box, 0.0f},
        {{1, 1, 1}, 2, S, 0, &P::EmitPos_BoxSurface, -1.0f},
        {{1, 1, 1}, 2, S | U, 0, &P::EmitPos_BoxTopSurface, 0.0f},
        {{1, 1, 1}, 1, 0, 0, &P::EmitPos_Cylinder, -1.0f},
        {{1, 1, 1}, 1, U, 0, &P::EmitPos_Cylinder, 0.0f},
        {{1, 1, 1}, 1, S, 0, &P::EmitPos_CylinderSurface, -1.0f},
        {{1, 1, 1}, 1, S | U, 0, &P::EmitPos_Disc, 1.0f},
        {{1, 1, 1}, 0, 0, 0, &P::EmitPos_Sphere, -1.0f},
        {{1, 1, 1}, 0, U, C, &P::EmitPos_SphereCollide, 0.0f},
        {{1, 1, 1}, 0, S, 0, &P::EmitPos_SphereSurface, -1.0f},
        {{1, 1, 1}, 0, S | U, C, &P::EmitPos_SphereSurfaceCollide, 0.0f},
        {{1, 1, 1}, 3, 0, 0, &P::EmitPos_Point, -1.0f}, // mesh shapes carried by nothing
        {{1, 1, 1}, 6, 0, 0, &P::EmitPos_Point, -1.0f},
        {{1, 1, 1}, 5, 0, 0, nullptr, -1.0f},
        {{1, 1, 1}, 7, 0, 0, nullptr, -1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.shape) << " flags " << c.flags << " size " << c.size.x << c.size.y
                                        << c.size.z);
        ParticleEmitter& e = MakeEmitter(Vector3(1, 2, 3), c.size, c.shape);
        e.m_EmitFlags.m_dwFlags = c.flags;
        ParticleStage::EmitContext ctx;
        EXPECT_TRUE(Prepare(e, ctx, c.motion) == c.expected);
        if (c.expected == &P::EmitPos_Point)
        {
            EXPECT_EQ(XYZ(ctx.m_vA), XYZ(Vector3(1, 2, 3)));
        }
        else if (c.expected && c.expected != &P::EmitPos_Line && c.expected != &P::EmitPos_Plane)
        {
            EXPECT_EQ(ctx.m_fZMin, c.zMin);
        }
    }
}

// Every birth of each shape lies in the shape, for an emitter turned a quarter about Z, its
// volume tapered from half width at the bottom to one and a half at the top; the same draws give
// the same births.
TEST_F(ShapeTest, EachShapeBearsInsideItself)
{
    constexpr u16 S = ParticleEmitter::EMIT_SURFACE, U = ParticleEmitter::EMIT_UPPER;
    const auto taper = [](f32 z) { return 0.5f + (1.5f - 0.5f) * (1.0f + z) * 0.5f; };
    const struct
    {
        const char* name;
        Vector3 size;
        u8 shape;
        u16 flags;
        std::function<bool(const Vector3&)> inside; // of the normalised birth
    } cases[] = {
        {"point", {0, 0, 0}, 2, 0, [](const Vector3& n) { return n.Length() < kEps; }},
        {"line", {2, 0, 0}, 2, 0,
         [](const Vector3& n) { return std::fabs(n.x) <= 1 + kEps && std::fabs(n.y) + std::fabs(n.z) < kEps; }},
        {"plane", {1, 1, 0}, 2, 0,
         [](const Vector3& n) { return std::fabs(n.x) <= 1 + kEps && std::fabs(n.y) <= 1 + kEps && std::fabs(n.z) < kEps; }},
        {"disc", {1, 1, 0}, 1, 0, [](const Vector3& n) { return n.x * n.x + n.y * n.y <= 1 + kEps && std::fabs(n.z) < kEps; }},
        {"box", {1, 2, 0.5f}, 2, 0,
         [&](const Vector3& n) {
             return std::fabs(n.z) <= 1 + kEps && std::fabs(n.x) <= taper(n.z) + kEps && std::fabs(n.y) <= taper(n.z) + kEps;
         }},
        {"upper box", {1, 2, 0.5f}, 2, U, [&](const Vector3& n) { return n.z >= -kEps && std::fabs(n.x) <= taper(n.z) + kEps; }},
        {"box surface", {1, 2, 0.5f}, 2, S,
         [](const Vector3& n) {
             const f32 m = std::fmax(std::fabs(n.x), std::fmax(std::fabs(n.y), std::fabs(n.z)));
             return std::fabs(m - 1.0f) < kEps;
         }},
        {"box top", {1, 2, 0.5f}, 2, S | U,
         [](const Vector3& n) { return std::fabs(n.z - 1.0f) < kEps && std::fabs(n.x) <= 1 + kEps && std::fabs(n.y) <= 1 + kEps; }},
        {"cylinder", {1, 2, 0.5f}, 1, 0,
         [&](const Vector3& n) { return std::fabs(n.z) <= 1 + kEps && std::hypot(n.x, n.y) <= taper(n.z) + kEps; }},
        {"cylinder side", {1, 2, 0.5f}, 1, S,
         [](const Vector3& n) { return std::fabs(std::hypot(n.x, n.y) - 1.0f) < kEps && std::fabs(n.z) <= 1 + kEps; }},
        {"cylinder cap", {1, 2, 0.5f}, 1, S | U,
         [](const Vector3& n) { return std::fabs(n.z - 1.0f) < kEps && std::hypot(n.x, n.y) <= 1 + kEps; }},
        {"sphere", {1, 2, 0.5f}, 0, 0, [](const Vector3& n) { return n.Length() <= 1 + kEps; }},
        {"upper sphere", {1, 2, 0.5f}, 0, U, [](const Vector3& n) { return n.Length() <= 1 + kEps && n.z >= -kEps; }},
        {"sphere surface", {1, 2, 0.5f}, 0, S, [](const Vector3& n) { return std::fabs(n.Length() - 1.0f) < kEps; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleEmitter& e = MakeEmitter(Vector3(50, -20, 10), c.size, c.shape);
        e.SetTransform(Pose(Vector3(50, -20, 10), kQuarterZ), false);
        e.m_EmitFlags.m_dwFlags = c.flags;
        e.m_fBaseScale = 0.5f;
        e.m_fTopScale = 1.5f;
        const std::vector<Vector3> births = Births(e, 200);
        ASSERT_EQ(births.size(), 200u);
        for (const Vector3& p : births)
            ASSERT_TRUE(c.inside(Normalised(e, p))) << p.x << " " << p.y << " " << p.z;
        const std::vector<Vector3> again = Births(e, 200);
        for (size_t i = 0; i < births.size(); ++i)
            ASSERT_EQ(XYZ(again[i]), XYZ(births[i]));
    }
}

// A volume box is cut into five tetrahedra; three uniform draws pick one by the first test that
// holds and weigh its corners, the central one taking what none of the four corner tests holds.
TEST_F(ShapeTest, TheVolumeBoxTetrahedra)
{
    const struct
    {
        f32 r1, r2, r3;
        int row;
        f32 weights[4];
    } cases[] = {
        {0.1f, 0.2f, 0.3f, 0, {0.1f, 0.2f, 0.3f, 0.4f}},
        {0.1f, 0.9f, 0.8f, 1, {0.1f, 0.1f, 0.2f, 0.6f}},
        {0.9f, 0.1f, 0.8f, 2, {0.1f, 0.1f, 0.2f, 0.6f}},
        {0.8f, 0.9f, 0.1f, 3, {0.2f, 0.1f, 0.1f, 0.6f}},
        {0.9f, 0.9f, 0.9f, 4, {0.05f, 0.05f, 0.05f, 0.85f}},
        {0.5f, 0.5f, 0.5f, 4, {0.25f, 0.25f, 0.25f, 0.25f}},
    };
    for (const auto& c : cases)
    {
        f32 w[4];
        EXPECT_EQ(ParticleStage::VolumeBoxWeights(c.r1, c.r2, c.r3, w), c.row) << c.r1 << c.r2 << c.r3;
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(w[k], c.weights[k], 1e-5f) << c.r1 << c.r2 << c.r3 << " weight " << k;
    }
    EXPECT_EQ(std::vector<u8>(ParticleStage::anTetra[4], ParticleStage::anTetra[4] + 4), (std::vector<u8>{0, 3, 5, 6}));
}

// An emitter carried by a volume-box group bears inside the group's boxes: in the first box, or
// (mesh hierarchy and bone-line hierarchy shapes) in any of them, evenly.
TEST_F(ShapeTest, AGroupCarriesItsEmitterInItsBoxes)
{
    Handle<VolumeBoxGroup> group = VolumeBoxTest::MakeGroup(VolumeBoxTest::Grid());
    VolumeBoxTest::AddUnitBox(group, 0);
    VolumeBoxTest::AddUnitBox(group, 1);
    for (const u8 shape : {ParticleEmitter::SHAPE_MESH, ParticleEmitter::SHAPE_MESH_HEIR})
    {
        ParticleEmitter& e = MakeEmitter(Vector3(500, 0, 0), Vector3(1, 1, 1), shape);
        e.AttachMe(Handle<ControlledObject>(group), 0, nullptr);
        const std::vector<Vector3> births = Births(e, 400);
        ASSERT_EQ(births.size(), 400u);
        int inSecond = 0;
        for (const Vector3& p : births)
        {
            ASSERT_TRUE(p.x >= 0 && p.x <= 2 && p.y >= 0 && p.y <= 1 && p.z >= 0 && p.z <= 1) << p.x << p.y << p.z;
            inSecond += p.x > 1.0f;
        }
        if (shape == ParticleEmitter::SHAPE_MESH)
            EXPECT_EQ(inSecond, 0);
        else
            EXPECT_NEAR(inSecond, 200, 40);
        e.UnAttachMe();
    }
    group->Destroy();
}

// A sphere that places its births on scene geometry casts rays through itself until one hits and
// stops just short of the surface; in a sphere with nothing to land on it gives up after 16 casts
// and takes the point it drew last.
TEST_F(ShapeTest, RayPlacedBirthsLandOnGeometryOrGiveUp)
{
    ParticleEmitter& e = MakeEmitter(Vector3(0, 0, 20), Vector3(1, 1, 1), ParticleEmitter::SHAPE_SPHERE);
    for (const u16 flags : {u16(0), u16(ParticleEmitter::EMIT_SURFACE)})
    {
        e.m_EmitFlags.m_dwFlags = flags;
        ParticleSystem::sm_Rand.m_dwState = 0;
        ParticleStage::EmitContext ctx;
        const Shape shape = Prepare(e, ctx, ParticleStageParms::MF_RAY_PLACED);
        const RandomNumberGenerator before = ParticleSystem::sm_Rand;
        const Vector3 p = (m_Runner.*shape)(ctx);
        EXPECT_LE((p - Vector3(0, 0, 20)).Length(), 100.0f + kEps);
        RandomNumberGenerator expected = before;
        for (int i = 0; i < ParticleStage::kRayTries * (flags ? 2 : 3); ++i)
            expected.GenerateUInt32();
        EXPECT_EQ(ParticleSystem::sm_Rand.m_dwState, expected.m_dwState) << "16 casts drawn, no more";
    }
    Handle<Floor> floor = BaseObject::Construct<Floor>();
    floor->AddToScene(m_world.m_hScene, 0);
    for (const u16 flags : {u16(0), u16(ParticleEmitter::EMIT_SURFACE)})
    {
        e.m_EmitFlags.m_dwFlags = flags;
        for (const Vector3& p : Births(e, 50, ParticleStageParms::MF_RAY_PLACED))
        {
            EXPECT_GE(p.z, 0.0f);
            EXPECT_LT(p.z, 0.25f) << "just above the floor";
            EXPECT_LE(std::hypot(p.x, p.y), 100.0f);
        }
    }
    floor->Destroy();
}

// The bone-hierarchy shape walks its lines by length: a draw of a half over lines of 10, 20 and 30
// lands at 19.9 of the second (the walk starts 0.1 short).
TEST_F(ShapeTest, TheBoneLinesAreWalkedByLength)
{
    ParticleStage::EmitContext ctx;
    ctx.m_paLines = new ParticleStage::EmitBoundsLine[3]{
        {Vector3(0, 0, 0), Vector3(10, 0, 0), 10.0f},
        {Vector3(0, 0, 0), Vector3(0, 20, 0), 20.0f},
        {Vector3(0, 0, 0), Vector3(0, 0, 30), 30.0f},
    };
    ctx.m_nLines = 3;
    ctx.m_fTotalLength = 60.0f;
    RandomNumberGenerator rng(StateBeforeHalf());
    ctx.m_pRand = &rng;
    const Vector3 p = m_Runner.EmitPos_BoundsHeir(ctx);
    EXPECT_NEAR(p.y, 19.9f, 1e-4f);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.z, 0.0f);
}

// A character carrying an emitter on a bone: along the bone to its one child, at a root bone with
// two children, or along every bone from the carrying one down.
TEST_F(ShapeTest, ACharacterCarriesItsEmitterAlongItsBones)
{
    ASSERT_TRUE(Skeletons.Resize(1));
    Skeleton& s = Skeletons[0];
    ASSERT_TRUE(s.Bones.Allocate(4));
    // 0 the root with children 1 and 3; 2 the one child of 1.
    const s16 links[4][3] = {{-1, 1, -1}, {0, 2, 3}, {1, -1, -1}, {0, -1, -1}};
    for (s16 i = 0; i < 4; ++i)
        s.Bones[i] = Bone{i, links[i][0], links[i][1], links[i][2], i, 0, Flags16(0), -1};
    ASSERT_TRUE(s.BoneSets.Allocate(1));
    ASSERT_TRUE(s.BoneSets[0].Poses.Allocate(4));
    const Vector3 offsets[4] = {{0, 0, 0}, {0, 0, 10}, {0, 0, 20}, {5, 0, 0}};
    for (int i = 0; i < 4; ++i)
        s.BoneSets[0].Poses[i] = Pose(offsets[i], Quat::I);
    ASSERT_TRUE(s.MeshSets.Allocate(1));
    Handle<Entity> carrier;
    carrier = BaseObject::Create(CLASS_ENTITY);
    carrier->mSkel = 0;
    carrier->SetTransform(Pose(Vector3(1000, 0, 0), Quat::I), false);

    const auto prepare = [&](u8 shape, int bone, ParticleStage::EmitContext& ctx) {
        ParticleEmitter& e = MakeEmitter(Vector3::Zero, Vector3(1, 1, 1), shape);
        e.AttachMe(Handle<ControlledObject>(carrier), bone, nullptr);
        return Prepare(e, ctx);
    };
    ParticleStage::EmitContext along, root, tree;
    EXPECT_TRUE(prepare(ParticleEmitter::SHAPE_BONE_LINE, 1, along) == &ParticleStage::EmitPos_Line);
    EXPECT_EQ(XYZ(along.m_vA), XYZ(Vector3(1000, 0, 10)));
    EXPECT_EQ(XYZ(along.m_vB), XYZ(Vector3(1000, 0, 30)));
    EXPECT_TRUE(prepare(ParticleEmitter::SHAPE_BONE_LINE, 0, root) == &ParticleStage::EmitPos_Point);
    EXPECT_EQ(XYZ(root.m_vA), XYZ(Vector3(1000, 0, 0)));
    EXPECT_TRUE(prepare(ParticleEmitter::SHAPE_BONE_LINE_HEIR, 1, tree) == &ParticleStage::EmitPos_BoundsHeir);
    ASSERT_EQ(tree.m_nLines, 2) << "bone 1 and the bone below it, not its sibling";
    EXPECT_EQ(XYZ(tree.m_paLines[0].m_vEnd), XYZ(Vector3(1000, 0, 30)));
    EXPECT_EQ(XYZ(tree.m_paLines[1].m_vStart), XYZ(Vector3(1000, 0, 30)));
    EXPECT_FLOAT_EQ(tree.m_fTotalLength, tree.m_paLines[0].m_fLength + tree.m_paLines[1].m_fLength);
    tree.m_pRand = &ParticleSystem::sm_Rand;
    for (int i = 0; i < 20; ++i)
    {
        const Vector3 p = m_Runner.EmitPos_BoundsHeir(tree);
        EXPECT_GE(p.x, 1000.0f - kEps);
    }
    for (Handle<ParticleEmitter>& e : m_emitters)
        e->UnAttachMe();
    carrier->Destroy();
    Skeletons.Free();
}

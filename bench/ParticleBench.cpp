// The emission shapes' births per millisecond: each shape called through its member pointer on the
// context EmitInit prepared (as a stage's emission calls it), against a plain loop that samples
// the same shape from the same context with the same generator. Both first give a thousand births
// from the same generator state, which must be the same. And the ray-placed sphere, in the sample
// level's first room (the floor, walls and ceiling to land on) and in an empty room (sixteen casts
// a birth, then the unchecked point).

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Common/effects/RayCollisionContext.h"
#include "Common/geometry/GeometryModelContext.h"
#include "Common/particles/ParticleEmitter.h"
#include "Common/particles/ParticleStage.h"
#include "Common/particles/ParticleSystemParms.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/scene/Scene.h"
#include "Common/scene/VolumeBox.h"
#include "Common/scene/VolumeBoxGroup.h"
#include "tests/support/SampleDataEngine.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
using Context = ParticleStage::EmitContext;
using Oracle = std::function<Vector3(RandomNumberGenerator&, const Context&)>;

// Births per check and per timed iteration.
constexpr int kBirths = 1000;
// The shape and its oracle start from generators with this same seed, so they draw identical
// sequences.
constexpr u32 kSeed = 0x12345;

// Each sampler below must make the same generator calls, in the same order, as its shape.
// SameBirths compares both the positions and the final generator state.
f32 Unit(RandomNumberGenerator& rng)
{
    return f32(rng.GenerateDouble());
}

f32 Taper(const Context& c, f32 z)
{
    return c.m_fBaseScale + (c.m_fTopScale - c.m_fBaseScale) * (1.0f + z) * 0.5f;
}

Vector3 At(const Context& c, const Vector3& l)
{
    return c.m_mShape.TransformPoint(l);
}

// The plain sampling of each shape.
Vector3 SampleLine(RandomNumberGenerator& rng, const Context& c)
{
    return c.m_vA + (c.m_vB - c.m_vA) * Unit(rng);
}

Vector3 SamplePlane(RandomNumberGenerator& rng, const Context& c)
{
    const f32 r1 = Unit(rng), r2 = Unit(rng);
    // r1 is drawn first but scales C, and r2 scales the A-to-B edge; swapping the draws would
    // change every birth.
    return c.m_vA + (c.m_vB - c.m_vA) * r2 + c.m_vC * r1;
}

Vector3 SampleDisc(RandomNumberGenerator& rng, const Context& c)
{
    // Angle first, then radius, as two separate draws.
    const f32 angle = 6.2831855f * rng.Float(), r = Unit(rng);
    return At(c, Vector3(std::cos(angle) * r, std::sin(angle) * r, c.m_fZMin));
}

Vector3 SampleBox(RandomNumberGenerator& rng, const Context& c)
{
    // z is uniform in [zMin, 1], and the half width at that height is tapered.
    const f32 z = f32(c.m_fZMin + (1.0f - c.m_fZMin) * rng.GenerateDouble());
    const f32 w = Taper(c, z);
    // y gets its own statement because C++ leaves the order of argument evaluation unspecified.
    // This fixes y as the second draw and x as the third.
    const f32 y = -w + 2.0f * w * rng.Float();
    return At(c, Vector3(-w + 2.0f * w * rng.Float(), y, z));
}

Vector3 SampleBoxSurface(RandomNumberGenerator& rng, const Context& c)
{
    const f32 p = -1.0f + 2.0f * Unit(rng), q = -1.0f + 2.0f * Unit(rng);
    // The top 32 bits of a 32-bit draw times 6 give a face in 0..5. Example: 0x80000000 × 6 >> 32
    // = 3. Odd faces take side +1, and face / 2 picks the axis, so face 3 lies on y = +1.
    const u32 face = u32((u64(rng.GenerateUInt32()) * 6) >> 32);
    const f32 side = face & 1 ? 1.0f : -1.0f;
    const Vector3 faces[3] = {Vector3(side, p, q), Vector3(p, side, q), Vector3(p, q, side)};
    return At(c, faces[face / 2]);
}

Vector3 SampleBoxTop(RandomNumberGenerator& rng, const Context& c)
{
    // As in SampleBox, y is named first so it is drawn before x.
    const f32 y = -1.0f + 2.0f * rng.Float();
    return At(c, Vector3(-1.0f + 2.0f * rng.Float(), y, 1.0f));
}

Vector3 SampleCylinder(RandomNumberGenerator& rng, const Context& c)
{
    const f32 angle = 6.2831855f * rng.Float();
    const f32 z = f32(c.m_fZMin + (1.0f - c.m_fZMin) * rng.GenerateDouble());
    // The radius scales with the taper at the drawn height.
    const f32 r = Taper(c, z) * Unit(rng);
    return At(c, Vector3(std::cos(angle) * r, std::sin(angle) * r, z));
}

Vector3 SampleCylinderSide(RandomNumberGenerator& rng, const Context& c)
{
    const f32 angle = 6.2831855f * rng.Float();
    return At(c, Vector3(std::cos(angle), std::sin(angle), -1.0f + 2.0f * Unit(rng)));
}

// A unit vector of height in [zMin, 1] at a random azimuth.
Vector3 Direction(RandomNumberGenerator& rng, f32 zMin)
{
    // z is uniform in [zMin, 1] and r = sqrt(1 - z²) keeps the vector at unit length. zMin = -1
    // covers the whole sphere.
    const f32 z = zMin + (1.0f - zMin) * rng.Float();
    const f32 angle = 6.2831855f * rng.Float();
    const f32 r = vek_sqrt(1.0f - z * z);
    return Vector3(r * std::cos(angle), r * std::sin(angle), z);
}

Vector3 SampleSphere(RandomNumberGenerator& rng, const Context& c)
{
    // The direction's two draws come before the radius draw.
    const Vector3 d = Direction(rng, c.m_fZMin);
    return At(c, d * Unit(rng));
}

Vector3 SampleSphereSurface(RandomNumberGenerator& rng, const Context& c)
{
    return At(c, Direction(rng, c.m_fZMin));
}

Vector3 SampleVBox(RandomNumberGenerator& rng, const Context& c)
{
    const f32 r1 = Unit(rng), r2 = Unit(rng), r3 = Unit(rng);
    f32 w[4];
    // The three draws choose a tetrahedron row of the box and four weights. The point is the
    // weighted sum of that tetrahedron's corners in box m_nBox.
    const int row = ParticleStage::VolumeBoxWeights(r1, r2, r3, w);
    const Handle<VolumeBox> box = c.m_hGroup->GetBox(c.m_nBox);
    Vector3 at = Vector3::Zero;
    for (int k = 0; k < 4; ++k)
        at += c.m_hGroup->PointPosition(box->m_anCorner[ParticleStage::anTetra[row][k]]) * w[k];
    return at;
}

Vector3 SampleMesh(RandomNumberGenerator& rng, const Context& c)
{
    const GeometryModelContext& drawn = *c.m_pMesh->pContext;
    // A multiply-shift maps a draw into [0, lodvertices). Example with 500 vertices: 0xFFFFFFFF
    // gives 499.
    const Vector3& v = c.m_pMesh->pVerts[(u64(rng.GenerateUInt32()) * u32(drawn.lodvertices)) >> 32];
    return drawn.pMatrices[drawn.boneindex].TransformPoint(v);
}

// The bone lines walked by length from a draw 0.1 short of the lines' start.
Vector3 SampleBoneLines(RandomNumberGenerator& rng, const Context& c)
{
    // Example with six lines of 20: a draw of 0.5 gives s = 59.9. Two lines are passed (s becomes
    // 19.9), and the point is 19.9/20 of the way along the third line. The bound i + 1 < m_nLines
    // stops at the last line.
    f32 s = c.m_fTotalLength * Unit(rng) - 0.1f;
    int i = 0;
    for (; i + 1 < c.m_nLines && s > c.m_paLines[i].m_fLength; ++i)
        s -= c.m_paLines[i].m_fLength;
    const ParticleStage::EmitBoundsLine& line = c.m_paLines[i];
    return line.m_vStart + (line.m_vEnd - line.m_vStart) * (s / line.m_fLength);
}

// The ray-placed sphere: casts through the sphere from a point drawn in it, at most sixteen.
Vector3 SampleRayPlaced(RandomNumberGenerator& rng, const Context& c)
{
    // If every cast misses, the last start drawn is returned; m_vA is returned only when no tries
    // are made.
    Vector3 start = c.m_vA;
    for (int tries = 0; tries < ParticleStage::kRayTries; ++tries)
    {
        const Vector3 d = Direction(rng, c.m_fZMin);
        start = At(c, d * Unit(rng));
        RayCollisionContext ray;
        ray.m_Ray.Start = start;
        // Each cast runs from the drawn inner point to the surface point opposite d.
        ray.m_Ray.Delta = At(c, -d) - start;
        ray.CollideAllObjects();
        ray.SetupContext(true);
        // On a hit the birth is placed at 0.999 of the hit fraction, just short of the surface.
        if (c.m_hScene->CollideRoot(ray, c.m_nRootID, false))
            return start + ray.m_Ray.Delta * (0.999f * ray.m_fHitT);
    }
    return start;
}

// An emitter of a shape prepared for emission, with what the shapes it carries need.
struct Bench
{
    // The emitter is created here and destroyed in the destructor. runner is only the object the
    // shape's member pointer is called on, and shape is null when EmitInit returns none.
    Handle<ParticleEmitter> emitter;
    ParticleStageParms stage;
    ParticleStage runner;
    Context ctx;
    ParticleStage::EmitFn shape = nullptr;

    Bench(u8 shapeKind, const Vector3& size, u16 flags, u32 motion, Handle<Scene> scene = Handle<Scene>(),
          u32 root = 0)
    {
        emitter = BaseObject::Create(CLASS_PARTICLE_EMITTER);
        emitter->m_vSize = size;
        emitter->m_nShape = shapeKind;
        emitter->m_EmitFlags.m_dwFlags = flags;
        emitter->m_fBaseScale = 0.5f;
        emitter->m_fTopScale = 1.5f;
        emitter->SetTransform(Pose(Vector3(150.0f, 0.0f, 100.0f), Quat(0.0f, 0.0f, 0.38268343f, 0.92387953f)), false);
        if (scene.IsValid())
            emitter->AddToScene(scene, root);
        stage.m_MotionFlags.m_dwFlags = motion;
        // EmitInit fills ctx and returns the shape. The scene and root are written after it, so
        // these values are the ones the ray-placed shape sees.
        shape = ParticleStage::EmitInit(emitter, emitter->RootMatrix(), ctx, &stage);
        ctx.m_hScene = scene;
        ctx.m_nRootID = root;
    }
    ~Bench() { emitter->Destroy(); }
};

// The births from the generator state, through the shape and through the oracle: equal.
bool SameBirths(Bench& b, const Oracle& oracle)
{
    // Only the shape draws from a, through ctx.m_pRand, and only the oracle draws from o. The
    // first position that differs exactly ends the check.
    RandomNumberGenerator a(kSeed), o(kSeed);
    b.ctx.m_pRand = &a;
    for (int i = 0; i < kBirths; ++i)
    {
        const Vector3 p = (b.runner.*b.shape)(b.ctx);
        const Vector3 q = oracle(o, b.ctx);
        if (p.x != q.x || p.y != q.y || p.z != q.z)
            return false;
    }
    // Equal states mean the oracle consumed exactly as many draws as the shape.
    return a.m_dwState == o.m_dwState;
}

void Run(benchmark::State& state, Bench& b, const Oracle& oracle)
{
    if (!b.shape || !SameBirths(b, oracle))
    {
        state.SkipWithError("the shape and its plain loop give other births");
        return;
    }
    RandomNumberGenerator rng(kSeed);
    b.ctx.m_pRand = &rng;
    // Argument 0 times the shape and 1 times the oracle. The generator is reseeded so the timed
    // run starts from the checked state.
    const bool bOracle = state.range(0) != 0;
    for (auto _ : state)
        for (int i = 0; i < kBirths; ++i)
            benchmark::DoNotOptimize(bOracle ? oracle(rng, b.ctx) : (b.runner.*b.shape)(b.ctx));
    // iterations × kBirths / 1000 per second equals births per millisecond.
    state.counters["births/ms"] =
        benchmark::Counter(double(state.iterations()) * kBirths / 1000.0, benchmark::Counter::kIsRate);
}

constexpr u16 S = ParticleEmitter::EMIT_SURFACE, U = ParticleEmitter::EMIT_UPPER;

void BM_Shape(benchmark::State& state, u8 shapeKind, Vector3 size, u16 flags, Oracle oracle)
{
    Bench b(shapeKind, size, flags, 0);
    Run(state, b, oracle);
}

// The second box of a group of two unit-grid boxes carries the emitter.
void BM_VolumeBox(benchmark::State& state)
{
    Handle<VolumeBoxGroup> group;
    group = BaseObject::Create(CLASS_VOLUME_BOX_GROUP);
    group->m_Points.Alloc(12);
    for (int i = 0; i < 12; ++i)
    {
        // Twelve points on a 3 × 2 × 2 grid with spacing 80, 100 and 40; point i sits at x = i %
        // 3, y = (i / 3) % 2, z = i / 6.
        const Vector3 p(f32(i % 3) * 80.0f, f32((i / 3) % 2) * 100.0f, f32(i / 6) * 40.0f);
        group->m_Points.m_paElement[i] = {p, p};
    }
    for (int x0 = 0; x0 < 2; ++x0)
    {
        Handle<VolumeBox> box;
        box = BaseObject::Create(CLASS_VOLUME_BOX);
        for (int k = 0; k < 8; ++k)
            box->m_anCorner[k] = x0 + (k & 1) + 3 * (((k >> 1) & 1) + 2 * ((k >> 2) & 1));
        box->m_hGroup = group;
        group->AddGroupItem(box);
    }
    {
        Bench b(ParticleEmitter::SHAPE_MESH, Vector3(1, 1, 1), 0, 0);
        b.emitter->AttachMe(Handle<ControlledObject>(group), 0, nullptr);
        // EmitInit runs again after attaching, and m_nBox is set after it so that the second box
        // is sampled.
        b.shape = ParticleStage::EmitInit(b.emitter, b.emitter->RootMatrix(), b.ctx, &b.stage);
        b.ctx.m_nBox = 1;
        Run(state, b, SampleVBox);
        // The emitter is unattached before Bench destroys it and before the group is destroyed.
        b.emitter->UnAttachMe();
    }
    group->Destroy();
}
BENCHMARK(BM_VolumeBox)->ArgName("plain")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The vertices of a drawn model of 500 vertices, placed by its matrix.
void BM_Mesh(benchmark::State& state)
{
    // 500 vertices on a 10 × 10 × 5 grid. Example: index 123 gives (3, 2, 1).
    std::vector<Vector3> vertices(500);
    for (size_t i = 0; i < vertices.size(); ++i)
        vertices[i] = Vector3(f32(i % 10), f32(i / 10 % 10), f32(i / 100));
    const Matrix3 place(1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 1);
    GeometryModelContext drawn;
    drawn.pMatrices = &place;
    drawn.lodvertices = int(vertices.size());
    MeshGeometry mesh;
    mesh.pContext = &drawn;
    mesh.pVerts = vertices.data();
    Bench b(ParticleEmitter::SHAPE_MESH, Vector3(1, 1, 1), 0, 0);
    // The shape is set directly rather than through EmitInit, so the context's mesh is supplied by
    // hand.
    b.shape = &ParticleStage::EmitPos_Mesh;
    b.ctx.m_pMesh = &mesh;
    Run(state, b, SampleMesh);
}
BENCHMARK(BM_Mesh)->ArgName("plain")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The lines of a carrier's six bones in a chain, each 20 long, as the bone-hierarchy shape walks
// them.
void BM_BoneLines(benchmark::State& state)
{
    Bench b(ParticleEmitter::SHAPE_BONE_LINE_HEIR, Vector3(1, 1, 1), 0, 0);
    b.shape = &ParticleStage::EmitPos_BoundsHeir;
    b.ctx.m_paLines = new ParticleStage::EmitBoundsLine[6];
    for (int i = 0; i < 6; ++i)
        b.ctx.m_paLines[i] = {Vector3(0, 0, 20.0f * f32(i)), Vector3(0, 0, 20.0f * f32(i + 1)), 20.0f};
    b.ctx.m_nLines = b.ctx.m_nLineSpace = 6;
    b.ctx.m_fTotalLength = 120.0f;
    Run(state, b, SampleBoneLines);
}
BENCHMARK(BM_BoneLines)->ArgName("plain")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The ray-placed sphere in the sample level's first room, whose floor, walls and ceiling it lands
// on, or in a room without geometry.
void BM_RayPlacedSphere(benchmark::State& state, bool bGeometry)
{
    SampleDataEngine engine;
    Handle<Scene> scene;
    // On failure the run is skipped, and Stop is still called, as on every path after Start.
    if (!engine.Start(VEK_SAMPLE_DATA_DIR))
    {
        state.SkipWithError("the sample data set could not be read from " VEK_SAMPLE_DATA_DIR);
        engine.Stop(scene);
        return;
    }
    // With geometry the sample level is loaded. Otherwise an empty scene gets one sub-scene
    // holding a single room box from (-300,-150,0) to (300,150,200).
    scene = bGeometry ? SampleDataEngine::LoadLevel("sample.gcx") : Scene::Create();
    if (scene.IsValid() && !bGeometry)
        if (SubScene* sub = SampleLevel::AddSubScene(scene))
            SampleLevel::AddRoom(*sub, {Vector3(-300, -150, 0), Vector3(300, 150, 200)});
    if (scene.IsValid())
    {
        // A sphere of radius 150 about the middle of the room: its casts meet the floor and walls.
        Bench b(ParticleEmitter::SHAPE_SPHERE, Vector3(1.5f, 1.5f, 1.5f), 0, ParticleStageParms::MF_RAY_PLACED, scene, 0);
        b.emitter->SetTransform(Pose(Vector3(-150.0f, 0.0f, 100.0f), Quat::I), false);
        // EmitInit runs again after the move so the shape's matrix follows the new pose.
        b.shape = ParticleStage::EmitInit(b.emitter, b.emitter->RootMatrix(), b.ctx, &b.stage);
        Run(state, b, SampleRayPlaced);
    }
    engine.Stop(scene);
}
BENCHMARK_CAPTURE(BM_RayPlacedSphere, geometry, true)->ArgName("plain")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RayPlacedSphere, empty, false)->ArgName("plain")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
}

// A zero-size box: the oracle returns m_vA without drawing, so the shape must leave the generator
// untouched as well.
BENCHMARK_CAPTURE(BM_Shape, point, ParticleEmitter::SHAPE_BOX, Vector3(0, 0, 0), 0,
                  [](RandomNumberGenerator&, const Context& c) { return c.m_vA; })
    ->ArgName("plain")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Shape, line, ParticleEmitter::SHAPE_BOX, Vector3(2, 0, 0), 0, SampleLine)
    ->ArgName("plain")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Shape, plane, ParticleEmitter::SHAPE_BOX, Vector3(1, 1, 0), 0, SamplePlane)
    ->ArgName("plain")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
// A cylinder of zero height serves as the disc.
BENCHMARK_CAPTURE(BM_Shape, disc, ParticleEmitter::SHAPE_CYLINDER, Vector3(1, 1, 0), 0, SampleDisc)
    ->ArgName("plain")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Shape, box, ParticleEmitter::SHAPE_BOX, Vector3(1, 2, 0.5f), 0, SampleBox)
    ->ArgName("plain")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Shape, box_surface, ParticleEmitter::SHAPE_BOX, Vector3(1, 2, 0.5f), S, SampleBoxSurface)
    ->ArgName("plain")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Shape, box_top, ParticleEmitter::SHAPE_BOX, Vector3(1, 2, 0.5f), S | U, SampleBoxTop)
    ->ArgName("plain")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Shape, cylinder, ParticleEmitter::SHAPE_CYLINDER, Vector3(1, 2, 0.5f), U, SampleCylinder)
    ->ArgName("plain")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Shape, cylinder_side, ParticleEmitter::SHAPE_CYLINDER, Vector3(1, 2, 0.5f), S, SampleCylinderSide)
    ->ArgName("plain")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
// The cylinder's cap is checked against the same sampler as the disc.
BENCHMARK_CAPTURE(BM_Shape, cylinder_cap, ParticleEmitter::SHAPE_CYLINDER, Vector3(1, 2, 0.5f), S | U, SampleDisc)
    ->ArgName("plain")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Shape, sphere, ParticleEmitter::SHAPE_SPHERE, Vector3(1, 2, 0.5f), 0, SampleSphere)
    ->ArgName("plain")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Shape, sphere_surface, ParticleEmitter::SHAPE_SPHERE, Vector3(1, 2, 0.5f), S | U, SampleSphereSurface)
    ->ArgName("plain")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

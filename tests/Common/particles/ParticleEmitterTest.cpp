// The particle emitter: made by the object factories, its systems added, started and stopped by
// calls, messages and animation events, its intensity handed on, its bounds, its bones once its
// skeleton exists, its level record in each of its forms, and births from a carrier's drawn mesh.
#include <limits>

#include "Common/anim/AnimEventServices.h"
#include "Common/anim/Skeleton.h"
#include "Common/geometry/GeometryModelContext.h"
#include "Common/geometry/GeometryModelWorld.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarTypes.h"
#include "Common/resource/VarResource.h"
#include "Common/scene/Entity.h"
#include "tests/Common/anim/AnimObjectTestSupport.h"
#include "tests/Common/particles/ParticleTestSupport.h"

namespace
{
using namespace ParticleTest;

class EmitterTest : public Fixture
{
protected:
    void TearDown() override
    {
        Fixture::TearDown();
        Skeletons.Free();
    }
    // Parameters of one continuous stage, life 10, size 1.
    static ResourceHandle Parms(const char* name, u16 pool = 4)
    {
        ResourceHandle h = MemoryParms(name, 1, pool);
        StageOf(h, 0).m_fLifeMin = StageOf(h, 0).m_fLifeMax = 10.0f;
        StageOf(h, 0).m_fSizeMin = StageOf(h, 0).m_fSizeMax = 1.0f;
        return h;
    }
    // A skeleton of the emitter class in the project, of n bones in a chain.
    static void AddEmitterSkeleton(int n)
    {
        ASSERT_TRUE(Skeletons.Resize(1));
        Skeleton& s = Skeletons[0];
        s.m_dwClassID = CLASS_PARTICLE_EMITTER;
        ASSERT_TRUE(s.Bones.Allocate(n));
        ASSERT_TRUE(s.BoneSets.Allocate(1));
        ASSERT_TRUE(s.BoneSets[0].Poses.Allocate(n));
        for (s16 i = 0; i < n; ++i)
        {
            s.Bones[i] = Bone{i, s16(i - 1), s16(i + 1 < n ? i + 1 : -1), -1, i, u16(i), Flags16(0), -1};
            s.BoneSets[0].Poses[i] = Pose(Vector3(0, 0, i ? 10.0f : 0.0f), Quat::I);
        }
    }
    static std::vector<f32> Alphas(const ParticleEmitter& e)
    {
        std::vector<f32> alphas;
        for (Handle<ParticleSystem> s = e.NextSystem({}); s.IsValid(); s = e.NextSystem(s))
            alphas.push_back(s->m_fAlphaScale);
        return alphas;
    }
};

// The record's parts as an archive of the level version writes them.
template <class Fn>
Bytes LevelRecord(u16 version, Fn fn)
{
    const u16 versions[] = {version, 0};
    return WriteArchive(0, kLevelMagic, versions, fn);
}
}

TEST_F(EmitterTest, TheFactoriesMakeEmittersSystemsAndParameters)
{
    for (const Handle<BaseObject>& made : {BaseObject::Create(1019), BaseObject::LegacyCreate(1015)})
    {
        ASSERT_TRUE(made.IsValid());
        EXPECT_EQ(made->DynamicClass(), CLASSOF(ParticleEmitter));
        const auto& e = static_cast<const ParticleEmitter&>(*made);
        EXPECT_EQ(XYZ(e.m_vSize), XYZ(Vector3(1, 1, 1)));
        EXPECT_EQ(e.m_nShape, ParticleEmitter::SHAPE_BOX);
        EXPECT_EQ(e.m_EmitFlags.m_dwFlags, ParticleEmitter::EMIT_UNBOUND) << "no emitter skeleton yet";
        made->Destroy();
    }
    Handle<BaseController> system = BaseController::Create(2026);
    ASSERT_TRUE(system.IsValid());
    EXPECT_STREQ(system->DynamicClass()->m_pszDescription, "ParticleSystemController");
    EXPECT_EQ(static_cast<ParticleSystem&>(*system).m_Flags.m_dwFlags, u32(ParticleSystem::PS_FINISHED));
    const ResourceHandle parms = G_ResourceDirectory.Add(8008, "spark.prt");
    ASSERT_TRUE(parms.IsValid());
    EXPECT_TRUE(parms->IsA(CLASSOF(ParticleSystemParms)));
    EXPECT_STREQ(parms->ClassText(), "ParticleSystem");
}

// Init adds a system each time; Start starts them all; a stop reaches them all.
TEST_F(EmitterTest, SystemsAreAddedStartedAndStopped)
{
    ParticleEmitter& e = MakeEmitter(Vector3::Zero, Vector3(1, 1, 1));
    const ResourceHandle parms = Parms("a.prt");
    e.Init(parms, 0.5f, 3.0f, true);
    e.Init(parms, 1.0f, FLT_MAX, false);
    ASSERT_EQ(CountSystems(e), 2);
    Handle<ParticleSystem> first = e.NextSystem({});
    Handle<ParticleSystem> second = e.NextSystem(first);
    EXPECT_EQ(first->m_fStopTime + second->m_fStopTime, 3.0f + FLT_MAX);
    EXPECT_TRUE((first->m_Flags.m_dwFlags ^ second->m_Flags.m_dwFlags) & ParticleSystem::PS_DESTROY_OWNER);
    e.Start();
    for (Handle<ParticleSystem> s : {first, second})
        EXPECT_FALSE(s->m_Flags.TestFlags(ParticleSystem::PS_IDLE));
    e.Stop(false);
    for (Handle<ParticleSystem> s : {first, second})
        EXPECT_TRUE(s->m_Flags.TestFlags(ParticleSystem::PS_STOP_REQUESTED));
}

// Messages 0xC0001 to 0xC0003: a system of the message's parameters, stop time and destroy mark;
// every system started; every system stopped, the emitter going once the first has faded.
TEST_F(EmitterTest, TheEmittersMessages)
{
    ParticleEmitter& e = MakeEmitter(Vector3::Zero, Vector3(1, 1, 1));
    const Handle<ControlledObject> self(&e);
    auto* args = new VarArray;
    const ResourceHandle parms = Parms("m.prt");
    auto* resource = new VarResource;
    resource->m_hResource = parms;
    *args->m_apVars.Append() = resource;
    *args->m_apVars.Append() = new VarFloat(2.0f);
    *args->m_apVars.Append() = new VarFloat(7.0f);
    *args->m_apVars.Append() = new VarBool(false);
    Var* result = nullptr;
    e.MessageSend(self, ParticleEmitter::MSG_INIT, args, result, false);
    delete result;
    Handle<ParticleSystem> system = e.NextSystem({});
    ASSERT_TRUE(system.IsValid());
    EXPECT_TRUE(system->Parms() == parms);
    EXPECT_EQ(system->m_fSpare, 2.0f);
    EXPECT_EQ(system->m_fStopTime, 7.0f);
    EXPECT_FALSE(system->m_Flags.TestFlags(ParticleSystem::PS_DESTROY_OWNER));
    e.MessageSend(self, ParticleEmitter::MSG_START, nullptr, false);
    EXPECT_FALSE(system->m_Flags.TestFlags(ParticleSystem::PS_IDLE));
    e.MessageSend(self, ParticleEmitter::MSG_STOP, new VarBool(true), false);
    EXPECT_TRUE(system->m_Flags.TestFlags(ParticleSystem::PS_DESTROY_OWNER | ParticleSystem::PS_STOP_REQUESTED));
    system->PostAnimate(0.1f); // no fade-out time: finished at once
    EXPECT_TRUE(e.IsDestroyed());
}

// "ParticleSetup" starts the emitter with a system of the event's parameters, running a finished
// one of the same parameters again rather than adding systems without end; "ParticleStop" stops
// it. The events reach the emitter through the scene's services.
TEST_F(EmitterTest, AnimationEventsStartAndStopTheEmitter)
{
    ParticleEmitter& e = MakeEmitter(Vector3::Zero, Vector3(1, 1, 1));
    const ResourceHandle parms = Parms("event.prt");
    const AnimEventServices& services = AnimEventServices::Get();
    services.StartEmitter(e, parms);
    ASSERT_EQ(CountSystems(e), 1);
    Handle<ParticleSystem> first = e.NextSystem({});
    EXPECT_FALSE(first->m_Flags.TestFlags(ParticleSystem::PS_IDLE));
    // A running system stays, and another is added.
    services.StartEmitter(e, parms);
    EXPECT_EQ(CountSystems(e), 2);
    // An animation that starts and stops the emitter again and again runs them again once they
    // have finished.
    for (int cycle = 0; cycle < 5; ++cycle)
    {
        services.StopEmitter(e);
        for (Handle<ParticleSystem> s = e.NextSystem({}); s.IsValid(); s = e.NextSystem(s))
        {
            EXPECT_TRUE(s->m_Flags.TestFlags(ParticleSystem::PS_STOP_REQUESTED));
            s->PostAnimate(0.1f);
            EXPECT_TRUE(s->IsFinished());
        }
        services.StartEmitter(e, parms);
        EXPECT_EQ(CountSystems(e), 2);
        EXPECT_FALSE(first->IsFinished());
        EXPECT_EQ(first->m_fStopTime, FLT_MAX);
    }
    // Other parameters get a system of their own.
    services.StartEmitter(e, Parms("other.prt"));
    EXPECT_EQ(CountSystems(e), 3);
}

// The intensity the emitter's animation gives goes to its systems up to the first one that shows
// particles.
TEST_F(EmitterTest, TheIntensityGoesUpToTheFirstSystemWithParticles)
{
    AddEmitterSkeleton(1);
    ParticleEmitter& e = MakeEmitter(Vector3::Zero, Vector3(1, 1, 1));
    ASSERT_FALSE(e.m_EmitFlags.TestFlag(ParticleEmitter::EMIT_UNBOUND));
    AddSystem(e, Parms("a.prt"));
    AddSystem(e, Parms("b.prt"));
    Handle<ParticleSystem> first = e.NextSystem({}); // in the emitter's chain
    Handle<ParticleSystem> second = e.NextSystem(first);
    first->m_fAlphaScale = second->m_fAlphaScale = 0.25f;
    e.Animate(0.1f);
    EXPECT_EQ(Alphas(e), (std::vector<f32>{1.0f, 1.0f})) << "both empty: both told";
    first->m_fAlphaScale = second->m_fAlphaScale = 0.25f;
    first->m_Flags.ClearFlags(ParticleSystem::PS_EMPTY);
    e.Animate(0.1f);
    EXPECT_EQ(Alphas(e), (std::vector<f32>{1.0f, 0.25f}));
}

// The emitter's animation grows it (channel 13, its size) and fades it (channel 5, its intensity,
// which its systems take as their alpha).
TEST_F(EmitterTest, ItsAnimationSizesAndFadesIt)
{
    AddEmitterSkeleton(1);
    const animtest::Rec tracks = animtest::Rec()
                           .S16(2)
                           .Append(animtest::TrackHead(0, DOFKind::kVector, Track::KEY_VECTOR_LINEAR))
                           .U16(2)
                           .F32s({0, 1, 1, 1, 2, 3, 2, 1})
                           .Append(animtest::TrackHead(0, DOFKind::kAlpha, Track::KEY_FLOAT_LINEAR))
                           .U16(2)
                           .F32s({0, 1, 2, 0.5f});
    ASSERT_TRUE(Skeletons[0].Animations.Allocate(1));
    Skeletons[0].Animations[0] = ResourceHandle(animtest::MakeAnimation(tracks, 2.0f, 0, {}));
    ParticleEmitter& e = MakeEmitter(Vector3::Zero, Vector3(1, 1, 1));
    Handle<ParticleSystem> system = AddSystem(e, Parms("faded.prt"));
    e.mMajorAnim.mAnim = 0;
    e.Animate(1.0f);
    EXPECT_EQ(XYZ(e.m_vSize), XYZ(Vector3(2.0f, 1.5f, 1.0f)));
    EXPECT_FLOAT_EQ(e.m_fIntensity, 0.75f);
    EXPECT_FLOAT_EQ(system->m_fAlphaScale, 0.75f);
}

// The bounds: the particles' of the systems that have any, the position without any; a force
// source's oriented volume.
TEST_F(EmitterTest, BoundsOfParticlesOrOfTheForceVolume)
{
    ParticleEmitter& e = MakeEmitter(Vector3(300, 0, 0), Vector3(1, 1, 1));
    const auto point = [](const Vector3& p) { return std::pair{XYZ(p), XYZ(p)}; };
    const auto bounds = [&] {
        const AxisAlignedBoundingBox b = e.CalculateBounds();
        return std::pair{XYZ(b.m_vecMin), XYZ(b.m_vecMax)};
    };
    EXPECT_EQ(bounds(), point(Vector3(300, 0, 0)));
    Handle<ParticleSystem> system = AddSystem(e, Parms("bounds.prt"));
    system->Start();
    EXPECT_EQ(bounds(), point(Vector3(300, 0, 0))) << "a system without particles leaves the bounds alone";
    system->PostAnimate(0.1f);
    ASSERT_FALSE(system->m_Flags.TestFlags(ParticleSystem::PS_EMPTY));
    EXPECT_EQ(bounds(), (std::pair{XYZ(system->m_Bounds.m_vecMin), XYZ(system->m_Bounds.m_vecMax)}));
    EXPECT_GT(system->m_Bounds.m_vecMin.x, 150.0f) << "the births, not the origin";

    e.m_nForceKind = 1;
    e.m_fBaseScale = 0.5f;
    e.m_fTopScale = 2.0f;
    EXPECT_EQ(bounds(), (std::pair{XYZ(Vector3(100, -200, -100)), XYZ(Vector3(500, 200, 100))}));
}

// An emitter made before its skeleton exists has no bones of its own; when the skeleton comes,
// the first update binds it and the bones are made for it, all of them.
TEST_F(EmitterTest, ASkeletonThatComesLaterGetsBonesOfItsSize)
{
    ParticleEmitter& e = MakeEmitter(Vector3(1, 2, 3), Vector3(1, 1, 1));
    EXPECT_EQ(XYZ(e.RootMatrix().GetTranslation()), XYZ(Vector3(1, 2, 3)));
    e.Animate(0.1f);
    EXPECT_TRUE(e.m_EmitFlags.TestFlag(ParticleEmitter::EMIT_UNBOUND));
    AddEmitterSkeleton(5);
    e.Animate(0.1f);
    EXPECT_FALSE(e.m_EmitFlags.TestFlag(ParticleEmitter::EMIT_UNBOUND));
    const Matrix3* bones = e.Matrices();
    ASSERT_NE(bones, nullptr);
    ASSERT_EQ(e.MatrixCount(), 5);
    EXPECT_EQ(XYZ(bones[4].GetTranslation()), XYZ(Vector3(1, 2, 43)));
    EXPECT_EQ(&e.RootMatrix(), &bones[0]);
}

// From 57 the animated object's record, 36 to 56 the base object's with the pose, then the
// volume, flags, shape and force kind; below 74 the shape as the low byte of a u16; below 171 a
// stored handle skipped in place of the force fields. The last-position mark is not kept.
TEST_F(EmitterTest, TheRecordInEachOfItsForms)
{
    ParticleEmitter& stored = MakeEmitter(Vector3(5, 6, 7), Vector3(1, 2, 3), ParticleEmitter::SHAPE_CYLINDER);
    stored.m_EmitFlags.m_dwFlags = ParticleEmitter::EMIT_SURFACE | ParticleEmitter::EMIT_LAST_POS_VALID;
    stored.m_nForceKind = 2;
    stored.m_nForceType = 5;
    f32 f = 0.5f;
    for (f32* field : {&stored.m_fBaseScale, &stored.m_fTopScale, &stored.m_fForceMin, &stored.m_fForceMax,
                       &stored.m_fWanderTime, &stored.m_fWanderZMax, &stored.m_fWanderZMin, &stored.m_fAxialFalloff,
                       &stored.m_fRadialFalloff, &stored.m_fForce})
        *field = f += 0.5f;
    const auto common = [&](Archive& ar) {
        stored.m_vSize.Serialize(ar);
        stored.m_EmitFlags.Serialize(ar);
    };
    const auto nullHandle = [](Archive& ar) { ar.WrtHndl(0, VEK_GUID::Null); };
    const struct
    {
        u16 version;
        Bytes bytes;
        u8 forceKind;
        bool forceFields;
    } cases[] = {
        {182, LevelRecord(182, [&](Archive& ar) { stored.Serialize(ar); }), 2, true},
        {171, LevelRecord(171, [&](Archive& ar) { stored.Serialize(ar); }), 2, true},
        {100, LevelRecord(100,
                          [&](Archive& ar) {
                              stored.AnimObject::Serialize(ar);
                              common(ar);
                              ar << u8(2) << u8(ParticleEmitter::SHAPE_CYLINDER);
                              nullHandle(ar);
                          }),
         2, false},
        {70, LevelRecord(70,
                         [&](Archive& ar) {
                             stored.AnimObject::Serialize(ar);
                             common(ar);
                             ar << u16(0x0101);
                             nullHandle(ar);
                         }),
         0, false},
        {50, LevelRecord(50,
                         [&](Archive& ar) {
                             stored.BaseObject::Serialize(ar);
                             stored.m_BasePose.Pos.Serialize(ar);
                             stored.m_BasePose.Qrot.Serialize(ar);
                             common(ar);
                             ar << u16(0x0101);
                             nullHandle(ar);
                         }),
         0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        ParticleEmitter& read = MakeEmitter(Vector3::Zero, Vector3::Zero);
        ASSERT_TRUE(ReadArchive(ByteWriter().Chunk(kLevelMagic, c.version, ByteWriter().Raw(ChunkBody(c.bytes)).U32(kNextTag).bytes).bytes,
                                kLevelMagic, SceneVersions, [&](Archive& ar) {
                                    read.Serialize(ar);
                                    u32 next = 0;
                                    ar.Serialize(next);
                                    EXPECT_EQ(next, kNextTag) << "the whole record, no more";
                                }));
        EXPECT_EQ(XYZ(read.m_BasePose.Pos), XYZ(Vector3(5, 6, 7)));
        EXPECT_EQ(XYZ(read.m_vSize), XYZ(Vector3(1, 2, 3)));
        EXPECT_EQ(read.m_EmitFlags.m_dwFlags, ParticleEmitter::EMIT_SURFACE);
        EXPECT_EQ(read.m_nShape, ParticleEmitter::SHAPE_CYLINDER);
        EXPECT_EQ(read.m_nForceKind, c.forceKind);
        EXPECT_EQ(read.m_nForceType, c.forceFields ? 5 : 0);
        EXPECT_EQ(read.m_fForce, c.forceFields ? 5.5f : 0.0f);
        EXPECT_EQ(read.m_fTopScale, c.forceFields ? 1.5f : 1.0f);
    }
}

// A value of the record that would be used out of range (not finite, or a volume or a position
// too far out, as a damaged word makes it) refuses the record with its report; a zeroed one, or a
// finite falloff however large (above 0.9999 it means no fade), is read.
TEST_F(EmitterTest, ValuesOutOfRangeRefuseTheRecord)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
    const struct
    {
        const char* what;
        void (*damage)(ParticleEmitter&, f32);
        f32 value;
        bool refused;
    } rows[] = {
        {"size not a number", [](ParticleEmitter& e, f32 v) { e.m_vSize.y = v; }, nan, true},
        {"size too far out", [](ParticleEmitter& e, f32 v) { e.m_vSize.x = v; }, 6e31f, true},
        {"size zero", [](ParticleEmitter& e, f32 v) { e.m_vSize = Vector3(v, v, v); }, 0.0f, false},
        {"position infinite", [](ParticleEmitter& e, f32 v) { e.m_BasePose.Pos.z = v; }, inf, true},
        {"rotation not a number", [](ParticleEmitter& e, f32 v) { e.m_BasePose.Qrot.w = v; }, nan, true},
        {"top scale too far out", [](ParticleEmitter& e, f32 v) { e.m_fTopScale = v; }, 1e30f, true},
        {"force not a number", [](ParticleEmitter& e, f32 v) { e.m_fForceMax = v; }, nan, true},
        {"wander time infinite", [](ParticleEmitter& e, f32 v) { e.m_fWanderTime = v; }, -inf, true},
        {"falloff large", [](ParticleEmitter& e, f32 v) { e.m_fAxialFalloff = v; }, 1e30f, false},
        {"falloff not a number", [](ParticleEmitter& e, f32 v) { e.m_fRadialFalloff = v; }, nan, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        ParticleEmitter& stored = MakeEmitter(Vector3(5, 6, 7), Vector3(1, 2, 3));
        row.damage(stored, row.value);
        const Bytes bytes = LevelRecord(182, [&](Archive& ar) { stored.Serialize(ar); });
        ParticleEmitter& read = MakeEmitter(Vector3::Zero, Vector3::Zero);
        EXPECT_EQ(ReadArchive(bytes, kLevelMagic, SceneVersions, [&](Archive& ar) { read.Serialize(ar); }), !row.refused);
        const std::vector<std::string> reports = TakeReports();
        if (row.refused)
            EXPECT_EQ(reports, std::vector<std::string>{"Bad value (not finite or too far out) in ParticleEmitter::Serialize()"});
        else
            EXPECT_TRUE(reports.empty());
    }
}

// Below 36 a level held a bare particle system: a dropped word, then the old object (its name,
// two dropped words and its pose) and the controller's record, here with parameters of its own
// (read and dropped). The emitter takes the pose and a box shape, and carries the system.
TEST_F(EmitterTest, AnOldLevelsBareParticleSystem)
{
    Handle<ParticleSystem> base = BaseController::Construct<ParticleSystem>();
    Bytes parms = PartFile(20, {OldStage().Write(20)});
    parms.erase(parms.begin(), parms.begin() + 12);
    const Bytes bytes = LevelRecord(20, [&](Archive& ar) {
        ar << u32(0);
        Name().Serialize(ar);
        ar << u16(0) << u32(0);
        Pose pose(Vector3(8, 9, 10), Quat::I);
        pose.Pos.Serialize(ar);
        pose.Qrot.Serialize(ar);
        base->BaseController::Serialize(ar);
        ar.Write(parms.data(), 1, u32(parms.size()));
    });
    ParticleEmitter& read = MakeEmitter(Vector3::Zero, Vector3::Zero, ParticleEmitter::SHAPE_SPHERE);
    read.m_nForceKind = 3;
    ASSERT_TRUE(ReadArchive(bytes, kLevelMagic, SceneVersions, [&](Archive& ar) { read.Serialize(ar); }));
    EXPECT_EQ(XYZ(read.m_BasePose.Pos), XYZ(Vector3(8, 9, 10)));
    EXPECT_EQ(read.m_nShape, ParticleEmitter::SHAPE_BOX);
    EXPECT_EQ(read.m_nForceKind, 0);
    ASSERT_EQ(CountSystems(read), 1);
    EXPECT_TRUE(read.NextSystem({})->Parms().IsNull());
}

// A model drawn for an object that carries an emitter of the mesh shape: the emitter's systems
// bear at the model's vertices, the system's bounds left as they were.
TEST_F(EmitterTest, BirthsAtTheVerticesOfACarriersDrawnModel)
{
    Handle<Entity> carrier;
    carrier = BaseObject::Create(CLASS_ENTITY);
    ParticleEmitter& e = MakeEmitter(Vector3::Zero, Vector3(1, 1, 1), ParticleEmitter::SHAPE_MESH);
    e.AttachMe(Handle<ControlledObject>(carrier), 0, nullptr);
    Handle<ParticleSystem> system = AddSystem(e, Parms("mesh.prt", 6));
    system->Start();
    const AxisAlignedBoundingBox before = system->m_Bounds;
    const Vector3 vertices[3] = {{10, 0, 0}, {0, 20, 0}, {0, 0, 30}};
    GeometryModelContext drawn;
    drawn.pOwner = carrier.Ptr();
    drawn.lodvertices = 3;
    drawn.bWorldVerts = 1;
    MeshGeometry mesh;
    mesh.pContext = &drawn;
    mesh.pVerts = vertices;
    GeometryModelWorld::Get()->LateSpawn(mesh);
    const std::vector<const Particle*> alive = Alive(*system);
    ASSERT_EQ(alive.size(), 6u);
    for (const Particle* p : alive)
        EXPECT_TRUE(XYZ(p->m_vPos) == XYZ(vertices[0]) || XYZ(p->m_vPos) == XYZ(vertices[1]) ||
                    XYZ(p->m_vPos) == XYZ(vertices[2]))
            << p->m_vPos.x << " " << p->m_vPos.y << " " << p->m_vPos.z;
    EXPECT_EQ(XYZ(system->m_Bounds.m_vecMax), XYZ(before.m_vecMax));
    // Another shape, or a model drawn for an object that carries nothing, bears nothing.
    system->Flush();
    e.m_nShape = ParticleEmitter::SHAPE_BOX;
    GeometryModelWorld::Get()->LateSpawn(mesh);
    drawn.pOwner = nullptr;
    GeometryModelWorld::Get()->LateSpawn(mesh);
    EXPECT_TRUE(Alive(*system).empty());
    e.UnAttachMe();
    carrier->Destroy();
}

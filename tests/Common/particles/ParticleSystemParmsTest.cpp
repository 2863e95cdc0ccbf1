// Particle-system parameters: the "PART" file written and read back, the old layouts and their
// conversions, the stage copy, and the files that are refused or cut.
#include <algorithm>
#include <limits>
#include <string>

#include "tests/Common/particles/ParticleTestSupport.h"
#include "tests/support/LogLines.h"

namespace
{
using namespace ParticleTest;
using ParmsTest = Fixture;

// A stage with every field away from its default.
void Fill(ParticleStageParms& s)
{
    s.m_nBurstMin = 2;
    s.m_nBurstMax = 5;
    f32 f = 0.5f;
    for (f32* field : {&s.m_fBurstGapMin, &s.m_fBurstGapMax, &s.m_fLifeMin, &s.m_fLifeMax, &s.m_fEmitGapMin,
                       &s.m_fEmitGapMax, &s.m_fSpeedMin, &s.m_fSpeedMax, &s.m_fSpeedLimitMin, &s.m_fSpeedLimitMax,
                       &s.m_fAimCosInner, &s.m_fAimCosOuter, &s.m_fAimPeriod, &s.m_fSprayCosInner,
                       &s.m_fSprayCosOuter, &s.m_fAccelMin, &s.m_fAccelMax, &s.m_fFlutterCosInner,
                       &s.m_fFlutterCosOuter, &s.m_fRotationMin, &s.m_fRotationMax, &s.m_fSpinMin, &s.m_fSpinMax,
                       &s.m_fSizeMin, &s.m_fSizeMax, &s.m_fSizeStart, &s.m_fSizeEnd, &s.m_fGrowIn, &s.m_fShrinkOut,
                       &s.m_fBlurStep, &s.m_fCollideLife, &s.m_fBounce, &s.m_fFlapRateMin, &s.m_fFlapRateMax,
                       &s.m_fFlapAngle, &s.m_fFlutterPeriod, &s.m_fDamping, &s.m_fFlockAvoid, &s.m_fFlockBounds,
                       &s.m_fFlockMatch, &s.m_fFlockCentre, &s.m_fFadeNear, &s.m_fFadeFar, &s.m_fSpeedAlphaMin,
                       &s.m_fSpeedAlphaMax})
        *field = f += 0.25f;
    // Cones that hold directions (each outer cosine below its inner one, within -1..1) and a
    // damping that slows.
    s.m_fAimCosOuter = -0.75f;
    s.m_fAimCosInner = 0.125f;
    s.m_fSprayCosOuter = -0.5f;
    s.m_fSprayCosInner = 0.25f;
    s.m_fFlutterCosOuter = -0.25f;
    s.m_fFlutterCosInner = 0.375f;
    s.m_fDamping = 0.875f;
    for (int j = 0; j < ParticleStageParms::kInterStages; ++j)
        s.m_aInterStage[j] = InterStage{0.1f * j, 0.2f * j, 1.0f, 2.0f + j, 0.5f, Flags(0x100u + u32(j))};
    s.m_nCells = 4;
    s.m_nCellColumn = 1;
    s.m_nCellRow = 2;
    s.m_nRibbonCellColumn = 3;
    s.m_nRibbonCellRow = 1;
    s.m_dwExtra = 0xDEAD;
    s.m_nExtra = 0xBE;
    s.m_nSkeleton = 4;
    s.m_nMaxAlive = 12;
    s.m_anMeshes.Allocate(2);
    s.m_anMeshes[0] = 7;
    s.m_anMeshes[1] = 9;
    s.m_hMaterial = G_ResourceDirectory.Add(Material::kClassID, "spark.mat");
    s.m_paColorAges = new ColorAge[2]{{Vector4(1.0f, 0.5f, 0.25f, 1.0f), 0.0f}, {Vector4(0.2f, 0.3f, 0.4f, 0.0f), 1.0f}};
    s.m_nColorAges = 2;
    s.m_RenderFlags.m_dwFlags = 0x40000405;
    s.m_MotionFlags.m_dwFlags = 0x00021081;
}

// Two stages are the same when they store the same record.
void ExpectSameStage(ParticleStageParms& a, ParticleStageParms& b)
{
    EXPECT_EQ(StageRecord(a), StageRecord(b));
    EXPECT_TRUE(a.m_nColorAges == 0 || a.m_paColorAges != b.m_paColorAges) << "keys of their own";
}
}

TEST_F(ParmsTest, WrittenAtTheNewestVersionAndReadBack)
{
    const ResourceHandle stored = MemoryParms("stored", 2, 300);
    Fill(StageOf(stored, 0));
    StageOf(stored, 1).m_fLifeMax = 3.0f;
    ParticleSystemParms& s = Of(stored);
    s.m_nPreRunLifetimes = 2;
    s.m_nPreRunRate = 20;
    s.m_fRampUpTime = 1.5f;
    s.m_fFadeOutTime = 0.75f;
    s.m_vGravityDir = Vector3(1.0f, 0.0f, 0.0f);
    s.m_fGravity = 10.0f;

    const Bytes bytes = Written(s);
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(bytes[4] | bytes[5] << 8, 182) << "the newest version";
    const ResourceHandle read = G_ResourceDirectory.Add(ParticleSystemParms::kClassID, "spark.prt");
    ASSERT_TRUE(LoadFrom(read, bytes));
    ParticleSystemParms& r = Of(read);
    ASSERT_EQ(r.m_nStages, 2);
    ExpectSameStage(r.m_paStages[0], s.m_paStages[0]);
    ExpectSameStage(r.m_paStages[1], s.m_paStages[1]);
    EXPECT_EQ(r.m_nMaxParticles, 300);
    EXPECT_EQ(r.m_nPreRunLifetimes, 2);
    EXPECT_EQ(r.m_nPreRunRate, 20);
    EXPECT_EQ(r.m_fRampUpTime, 1.5f);
    EXPECT_EQ(r.m_fFadeOutTime, 0.75f);
    EXPECT_EQ(XYZ(r.m_vGravityDir), XYZ(Vector3(1.0f, 0.0f, 0.0f)));
    EXPECT_EQ(r.m_fGravity, 10.0f);
    EXPECT_EQ(r.LongestLife(), 3.0f);
    // The stages and what they hold are counted as the class's memory, and given back.
    const u32 charged = 2 * sizeof(ParticleStageParms) + 2 * sizeof(ColorAge) + 2 * sizeof(u16);
    EXPECT_EQ(G_ResourceDirectory.Stats(ParticleSystemParms::kClassID).m_dwMemoryUsed, charged);
    read->Discard();
    EXPECT_EQ(r.m_nStages, 0);
    EXPECT_EQ(G_ResourceDirectory.Stats(ParticleSystemParms::kClassID).m_dwMemoryUsed, 0u);
}

// A copy takes every plain field, deep copies of the colour keys, the flags and the material,
// but not the mesh list; it reports nothing.
TEST_F(ParmsTest, AStageCopyLeavesTheMeshesAndSaysNothing)
{
    ParticleStageParms original;
    Fill(original);
    ParticleStageParms copy;
    copy = original;
    EXPECT_TRUE(m_dialogs.Quiet());
    EXPECT_EQ(copy.m_anMeshes.Count(), 0);
    original.m_anMeshes.Free();
    ExpectSameStage(copy, original);

    // Growing the stage array copies the stages it had.
    const ResourceHandle h = MemoryParms("grown", 1, 8);
    Fill(StageOf(h, 0));
    ASSERT_TRUE(Of(h).ResizeStages(3));
    EXPECT_EQ(StageOf(h, 0).m_anMeshes.Count(), 0);
    ExpectSameStage(StageOf(h, 0), original);
    EXPECT_EQ(StageOf(h, 2).m_nColorAges, 0);
}

namespace
{
// The fields every old layout leaves at its default, as read back.
struct OldCase
{
    u16 version;
    OldStage stage;
    u32 motion, render; // as converted
    int cells;
    bool emitGap, material, seeding, meshes;
    f32 collideLife;
};
}

TEST_F(ParmsTest, OldLayoutsAreConverted)
{
    const OldCase cases[] = {
        // Below 16: a dropped word, no emission gap, sizes as vectors, no pool size.
        // Files before 36 keep no bit of 0x1000000F or 0xC0000.
        {10, {.m_dwWord = 0x10001087}, 0x1080 | 0x400, 0, 1, false, true, false, false, 1.0f},
        // 16: one stage; the gap read; no seeding; one texture cell; the old square (0x20) faces
        // the camera.
        {16, {.m_dwWord = 0x000C10A0}, 0x1080 | 0x400, 0x21, 1, true, true, false, false, 1.0f},
        // 30: seeding records of the age trigger keeping position and velocity.
        {30, {.m_dwWord = 0x00000010}, 0x400, 0x11, 4, true, true, true, false, 1.0f},
        // 35 (36 to 49 are no versions of the file): a marker that says there is no material, and
        // no name.
        {35, {.m_dwWord = 0, .m_bMaterial = false}, 0x400, 0, 4, true, false, true, false, 1.0f},
        // 67: one word split into the two; look bits renumbered (0x800000 is now 0x24).
        {67, {.m_dwWord = 0x08841387}, 0x08041387 | 0x400, 0x24, 4, true, true, true, false, 1.0f},
        // 70: the old die-on-collision bit gives a collision that ends the life.
        // 68: the two words stored; a point with an old trail becomes a blurred point.
        {68, {.m_dwMotion = 0x1, .m_dwRender = 0x4100000}, 0x401, 0x8100000, 4, true, true, true, false, 1.0f},
        {70, {.m_dwMotion = 0x4000081, .m_dwRender = 0x4100000}, 0x081 | 0x400, 0x4100000, 4, true, true, true, true,
         0.0f},
        // Below 173: births spread along the emitter's path.
        {100, {.m_dwMotion = 0x1, .m_dwRender = 0x2}, 0x401, 0x2, 4, true, true, true, true, 0.5f},
        {182, {.m_dwMotion = 0x1, .m_dwRender = 0x2}, 0x001, 0x2, 4, true, true, true, true, 0.5f},
    };
    for (const OldCase& c : cases)
    {
        SCOPED_TRACE(c.version);
        const ResourceHandle h = G_ResourceDirectory.Add(ParticleSystemParms::kClassID, "old.prt");
        ASSERT_TRUE(LoadFrom(h, PartFile(c.version, {c.stage.Write(c.version)})));
        const ParticleSystemParms& p = Of(h);
        ASSERT_EQ(p.m_nStages, 1);
        const ParticleStageParms& s = p.m_paStages[0];
        EXPECT_EQ(s.m_MotionFlags.m_dwFlags, c.motion);
        EXPECT_EQ(s.m_RenderFlags.m_dwFlags, c.render);
        EXPECT_EQ(s.m_nCells, u32(c.cells));
        EXPECT_EQ(s.m_fEmitGapMax, c.emitGap ? 0.5f : 0.0f);
        EXPECT_EQ(s.m_hMaterial.IsValid(), c.material);
        EXPECT_EQ(s.m_fSizeMax, 6.0f);
        EXPECT_EQ(s.m_fSizeEnd, 0.5f);
        EXPECT_EQ(s.m_nColorAges, 1);
        EXPECT_EQ(s.m_fCollideLife, c.collideLife);
        EXPECT_EQ(s.m_anMeshes.Count(), c.meshes ? 2 : 0);
        EXPECT_EQ(s.m_nSkeleton, c.meshes ? 3 : 0xFFFF);
        const InterStage& first = s.m_aInterStage[0];
        const InterStage& second = s.m_aInterStage[1];
        if (c.version >= 71)
            EXPECT_EQ(first.m_Flags.m_dwFlags, 0x203u);
        else
        {
            EXPECT_EQ(first.m_Flags.m_dwFlags, c.seeding ? 0x106u : 0u);
            EXPECT_EQ(first.m_fProbability, c.seeding ? 0.25f : 0.0f);
            EXPECT_EQ(second.m_Flags.m_dwFlags, 0u) << "a record of probability 0 is inert";
            EXPECT_EQ(first.m_fSpeedMin, 0.0f);
            EXPECT_EQ(first.m_fSpeedMax, 10000.0f);
        }
        // Before 65 the system's values are the defaults; before 17 the pool is not stored.
        EXPECT_EQ(p.m_nMaxParticles, c.version >= 17 ? 64 : 0);
        EXPECT_EQ(p.m_fGravity, c.version >= 65 ? 500.0f : 981.00006f);
        EXPECT_EQ(XYZ(p.m_vGravityDir), c.version >= 65 ? XYZ(Vector3(1, 0, 0)) : XYZ(Vector3(0, 0, -1)));
        EXPECT_EQ(p.m_nPreRunRate, c.version >= 65 ? 30 : 1);
        EXPECT_EQ(s.m_fSpeedAlphaMax, c.version >= 173 ? 50.0f : 100.0f);
        EXPECT_EQ(s.m_fDamping, c.version >= 74 ? 0.9f : 1.0f);
        EXPECT_EQ(s.m_fAimPeriod, c.version >= 66 ? 2.0f : 1.0f);
        h->Discard();
    }
}

// Old levels store parameters inside their objects: the same body without a chunk, the system's
// values always the defaults.
TEST_F(ParmsTest, TheBodyWithoutAChunkTakesTheDefaultSystemValues)
{
    Bytes body = PartFile(65, {OldStage{.m_dwWord = 1}.Write(65)});
    body.erase(body.begin(), body.begin() + 12);
    ParticleSystemParms p;
    ASSERT_TRUE(ReadArchive(ByteWriter().Chunk(kLevelMagic, 65, body).bytes, kLevelMagic, SceneVersions,
                            [&](Archive& ar) { EXPECT_TRUE(p.SerializeSkip(ar)); }));
    ASSERT_EQ(p.m_nStages, 1);
    EXPECT_EQ(p.m_nMaxParticles, 64);
    EXPECT_EQ(p.m_fGravity, 981.00006f);
    EXPECT_EQ(p.m_nPreRunRate, 1);
    // They are dropped: a value that is no number refuses nothing.
    Bytes noNumber = PartFile(65, {OldStage{.m_dwWord = 1, .m_fProbability = std::numeric_limits<f32>::quiet_NaN()}.Write(65)});
    noNumber.erase(noNumber.begin(), noNumber.begin() + 12);
    EXPECT_TRUE(ReadArchive(ByteWriter().Chunk(kLevelMagic, 65, noNumber).bytes, kLevelMagic, SceneVersions,
                            [&](Archive& ar) { EXPECT_TRUE(p.SerializeSkip(ar)); }));
}

TEST_F(ParmsTest, RefusedFilesAreNotLoaded)
{
    const Bytes good = PartFile(182, {OldStage().Write(182)});
    ByteWriter nine;
    nine.U16(64).U16(9);
    for (int i = 0; i < 9; ++i)
        nine.Raw(OldStage().Write(182));
    Bytes cut = good;
    cut.resize(cut.size() - 9);
    const struct
    {
        const char* name;
        Bytes bytes;
        std::vector<std::string> reports;
    } cases[] = {
        // A foreign chunk is skipped; what follows it (here a body of the oldest layout) is not
        // read as the parameters.
        {"a foreign chunk", ByteWriter().Chunk(ArchiveMagic("MATL"), 182, ChunkBody(good)).Raw(OldStage().Write(0)).bytes,
         {}},
        // Skipped, a chunk of the magic that stands for no chunk leaves no chunk's end to stop the
        // reads: only the refused header keeps the body after it from being read.
        {"a foreign chunk of the magic of none",
         ByteWriter().Chunk(Archive::NoneMagic, 182, ChunkBody(good)).Raw(OldStage().Write(0)).bytes, {}},
        {"an unknown version", ByteWriter().Chunk(kPART, 86, ChunkBody(good)).bytes, {}},
        {"nine stages", ByteWriter().Chunk(kPART, 182, nine.bytes).bytes, {"Particle system with more than 8 stages"}},
        {"a cut file", cut, {}},
        {"more meshes than bytes", PartFile(182, {OldStage{.m_nMeshes = 0x40000000}.Write(182)}), {}},
        {"more keys than bytes", PartFile(182, {OldStage{.m_nKeys = 0xFFFF}.Write(182)}), {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ResourceHandle h = G_ResourceDirectory.Add(ParticleSystemParms::kClassID, c.name);
        EXPECT_FALSE(LoadFrom(h, c.bytes));
        EXPECT_EQ(Of(h).m_nStages, 0) << "nothing of a refused file stays";
        EXPECT_EQ(G_ResourceDirectory.Stats(ParticleSystemParms::kClassID).m_dwMemoryUsed, 0u);
        const std::vector<std::string> reports = TakeReports();
        for (const std::string& expected : c.reports)
            EXPECT_NE(std::find(reports.begin(), reports.end(), expected), reports.end()) << expected;
    }
    // The good file loads.
    const ResourceHandle h = G_ResourceDirectory.Add(ParticleSystemParms::kClassID, "good");
    EXPECT_TRUE(LoadFrom(h, good));
}

// A pool the particles' 16-bit links cannot address is cut, reported once; a material name that
// would leave the materials' folder is reported and read as no material.
TEST_F(ParmsTest, ValuesFromFilesAreKeptWithinWhatTheyAddress)
{
    const ResourceHandle big = G_ResourceDirectory.Add(ParticleSystemParms::kClassID, "big");
    ASSERT_TRUE(LoadFrom(big, PartFile(182, {OldStage().Write(182)}, 40000)));
    EXPECT_EQ(Of(big).m_nMaxParticles, 32767);
    EXPECT_EQ(TakeReports(), std::vector<std::string>{"Particle pool larger than 32767: cut to 32767"});

    Bytes stage = OldStage().Write(182);
    const Bytes name = ByteWriter().String("smoke.mat").bytes;
    const Bytes outside = ByteWriter().String("..\\xy.mat").bytes;
    const auto at = std::search(stage.begin(), stage.end(), name.begin(), name.end());
    ASSERT_NE(at, stage.end());
    std::copy(outside.begin(), outside.end(), at);
    const ResourceHandle h = G_ResourceDirectory.Add(ParticleSystemParms::kClassID, "outside");
    ASSERT_TRUE(LoadFrom(h, PartFile(182, {stage})));
    EXPECT_TRUE(StageOf(h, 0).m_hMaterial.IsNull());
    EXPECT_EQ(TakeReports().size(), 1u);
}

// A value that is not a number, or infinite, as a damaged word makes it, would be used out of
// range by every particle drawn from it (each draw between a minimum and a maximum reports a range
// it cannot order): the file is refused with its report. A finite value however large is read
// (one that becomes a size or a speed is held to the reach of stored coordinates, below).
TEST_F(ParmsTest, ValuesThatAreNotFiniteRefuseTheFile)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
    const struct
    {
        const char* name;
        void (*damage)(ParticleSystemParms&, f32);
        f32 value;
        bool refused;
    } rows[] = {
        {"life", [](ParticleSystemParms& p, f32 v) { p.m_paStages[1].m_fLifeMax = v; }, nan, true},
        {"speed", [](ParticleSystemParms& p, f32 v) { p.m_paStages[0].m_fSpeedMin = v; }, -inf, true},
        {"key colour", [](ParticleSystemParms& p, f32 v) { p.m_paStages[0].m_paColorAges[1].m_vColor.y = v; }, nan, true},
        {"seeding window", [](ParticleSystemParms& p, f32 v) { p.m_paStages[0].m_aInterStage[3].m_fSpeedMax = v; }, inf, true},
        {"gravity", [](ParticleSystemParms& p, f32 v) { p.m_vGravityDir.z = v; }, nan, true},
        {"fade-out", [](ParticleSystemParms& p, f32 v) { p.m_fFadeOutTime = v; }, inf, true},
        {"large top of the speed-alpha range", [](ParticleSystemParms& p, f32 v) { p.m_paStages[0].m_fSpeedAlphaMax = v; },
         3e38f, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const ResourceHandle stored = MemoryParms((std::string("stored ") + row.name).c_str(), 2, 30);
        Fill(StageOf(stored, 0));
        row.damage(Of(stored), row.value);
        const ResourceHandle h = G_ResourceDirectory.Add(ParticleSystemParms::kClassID, row.name);
        EXPECT_EQ(LoadFrom(h, Written(Of(stored))), !row.refused);
        EXPECT_EQ(Of(h).m_nStages, row.refused ? 0 : 2);
        const std::vector<std::string> reports = TakeReports();
        if (row.refused)
            EXPECT_EQ(reports, std::vector<std::string>{"Bad value (not finite) in ParticleSystemParms::Serialize()"});
        else
            EXPECT_TRUE(reports.empty());
    }
}

// A finite value no particle can be drawn from refuses the file, in one line naming it, the stage
// and the value: a range whose minimum lies above its maximum (each draw from it asserts), a cone
// whose cosines lie outside -1..1 or whose outer cosine lies above its inner one (it holds no
// direction), a damping beyond -1..1 (the speed grows at every update), a size, speed,
// acceleration, trail step or bounce beyond the reach of stored coordinates (the corners drawn
// from it turn to no number or fill the screen). What the game draws from soundly loads: a range of one
// value, a cone of every direction, a damping of 0 or -1, sizes and speeds at the edge of the
// reach, and what the stage never uses (the flap rate of a stage that does not flap, the trail
// step of one without trails, the bounce of one that does not collide, the gravity of stages that
// do not fall). Every stage draws its
// burst gap as its system starts, whether it bursts or not.
TEST_F(ParmsTest, ValuesNoParticleCanBeDrawnFromRefuseTheFile)
{
    const struct
    {
        const char* name;
        void (*damage)(ParticleStageParms&);
        const char* refusal; // null when it loads
        void (*system)(ParticleSystemParms&) = nullptr;
    } rows[] = {
        {"life max 0", [](ParticleStageParms& s) { s.m_fLifeMin = 1.6f, s.m_fLifeMax = 0.0f; },
         "stage 1's life range has its minimum above its maximum"},
        {"speed min far above", [](ParticleStageParms& s) { s.m_fSpeedMin = 1e30f; },
         "stage 1's speed range has its minimum above its maximum"},
        {"burst count", [](ParticleStageParms& s) { s.m_nBurstMin = 3, s.m_nBurstMax = 2; },
         "stage 1's burst count range has its minimum above its maximum"},
        {"spray outer far out", [](ParticleStageParms& s) { s.m_fSprayCosOuter = -1e30f; },
         "stage 1's spray cone has a cosine outside -1..1 or its outer one above its inner one"},
        {"aim inner below outer", [](ParticleStageParms& s) { s.m_fAimCosOuter = 0.7f, s.m_fAimCosInner = 0.0f; },
         "stage 1's aim cone has a cosine outside -1..1 or its outer one above its inner one"},
        {"damping far out", [](ParticleStageParms& s) { s.m_fDamping = -1e30f; }, "stage 1's damping lies outside -1..1"},
        {"damping 1.5", [](ParticleStageParms& s) { s.m_fDamping = 1.5f; }, "stage 1's damping lies outside -1..1"},
        {"flap rate of a flapping stage",
         [](ParticleStageParms& s) { s.m_RenderFlags.SetFlags(ParticleStageParms::RF_FLAP), s.m_fFlapRateMax = -1.0f; },
         "stage 1's flap rate range has its minimum above its maximum"},
        {"burst gap of a bursting stage",
         [](ParticleStageParms& s) { s.m_nBurstMax = 2, s.m_fBurstGapMin = 1.0f, s.m_fBurstGapMax = -1.0f; },
         "stage 1's burst gap range has its minimum above its maximum"},
        {"burst gap of a stage that does not burst",
         [](ParticleStageParms& s) { s.m_nBurstMin = s.m_nBurstMax = 0, s.m_fBurstGapMin = 1.0f, s.m_fBurstGapMax = -1.0f; },
         "stage 1's burst gap range has its minimum above its maximum"},
        // Ranges a stage never draws from.
        {"flap rate of a stage that does not flap",
         [](ParticleStageParms& s) { s.m_RenderFlags.ClearFlags(ParticleStageParms::RF_FLAP), s.m_fFlapRateMin = 1.0f,
                                     s.m_fFlapRateMax = -1.0f; },
         nullptr},
        {"life of one value", [](ParticleStageParms& s) { s.m_fLifeMin = s.m_fLifeMax = 0.0f; }, nullptr},
        {"every direction", [](ParticleStageParms& s) { s.m_fFlutterCosOuter = -1.0f, s.m_fFlutterCosInner = 1.0f; }, nullptr},
        {"damping -1", [](ParticleStageParms& s) { s.m_fDamping = -1.0f; }, nullptr},
        {"damping 0", [](ParticleStageParms& s) { s.m_fDamping = 0.0f; }, nullptr},
        // Numbers that become sizes, speeds and accelerations.
        {"size min far out", [](ParticleStageParms& s) { s.m_fSizeMin = -1e30f; }, "stage 1's size range is too far out"},
        {"size max 1e7", [](ParticleStageParms& s) { s.m_fSizeMax = 1e7f; }, "stage 1's size range is too far out"},
        {"size at death -1e7", [](ParticleStageParms& s) { s.m_fSizeEnd = -1e7f; },
         "stage 1's size at birth or death is too far out"},
        {"speed max 1e30", [](ParticleStageParms& s) { s.m_fSpeedMax = 1e30f; }, "stage 1's speed range is too far out"},
        {"acceleration min -1e7", [](ParticleStageParms& s) { s.m_fAccelMin = -1e7f; },
         "stage 1's acceleration range is too far out"},
        {"speed limit of a limited stage",
         [](ParticleStageParms& s) { s.m_MotionFlags.SetFlags(ParticleStageParms::MF_SPEED_LIMIT), s.m_fSpeedLimitMax = 1e30f; },
         "stage 1's speed limit range is too far out"},
        {"flock push of a flock",
         [](ParticleStageParms& s) { s.m_MotionFlags.SetFlags(ParticleStageParms::MF_FLOCK), s.m_fFlockBounds = -1e7f; },
         "stage 1's flock bounds push is too far out"},
        {"trail step of a trail",
         [](ParticleStageParms& s) { s.m_RenderFlags.SetFlags(ParticleStageParms::RF_TRAIL), s.m_fBlurStep = 1e30f; },
         "stage 1's trail step is too far out"},
        {"gravity of a falling stage", [](ParticleStageParms& s) { s.m_MotionFlags.SetFlags(ParticleStageParms::MF_GRAVITY); },
         "its gravity is too far out", [](ParticleSystemParms& p) { p.m_fGravity = -1e30f; }},
        {"sizes and speeds at the edge of the reach",
         [](ParticleStageParms& s) { s.m_fSizeMin = -1e6f, s.m_fSizeMax = 1e6f, s.m_fSpeedMax = 1e6f, s.m_fAccelMin = -1e6f; },
         nullptr},
        {"bounce of a colliding stage",
         [](ParticleStageParms& s) { s.m_MotionFlags.SetFlags(ParticleStageParms::MF_COLLIDE), s.m_fBounce = -1e7f; },
         "stage 1's bounce is too far out"},
        {"bounce of a stage that does not collide",
         [](ParticleStageParms& s) { s.m_MotionFlags.ClearFlags(ParticleStageParms::MF_COLLIDE), s.m_fBounce = 1e30f; }, nullptr},
        {"trail step of a stage without trails",
         [](ParticleStageParms& s) { s.m_RenderFlags.ClearFlags(ParticleStageParms::RF_TRAIL), s.m_fBlurStep = 1e30f; }, nullptr},
        {"gravity of stages that do not fall",
         [](ParticleStageParms& s) { s.m_MotionFlags.ClearFlags(ParticleStageParms::MF_GRAVITY); }, nullptr,
         [](ParticleSystemParms& p) { p.m_vGravityDir = Vector3(0.0f, 0.0f, -1e30f); }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const LogLines log;
        const ResourceHandle stored = MemoryParms((std::string("stored ") + row.name).c_str(), 2, 30);
        row.damage(StageOf(stored, 1));
        if (row.system)
            row.system(Of(stored));
        const ResourceHandle h = G_ResourceDirectory.Add(ParticleSystemParms::kClassID, row.name);
        EXPECT_EQ(LoadFrom(h, Written(Of(stored))), !row.refusal);
        EXPECT_EQ(Of(h).m_nStages, row.refusal ? 0 : 2);
        if (row.refusal)
        {
            const std::vector<std::string> lines = log.Lines();
            EXPECT_EQ(std::count(lines.begin(), lines.end(),
                                 std::string("ParticleSystem \\Graphics\\Particles\\") + row.name +
                                     " could not be used: " + row.refusal),
                      1);
        }
    }
    EXPECT_TRUE(TakeReports().empty());
}

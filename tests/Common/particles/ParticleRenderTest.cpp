// Particles drawn: the colour by age, the drawing mode a look chooses, the exact corners and
// texture coordinates of the modes through the recording renderer (camera at the origin looking
// along -y, z up), trails, the ribbon in birth order and mesh particles.
#include <cmath>

#include "Common/math/Color.h"
#include "Common/math/CompressedNormal.h"
#include "Common/render/Material.h"
#include "Common/render/Texture.h"
#include "tests/Common/particles/ParticleTestSupport.h"
#include "tests/Common/scene/EntityTestSupport.h"
#include "tests/support/DrawnPrimitives.h"

namespace
{
using namespace ParticleTest;
using SP = ParticleStageParms;
using Vertex = DrawnPrimitives::Vertex;

constexpr f32 kNear = 1e-3f;
const Vector3 kAhead(0.0f, -50.0f, 0.0f);

// Keeps the renderer's world-to-screen matrix for the scope.
class SavedWorldToScreen
{
public:
    SavedWorldToScreen() : m_Matrix(Transformer::world2screen) {}
    ~SavedWorldToScreen() { Transformer::world2screen = m_Matrix; }

private:
    Matrix4 m_Matrix;
};

void ExpectAt(const Vertex& v, const Vector3& p, const char* what)
{
    EXPECT_NEAR(v.pos.x, p.x, kNear) << what;
    EXPECT_NEAR(v.pos.y, p.y, kNear) << what;
    EXPECT_NEAR(v.pos.z, p.z, kNear) << what;
}

void ExpectUV(const Vertex& v, f32 u, f32 w, const char* what)
{
    EXPECT_FLOAT_EQ(v.uv.x, u) << what;
    EXPECT_FLOAT_EQ(v.uv.y, w) << what;
}

Vector3 Mid(const Vertex& a, const Vertex& b)
{
    return (a.pos + b.pos) * 0.5f;
}

class RenderTest : public Fixture
{
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        ASSERT_TRUE(m_Drawn.Start(m_BackEnd));
        G_ResourceDirectory.NewResourceTree(Texture::kClassID, "Graphics\\Textures", 0);
        m_hMaterial = G_ResourceDirectory.NewDynamic(Material::kClassID, "drawn.mat");
        NonConstResourcePtr<Material> material(m_hMaterial);
        material->Initialise();
        material->SetFlags(Material::DoubleSided); // every corner drawn, whichever way it faces
        material->m_hTexture = G_ResourceDirectory.NewDynamic(Texture::kClassID, "drawn.s3t");
        m_hParms = MemoryParms("drawn.prt", 1, 16);
        Stage().m_hMaterial = m_hMaterial;
        Stage().m_MotionFlags.m_dwFlags = SP::MF_SEEDED_ONLY;
        Stage().m_nCells = 4;
        m_pEmitter = &MakeEmitter(Vector3::Zero, Vector3(1, 1, 1));
        m_hSystem = AddSystem(*m_pEmitter, m_hParms);
        m_hSystem->Start();
    }
    void TearDown() override
    {
        m_hSystem = Handle<ParticleSystem>();
        m_Drawn.Stop();
        Fixture::TearDown();
    }

    SP& Stage() { return StageOf(m_hParms, 0); }
    ParticleSystem& System() { return *m_hSystem; }
    // Draws the stage (cullFlags non-zero: the clipped forms) and takes what it drew.
    DrawnPrimitives::Tally Draw(unsigned long cullFlags = 0)
    {
        Transformer::SetModelPos(nullptr, false, false, false);
        System().m_paStages[0].Render(System(), 0, cullFlags);
        return m_Drawn.Collect();
    }
    // A live particle in pool slot k, of the size, born at the time.
    Particle& Slot(int k, const Vector3& pos, f32 size, f32 birth = 0.0f)
    {
        Particle& p = System().m_paParticles[k];
        p = Particle{};
        p.m_Flags = Particle::ALIVE;
        p.m_fBirth = birth;
        p.m_fLife = 100.0f;
        p.m_fSize = size;
        p.m_vPos = pos;
        return p;
    }
    ParticleStage::RenderFn ModeOf(u32 look, unsigned long cullFlags)
    {
        Stage().m_RenderFlags.m_dwFlags = look;
        ParticleStage::RenderContext ctx;
        ctx.m_pSystem = &System();
        ctx.m_pParms = &Stage();
        return System().m_paStages[0].RenderInit(ctx, cullFlags);
    }

    RecordingRasterBackEnd m_BackEnd;
    DrawnPrimitives m_Drawn;
    ResourceHandle m_hMaterial, m_hParms;
    Handle<ParticleSystem> m_hSystem;
    ParticleEmitter* m_pEmitter = nullptr;
};
}

// Colour keys at ages 0 (white, alpha 1) and 1 (red, alpha 0), by the animated channels; keys
// between ages; the alpha scale; a stage without keys; the 0.998 clamp.
TEST_F(RenderTest, TheColourByAge)
{
    constexpr f32 F = StdColor::kFull;
    const struct
    {
        const char* what;
        u32 look;
        f32 age, scale;
        Vector4 colour;
    } cases[] = {
        {"halfway, both animated", SP::RF_AGE_COLOUR | SP::RF_AGE_ALPHA, 0.5f, 1.0f, {F, 0.5f, 0.5f, 0.5f}},
        {"at the end: the last key", SP::RF_AGE_COLOUR | SP::RF_AGE_ALPHA, 1.0f, 1.0f, {F, 0, 0, 0}},
        {"alpha only", SP::RF_AGE_ALPHA, 0.5f, 1.0f, {F, F, F, 0.5f}},
        {"colour only", SP::RF_AGE_COLOUR, 0.5f, 1.0f, {F, 0.5f, 0.5f, F}},
        {"neither: the first key", 0, 0.5f, 0.5f, {F, F, F, 0.5f}},
        {"scaled", SP::RF_AGE_COLOUR | SP::RF_AGE_ALPHA, 0.5f, 0.5f, {F, 0.5f, 0.5f, 0.25f}},
    };
    Stage().m_paColorAges = new ColorAge[2]{{Vector4(1, 1, 1, 1), 0.0f}, {Vector4(1, 0, 0, 0), 1.0f}};
    Stage().m_nColorAges = 2;
    const Particle p = Slot(0, kAhead, 1.0f);
    for (const auto& c : cases)
    {
        Stage().m_RenderFlags.m_dwFlags = c.look;
        Vector4 out;
        Stage().CalcColor(p, c.age, c.scale, out);
        EXPECT_FLOAT_EQ(out.x, c.colour.x) << c.what;
        EXPECT_FLOAT_EQ(out.y, c.colour.y) << c.what;
        EXPECT_FLOAT_EQ(out.z, c.colour.z) << c.what;
        EXPECT_FLOAT_EQ(out.w, c.colour.w) << c.what;
    }
    // Keys from 0.25: before the first the first, between two the blend.
    Stage().m_paColorAges[0].m_fAge = 0.25f;
    Stage().m_RenderFlags.m_dwFlags = SP::RF_AGE_ALPHA;
    Vector4 out;
    Stage().CalcColor(p, 0.1f, 1.0f, out);
    EXPECT_FLOAT_EQ(out.w, F);
    Stage().CalcColor(p, 0.625f, 1.0f, out);
    EXPECT_FLOAT_EQ(out.w, 0.5f);
}

TEST_F(RenderTest, AStageWithoutColourKeysIsOpaqueWhite)
{
    Stage().m_RenderFlags.m_dwFlags = SP::RF_AGE_COLOUR | SP::RF_AGE_ALPHA;
    Vector4 out(0.1f, 0.2f, 0.3f, 0.4f);
    Stage().CalcColor(Slot(0, kAhead, 1.0f), 0.5f, 0.5f, out);
    EXPECT_FLOAT_EQ(out.x, StdColor::kFull);
    EXPECT_FLOAT_EQ(out.y, StdColor::kFull);
    EXPECT_FLOAT_EQ(out.z, StdColor::kFull);
    EXPECT_FLOAT_EQ(out.w, 0.5f);
}

// The fades: by view depth between near and far, by speed between its two bounds (a negative
// alpha clamped to 0); bounds that are one value fade nothing.
TEST_F(RenderTest, DepthAndSpeedFade)
{
    SavedWorldToScreen saved;
    Transformer::world2screen = Matrix4(Matrix3::I);
    Transformer::world2screen.m41 = 1.0f; // w = x
    Transformer::world2screen.m44 = 0.0f;
    Stage().m_fFadeNear = 100.0f;
    Stage().m_fSpeedAlphaMin = 10.0f;
    Stage().m_fSpeedAlphaMax = 30.0f;
    const struct
    {
        const char* what;
        u32 look;
        f32 far_, x, speed, alpha;
    } cases[] = {
        {"nearer than near", SP::RF_DEPTH_FADE, 200.0f, 50.0f, 0.0f, 1.0f},
        {"halfway", SP::RF_DEPTH_FADE, 200.0f, 150.0f, 0.0f, 0.5f},
        {"beyond far", SP::RF_DEPTH_FADE, 200.0f, 250.0f, 0.0f, 0.0f},
        {"near and far at one depth", SP::RF_DEPTH_FADE, 100.0f, 150.0f, 0.0f, 1.0f},
        {"half the speed range", SP::RF_SPEED_ALPHA, 200.0f, 0.0f, 20.0f, 0.5f},
        {"below the slowest", SP::RF_SPEED_ALPHA, 200.0f, 0.0f, 5.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        Stage().m_RenderFlags.m_dwFlags = c.look;
        Stage().m_fFadeFar = c.far_;
        Particle& p = Slot(0, Vector3(c.x, 0, 0), 1.0f);
        p.m_vVel = Vector3(0, c.speed, 0);
        Vector4 out;
        Stage().CalcColor(p, 0.0f, 1.0f, out);
        EXPECT_FLOAT_EQ(out.w, std::fmin(c.alpha, StdColor::kFull)) << c.what;
    }
    Stage().m_RenderFlags.m_dwFlags = SP::RF_SPEED_ALPHA;
    Stage().m_fSpeedAlphaMax = 10.0f;
    Vector4 out;
    Stage().CalcColor(Slot(0, kAhead, 1.0f), 0.0f, 1.0f, out);
    EXPECT_FLOAT_EQ(out.w, StdColor::kFull) << "a speed range of one speed";
}

// The look's shape and orientation bits choose the mode, the cull flags its form; a look that
// names no mode draws markers. Trails follow point and line particles of one trail kind.
TEST_F(RenderTest, TheModeOfALook)
{
    using S = ParticleStage;
    const struct
    {
        u32 look;
        unsigned long cull;
        ParticleStage::RenderFn mode;
    } cases[] = {
        {0x21, 0, &S::RenderBillboard},
        {0x21 | SP::RF_SCREEN_SIZE, 0, &S::RenderBillboardClipped},
        {0x20001, 1, &S::RenderBillboardClipped},
        {0x11, 0, &S::RenderTriBillboard},
        {0x11 | SP::RF_SCREEN_SIZE, 0, &S::RenderTriBillboardClipped},
        {0x12, 0, &S::RenderWorldTri},
        {0x14, 1, &S::RenderWorldTriClipped},
        {0x22, 1, &S::RenderWorldQuadClipped},
        {0x24, 0, &S::RenderWorldQuad},
        {0x20004, 0, &S::RenderCrossPlanes},
        {0x2000001, 1, &S::RenderFlapClipped},
        {0x2000004, 0, &S::RenderFlap},
        {0x104, 0, &S::RenderStabClipped},
        {0x100001, 1, &S::RenderPoint},
        {0x200004, 0, &S::RenderLine},
        {0x200004, 1, &S::RenderLineClipped},
        {0x200001, 0, &S::RenderNoModel},
        {0x20002, 0, &S::RenderNoModel},
        {0x31, 0, &S::RenderNoModel},
        {0x44, 0, &S::RenderNoModel}, // no skeleton
    };
    for (const auto& c : cases)
        EXPECT_TRUE(ModeOf(c.look, c.cull) == c.mode) << std::hex << c.look << " cull " << c.cull;

    // What a particle with its trail draws: lines, and triangles into the alpha cache.
    const struct
    {
        u32 look;
        int lines, tris;
    } trails[] = {
        {0x100001 | SP::RF_TRAIL | SP::RF_BLUR_POINT, 1, 0},
        {0x100001 | SP::RF_BLUR_POINT, 0, 0}, // no trail without the trail bit
        {0x200004 | SP::RF_TRAIL | SP::RF_THIN_BLUR_LINE, 1, 1},
        {0x200004 | SP::RF_TRAIL | SP::RF_BLUR_LINE, 1, 2},
        {0x200004 | SP::RF_TRAIL | SP::RF_BLUR_LINE | SP::RF_THIN_BLUR_LINE, 1, 0},
        {0x100001 | SP::RF_TRAIL | SP::RF_BLUR_LINE, 0, 0}, // a point has no line to sweep
        {0x21 | SP::RF_TRAIL | SP::RF_BLUR_POINT, 0, 2},    // nor has a billboard a trail
    };
    for (const auto& t : trails)
    {
        Stage().m_RenderFlags.m_dwFlags = t.look;
        Particle& p = Slot(0, kAhead, 1.0f);
        p.m_vDirection = Vector3(1, 0, 0);
        p.m_vVel = Vector3(0, 0, -100);
        const DrawnPrimitives::Tally drawn = Draw();
        EXPECT_EQ(drawn.Lines(), t.lines) << std::hex << t.look;
        EXPECT_EQ(drawn.Tris(), t.tris) << std::hex << t.look;
    }
}

// A world square of size 2 along the normal (0, 0, 1), unturned: corners half a unit either
// way, the cell (3, 1) of four by four. Both forms draw the same corners.
TEST_F(RenderTest, TheWorldSquaresCorners)
{
    Stage().m_RenderFlags.m_dwFlags = SP::RF_SQUARE | SP::RF_ALONG_NORMAL;
    for (unsigned long cull : {0ul, 1ul})
    {
        Particle& p = Slot(0, kAhead, 2.0f);
        p.m_nNormal = CompressedNormal::GetIndex(Vector3(0, 0, 1));
        p.m_Flags |= 3u << Particle::CELL_COLUMN_SHIFT | 1u << Particle::CELL_ROW_SHIFT;
        const DrawnPrimitives::Tally t = Draw(cull);
        ASSERT_EQ(t.Tris(), 2) << cull;
        const Vector3 q[4] = {kAhead + Vector3(-0.5f, -0.5f, 0), kAhead + Vector3(0.5f, -0.5f, 0),
                              kAhead + Vector3(0.5f, 0.5f, 0), kAhead + Vector3(-0.5f, 0.5f, 0)};
        const f32 uv[4][2] = {{0.75f, 0.25f}, {1.0f, 0.25f}, {1.0f, 0.5f}, {0.75f, 0.5f}};
        const int corners[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i)
        {
            ExpectAt(t.tris[size_t(i)], q[corners[i]], "corner");
            ExpectUV(t.tris[size_t(i)], uv[corners[i]][0], uv[corners[i]][1], "cell");
        }
    }
    // Without cells the texture is one cell.
    Stage().m_nCells = 0;
    Slot(0, kAhead, 2.0f).m_nNormal = CompressedNormal::GetIndex(Vector3(0, 0, 1));
    const DrawnPrimitives::Tally t = Draw();
    ASSERT_EQ(t.Tris(), 2);
    ExpectUV(t.tris[0], 0.0f, 0.0f, "no cells");
    ExpectUV(t.tris[2], 1.0f, 1.0f, "no cells");
}

// A world triangle of size 2 turned by -pi/4, and a flap of size 4 at phases 0, 0.25, 0.5, 0.75
// and 1: wings a unit long on a hinge two long, at -A/2, 0, +A/2, 0 and -A/2.
TEST_F(RenderTest, TheWorldTriangleAndTheFlap)
{
    Stage().m_RenderFlags.m_dwFlags = SP::RF_TRIANGLE | SP::RF_ALONG_NORMAL;
    Particle& tri = Slot(0, kAhead, 2.0f);
    tri.m_nNormal = CompressedNormal::GetIndex(Vector3(0, 0, 1));
    tri.m_fRotation = -0.7853982f;
    DrawnPrimitives::Tally t = Draw();
    ASSERT_EQ(t.Tris(), 1);
    ExpectAt(t.tris[0], kAhead + Vector3(-0.70710677f, 0.4714056f, 0), "V0");
    ExpectAt(t.tris[1], kAhead + Vector3(0, -0.2357012f, 0), "V1");
    ExpectAt(t.tris[2], kAhead + Vector3(0.70710677f, 0.4714056f, 0), "V2");
    ExpectUV(t.tris[1], 1.0f, 0.0f, "unflipped");

    Stage().m_RenderFlags.m_dwFlags = SP::RF_FLAP | SP::RF_ALONG_NORMAL;
    Stage().m_fFlapAngle = 1.5707964f;
    const f32 a = 0.70710677f;
    const struct
    {
        f32 phase;
        Vector3 leftTip;
    } cases[] = {{0.0f, {-a, -a, -1}}, {0.25f, {-1, 0, -1}}, {0.5f, {-a, a, -1}}, {0.75f, {-1, 0, -1}}, {1.0f, {-a, -a, -1}}};
    for (const auto& c : cases)
    {
        Particle& flap = Slot(0, kAhead, 4.0f);
        flap.m_nNormal = CompressedNormal::GetIndex(Vector3(0, 0, 1));
        flap.m_fRotation = c.phase;
        t = Draw();
        ASSERT_EQ(t.Tris(), 4);
        ExpectAt(t.tris[0], kAhead + c.leftTip, "left wing's tip");
        ExpectAt(t.tris[1], kAhead + Vector3(0, 0, -1), "hinge");
        ExpectAt(t.tris[2], kAhead + Vector3(0, 0, 1), "hinge");
        ExpectAt(t.tris[6], kAhead + Vector3(-c.leftTip.x, c.leftTip.y, -1), "right wing's tip");
    }
}

// A line of size 3 along x drawn from 1.5 before the particle to 1.5 past it; a stab from its
// birth place widening to the particle; a point's blur trail reaching back one blur step and
// fading to nothing there.
TEST_F(RenderTest, LinesStabsAndTrails)
{
    Stage().m_RenderFlags.m_dwFlags = SP::RF_LINE | SP::RF_ALONG_NORMAL;
    Slot(0, Vector3(10, -50, 0), 3.0f).m_vDirection = Vector3(1, 0, 0);
    DrawnPrimitives::Tally t = Draw();
    ASSERT_EQ(t.Lines(), 1);
    ExpectAt(t.lines[0], Vector3(8.5f, -50, 0), "line start");
    ExpectAt(t.lines[1], Vector3(11.5f, -50, 0), "line end");

    Stage().m_RenderFlags.m_dwFlags = SP::RF_STAB | SP::RF_ALONG_NORMAL;
    Slot(0, Vector3(5, -50, 0), 1.0f).m_vAnchor = Vector3(0, -50, 0);
    t = Draw();
    ASSERT_EQ(t.Tris(), 1);
    ExpectAt(t.tris[0], Vector3(0, -50, 0), "the tip at the birth place");
    ExpectAt(Vertex{Mid(t.tris[1], t.tris[2]), 0, {}}, Vector3(5, -50, 0), "the base about the particle");
    EXPECT_NEAR((t.tris[1].pos - t.tris[2].pos).Length(), 2.0f, 0.05f) << "as wide as the particle's size, twice";

    Stage().m_RenderFlags.m_dwFlags = SP::RF_POINT | SP::RF_FACE_CAMERA | SP::RF_TRAIL | SP::RF_BLUR_POINT;
    Stage().m_fBlurStep = 0.01f;
    Slot(0, kAhead, 1.0f).m_vVel = Vector3(0, 0, -100);
    t = Draw(1);
    ASSERT_EQ(t.Lines(), 1);
    ExpectAt(t.lines[0], kAhead, "the trail at the particle");
    ExpectAt(t.lines[1], kAhead + Vector3(0, 0, 1), "and a blur step back");
    EXPECT_NE(t.lines[0].colour & 0xFF, 0u);
    EXPECT_EQ(t.lines[1].colour & 0xFF, 0u);
}

// A particle is drawn only when its alpha would leave a mark (above 0.999 / 255), trail and all.
TEST_F(RenderTest, FaintParticlesAreNotDrawn)
{
    Stage().m_RenderFlags.m_dwFlags = SP::RF_POINT | SP::RF_FACE_CAMERA | SP::RF_TRAIL | SP::RF_BLUR_POINT;
    Stage().m_paColorAges = new ColorAge[1]{{Vector4(1, 1, 1, 0.0039f), 0.0f}};
    Stage().m_nColorAges = 1;
    Slot(0, kAhead, 1.0f).m_vVel = Vector3(0, 0, -100);
    EXPECT_EQ(Draw().Lines(), 0);
    Stage().m_paColorAges[0].m_vColor.w = 0.004f;
    EXPECT_EQ(Draw().Lines(), 1);
}

// A ribbon joins the stage's live particles in birth order (pool slots 5, 2, 9 born at 3, 1 and
// 2 join 2 -> 9 -> 5), and back to the first when it loops; one particle draws nothing.
TEST_F(RenderTest, TheRibbonFollowsBirthOrder)
{
    Stage().m_RenderFlags.m_dwFlags = SP::RF_RIBBON;
    System().m_fTime = 4.0f;
    Slot(5, Vector3(0, -50, 0), 1.0f, 3.0f);
    EXPECT_EQ(Draw(1).Tris(), 0);
    Slot(2, Vector3(-10, -50, 0), 1.0f, 1.0f);
    Slot(9, Vector3(-5, -50, 5), 1.0f, 2.0f);
    const auto segments = [](const DrawnPrimitives::Tally& t) {
        std::vector<std::pair<Vector3, Vector3>> joined;
        for (size_t i = 0; i + 6 <= t.tris.size(); i += 6)
            joined.emplace_back(Mid(t.tris[i + 3], t.tris[i + 4]), Mid(t.tris[i + 1], t.tris[i + 2]));
        return joined;
    };
    auto joined = segments(Draw(1));
    ASSERT_EQ(joined.size(), 2u);
    ExpectAt(Vertex{joined[0].first, 0, {}}, Vector3(-10, -50, 0), "from slot 2");
    ExpectAt(Vertex{joined[0].second, 0, {}}, Vector3(-5, -50, 5), "to slot 9");
    ExpectAt(Vertex{joined[1].second, 0, {}}, Vector3(0, -50, 0), "to slot 5");
    Stage().m_RenderFlags.m_dwFlags = SP::RF_RIBBON | SP::RF_RIBBON_LOOP;
    joined = segments(Draw(1));
    ASSERT_EQ(joined.size(), 3u);
    ExpectAt(Vertex{joined[2].second, 0, {}}, Vector3(-10, -50, 0), "back to slot 2");
}

// The drawn size: grown in from the start factor, shrunk out to the end factor; a grow-in of 0
// grows nothing in (a particle born after the clock has a negative age), a shrink-out of 1
// shrinks nothing out (one past its life, as its last update may leave it, an age above 1).
TEST_F(RenderTest, TheDrawnSizeOverALife)
{
    Stage().m_fSizeStart = 0.5f;
    Stage().m_fSizeEnd = 2.0f;
    Stage().m_fGrowIn = 0.25f;
    Stage().m_fShrinkOut = 0.5f;
    const Particle p = Slot(0, kAhead, 4.0f);
    const struct
    {
        f32 age, size;
    } cases[] = {{0.0f, 2.0f}, {0.125f, 3.0f}, {0.25f, 4.0f}, {0.5f, 4.0f}, {0.75f, 6.0f}, {1.0f, 8.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(ParticleStage::DrawnSize(Stage(), p, c.age), c.size) << c.age;
    Stage().m_fGrowIn = 0.0f;
    EXPECT_FLOAT_EQ(ParticleStage::DrawnSize(Stage(), p, -0.5f), 4.0f);
    Stage().m_fShrinkOut = 1.0f;
    EXPECT_FLOAT_EQ(ParticleStage::DrawnSize(Stage(), p, 1.5f), 4.0f);
}

// Mesh particles: the pass's entity of the stage's skeleton shows each particle's mesh set at its
// place and size; a particle without a mesh, or with one the skeleton lacks, draws nothing.
TEST_F(RenderTest, MeshParticlesPoseOneEntity)
{
    TestSkeleton skeleton(1, {1, 1});
    RecordingModel* model = BuildModel({{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}}, {TestMaterial(false)}, {1});
    TestSkeleton::Show(0, model);
    Stage().m_nSkeleton = 0;
    Stage().m_anMeshes.Allocate(1);
    Stage().m_anMeshes[0] = 0;
    Stage().m_RenderFlags.m_dwFlags = SP::RF_MESH | SP::RF_FACE_CAMERA;
    ParticleStage::RenderContext ctx;
    ctx.m_pSystem = &System();
    ctx.m_pParms = &Stage();
    ParticleStage& stage = System().m_paStages[0];
    ASSERT_TRUE(stage.RenderInit(ctx, 0) == &ParticleStage::RenderMesh);
    ASSERT_TRUE(ctx.m_hMeshEntity.IsValid());
    Particle& none = Slot(0, Vector3(1, -40, 2), 3.0f);
    none.m_nMesh = Particle::kNoMesh;
    stage.RenderMesh(ctx, none);
    Particle& missing = Slot(1, Vector3(1, -40, 2), 3.0f);
    missing.m_nMesh = 2;
    stage.RenderMesh(ctx, missing);
    EXPECT_TRUE(model->m_aDrawn.empty());
    EXPECT_TRUE(TakeReports().empty());
    Particle& shown = Slot(2, Vector3(1, -40, 2), 3.0f);
    shown.m_nMesh = 0;
    stage.RenderMesh(ctx, shown);
    EXPECT_EQ(model->m_aDrawn.size(), 1u);
    EXPECT_EQ(ctx.m_hMeshEntity->m_BasePose.Pos, Vector3(1, -40, 2));
    EXPECT_EQ(ctx.m_hMeshEntity->mMeshSet, 0);
    ctx.m_hMeshEntity = Handle<Entity>();
}

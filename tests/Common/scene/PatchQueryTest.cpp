// Patch tessellation and queries: the forward-differenced grid against the surface, the blend
// weights across it, the one-patch cache, the ray and box queries on one- and two-sided
// surfaces, and the edge stitching a renderer would use.
#include <gtest/gtest.h>

#include <vector>

#include "Common/effects/ContainContext.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/render/Material.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SceneNode.h"
#include "tests/Common/scene/PatchTestSupport.h"

namespace
{
using namespace PatchTest;

// Forward differencing drifts by float rounding over its eight steps.
constexpr f32 kGridTolerance = 1e-4f;

f32 QueryBowl(int i, int j)
{
    return 0.3f * f32((i - 1) * (i - 2) + (j - 1) * (j - 2)) + 0.1f * f32(i * j);
}

Vector3 GridPoint(int r, int s)
{
    const Patch::GridVertex& g = Patch::containData[r * Patch::worldsteps + s];
    return Vector3(g.m_afPos[0], g.m_afPos[1], g.m_afPos[2]);
}

// Flat patches facing +z under a material state of two layers, so one blend weight a corner;
// the corners of patch 0 weigh 0.1, 0.3, 0.5 and 0.9.
class PatchQuery : public testing::Test
{
protected:
    void SetUp() override
    {
        Patch::ClearContainCache();
        BuildBase(m_Base, Flat, 2);
        const f32 weights[4] = {0.1f, 0.3f, 0.5f, 0.9f};
        for (int c = 0; c < 4; ++c)
            SetWeight(m_Base, c, 1, weights[c]);
        m_Base.PostSerializeFixup();
        m_pMaterial = new Material;
        m_pMaterial->m_Flags.SetFlags(Resource::Dynamic);
        m_hMaterial = ResourceHandle(m_pMaterial);
        SetLayers(2);
    }
    void TearDown() override
    {
        SceneNode::sm_CurrentMaterialState = MaterialState();
        Patch::ClearContainCache();
    }

    void SetLayers(int layers)
    {
        MaterialState state;
        for (int m = 0; m < layers; ++m)
            state.SetMaterial(m, ResourceHandle(m_pMaterial));
        state.m_nMatCount = u16(layers);
        SceneNode::sm_CurrentMaterialState = state;
    }
    void SetTwoSided(bool twoSided) { m_pMaterial->m_dwFlags = twoSided ? u32(Material::DoubleSided) : 0u; }

    static RayCollisionContext Ray(f32 startZ, f32 deltaZ, u32 flags)
    {
        RayCollisionContext ctx;
        ctx.m_Ray.Start = Vector3(1.2f, 0.7f, startZ);
        ctx.m_Ray.Delta = Vector3(0.1f, 0.0f, deltaZ);
        ctx.m_dwFlags = flags;
        ctx.SetupContext(true);
        return ctx;
    }
    // A box of half size 0.3 around (x, y, 0).
    static ContainContext Box(f32 x, f32 y, u32 flags)
    {
        ContainContext ctx;
        ctx.m_Box.m = Matrix3::I;
        ctx.m_Box.m.SetTranslation(Vector3(x, y, 0.0f));
        ctx.m_Box.size = Vector3(0.3f, 0.3f, 0.3f);
        ctx.m_dwFlags = flags;
        return ctx;
    }

    Patch m_Base;
    Material* m_pMaterial = nullptr;
    ResourceHandle m_hMaterial; // keeps the material while material states come and go
    ScenePrimitive m_First{0, 1};
    ScenePrimitive m_Both{0, 2};
};
}

TEST_F(PatchQuery, TheGridIsTheSurfaceAtEighthSteps)
{
    Patch base;
    BuildBase(base, QueryBowl);
    base.PostSerializeFixup();
    const Patch::PatchData* d = &base.m_pPatches[0];
    base.WorldTesselatePatch(d, 0, 0);
    for (int r = 0; r < 9; ++r)
        for (int s = 0; s < 9; ++s)
        {
            const Vector3 expected = Bernstein(*d, f32(r) / 8.0f, f32(s) / 8.0f);
            const Vector3 got = GridPoint(r, s);
            EXPECT_NEAR(got.x, expected.x, kGridTolerance) << r << ", " << s;
            EXPECT_NEAR(got.y, expected.y, kGridTolerance) << r << ", " << s;
            EXPECT_NEAR(got.z, expected.z, kGridTolerance) << r << ", " << s;
        }
    EXPECT_NEAR(GridPoint(8, 8).z, Patch::Control(d, 15).z, kGridTolerance);
}

TEST_F(PatchQuery, BlendWeightsRunLinearlyFromTheCorners)
{
    m_Base.WorldTesselatePatch(&m_Base.m_pPatches[0], 0, 1);
    const auto weight = [](int r, int s) { return Patch::containData[r * 9 + s].m_afBlend[0]; };
    EXPECT_NEAR(weight(0, 0), 0.1f, 1e-6f);
    EXPECT_NEAR(weight(0, 8), 0.3f, 1e-6f);
    EXPECT_NEAR(weight(8, 0), 0.5f, 1e-6f);
    EXPECT_NEAR(weight(8, 8), 0.9f, 1e-6f);
    for (int s = 0; s < 9; ++s)
        EXPECT_NEAR(weight(0, s), 0.1f + 0.2f * f32(s) / 8.0f, 1e-6f) << s;
    EXPECT_NEAR(weight(4, 4), 0.45f, 1e-6f);
}

// The grid is kept for the same layer, patch and weights only; a layer that goes takes its grid.
TEST_F(PatchQuery, TheCachedGridServesOnlyTheSamePatchAndWeights)
{
    Patch::PatchData* d = &m_Base.m_pPatches[0];
    m_Base.WorldTesselatePatch(d, 0, 0);
    m_Base.m_pControlPoints[0].m_vWorld.z = 5.0f;
    m_Base.WorldTesselatePatch(d, 0, 0);
    EXPECT_EQ(GridPoint(0, 0).z, 0.0f) << "the same patch is not tessellated again";
    m_Base.WorldTesselatePatch(d, 0, 1);
    EXPECT_EQ(GridPoint(0, 0).z, 5.0f) << "more weights tessellate again";
    EXPECT_NEAR(Patch::containData[0].m_afBlend[0], 0.1f, 1e-6f);
    m_Base.m_pControlPoints[0].m_vWorld.z = 6.0f;
    m_Base.WorldTesselatePatch(d, 1, 1);
    EXPECT_EQ(GridPoint(0, 0).z, 6.0f) << "another index tessellates again";

    auto* other = new Patch;
    other->WorldTesselatePatch(d, 1, 1);
    EXPECT_EQ(Patch::containPatch, other);
    delete other;
    EXPECT_EQ(Patch::containPatch, nullptr) << "a freed layer's grid is forgotten";
    m_Base.WorldTesselatePatch(d, 0, 0);
    m_Base.SubFree();
    EXPECT_EQ(Patch::containPatch, nullptr);
    Patch::containPatch = &m_Base;
    Patch::SystemTerminate();
    Patch::SystemInit();
    EXPECT_EQ(Patch::containPatch, nullptr);
}

TEST_F(PatchQuery, CellTrianglesTurnTheSameWay)
{
    m_Base.WorldTesselatePatch(&m_Base.m_pPatches[0], 0, 1);
    Vector3 a, b, c;
    f32 wa[3], wb[3], wc[3];
    Patch::ContainGetTri(0, 0, 1, a, b, c, wa, wb, wc, 1);
    EXPECT_EQ(b.x, GridPoint(1, 0).x);
    EXPECT_EQ(c.y, GridPoint(1, 1).y);
    EXPECT_EQ(wa[0], Patch::containData[0].m_afBlend[0]);
    const Vector3 n1 = (b - a).CrossProduct(c - a);
    Patch::ContainGetTri(0, 0, 0, a, b, c, wa, wb, wc, 1);
    EXPECT_EQ(b.y, GridPoint(1, 1).y);
    EXPECT_EQ(c.y, GridPoint(0, 1).y);
    const Vector3 n0 = (b - a).CrossProduct(c - a);
    EXPECT_GT(n1.z, 0.0f);
    EXPECT_GT(n0.z, 0.0f);
}

// Rays from above meet the front of the surface, rays from below its back. Two-sided records say
// so (0x40), reversed ones too (0x20), and a box gathers the reversed twin only on request.
TEST_F(PatchQuery, RaysAndBoxesOnOneAndTwoSidedSurfaces)
{
    constexpr u32 TWO = 0x40, BACK = 0x20;
    const struct
    {
        const char* what;
        bool twoSided;
        bool ray;
        f32 startZ; // rays: from above (1) or below (-1)
        u32 flags;
        bool found;
        int perTriangle; // boxes: records gathered for each triangle in the box
        u32 kind;  // the (first) record's side bits
    } cases[] = {
        {"ray from above, one-sided", false, true, 1, 0, true, 0, 0},
        {"ray from below, one-sided", false, true, -1, 0, false, 0, 0},
        {"ray from above, two-sided", true, true, 1, 0, true, 0, TWO},
        {"ray from below, two-sided", true, true, -1, 0, true, 0, TWO | BACK},
        {"first ray hit", true, true, -1, 0x1, true, 0, TWO | BACK},
        {"box, one-sided", false, false, 0, 0, true, 1, 0},
        {"box, two-sided", true, false, 0, 0, true, 1, TWO},
        {"box, two-sided with twins", true, false, 0, 0x40, true, 2, TWO},
        {"box, one-sided asking for twins", false, false, 0, 0x40, true, 1, 0},
        {"box, first triangle", true, false, 0, 0x1, true, 0, 0},
    };
    SetTwoSided(false);
    ContainContext reference = Box(1.1f, 1.6f, 0);
    m_Base.Contain(reference, m_First, nullptr);
    const int inBox = reference.m_aFaces.Count();
    ASSERT_GT(inBox, 2);
    for (const auto& c : cases)
    {
        SetTwoSided(c.twoSided);
        if (c.ray)
        {
            RayCollisionContext ctx = Ray(c.startZ, -2.0f * c.startZ, c.flags);
            EXPECT_EQ(m_Base.Collide(ctx, m_First), c.found) << c.what;
            if (c.found)
            {
                EXPECT_EQ(ctx.m_HitFace.m_nKind & (TWO | BACK), c.kind) << c.what;
            }
            continue;
        }
        ContainContext ctx = Box(1.1f, 1.6f, c.flags);
        EXPECT_EQ(m_Base.Contain(ctx, m_First, nullptr), c.found) << c.what;
        ASSERT_EQ(ctx.m_aFaces.Count(), c.perTriangle * inBox) << c.what;
        for (int f = 0; f < ctx.m_aFaces.Count(); ++f)
        {
            const CollisionFace& face = ctx.m_aFaces[f];
            const bool twin = (c.flags & 0x40) && c.twoSided && f % 2 == 1;
            EXPECT_EQ(face.m_nKind, 1u | c.kind | (twin ? BACK : 0u)) << c.what << " " << f;
            if (twin)
            {
                EXPECT_EQ(face.m_aVertex[1].x, ctx.m_aFaces[f - 1].m_aVertex[2].x) << c.what;
                EXPECT_EQ(face.m_aVertex[2].y, ctx.m_aFaces[f - 1].m_aVertex[1].y) << c.what;
            }
        }
    }
}

// With 0x8 the records carry the material state, with 0x10 the corners' weights (in the order
// of the corners), with 0x10000 a ray's hit the root the scene graph walks; a state of one layer
// has no weights to give.
TEST_F(PatchQuery, RecordsCarryMaterialsAndWeightsOnRequest)
{
    SetTwoSided(true);
    SceneNode::sm_dwCurrentRootID = 0x20001;
    RayCollisionContext ray = Ray(-1.0f, 2.0f, 0x8 | 0x10 | 0x10000);
    ASSERT_TRUE(m_Base.Collide(ray, m_First));
    SceneNode::sm_dwCurrentRootID = kNoRootID;
    EXPECT_EQ(ray.m_HitFace.m_dwRootID, 0x20001u);
    EXPECT_EQ(ray.m_HitFace.m_MaterialState.m_nMatCount, 2);
    for (int k = 0; k < 3; ++k)
    {
        // Weight = 0.1 + 0.2 v + 0.4 u + 0.2 u v over the corner's (u, v) = (x / 3, y / 3).
        const Vector3& p = ray.m_HitFace.m_aVertex[k];
        const f32 u = p.x / 3.0f, v = p.y / 3.0f;
        EXPECT_NEAR(ray.m_HitFace.m_aafVertexData[k][0], 0.1f + 0.2f * v + 0.4f * u + 0.2f * u * v, 1e-5f) << k;
    }
    ContainContext box = Box(0.1f, 0.1f, 0x10);
    ASSERT_TRUE(m_Base.Contain(box, m_First, nullptr));
    const Vector3& p = box.m_aFaces[0].m_aVertex[0];
    const f32 u = p.x / 3.0f, v = p.y / 3.0f;
    EXPECT_NEAR(box.m_aFaces[0].m_aafVertexData[0][0], 0.1f + 0.2f * v + 0.4f * u + 0.2f * u * v, 1e-5f);
    EXPECT_EQ(box.m_aFaces[0].m_MaterialState.m_nMatCount, 0);

    SetLayers(1);
    RayCollisionContext single = Ray(-1.0f, 2.0f, 0x10);
    single.m_HitFace.m_aafVertexData[0][0] = 9.0f;
    ASSERT_TRUE(m_Base.Collide(single, m_First));
    EXPECT_EQ(single.m_HitFace.m_aafVertexData[0][0], 9.0f);
}

// An overlay patch's corner records were stored with its own layer's set: its weights come from
// there, not from the base layer's.
TEST_F(PatchQuery, OverlayPatchesWeighFromTheirOwnSet)
{
    Patch* overlay = AddOverlay(m_Base);
    for (int c = 0; c < 4; ++c)
        SetWeight(*overlay, c, 1, 0.7f);
    m_Base.PostSerializeFixup();
    ASSERT_EQ(m_Base.m_nPrimitives, 3);
    ScenePrimitive overlayOnly{2, 1};
    RayCollisionContext ray = Ray(1.0f, -2.0f, 0x10);
    ray.m_Ray.Start = Vector3(0.6f, 0.4f, 1.0f);
    ray.SetupContext(true);
    ASSERT_TRUE(m_Base.Collide(ray, overlayOnly));
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(ray.m_HitFace.m_aafVertexData[k][0], 0.7f, 1e-6f) << k;
}

// A ray through two patches of the run, one above the other, keeps the nearer; a box that only
// the second meets gathers only its triangles.
TEST_F(PatchQuery, RunsOfSeveralPatches)
{
    for (int k = 0; k < 16; ++k)
    {
        m_Base.m_pControlPoints[16 + k].m_vWorld.y -= 3.0f;
        m_Base.m_pControlPoints[16 + k].m_vWorld.z = 1.0f;
    }
    for (const f32 startZ : {5.0f, -5.0f})
    {
        SetTwoSided(true);
        RayCollisionContext ctx = Ray(startZ, -2.0f * startZ, 0);
        ASSERT_TRUE(m_Base.Collide(ctx, m_Both));
        ctx.CalcHitPoint();
        EXPECT_NEAR(ctx.m_vHitPoint.z, startZ > 0 ? 1.0f : 0.0f, 1e-5f);
    }
    ContainContext box = Box(1.1f, 1.6f, 0);
    box.m_Box.m.SetTranslation(Vector3(1.1f, 1.6f, 1.0f));
    ASSERT_TRUE(m_Base.Contain(box, m_Both, nullptr));
    for (int f = 0; f < box.m_aFaces.Count(); ++f)
        EXPECT_EQ(box.m_aFaces[f].m_aVertex[0].z, 1.0f);
}

// The filter sees every triangle in the box with the surface's sidedness and drops those it takes.
TEST_F(PatchQuery, TheFilterDropsTheTrianglesItTakes)
{
    struct Seen
    {
        int count = 0;
        bool twoSided = false;
    } seen;
    SetTwoSided(true);
    ContainContext box = Box(1.1f, 1.6f, 0);
    box.m_pfnTriangleCallback = [](const Vector3&, const Vector3&, const Vector3&, bool twoSided, const Matrix3*,
                                   void* data) {
        auto* s = static_cast<Seen*>(data);
        s->twoSided = twoSided;
        return ++s->count % 2 == 0;
    };
    box.m_pTriangleData = &seen;
    EXPECT_TRUE(m_Base.Contain(box, m_First, nullptr));
    EXPECT_GT(seen.count, 2);
    EXPECT_TRUE(seen.twoSided);
    EXPECT_EQ(box.m_aFaces.Count(), seen.count - seen.count / 2);
}

// A run whose material cannot be locked (none in the state, or a handle to nothing) is queried as
// a one-sided surface; a geometry without texture set answers nothing. Every query leaves the
// step constants set for nine vertices a side.
TEST_F(PatchQuery, RunsWithoutAMaterialAreOneSided)
{
    SetTwoSided(true);
    for (const u16 materials : {u16(0), u16(1)})
    {
        MaterialState state;
        state.m_nMatCount = materials; // the one material's handle is null
        SceneNode::sm_CurrentMaterialState = state;
        Patch::nurecip = 0.5f;
        RayCollisionContext above = Ray(1.0f, -2.0f, 0);
        EXPECT_TRUE(m_Base.Collide(above, m_First)) << materials;
        EXPECT_EQ(Patch::nurecip, 0.125f);
        RayCollisionContext below = Ray(-1.0f, 2.0f, 0);
        EXPECT_FALSE(m_Base.Collide(below, m_First)) << materials;
        ContainContext box = Box(1.1f, 1.6f, 0x40);
        EXPECT_TRUE(m_Base.Contain(box, m_First, nullptr)) << materials;
        ASSERT_GT(box.m_aFaces.Count(), 2) << materials;
        for (int f = 0; f < box.m_aFaces.Count(); ++f)
            EXPECT_EQ(box.m_aFaces[f].m_nKind, 1u) << materials << " " << f;
    }
    SetLayers(2);
    delete m_Base.m_pTexCoords;
    m_Base.m_pTexCoords = nullptr;
    ContainContext box = Box(1.1f, 1.6f, 0);
    EXPECT_FALSE(m_Base.Contain(box, m_First, nullptr));
}

// ---- Stitching ----

namespace
{
// Rows of the given edge parameters, ascending.
std::vector<StoreVert> Row(std::initializer_list<f32> params)
{
    std::vector<StoreVert> row(params.size());
    int i = 0;
    for (const f32 t : params)
        row[i++].m_fEdge = t;
    return row;
}

std::vector<StoreVert> EvenRow(int n)
{
    std::vector<StoreVert> row(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        row[size_t(i)].m_fEdge = f32(i) / f32(n - 1);
    return row;
}

std::vector<u32> Triangles()
{
    return std::vector<u32>(Patch::indices, Patch::indices + 6 * Patch::indexcount);
}
}

TEST(PatchStitching, StripsJoinTwoRowsByTheirEdgeParameters)
{
    Patch patch;
    const struct
    {
        const char* what;
        std::vector<StoreVert> a, b;
        std::vector<u32> triangles;
    } cases[] = {
        {"row 0 ahead", Row({0.0f, 0.4f}), Row({0.0f, 0.6f}), {0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1}},
        {"row 1 ahead", Row({0.0f, 0.6f}), Row({0.0f, 0.4f}), {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1}},
        {"equal parameters: row 1 first", Row({0.0f, 0.5f}), Row({0.0f, 0.5f}), {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1}},
    };
    for (const auto& c : cases)
    {
        auto a = c.a, b = c.b;
        patch.RenderStrip(a.data(), 2, 1, b.data(), 2, 1, 31, true);
        EXPECT_EQ(Triangles(), c.triangles) << c.what;
    }
    const struct
    {
        int countA, countB;
        int triangles;
    } counts[] = {{9, 5, 12}, {17, 17, 32}, {2, 17, 17}};
    for (const auto& c : counts)
    {
        auto a = EvenRow(c.countA), b = EvenRow(c.countB);
        patch.RenderStrip(a.data(), c.countA, 1, b.data(), c.countB, -1, 31, true);
        EXPECT_EQ(Patch::indexcount, c.triangles) << c.countA << " x " << c.countB;
    }
}

namespace
{
// Records the strips asked for instead of building them.
class StitchRecorder : public Patch
{
public:
    void RenderStrip(StoreVert* a, int countA, int, StoreVert*, int countB, int, u32, bool) override
    {
        m_Strips.push_back({countA, countB});
        (void)a;
    }
    std::vector<std::pair<int, int>> m_Strips;
};
}

TEST(PatchStitching, OnlyDrawnNeighboursOfTheSameDepthNeedingIt)
{
    const struct
    {
        const char* what;
        int ownSteps, neighbourSteps;
        u32 neighbourFlags;
        bool drawn;
        bool otherDepth;
        size_t strips;
    } cases[] = {
        {"equal counts of 2", 2, 2, 0, true, false, 0},
        {"equal counts of 9", 9, 9, 0, true, false, 0},
        {"equal counts of 5", 5, 5, 0, true, false, 1},
        {"different counts", 9, 5, 0, true, false, 1},
        {"a hidden neighbour", 9, 5, Patch::PATCH_HIDDEN, true, false, 0},
        {"a neighbour not drawn in this pass", 9, 5, 0, false, false, 0},
        {"a neighbour of another depth", 9, 5, 0, true, true, 0},
    };
    for (const auto& c : cases)
    {
        StitchRecorder layer;
        layer.SubAlloc(0, 2, true);
        StitchRecorder other;
        other.m_nDepth = c.otherDepth ? 1 : 0;
        other.SubAlloc(0, 2, true);
        Patch& neighbourLayer = c.otherDepth ? static_cast<Patch&>(other) : layer;
        Patch::PatchData& d = layer.m_pPatches[0];
        Patch::PatchData& n = neighbourLayer.m_pPatches[1];
        d.m_apNeighbour[0] = &neighbourLayer;
        d.m_anNeighbourPatch[0] = 1;
        d.m_anNeighbourEdge[0] = 2;
        d.m_anEdgeSteps[0] = u8(c.ownSteps);
        n.m_anEdgeSteps[2] = u8(c.neighbourSteps);
        n.m_dwFlags = c.neighbourFlags;
        n.m_dwRenderID = c.drawn ? Scene::sm_nRenderID : Scene::sm_nRenderID + 1;
        layer.RenderStitch(&d);
        ASSERT_EQ(layer.m_Strips.size(), c.strips) << c.what;
        if (c.strips)
        {
            EXPECT_EQ(layer.m_Strips[0], std::make_pair(c.ownSteps, c.neighbourSteps)) << c.what;
        }
    }
}

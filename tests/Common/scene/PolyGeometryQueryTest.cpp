// Polygon geometry under the ray and box queries: one- and two-sided materials, the alpha test
// with its texel read, the first-hit query, and the per-corner data the hit and gathered faces
// carry.
#include <gtest/gtest.h>

#include <vector>

#include "Common/effects/ContainContext.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/render/Material.h"
#include "Common/render/RendererSupport.h"
#include "Common/scene/SceneNode.h"
#include "tests/Common/scene/PolyGeometryTestSupport.h"
#include "tests/support/RecordingRasterBackEnd.h"

namespace
{
using RS = RendererSupport;

// Texel reads give an alpha equal to the u coordinate read, so the texture coordinates of a face
// decide whether it passes the alpha test.
class AlphaFromU : public RecordingRasterBackEnd
{
public:
    void RastGetTexel(const Texture*, float u, float, Vector4& colour) override { colour.w = u; }
};

// Two triangles over the unit corner, face 0 at z = 0 and face 1 at z = 1, both facing up. Face 0
// samples u = 0.9, face 1 u = 0.1. Records have `layers` layers: u, v, then (w, u, v) per layer.
class PolyGeometryQuery : public testing::Test
{
protected:
    void SetUp() override
    {
        RasterBackEnd::Install(&m_BackEnd);
        Mesh(m_Geometry, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}},
             {SameIndexFace(0, 1, 2), SameIndexFace(3, 4, 5)});
        GroupedRecords(m_Geometry, 2,
                       {0.9f, 0.0f, 0.5f, 7.0f, 8.0f, 0.9f, 0.1f, 0.6f, 7.0f, 8.0f, 0.9f, 0.2f, 0.7f, 7.0f, 8.0f,
                        0.1f, 0.3f, 0.8f, 7.0f, 8.0f, 0.1f, 0.4f, 0.9f, 7.0f, 8.0f, 0.1f, 0.5f, 1.0f, 7.0f, 8.0f});
        auto* texture = new RecordingRasterBackEnd::RecordedTexture;
        texture->Resource::m_Flags.SetFlags(Resource::Dynamic);
        m_pMaterial = new Material;
        m_pMaterial->m_Flags.SetFlags(Resource::Dynamic);
        m_pMaterial->m_hTexture = ResourceHandle(texture);
        MaterialState state;
        state.SetMaterial(0, ResourceHandle(m_pMaterial));
        state.SetMaterial(1, ResourceHandle(m_pMaterial));
        state.m_nMatCount = 2;
        SceneNode::sm_CurrentMaterialState = state;
    }
    void TearDown() override
    {
        SceneNode::sm_CurrentMaterialState = MaterialState();
        RasterBackEnd::Install(nullptr);
    }

    void SetMaterial(u32 flags, u16 testFunc = RS::TestFunc_Always, f32 testVal = 0.0f)
    {
        m_pMaterial->m_dwFlags = flags;
        m_pMaterial->testFunc = testFunc;
        m_pMaterial->testVal = testVal;
    }

    static RayCollisionContext Ray(f32 startZ, f32 deltaZ, u32 flags)
    {
        RayCollisionContext ctx;
        ctx.m_Ray.Start = Vector3(0.25f, 0.25f, startZ);
        ctx.m_Ray.Delta = Vector3(0.0f, 0.0f, deltaZ);
        ctx.m_dwFlags = flags;
        ctx.SetupContext(true);
        return ctx;
    }

    AlphaFromU m_BackEnd;
    PolyGeometry m_Geometry;
    Material* m_pMaterial = nullptr;
    ScenePrimitive m_All{0, 2};
};
}

TEST_F(PolyGeometryQuery, RaysOverSidesAndTheAlphaTest)
{
    constexpr u32 kAlpha = 0x200;
    const struct
    {
        const char* what;
        f32 startZ, deltaZ;
        u32 material;
        u16 testFunc;
        f32 testVal;
        u32 query;
        bool hit;
        f32 hitZ, hitT;
        u32 kind;
    } cases[] = {
        {"from above the nearer face", 5, -10, 0, RS::TestFunc_Always, 0, 0, true, 1, 0.4f, 0},
        {"first hit in run order", 5, -10, 0, RS::TestFunc_Always, 0, CollisionContext::ANY_HIT, true, 0, 1.0f, 0},
        {"one-sided from behind", -5, 10, 0, RS::TestFunc_Always, 0, 0, false, 0, 1.0f, 0},
        {"two-sided from behind", -5, 10, Material::DoubleSided, RS::TestFunc_Always, 0, 0, true, 0, 0.5f, 0x60},
        {"the nearer face fails: the face behind it is hit", 5, -10, Material::OwnBlending, RS::TestFunc_Greater, 0.5f,
         kAlpha, true, 0, 0.5f, 0x10},
        {"the nearer face fails with any hit", 5, -10, Material::OwnBlending, RS::TestFunc_Greater, 0.5f,
         kAlpha | CollisionContext::ANY_HIT, true, 0, 0.5f, 0x10},
        {"never passes", 5, -10, Material::OwnBlending, RS::TestFunc_Never, 0, kAlpha, false, 0, 1.0f, 0},
        {"equal within 1/255", 5, -10, Material::OwnBlending, RS::TestFunc_Equal, 0.1f + 0.5f / 255.0f, kAlpha, true, 1,
         0.4f, 0x10},
        {"not equal", 5, -10, Material::OwnBlending, RS::TestFunc_NotEqual, 0.1f, kAlpha, true, 0, 0.5f, 0x10},
        {"no alpha test without the query flag", 5, -10, Material::OwnBlending, RS::TestFunc_Never, 0, 0, true, 1,
         0.4f, 0},
    };
    for (const auto& c : cases)
    {
        SetMaterial(c.material, c.testFunc, c.testVal);
        RayCollisionContext ctx = Ray(c.startZ, c.deltaZ, c.query);
        EXPECT_EQ(m_Geometry.Collide(ctx, m_All), c.hit) << c.what;
        if (!c.hit)
        {
            EXPECT_EQ(ctx.m_fHitT, 1.0f) << c.what;
            continue;
        }
        EXPECT_EQ(ctx.m_HitFace.m_aVertex[0].z, c.hitZ) << c.what;
        EXPECT_EQ(ctx.m_HitFace.m_nKind, c.kind) << c.what;
        if (!(c.query & CollisionContext::ANY_HIT))
        {
            EXPECT_NEAR(ctx.m_fHitT, c.hitT, 1e-6f) << c.what;
        }
    }
}

// The hit face takes the material state, the layer values and layer 0's (u, v) per corner in
// the order the triangle was tested, the corner normals, and the root the scene graph walks.
TEST_F(PolyGeometryQuery, HitFacesCarryTheirCornerData)
{
    SetMaterial(Material::DoubleSided);
    SceneNode::sm_dwCurrentRootID = 0x20001;
    RayCollisionContext ctx = Ray(-5, 10, 0x8 | 0x10 | 0x20 | 0x10000 | 0x20000);
    ASSERT_TRUE(m_Geometry.Collide(ctx, m_All));
    SceneNode::sm_dwCurrentRootID = kNoRootID;
    const CollisionFace& face = ctx.m_HitFace;
    EXPECT_EQ(face.m_dwRootID, 0x20001u);
    EXPECT_EQ(face.m_nKind, 0x60u);
    EXPECT_EQ(face.m_MaterialState.m_nMatCount, 2);
    // Reversed winding: corners 0, 2, 1 of face 0.
    const f32 expected[3][3] = {{0.5f, 0.9f, 0.0f}, {0.7f, 0.9f, 0.2f}, {0.6f, 0.9f, 0.1f}};
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(std::vector<f32>(face.m_aafVertexData[k], face.m_aafVertexData[k] + 3),
                  std::vector<f32>(expected[k], expected[k] + 3))
            << k;
    EXPECT_EQ(ctx.m_avVertexNormal[1].y, 2.0f);
    EXPECT_EQ(ctx.m_avVertexNormal[2].y, 1.0f);
}

namespace
{
// What the box query's filter was offered.
struct Offered
{
    int faces = 0;
    bool twoSided = false;
    const Matrix3* matrix = nullptr;
};

// Filters: one that takes the upper face (z = 1), one that takes every face.
bool TakeUpper(const Vector3& a, const Vector3&, const Vector3&, bool twoSided, const Matrix3* m, void* data)
{
    auto* offered = static_cast<Offered*>(data);
    ++offered->faces;
    offered->twoSided = twoSided;
    offered->matrix = m;
    return a.z > 0.5f;
}

bool TakeAll(const Vector3& a, const Vector3& b, const Vector3& c, bool twoSided, const Matrix3* m, void* data)
{
    TakeUpper(a, b, c, twoSided, m, data);
    return true;
}
}

// Faces in the box are offered to the filter (with the sidedness and the matrix argument) before
// anything is gathered; those it takes are left out.
TEST_F(PolyGeometryQuery, BoxesGatherTheFacesTheyMeet)
{
    const AxisAlignedBoundingBox both(Vector3(0, 0, -1), Vector3(1, 1, 2));
    const struct
    {
        const char* what;
        u32 material;
        u32 query;
        AxisAlignedBoundingBox box;
        bool result;
        std::vector<u32> kinds;
        ContainContext::TriangleCallback filter = nullptr;
        int offered = 0;
    } cases[] = {
        {"one-sided", 0, 0, both, true, {0x1, 0x1}},
        {"two-sided", Material::DoubleSided, 0, both, true, {0x41, 0x41}},
        {"two-sided, both windings", Material::DoubleSided, 0x40, {Vector3(0, 0, -1), Vector3(1, 1, 0.5f)}, true,
         {0x41, 0x61}},
        {"any hit gathers nothing", 0, CollisionContext::ANY_HIT, both, true, {}},
        {"a box beside the faces", 0, 0, {Vector3(2, 2, -1), Vector3(3, 3, 2)}, false, {}, &TakeAll, 0},
        {"the filter takes the upper face", Material::DoubleSided, 0, both, true, {0x41}, &TakeUpper, 2},
        {"the filter takes every face", 0, 0, both, false, {}, &TakeAll, 2},
        {"the filter comes before any hit", 0, CollisionContext::ANY_HIT, both, false, {}, &TakeAll, 2},
    };
    const Matrix3 placed = Matrix3::I;
    for (const auto& c : cases)
    {
        SetMaterial(c.material);
        ContainContext ctx;
        ctx.m_dwFlags = c.query;
        ctx.m_Box = OrientedBoundingBox(c.box);
        Offered offered;
        ctx.m_pfnTriangleCallback = c.filter;
        ctx.m_pTriangleData = &offered;
        EXPECT_EQ(m_Geometry.Contain(ctx, m_All, &placed), c.result) << c.what;
        std::vector<u32> kinds;
        for (int i = 0; i < ctx.m_aFaces.Count(); ++i)
            kinds.push_back(ctx.m_aFaces[i].m_nKind);
        EXPECT_EQ(kinds, c.kinds) << c.what;
        if (kinds.size() == 2 && kinds[1] == 0x61)
        {
            EXPECT_EQ(ctx.m_aFaces[1].m_aVertex[1].x, 0.0f) << c.what; // corner 2 of face 0
            EXPECT_EQ(ctx.m_aFaces[1].m_aVertex[2].x, 1.0f) << c.what; // corner 1
        }
        EXPECT_EQ(offered.faces, c.offered) << c.what;
        if (c.offered)
        {
            EXPECT_EQ(offered.twoSided, c.material == Material::DoubleSided) << c.what;
            EXPECT_EQ(offered.matrix, &placed) << c.what;
        }
    }
}

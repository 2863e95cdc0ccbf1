// Drawing water: a leaf's triangulation by its inner corners, each point's colour and texture
// record written once per plane, the face array grown before it is written, the water set's pass
// through the recording renderer (unlit and lit), the face normals the points gather, new meshes
// stitched to built neighbours, and morphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "Common/render/FaceListSupport.h"
#include "Common/render/Lighter.h"
#include "tests/Common/water/WaterTestSupport.h"
#include "tests/Common/water/WaterViewSupport.h"

using namespace WaterTest;

namespace
{
// The colour of the face at (u, v), blended from the corners (0,0), (1,0), (1,1), (0,1) of the
// plane's triangle there: the split runs from corner 1 to corner 3.
Vector4 FaceColour(const WaterFaceInfo& info, f32 u, f32 v)
{
    const bool far = u + v >= 1.0f;
    const f32 w[4] = {far ? 0.0f : 1 - u - v, far ? 1 - v : u, far ? u + v - 1 : 0.0f, far ? 1 - u : v};
    Vector4 sum(0, 0, 0, 0);
    for (int k = 0; k < 4; ++k)
        sum = Vector4(sum.x + info.m_aColor[k].x * w[k], sum.y + info.m_aColor[k].y * w[k],
                      sum.z + info.m_aColor[k].z * w[k], sum.w + info.m_aColor[k].w * w[k]);
    return sum;
}

// One box's top (x 0 to 1, y 0 to 1, z = 1) seen from above, with corner colours and texture
// coordinates that differ from corner to corner.
class WaterDraw : public testing::Test
{
protected:
    explicit WaterDraw(u8 waterFlags = 0)
    {
        EXPECT_TRUE(m_view.m_bStarted);
        Overhead::LookDownFrom(Vector3(0.5f, 0.5f, 40.0f));
        m_hBox = m_world.AddBox(0, kTop, waterFlags);
        WaterFaceInfo& info = *m_hBox->m_apFace[5];
        for (int k = 0; k < 4; ++k)
            info.m_aColor[k] = Vector4(0.2f * f32(k), 0.5f, 0.25f * f32(k), 0.75f);
        m_world.SeeInFrame(1, {m_hBox.Ptr()});
    }
    ~WaterDraw() override { EXPECT_TRUE(m_dialogs.Quiet()) << m_dialogs.Texts().front(); }

    WaterPlane& Plane() { return *m_hBox->Controller()->GetPlane(5); }
    WaterMesh& Mesh(u8 m) { return *Plane().GetMesh(m); }
    WaterGeometry& Store() { return m_world.Store(); }

    // The plane drawn alone as the water set draws it: in world space, the points projected, then
    // its faces.
    void DrawPlane(u16 index = 1)
    {
        Transformer::SetModelPos(nullptr, false, false, false);
        Store().PreRenderPass();
        WaterPlane::RenderCBSet(false);
        Plane().Render(index, 0);
    }
    // Face f of the store as its three points.
    std::vector<WaterPoint*> FacePoints(u32 f)
    {
        const u16* face = Store().m_pFace + 3 * f;
        return {Store().m_pPoint[face[0]], Store().m_pPoint[face[1]], Store().m_pPoint[face[2]]};
    }

    DialogRecorder m_dialogs;
    Overhead m_view;
    WaterWorld m_world;
    Handle<WaterVolumeBox> m_hBox;
};
}

// C0-C2 are slots 0-2 and M0-M2 slots 3-5; every triangle keeps the winding of (C0, C1, C2).
TEST_F(WaterDraw, ALeafDrawsOneToFourTrianglesByItsInnerCorners)
{
    WaterNode& leaf = *Mesh(0).m_pRoot;
    WaterPoint* inner[3];
    for (u8 k = 0; k < 3; ++k)
        inner[k] = new WaterPoint(&Plane(), Mesh(0).RestPosition(leaf.GetInnerCornerBar(k)), leaf.GetCorner(u8((k + 1) % 3)),
                                  leaf.GetCorner(u8((k + 2) % 3)));
    const struct
    {
        const char* what;
        bool present[3];
        std::vector<std::vector<int>> triangles; // slots
    } rows[] = {
        {"none", {false, false, false}, {{0, 1, 2}}},
        {"M0", {true, false, false}, {{0, 1, 3}, {0, 3, 2}}},
        {"M2", {false, false, true}, {{2, 0, 5}, {2, 5, 1}}},
        {"all but M1", {true, false, true}, {{1, 3, 5}, {2, 0, 3}, {0, 5, 3}}},
        {"all but M0", {false, true, true}, {{0, 5, 4}, {1, 2, 5}, {2, 4, 5}}},
        {"all three", {true, true, true}, {{0, 5, 4}, {1, 3, 5}, {2, 4, 3}, {3, 4, 5}}},
    };
    for (const auto& row : rows)
    {
        u8 count = 0;
        for (u8 k = 0; k < 3; ++k)
        {
            leaf.m_aSlot[3 + k].m_pPoint = row.present[k] ? inner[k] : nullptr;
            count = u8(count + row.present[k]);
        }
        leaf.m_Flags = u8((leaf.m_Flags & ~WaterNode::NODE_INNER_MASK) | count);
        EXPECT_EQ(Mesh(0).GetFaceNum(), row.triangles.size()) << row.what;
        DrawPlane();
        ASSERT_GE(Store().m_nFace, row.triangles.size()) << row.what;
        for (size_t t = 0; t < row.triangles.size(); ++t)
        {
            const std::vector<WaterPoint*> drawn = FacePoints(u32(t));
            for (int v = 0; v < 3; ++v)
                EXPECT_EQ(drawn[size_t(v)], leaf.m_aSlot[row.triangles[t][size_t(v)]].m_pPoint) << row.what << " " << t;
        }
    }
    for (u8 k = 0; k < 3; ++k)
        leaf.m_aSlot[3 + k].m_pPoint = nullptr;
    leaf.m_Flags &= u8(~WaterNode::NODE_INNER_MASK);
    for (WaterPoint* p : inner)
        delete p;
}

// Each point the plane's triangles use gets one texture record and its unlit colour, blended
// from the face corners by its place, however many triangles share it.
TEST_F(WaterDraw, EachPointIsWrittenOncePerPlaneWithItsBlendedColourAndCoordinates)
{
    for (u8 m = 0; m < 2; ++m)
    {
        const CurrentMesh current(&Mesh(m));
        ASSERT_TRUE(Mesh(m).m_pRoot->ConstructChildren(0));
        ASSERT_TRUE(Mesh(m).m_pRoot->GetChild(3)->ConstructChildren(0));
    }
    DrawPlane(3);
    std::set<WaterPoint*> points;
    std::map<WaterPoint*, int> uses;
    for (u32 f = 0; f < Store().m_nFace; ++f)
        for (WaterPoint* p : FacePoints(f))
        {
            points.insert(p);
            ++uses[p];
        }
    EXPECT_EQ(Plane().m_nLocal, points.size());
    EXPECT_GE(std::max_element(uses.begin(), uses.end(), [](auto& a, auto& b) { return a.second < b.second; })->second, 6);
    std::set<u16> locals;
    const WaterFaceInfo& info = *m_hBox->m_apFace[5];
    for (WaterPoint* p : points)
    {
        EXPECT_EQ(p->m_iRenderStamp, 3);
        locals.insert(p->m_iLocalIndex);
        // The face's corners in plane order run (0,0), (1,0), (1,1), (0,1) in texture space, and
        // so, on this face, in x and y: the coordinates and colour follow the place on the face.
        ASSERT_TRUE(Plane().TestFlags(WaterPlane::PLANE_FLIPPED));
        const f32* record = Store().m_pTex[p->m_iLocalIndex].m_af;
        const f32 u = p->m_vPos.x, v = p->m_vPos.y;
        EXPECT_FLOAT_EQ(record[0], u);
        EXPECT_FLOAT_EQ(record[1], v);
        const Vector4 expected = FaceColour(info, u, v);
        EXPECT_NEAR(p->m_vColor.x, expected.x, 1e-6f) << u << " " << v;
        EXPECT_NEAR(p->m_vColor.z, expected.z, 1e-6f) << u << " " << v;
        EXPECT_TRUE(p->TestFlags(WaterPoint::POINT_PRELIGHT_DIRTY));
    }
    EXPECT_EQ(locals.size(), points.size());
}

TEST_F(WaterDraw, APlaneNeedingMoreFacesThanTheStoreHoldsGrowsItsFaceArrayFirst)
{
    const u32 before = Store().m_zFace;
    for (u8 m = 0; m < 2; ++m)
    {
        const CurrentMesh current(&Mesh(m));
        if (!Mesh(m).m_pRoot->IsParent())
            Mesh(m).m_pRoot->ConstructChildren(0);
        for (u8 c = 0; c < 4; ++c)
            if (!Mesh(m).m_pRoot->GetChild(c)->IsParent())
                Mesh(m).m_pRoot->GetChild(c)->ConstructChildren(0);
    }
    const u32 faces = Mesh(0).GetFaceNum() + Mesh(1).GetFaceNum();
    ASSERT_GT(faces, before);
    DrawPlane();
    EXPECT_EQ(Store().m_nFace, faces);
    EXPECT_EQ(Store().m_zFace, faces + WaterGeometry::iFaceAllocBlock);
}

// The water set's pass through the recording renderer: the plane's triangles drawn at once in
// the points' unlit colours.
TEST_F(WaterDraw, TheWaterSetDrawsThePlanesTrianglesInTheirPointsColours)
{
    {
        const CurrentMesh current(&Mesh(0));
        ASSERT_TRUE(Mesh(0).m_pRoot->ConstructChildren(0));
    }
    m_hBox->Controller()->Render(0);
    m_world.Set().Render();
    const DrawnPrimitives::Tally drawn = m_view.m_Drawn.Collect();
    EXPECT_EQ(drawn.Tris(), 4 + 2);
    for (const DrawnPrimitives::Vertex& v : drawn.tris)
    {
        const f32 u = v.pos.x, w = v.pos.y;
        const Vector4 expected = FaceColour(*m_hBox->m_apFace[5], u, w);
        EXPECT_EQ(v.pos.z, 1.0f);
        EXPECT_EQ(v.colour, FaceListSupport::PackColour(expected)) << u << " " << w;
    }
}

namespace
{
class WaterDrawLit : public WaterDraw
{
protected:
    WaterDrawLit() : WaterDraw(WaterVolumeBox::WATERBOX_LIT) {}
};
}

// Lit water is drawn in each point's colour lit once, the first time a face asks for it: here
// the ambient light alone, scaling each channel.
TEST_F(WaterDrawLit, LitWaterIsDrawnInColoursLitOncePerPoint)
{
    struct Ambient
    {
        Ambient() { Lighter::ambient = Vector3(0.5f, 0.75f, 0.25f); }
        ~Ambient() { Lighter::ambient = Vector3::Zero; }
    } ambient;
    m_hBox->Controller()->Render(0);
    m_world.Set().Render();
    const DrawnPrimitives::Tally drawn = m_view.m_Drawn.Collect();
    ASSERT_EQ(drawn.Tris(), 2);
    for (int i = 0; i < 4; ++i)
    {
        WaterPoint& corner = *Plane().GetCorner(u8(i));
        EXPECT_FALSE(corner.TestFlags(WaterPoint::POINT_PRELIGHT_DIRTY));
        const Vector4 unlit = m_hBox->m_apFace[5]->m_aColor[i];
        EXPECT_NEAR(corner.m_vColor.x, unlit.x * 0.5f, 1e-6f) << i;
        EXPECT_NEAR(corner.m_vColor.y, unlit.y * 0.75f, 1e-6f) << i;
        EXPECT_NEAR(corner.m_vColor.z, unlit.z * 0.25f, 1e-6f) << i;
        for (const DrawnPrimitives::Vertex& v : drawn.tris)
            if (v.pos.x == corner.m_vPos.x && v.pos.y == corner.m_vPos.y)
            {
                EXPECT_EQ(v.colour, FaceListSupport::PackColour(corner.m_vColor)) << i;
            }
    }
}

// The pre-render pass adds each leaf's face normal into its real corners, turned out of the
// water; a point asked for its normal normalises the sum. The first face of a frame starts from
// zero, unless the simulation marked the normal since it was last asked for: then the faces are
// added to last frame's normal, which lags the surface by a frame.
TEST_F(WaterDraw, PointsGatherTheirFacesNormalsOutOfTheWaterWithAFramesLagAfterASimulation)
{
    WaterPoint& corner = *Plane().GetCorner(0);
    Plane().PreRenderPass();
    const Vector3 up = corner.GetSimNormal();
    EXPECT_FLOAT_EQ(up.z, 1.0f);
    // Corner 3, at (0, 1), rises: the one face at corner 0 leans toward -y.
    Plane().GetCorner(3)->m_fHeight = 1.0f;
    Plane().GetCorner(3)->SetFlags(WaterPoint::POINT_SIM_POS_DIRTY);
    Plane().PreRenderPass();
    const Vector3 fresh = corner.GetSimNormal();
    EXPECT_LT(fresh.y, -0.5f);
    EXPECT_LT(fresh.z, up.z);
    EXPECT_NEAR(fresh.y, -fresh.z, 1e-6f);
    // Flat again after a simulation step: the flat face is added to the leaning normal of the
    // last frame.
    Plane().GetCorner(3)->m_fHeight = 0.0f;
    Plane().GetCorner(3)->SetFlags(WaterPoint::POINT_SIM_POS_DIRTY);
    corner.Simulate(0.0f, corner.m_fHeight, false);
    Plane().PreRenderPass();
    const Vector3 lagging = corner.GetSimNormal();
    EXPECT_GT(lagging.z, fresh.z);
    EXPECT_LT(lagging.z, 1.0f);
}

// Box B starts drawing after box A has split along their shared edge: B's new meshes take A's
// points on that edge, splitting as far as needed, and the edge has no crack.
TEST(WaterStitch, ANewMeshTakesInTheEdgePointsOfItsBuiltNeighbour)
{
    DialogRecorder dialogs;
    WaterWorld world;
    const Handle<WaterVolumeBox> a = world.AddBox(0), b = world.AddBox(1);
    WaterWorld::Link(a, b);
    world.SeeInFrame(1, {a.Ptr()});
    ASSERT_TRUE(b->Controller()->IsConstructed());
    ASSERT_FALSE(b->Controller()->IsRendered());
    // Mesh 0 of A holds A's edge on x = 1. Split it three levels down along that edge, the
    // points made real.
    WaterMesh& edge = *a->Controller()->GetPlane(5)->GetMesh(0);
    {
        const CurrentMesh current(&edge);
        ASSERT_TRUE(edge.m_pRoot->ConstructChildren(7));
        ASSERT_TRUE(edge.m_pRoot->GetChild(1)->ConstructChildren(7));
        ASSERT_TRUE(edge.m_pRoot->GetChild(1)->GetChild(1)->ConstructChildren(7));
    }
    for (WaterMesh* mesh : MeshesOf({b.Ptr()}))
        EXPECT_EQ(mesh, nullptr) << "B has no meshes yet";
    world.SeeInFrame(2, {a.Ptr(), b.Ptr()});
    const std::vector<WaterMesh*> meshesB = MeshesOf({b.Ptr()});
    ASSERT_EQ(meshesB.size(), 2u);
    int leaves = 0;
    for (WaterMesh* mesh : meshesB)
        leaves += mesh->m_nNode;
    EXPECT_GT(leaves, 2);
    WaterTest::ExpectNoCracks(MeshesOf({a.Ptr(), b.Ptr()}), world.Store());
    EXPECT_TRUE(dialogs.Quiet()) << dialogs.Texts().front();
}

// A morph that moves the corners: a non-full one gives the leaf corners of the plane new rest
// normals only; a full one also re-places them and rebuilds the effect lists of the real ones.
TEST(WaterMorphs, AFullMorphMovesThePointsAndRebuildsTheirEffectsANonFullOneOnlyTurnsThem)
{
    DialogRecorder dialogs;
    WaterWorld world;
    const Handle<WaterVolumeBox> box = world.AddBox(0);
    ConstantHeight& everywhere = AddEffect(*box, new ConstantHeight(Vector3(0.5f, 0.5f, 1), 5.0f, 0.0f));
    world.SeeInFrame(1, {box.Ptr()});
    WaterPlane& plane = *box->Controller()->GetPlane(5);
    WaterMesh& mesh = *plane.GetMesh(0);
    {
        const CurrentMesh current(&mesh);
        ASSERT_TRUE(mesh.m_pRoot->ConstructChildren(1)); // midpoint 0 real, 1 and 2 virtual
    }
    WaterPoint& real = *mesh.m_pRoot->GetChild(3)->GetCorner(0);
    WaterPoint& virt = *mesh.m_pRoot->GetChild(3)->GetCorner(1);
    ASSERT_FALSE(real.IsVirtual());
    ASSERT_TRUE(virt.IsVirtual());
    // The mesh's corners move up by 1 and lean.
    for (u8 c = 0; c < 3; ++c)
    {
        mesh.m_pCorner[c]->m_vPos.z += 1.0f;
        mesh.m_pCorner[c]->m_vNormal = Vector3(0, 1, 1).GetNormalised();
    }
    const Vector3 restBefore = real.m_vPos;
    const int initsBefore = everywhere.m_nInits, cleanupsBefore = everywhere.m_nCleanups;
    mesh.Morph(0);
    EXPECT_EQ(real.m_vPos.z, restBefore.z);
    EXPECT_FLOAT_EQ(real.m_vNormal.y, real.m_vNormal.z);
    EXPECT_EQ(everywhere.m_nInits, initsBefore);
    mesh.Morph(1);
    EXPECT_EQ(real.m_vPos.z, restBefore.z + 1.0f);
    EXPECT_EQ(virt.m_vPos.z, 2.0f);
    // Each real leaf corner let go of its slot and took a new one; the virtual one holds none.
    EXPECT_GT(everywhere.m_nInits, initsBefore);
    EXPECT_EQ(everywhere.m_nInits - initsBefore, everywhere.m_nCleanups - cleanupsBefore);
    EXPECT_EQ(real.GetEffectCount(), 1);
    EXPECT_EQ(virt.GetEffectCount(), 0);
    EXPECT_TRUE(dialogs.Quiet()) << dialogs.Texts().front();
}

// With the debug switch on, each leaf marks its three corners where they are: a square of 4
// pixels for a real point, green as it is fully real, and a red diamond for a virtual one; each
// mark is four lines.
TEST_F(WaterDraw, TheDebugViewMarksEachLeafCornerRealOrVirtual)
{
    {
        const CurrentMesh current(&Mesh(0));
        ASSERT_TRUE(Mesh(0).m_pRoot->ConstructChildren(0));
    }
    m_view.m_Drawn.Collect();
    WaterController::sm_bDebugRender = true;
    DrawPlane();
    WaterController::sm_bDebugRender = false;
    const DrawnPrimitives::Tally drawn = m_view.m_Drawn.Collect();
    // Mesh 0's four leaves and mesh 1's one: 15 corners, of which the three midpoints of the
    // split stand 9 times.
    ASSERT_EQ(drawn.Lines(), 15 * 4);
    int green = 0, red = 0;
    for (size_t i = 0; i < drawn.lines.size(); i += 2)
    {
        const u32 c = drawn.lines[i].colour;
        green += ((c >> 16) & 0xFF) > ((c >> 24) & 0xFF);
        red += ((c >> 24) & 0xFF) > ((c >> 16) & 0xFF);
    }
    EXPECT_EQ(green, 6 * 4);
    EXPECT_EQ(red, 9 * 4);
}

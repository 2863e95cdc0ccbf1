// Water planes: corner points and edges shared across faces and boxes, corner loops and the
// hand-over of points when planes go, the two splits, normals and the centre's render data.
#include <gtest/gtest.h>

#include "Common/water/WaterPlaneTypes.h"
#include "tests/Common/water/WaterTestSupport.h"

using namespace WaterTest;

namespace
{
// Returns the plane that the box's controller holds for the face. The face must have been built
// first, because the result is dereferenced without a check.
WaterPlane& PlaneOf(const Handle<WaterVolumeBox>& box, int face)
{
    return *box->Controller()->GetPlane(face);
}

// The planes in the corner loop of point p, starting at plane.
std::vector<WaterPlane*> LoopOf(WaterPlane& plane, WaterPoint* p)
{
    // Follows m_pCornerLoop at the slot FindCornerLoopIndex gives for p, plane to plane, and stops
    // on return to the start or on null; the cap of 8 stops a loop that never closes. A point
    // shared by two planes gives {plane, other}, and one held alone gives {plane}.
    std::vector<WaterPlane*> loop{&plane};
    for (WaterPlane* next = plane.m_pCornerLoop[plane.FindCornerLoopIndex(p)]; next && next != &plane && loop.size() < 8;
         next = next->m_pCornerLoop[next->FindCornerLoopIndex(p)])
        loop.push_back(next);
    return loop;
}

void ExpectNear(const Vector3& a, const Vector3& b)
{
    // Normals come from float arithmetic (for example 1/sqrt(2)), so components are compared
    // within 1e-6 rather than exactly.
    EXPECT_NEAR(a.x, b.x, 1e-6f);
    EXPECT_NEAR(a.y, b.y, 1e-6f);
    EXPECT_NEAR(a.z, b.z, 1e-6f);
}
}

TEST(WaterPlanes, NeighbouringBoxesShareTheirEdgesCornersWhicheverBuildsFirst)
{
    // Sharing must come out the same whichever box constructs its planes first.
    for (const bool aFirst : {true, false})
    {
        DialogRecorder dialogs;
        WaterWorld world;
        const Handle<WaterVolumeBox> a = world.AddBox(0), b = world.AddBox(1);
        WaterWorld::Link(a, b);
        (aFirst ? a : b)->Controller()->ConstructAllPlanes();
        (aFirst ? b : a)->Controller()->ConstructAllPlanes();
        WaterPlane& pa = PlaneOf(a, 5);
        WaterPlane& pb = PlaneOf(b, 5);
        // a's edge 1 (x = 1) is b's edge 3, run the other way.
        EXPECT_EQ(pa.GetCorner(1), pb.GetCorner(0)) << aFirst;
        EXPECT_EQ(pa.GetCorner(2), pb.GetCorner(3)) << aFirst;
        EXPECT_EQ(pa.GetAdjacentPlane(1), &pb) << aFirst;
        EXPECT_EQ(pb.GetAdjacentPlane(3), &pa) << aFirst;
        EXPECT_EQ(pa.FindReciprocalPlaneIndex(&pb), 1) << aFirst;
        // Two planes of four corners share two of them, so the store holds 4 + 4 - 2 = 6 points.
        EXPECT_EQ(world.Store().m_nPoint, 6) << aFirst;
        // The first to build owns the shared points; both are in their loops.
        EXPECT_EQ(pa.GetCorner(1)->GetPlane(), aFirst ? &pa : &pb) << aFirst;
        // Corner 1 is on the shared edge, so both planes are in its loop; corner 0 belongs to a
        // alone.
        EXPECT_EQ(LoopOf(pa, pa.GetCorner(1)).size(), 2u) << aFirst;
        EXPECT_EQ(LoopOf(pa, pa.GetCorner(0)).size(), 1u) << aFirst;
        EXPECT_TRUE(dialogs.Quiet()) << dialogs.Texts().front();
    }
}

TEST(WaterPlanes, TheTopAndASideFaceOfABoxShareTheirCommonEdgeAndBlendItsNormals)
{
    WaterWorld world;
    const Handle<WaterVolumeBox> box = world.AddBox(0, kTop | kSide);
    box->Controller()->ConstructAllPlanes();
    WaterPlane& top = PlaneOf(box, 5);
    WaterPlane& side = PlaneOf(box, 2);
    int shared = 0;
    for (u8 i = 0; i < 4; ++i)
        for (u8 j = 0; j < 4; ++j)
            shared += top.GetCorner(i) == side.GetCorner(j);
    EXPECT_EQ(shared, 2);
    EXPECT_EQ(top.GetAdjacentPlane(1), &side);
    EXPECT_EQ(world.Store().m_nPoint, 6);
    ExpectNear(top.m_vNormal, Vector3(0, 0, 1));
    ExpectNear(side.m_vNormal, Vector3(1, 0, 0));
    // The rest normals of the common corners lean halfway between the two faces.
    top.CalcCornerBlendingNormals(true);
    const f32 h = 1.0f / std::sqrt(2.0f);
    // Corner 1 lies on the common edge: (0, 0, 1) + (1, 0, 0) normalised is (h, 0, h) with h =
    // 1/sqrt(2), about 0.7071. Corner 0 is on the top only and keeps the top's normal.
    ExpectNear(top.GetCorner(1)->m_vNormal, Vector3(h, 0, h));
    ExpectNear(top.GetCorner(0)->m_vNormal, Vector3(0, 0, 1));
}

TEST(WaterPlanes, ASharedCornerOutlivesItsOwnerHandedToThePlaneBeforeItInTheLoop)
{
    WaterWorld world;
    const Handle<WaterVolumeBox> a = world.AddBox(0), b = world.AddBox(1);
    WaterWorld::Link(a, b);
    a->Controller()->ConstructAllPlanes();
    b->Controller()->ConstructAllPlanes();
    WaterPoint* shared = PlaneOf(a, 5).GetCorner(1);
    WaterPlane& pb = PlaneOf(b, 5);
    // a built first, so a owns the shared corner before it goes.
    ASSERT_EQ(shared->GetPlane(), &PlaneOf(a, 5));
    a->Controller()->DestroyAllPlanes();
    // Destroying a's planes hands the shared corner to pb, the plane before a in its loop, instead
    // of freeing the corner.
    EXPECT_EQ(shared->GetPlane(), &pb);
    // pb's loop slot for the corner now points back at pb, so the loop is down to one plane.
    EXPECT_EQ(pb.m_pCornerLoop[0], &pb);
    EXPECT_EQ(pb.GetAdjacentPlane(3), nullptr);
    // Only a's two unshared corners are freed: 6 - 2 = 4.
    EXPECT_EQ(world.Store().m_nPoint, 4);
    b->Controller()->DestroyAllPlanes();
    EXPECT_EQ(world.Store().m_nPoint, 0);
}

TEST(WaterPlanes, TwoTrianglePlanesSplitAlongTheDiagonalTheirFaceAsksFor)
{
    WaterWorld world;
    const Handle<WaterVolumeBox> box = world.AddBox(0);
    box->Controller()->ConstructAllPlanes();
    WaterPlane& plane = PlaneOf(box, 5);
    // Without the face's flag 4 the split runs from corner 1 to corner 3.
    ASSERT_TRUE(plane.TestFlags(WaterPlane::PLANE_FLIPPED));
    // Mesh 0 uses corners 1, 2, 3 and mesh 1 uses corners 3, 0, 1, so both triangles hold the
    // diagonal from 1 to 3.
    const u8 flipped[2][3] = {{1, 2, 3}, {3, 0, 1}};
    for (u8 m = 0; m < 2; ++m)
        for (u8 c = 0; c < 3; ++c)
            EXPECT_EQ(plane.GetCornerIndex(c, m), flipped[m][c]);
    // Edge 0 (corners 0 to 1) lies in mesh 1, the triangle 3, 0, 1.
    EXPECT_EQ(plane.GetMeshByEdge(0), plane.GetMesh(1));
    // The face flag is read when the planes are constructed, so the planes are destroyed and
    // rebuilt after it is set.
    box->Controller()->DestroyAllPlanes();
    box->m_ahFaces[5]->m_Flags.SetFlags(VolumeFace::SPLIT_OTHER_DIAGONAL);
    box->Controller()->ConstructAllPlanes();
    WaterPlane& other = PlaneOf(box, 5);
    EXPECT_FALSE(other.TestFlags(WaterPlane::PLANE_FLIPPED));
    // The split now runs from corner 0 to corner 2.
    const u8 straight[2][3] = {{0, 1, 2}, {2, 3, 0}};
    for (u8 m = 0; m < 2; ++m)
        for (u8 c = 0; c < 3; ++c)
            EXPECT_EQ(other.GetCornerIndex(c, m), straight[m][c]);
    EXPECT_EQ(WaterPlane::CreateWaterPlane(2), nullptr);
}

TEST(WaterPlanes, NormalsOfAFlatFacePointAwayFromTheWater)
{
    const struct
    {
        u8 face;
        f32 insideZ;
        Vector3 normal;
        u8 flipped;
    } rows[] = {
        {5, 0.25f, Vector3(0, 0, 1), 0},  // the top face, water below it
        {0, 0.25f, Vector3(0, 0, -1), 0}, // the bottom face
        {5, 2.0f, Vector3(0, 0, -1), 1},  // a top face whose water lies above: its normals turn
    };
    // Each row runs for both plane kinds: the default one and WATERBOX_PLANE4.
    for (const u8 flags : {u8(0), u8(WaterVolumeBox::WATERBOX_PLANE4)})
        for (const auto& row : rows)
        {
            WaterWorld world;
            // The mask 1 << face puts water on the tested face only.
            const Handle<WaterVolumeBox> box = world.AddBox(0, u8(1 << row.face), flags);
            // The unit box's top lies at z = 1; a centre at z = 2 is above that face, which turns
            // its normals and sets m_bNormalsFlipped.
            box->m_vPosition.z = row.insideZ;
            box->Controller()->ConstructAllPlanes();
            WaterPlane& plane = PlaneOf(box, row.face);
            // On a flat face every mesh normal, the plane normal and the normal read at corner 0
            // must all agree.
            for (u8 m = 0; m < plane.GetNumMesh(); ++m)
                ExpectNear(plane.GetNormal(m), row.normal);
            ExpectNear(plane.m_vNormal, row.normal);
            ExpectNear(plane.GetNormalFromCorner(0), row.normal);
            EXPECT_EQ(plane.m_bNormalsFlipped, row.flipped) << int(row.face) << " " << int(flags);
        }
}

TEST(WaterPlanes, FourTrianglePlanesMakeTheirCentreAndItsRenderData)
{
    WaterWorld world;
    const Handle<WaterVolumeBox> box = world.AddBox(1, kTop, WaterVolumeBox::WATERBOX_PLANE4);
    WaterFaceInfo& info = *box->m_apFace[5];
    // Two material layers are needed so that layer 1's blend and texture values exist.
    info.m_MatState.m_nMatCount = 2;
    for (int k = 0; k < 4; ++k)
    {
        // Corner values k = 0..3 make the centre's expected means easy to check: colour 1.5, blend
        // (0+4+8+12)/4 = 6, u 1.5.
        info.m_aColor[k] = Vector4(f32(k), 0, 0, 1);
        info.m_aCorner[k].m_af[2] = f32(4 * k); // layer 1's blend
        info.m_aCorner[k].m_af[3] = f32(k);     // layer 1's u
    }
    box->Controller()->StartRendering(true);
    auto& plane = static_cast<WaterPlane4&>(PlaneOf(box, 5));
    ASSERT_NE(plane.m_pCentre, nullptr);
    EXPECT_EQ(plane.GetCorner(4), plane.m_pCentre);
    // The box at x0 = 1 spans x from 1 to 2 and y from 0 to 1 with its top at z = 1, so its centre
    // is (1.5, 0.5, 1).
    ExpectNear(plane.m_pCentre->m_vPos, Vector3(1.5f, 0.5f, 1.0f));
    // The centre comes after the four corners, at index 4.
    EXPECT_EQ(plane.FindCornerIndex(plane.m_pCentre), 4);
    EXPECT_EQ(plane.GetColor(4).x, 1.5f);
    EXPECT_EQ(plane.GetBlend(4, 1), 6.0f);
    EXPECT_EQ(plane.GetTex(4, 1).x, 1.5f);
    // Four corners plus the centre give 5 points.
    EXPECT_EQ(world.Store().m_nPoint, 5);
    // Each mesh runs from a corner to the next and the centre; results are values.
    EXPECT_EQ(plane.GetCornerFromMesh(2, 3), plane.m_pCentre);
    EXPECT_EQ(plane.GetAdjacentMesh(1, 3), plane.GetMesh(0));
    EXPECT_EQ(plane.GetAdjacentMesh(2, 0), plane.GetMesh(3));
    plane.SetNormal(0, Vector3(1, 0, 0));
    plane.SetNormal(1, Vector3(0, 1, 0));
    plane.SetNormal(2, Vector3(0, 0, 1));
    const Vector3 n1 = plane.GetNormalFromCorner(1);
    const Vector3 n2 = plane.GetNormalFromCorner(2);
    // After three meshes get three different normals, the normals read at corners 1 and 2 must
    // differ, so the corner normal depends on which corner is asked.
    EXPECT_FALSE(n1.x == n2.x && n1.y == n2.y && n1.z == n2.z);
}

// Volume boxes: the corner tables against a unit box, point classification (bounds, tree,
// boundary, the other diagonal), ray tests (flags, shared faces, two sides, first hit), the
// group's box list and life cycle, a posed group, and the records with their old forms.
#include <gtest/gtest.h>

#include <set>

#include "Common/effects/RayCollisionContext.h"
#include "Common/math/Matrix.h"
#include "Common/math/Plane.h"
#include "Common/scene/Scene.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/scene/VolumeBoxTestSupport.h"

using namespace VolumeBoxTest;

namespace
{
// Corner k of the unit box: x from bit 0, y from bit 1, z from bit 2.
Vector3 UnitCorner(int k)
{
    return Vector3(f32(k & 1), f32((k >> 1) & 1), f32((k >> 2) & 1));
}

// Two unit boxes side by side along x, sharing the face at x = 1.
class TwoBoxes : public testing::Test
{
protected:
    TwoBoxes()
    {
        m_hGroup = MakeGroup(Grid());
        m_hA = AddUnitBox(m_hGroup, 0);
        m_hB = AddUnitBox(m_hGroup, 1);
        Settle(m_hGroup);
    }
    ~TwoBoxes() override
    {
        if (!m_hGroup->IsDestroyed())
            m_hGroup->Destroy();
    }

    DialogRecorder m_dialogs;
    Handle<VolumeBoxGroup> m_hGroup;
    Handle<VolumeBox> m_hA, m_hB;
};

// A ray query of the segment from start along delta with the flags; the hit fraction when the
// box was hit (1 for a first-hit query, which keeps no fraction), else -1. faceX: the x of the
// recorded face's first corner.
f32 RayHit(VolumeBox& box, const Vector3& start, const Vector3& delta, u32 flags, f32* faceX = nullptr)
{
    RayCollisionContext ctx;
    ctx.m_Ray.Start = start;
    ctx.m_Ray.Delta = delta;
    ctx.m_dwFlags = flags;
    ctx.SetupContext(true);
    const bool hit = box.Collide(ctx);
    if (faceX)
        *faceX = ctx.m_HitFace.m_aVertex[0].x;
    return hit ? ctx.m_fHitT : -1.0f;
}
}

TEST(VolumeBoxTables, DescribeTheUnitBox)
{
    for (int f = 0; f < VolumeBox::kFaces; ++f)
    {
        // The face's corners share one coordinate; the far corners have the other value of it and
        // otherwise match, in the same order; the opposite face is made of the far corners.
        const u8* row = VolumeBox::anFacePoint[f];
        const Vector3 d = UnitCorner(row[4]) - UnitCorner(row[0]);
        int axis = d.x != 0 ? 0 : (d.y != 0 ? 1 : 2);
        std::set<int> far, opposite;
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(UnitCorner(row[k])[axis], UnitCorner(row[0])[axis]) << f;
            const Vector3 edge = UnitCorner(row[k + 4]) - UnitCorner(row[k]);
            EXPECT_EQ(std::abs(edge.x) + std::abs(edge.y) + std::abs(edge.z), 1.0f) << f;
            EXPECT_NE(edge[axis], 0.0f) << f;
            far.insert(row[k + 4]);
            opposite.insert(VolumeBox::anFacePoint[VolumeBox::anOppFace[f]][k]);
        }
        EXPECT_EQ(far, opposite) << f;
        // Both splits cut the face into two triangles facing into the box.
        for (int split = 0; split < 2; ++split)
            for (int tri = 0; tri < 2; ++tri)
            {
                const u8* idx = VolumeBox::anCornerIdx[split][tri];
                Plane p;
                p.Set(UnitCorner(row[idx[0]]), UnitCorner(row[idx[1]]), UnitCorner(row[idx[2]]));
                EXPECT_NEAR(p.x * 0.5f + p.y * 0.5f + p.z * 0.5f + p.w, 0.5f, 1e-6f) << f << " " << split << " " << tri;
            }
    }
}

TEST(VolumeBoxTables, ABadFaceOrCornerNumberIsReported)
{
    DialogRecorder dialogs;
    EXPECT_EQ(VolumeBox::GetFacePoint(6, 0), -1);
    EXPECT_EQ(VolumeBox::GetFacePoint(0, 8), -1);
    EXPECT_EQ(VolumeBox::GetFacePoint(5, 7), 3);
    EXPECT_TRUE(dialogs.Saw("Incorrect Volume box point ID"));
    Handle<VolumeBoxGroup> group = MakeGroup(Grid());
    Handle<VolumeBox> box = AddUnitBox(group, 0);
    int out[4] = {0, 0, 0, 0};
    box->GetFaceCorners(9, out);
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{-1, -1, -1, -1}));
    box->GetFaceCorners(2, out);
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{1, 4, 7, 10}));
    group->Destroy();
}

TEST_F(TwoBoxes, PointsAreInsideOnlyStrictlyWithinTheFaces)
{
    const struct
    {
        const char* what;
        Vector3 p;
        bool inA, inB;
    } table[] = {
        {"centre of the first", {0.5f, 0.5f, 0.5f}, true, false},
        {"centre of the second", {1.5f, 0.5f, 0.5f}, false, true},
        {"on the shared face", {1.0f, 0.5f, 0.5f}, false, false},
        {"within the tolerance of the shared face", {1.005f, 0.5f, 0.5f}, false, false},
        {"just past the tolerance", {1.02f, 0.5f, 0.5f}, false, true},
        {"on the bounds' boundary", {0.0f, 0.5f, 0.5f}, false, false},
        {"on a bounds' corner", {0.0f, 0.0f, 0.0f}, false, false},
        {"outside", {-0.5f, 0.5f, 0.5f}, false, false},
    };
    for (const auto& row : table)
    {
        EXPECT_EQ(m_hA->Inside(row.p), row.inA) << row.what;
        EXPECT_EQ(m_hB->Inside(row.p), row.inB) << row.what;
    }
    EXPECT_TRUE(m_dialogs.Quiet());
}

TEST(VolumeBox, AWedgeLeavesOutWhatItsBoundsHold)
{
    // The unit box with the top edge at x = 1 brought down to z = 0.2.
    std::vector<Vector3> points;
    for (int k = 0; k < 8; ++k)
        points.push_back(k == 5 || k == 7 ? Vector3(1, f32(k >> 1 & 1), 0.2f) : UnitCorner(k));
    Handle<VolumeBoxGroup> group = MakeGroup(points);
    Handle<VolumeBox> box = AddBox(group, {0, 1, 2, 3, 4, 5, 6, 7});
    Settle(group);
    EXPECT_TRUE(box->m_Bounds.Intersect(Vector3(0.9f, 0.5f, 0.8f)));
    EXPECT_FALSE(box->Inside(Vector3(0.9f, 0.5f, 0.8f)));
    EXPECT_TRUE(box->Inside(Vector3(0.1f, 0.5f, 0.8f)));
    group->Destroy();
}

TEST(VolumeBox, AFaceSplitAlongTheOtherDiagonalChangesTheTreeAndTheRays)
{
    // The unit box with its top corner 7 raised to z = 2: over (0.7, 0.5) the top lies at 1.2
    // split one way and at 1.5 split the other.
    std::vector<Vector3> points;
    for (int k = 0; k < 8; ++k)
        points.push_back(k == 7 ? Vector3(1, 1, 2) : UnitCorner(k));
    Handle<VolumeBoxGroup> group = MakeGroup(points);
    Handle<VolumeBox> box = AddBox(group, {0, 1, 2, 3, 4, 5, 6, 7});
    Settle(group);
    const Vector3 probe(0.7f, 0.5f, 1.3f);
    const u32 flags = VolumeBox::QUERY_BOXES | VolumeBox::QUERY_TWO_SIDED;
    EXPECT_FALSE(box->Inside(probe));
    EXPECT_NEAR(RayHit(*box, Vector3(0.7f, 0.5f, 3), Vector3(0, 0, -3), flags), (3 - 1.2f) / 3, 1e-5f);

    box->m_ahFaces[5]->m_Flags.SetFlags(VolumeFace::SPLIT_OTHER_DIAGONAL);
    box->BuildBSP();
    EXPECT_TRUE(box->Inside(probe));
    EXPECT_NEAR(RayHit(*box, Vector3(0.7f, 0.5f, 3), Vector3(0, 0, -3), flags), (3 - 1.5f) / 3, 1e-5f);
    group->Destroy();
}

TEST_F(TwoBoxes, RaysHitBoxesOnlyWhenAskedAndAsAsked)
{
    const u32 boxes = VolumeBox::QUERY_BOXES, twoSided = VolumeBox::QUERY_TWO_SIDED;
    const u32 skipShared = VolumeBox::QUERY_SKIP_SHARED, first = CollisionContext::ANY_HIT;
    const Vector3 across(-1, 0.5f, 0.5f), inA(0.5f, 0.5f, 0.5f);
    const struct
    {
        const char* what;
        Vector3 start, delta;
        u32 flags;
        f32 tA, tB; // -1: no hit
        f32 xA, xB; // the x of the face hit
    } table[] = {
        {"a query that does not ask for boxes", across, {4, 0, 0}, twoSided, -1, -1, 0, 0},
        {"two-sided, along the row", across, {4, 0, 0}, boxes | twoSided, 0.25f, 0.5f, 0, 1},
        {"one-sided: faces are seen from within, so a ray hits where it leaves", across, {4, 0, 0}, boxes, 0.5f,
         0.75f, 1, 2},
        {"one-sided from within", inA, {-1, 0, 0}, boxes, 0.5f, -1, 0, 0},
        {"through the shared face", inA, {1, 0, 0}, boxes | twoSided, 0.5f, 0.5f, 1, 1},
        {"through the shared face, skipping shared faces", inA, {1, 0, 0}, boxes | twoSided | skipShared, -1, -1, 0,
         0},
        {"along the row, skipping shared faces", across, {4, 0, 0}, boxes | twoSided | skipShared, 0.25f, 0.75f, 0, 2},
        {"the first hit ends the test (the far side is tested before the near one)", across, {4, 0, 0},
         boxes | twoSided | first, 1, 1, 1, 2},
        {"a ray that misses the bounds", {-1, 5, 0.5f}, {4, 0, 0}, boxes | twoSided, -1, -1, 0, 0},
    };
    for (const auto& row : table)
    {
        f32 x = 0;
        EXPECT_NEAR(RayHit(*m_hA, row.start, row.delta, row.flags, &x), row.tA, 1e-5f) << row.what;
        if (row.tA >= 0)
        {
            EXPECT_EQ(x, row.xA) << row.what;
        }
        EXPECT_NEAR(RayHit(*m_hB, row.start, row.delta, row.flags, &x), row.tB, 1e-5f) << row.what;
        if (row.tB >= 0)
        {
            EXPECT_EQ(x, row.xB) << row.what;
        }
    }
    EXPECT_TRUE(m_dialogs.Quiet());
}

TEST_F(TwoBoxes, SharedFacesAreFoundInTheGroup)
{
    // A third box whose face 4 (corners 4, 6, 0, 2) is made of points 0, 5, 7 and 10: the sum of
    // the shared face's points 1, 4, 7 and 10, but not its points.
    Handle<VolumeBox> sameSum = AddBox(m_hGroup, {7, 2, 10, 8, 0, 3, 5, 11});
    const struct
    {
        const char* what;
        Handle<VolumeBox> box;
        int face;
        int match;
    } table[] = {
        {"the first box's side at x = 1", m_hA, 2, 1},
        {"the second box's side at x = 1", m_hB, 4, 0},
        {"an outer side", m_hA, 4, -1},
        {"a top", m_hB, 5, -1},
        {"points of the same sum", sameSum, 4, -1},
    };
    for (const auto& row : table)
    {
        const u8* f = VolumeBox::anFacePoint[row.face];
        const int corners[4] = {f[0], f[1], f[2], f[3]};
        EXPECT_EQ(row.box->FindMatch(corners), row.match) << row.what;
    }
}

TEST_F(TwoBoxes, TheListCountsLiveBoxesAndTheGroupGoesWithItsLast)
{
    EXPECT_EQ(m_hGroup->BoxCount(), 2);
    EXPECT_EQ(m_hGroup->GetBox(1), m_hB);
    EXPECT_TRUE(m_hGroup->GetBox(2).IsNull());
    EXPECT_TRUE(m_hGroup->GetBox(-1).IsNull());
    // An entry whose handle is null is passed over.
    m_hGroup->m_pBoxes->m_hBox.SetHandle(nullptr);
    EXPECT_EQ(m_hGroup->BoxCount(), 1);
    EXPECT_EQ(m_hGroup->GetBox(0), m_hB);
    m_hGroup->m_pBoxes->m_hBox = m_hA;

    // A destroyed box leaves its faces and its tree behind, and no longer counts or matches.
    Handle<VolumeFace> face = m_hA->m_ahFaces[0];
    m_hA->Destroy();
    EXPECT_TRUE(face->IsDestroyed());
    EXPECT_TRUE(face->m_hBox.IsNull());
    EXPECT_TRUE(m_hA->m_ahFaces[0].IsNull());
    EXPECT_EQ(m_hA->m_pBSP, nullptr);
    EXPECT_FALSE(m_hA->Inside(Vector3(0.5f, 0.5f, 0.5f)));
    EXPECT_EQ(m_hGroup->BoxCount(), 1);
    EXPECT_EQ(m_hGroup->GetBox(0), m_hB);
    const u8* f = VolumeBox::anFacePoint[4];
    const int corners[4] = {f[0], f[1], f[2], f[3]};
    EXPECT_EQ(m_hB->FindMatch(corners), -1);
    EXPECT_FALSE(m_hGroup->IsDestroyed());

    m_hB->Destroy();
    EXPECT_TRUE(m_hGroup->IsDestroyed());
    EXPECT_EQ(m_hGroup->m_pBoxes, nullptr);
    EXPECT_EQ(m_hGroup->PointCount(), 0);
    // A null handle is not taken into the list.
    Handle<VolumeBoxGroup> other = MakeGroup(Grid());
    other->AddGroupItem(Handle<VolumeBox>());
    EXPECT_EQ(other->m_pBoxes, nullptr);
    EXPECT_TRUE(m_dialogs.Saw("pBox.IsValid()"));
    other->Destroy();
}

TEST_F(TwoBoxes, DestroyingTheGroupDestroysEveryBox)
{
    Handle<VolumeFace> face = m_hB->m_ahFaces[3];
    m_hGroup->Destroy();
    EXPECT_TRUE(m_hA->IsDestroyed());
    EXPECT_TRUE(m_hB->IsDestroyed());
    EXPECT_TRUE(face->IsDestroyed());
    EXPECT_EQ(m_hGroup->m_pBoxes, nullptr);
    EXPECT_TRUE(m_dialogs.Quiet());
}

TEST_F(TwoBoxes, APosedGroupAnswersWhereItsBoundsAre)
{
    // A quarter turn about z that takes x to y, then 10 along x: local (x, y, z) goes to
    // (10 - y, x, z).
    Quat quarter;
    quarter.FromVectorAngle(Vector3::AxisZ, -3.14159265f / 2);
    const Pose pose(Vector3(10, 0, 0), quarter);
    const struct
    {
        const char* what;
        bool bySubScene;
    } ways[] = {{"set", false}, {"moved with its sub-scene", true}};
    for (const auto& way : ways)
    {
        if (way.bySubScene)
        {
            m_hGroup->SetTransform(Pose::I, false);
            Matrix3 m = Matrix3::I;
            m.SetRotation(quarter);
            m.SetTranslation(pose.Pos);
            m_hGroup->SubSceneMoved(&m);
        }
        else
            m_hGroup->SetTransform(pose, false);
        EXPECT_NEAR(m_hA->m_Bounds.m_vecMin.x, 9, 1e-5f) << way.what;
        EXPECT_NEAR(m_hA->m_Bounds.m_vecMax.y, 1, 1e-5f) << way.what;
        EXPECT_NEAR(m_hB->m_Bounds.m_vecMax.y, 2, 1e-5f) << way.what;
        EXPECT_TRUE(m_hA->Inside(Vector3(9.5f, 0.5f, 0.5f))) << way.what;
        EXPECT_TRUE(m_hB->Inside(Vector3(9.5f, 1.5f, 0.5f))) << way.what;
        EXPECT_FALSE(m_hB->Inside(Vector3(1.5f, 0.5f, 0.5f))) << way.what;
        // Down through the first box in the world.
        EXPECT_NEAR(RayHit(*m_hA, Vector3(9.5f, 0.5f, 2), Vector3(0, 0, -4),
                           VolumeBox::QUERY_BOXES | VolumeBox::QUERY_TWO_SIDED),
                    0.25f, 1e-5f)
            << way.what;
        const Vector3 top = m_hA->m_ahFaces[5]->GetPosition();
        EXPECT_NEAR(top.x, 9.5f, 1e-5f) << way.what;
        EXPECT_NEAR(top.y, 0.5f, 1e-5f) << way.what;
        EXPECT_NEAR(top.z, 1.0f, 1e-5f) << way.what;
        EXPECT_EQ(m_hGroup->m_Bounds.m_vecMin.x, 10.0f) << way.what;
    }
    // The local positions stay as stored.
    EXPECT_EQ(m_hGroup->PointPosition(GridPoint(2, 1, 1)).x, 2.0f);
}

TEST(VolumeBoxInScene, SceneRaysReachTheBoxesWhereTheirGroupPutsThem)
{
    DialogRecorder dialogs;
    Handle<Scene> scene = Scene::Create();
    Handle<VolumeBoxGroup> group = MakeGroup(Grid());
    Handle<VolumeBox> a = AddUnitBox(group, 0);
    Handle<VolumeBox> b = AddUnitBox(group, 1);
    Settle(group);
    for (BaseObject* o : {static_cast<BaseObject*>(group.Ptr()), static_cast<BaseObject*>(a.Ptr()),
                          static_cast<BaseObject*>(b.Ptr())})
        o->AddToScene(scene, 0);
    const auto ray = [&](f32 z, u32 flags) {
        RayCollisionContext ctx;
        ctx.m_Ray.Start = Vector3(-1, 0.5f, z);
        ctx.m_Ray.Delta = Vector3(4, 0, 0);
        ctx.m_dwFlags = flags;
        ctx.CollideAllObjects();
        ctx.SetupContext(true);
        return scene->Collide(ctx, Handle<BaseObject>()) ? ctx.m_fHitT : -1.0f;
    };
    const u32 boxes = VolumeBox::QUERY_BOXES | VolumeBox::QUERY_TWO_SIDED;
    EXPECT_NEAR(ray(0.5f, boxes), 0.25f, 1e-5f);
    EXPECT_EQ(ray(0.5f, VolumeBox::QUERY_TWO_SIDED), -1.0f);
    group->SetTransform(Pose(Vector3(0, 0, 10), Quat::I), false);
    EXPECT_EQ(ray(0.5f, boxes), -1.0f);
    EXPECT_NEAR(ray(10.5f, boxes), 0.25f, 1e-5f);
    EXPECT_TRUE(b->Inside(Vector3(1.5f, 0.5f, 10.5f)));
    group->Destroy();
    EXPECT_EQ(ray(10.5f, boxes), -1.0f);
    scene->Destroy();
    EXPECT_TRUE(dialogs.Quiet());
}

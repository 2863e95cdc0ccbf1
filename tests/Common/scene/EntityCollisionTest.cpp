#include <gtest/gtest.h>

#include "Common/effects/ContainContext.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/math/CompressedNormal.h"
#include "tests/Common/scene/EntityTestSupport.h"

namespace
{
// Two triangles facing +z: face 0 at z = 0, face 1 at z = 1 (both over the unit corner).
const std::vector<Vector3> kPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
const std::vector<TestFace> kFaces = {{0, 1, 2}, {3, 4, 5}};

class EntityCollision : public testing::Test
{
protected:
    void TearDown() override { m_hEntity->Destroy(); }

    // The entity shows the model at every level, its bounds current.
    RecordingModel* Show(bool bTwoSided)
    {
        RecordingModel* p = BuildModel(kPoints, kFaces, {TestMaterial(bTwoSided)}, {2});
        TestSkeleton::Show(0, p);
        Validate();
        return p;
    }
    void Validate() { m_hEntity->m_Bounds = m_hEntity->CalculateBounds(); }

    void Aim(const Vector3& start, const Vector3& delta, u32 flags = 0)
    {
        m_Ray.m_dwFlags = flags;
        m_Ray.m_Ray.Start = start;
        m_Ray.m_Ray.Delta = delta;
        m_Ray.SetupContext(true);
    }
    bool Ray(const Vector3& start, const Vector3& delta, u32 flags = 0)
    {
        Aim(start, delta, flags);
        return m_hEntity->Collide(m_Ray);
    }
    // A query box of half extents 0.25 around p.
    bool Box(const Vector3& p, u32 flags = 0)
    {
        m_Contain.Reset();
        m_Contain.m_dwFlags = flags;
        m_Contain.m_Box.m = Matrix3::I;
        m_Contain.m_Box.m.SetTranslation(p);
        m_Contain.m_Box.size = Vector3(0.25f);
        return m_hEntity->Contain(m_Contain);
    }

    TestSkeleton m_Skeleton{2, {1}, 1.0f};
    Handle<Entity> m_hEntity = MakeEntity();
    RayCollisionContext m_Ray;
    ContainContext m_Contain;
};
}

TEST_F(EntityCollision, ARayHitsTheFrontOfAOneSidedFaceOnly)
{
    Show(false);
    EXPECT_TRUE(Ray({0.2f, 0.2f, 0.5f}, {0, 0, -1}));
    EXPECT_FLOAT_EQ(m_Ray.m_fHitT, 0.5f);
    EXPECT_EQ(m_Ray.m_HitFace.m_nKind & 0x62u, 0x2u);
    EXPECT_FALSE(Ray({0.2f, 0.2f, 0.5f}, {0, 0, 1})) << "the back of face 1";
}

// A ray and a box pass by a hidden entity, one shown at the hidden level, and one whose bounds
// they miss; neither finds anything of an entity it passes by.
TEST_F(EntityCollision, ARayAndABoxPassByWhatTheyCannotMeet)
{
    struct Case
    {
        const char* what;
        bool bHidden;
        u8 nLOD;
        Vector3 start;
        bool bPassesBy;
    };
    const Case cases[] = {
        {"through the faces", false, 0, {0.2f, 0.2f, 2.0f}, false},
        {"beside the bounds", false, 0, {2.0f, 2.0f, 2.0f}, true},
        {"hidden", true, 0, {0.2f, 0.2f, 2.0f}, true},
        {"at the hidden level", false, Entity::kHiddenLOD, {0.2f, 0.2f, 2.0f}, true},
    };
    Show(false);
    for (const Case& c : cases)
    {
        m_hEntity->mFlags.ClearFlags(Entity::HIDDEN);
        if (c.bHidden)
            m_hEntity->mFlags.SetFlags(Entity::HIDDEN);
        m_hEntity->m_iMeshLOD = c.nLOD;
        Aim(c.start, {0, 0, -4});
        EXPECT_EQ(m_hEntity->RayPassesBy(m_Ray), c.bPassesBy) << c.what;
        EXPECT_EQ(m_hEntity->Collide(m_Ray), !c.bPassesBy) << c.what;
        const Vector3 onFace(c.start.x, c.start.y, 0.0f);
        EXPECT_EQ(Box(onFace), !c.bPassesBy) << c.what;
        EXPECT_EQ(m_hEntity->ContainPassesBy(m_Contain), c.bPassesBy) << c.what;
    }
}

TEST_F(EntityCollision, ARayHitsTheBackOfATwoSidedFaceAndSaysSo)
{
    Show(true);
    EXPECT_TRUE(Ray({0.2f, 0.2f, 0.5f}, {0, 0, 1}));
    EXPECT_FLOAT_EQ(m_Ray.m_fHitT, 0.5f);
    EXPECT_EQ(m_Ray.m_HitFace.m_nKind & 0x62u, 0x62u);
    EXPECT_TRUE(Ray({0.2f, 0.2f, 0.5f}, {0, 0, -1}));
    EXPECT_EQ(m_Ray.m_HitFace.m_nKind & 0x62u, 0x42u);
}

TEST_F(EntityCollision, ARayHitRecordsWhatTheQueryAsksFor)
{
    Show(false);
    m_hEntity->m_iMeshLOD = 2;
    ASSERT_TRUE(Ray({0.2f, 0.2f, 2.0f}, {0, 0, -4}, 0x4000 | 0x8000 | 0x20 | 0x8));
    const CollisionFace& f = m_Ray.m_HitFace;
    EXPECT_EQ(f.m_adwFaceID[0], 3u | (2u << 16));
    EXPECT_EQ(f.m_adwFaceID[1], (4u << 16) | 5u);
    EXPECT_EQ(f.m_hObject.Ptr(), m_hEntity.Ptr());
    EXPECT_EQ(f.m_MaterialState.m_nMatCount, 1);
    const f32* uv = &f.m_aafVertexData[0][0];
    EXPECT_EQ(uv[0], 3.0f);
    EXPECT_EQ(uv[1], 30.0f);
    EXPECT_EQ(uv[5], 50.0f);
}

TEST_F(EntityCollision, ABoxGathersTwoRecordsOfATwoSidedFaceTheSecondReversed)
{
    for (bool bTwoSided : {false, true})
    {
        Show(bTwoSided);
        ASSERT_TRUE(Box({0.2f, 0.2f, 0.0f}, 0x20 | 0x8000));
        ASSERT_EQ(m_Contain.m_aFaces.Count(), bTwoSided ? 2 : 1);
        const CollisionFace& front = m_Contain.m_aFaces[0];
        ExpectNear(front.m_aVertex[1], Vector3(1, 0, 0));
        EXPECT_EQ(front.m_nKind & 0x2u, 0x2u);
        if (!bTwoSided)
            continue;
        const CollisionFace& back = m_Contain.m_aFaces[1];
        ExpectNear(back.m_aVertex[1], Vector3(0, 1, 0));
        ExpectNear(back.m_aVertex[2], Vector3(1, 0, 0));
        EXPECT_EQ(back.m_aafVertexData[0][2], 2.0f) << "u of the second corner";
        EXPECT_EQ(back.m_adwFaceID[1], front.m_adwFaceID[1]);
    }
}

// A box reaching both faces: with any hit enough, one record, or both sides of the first face.
TEST_F(EntityCollision, AnyHitStopsAtTheFirstFace)
{
    for (bool bTwoSided : {false, true})
    {
        Show(bTwoSided);
        m_Contain.Reset();
        m_Contain.m_dwFlags = CollisionContext::ANY_HIT;
        m_Contain.m_Box.m = Matrix3::I;
        m_Contain.m_Box.m.SetTranslation(Vector3(0.2f, 0.2f, 0.5f));
        m_Contain.m_Box.size = Vector3(1.0f);
        EXPECT_TRUE(m_hEntity->Contain(m_Contain));
        EXPECT_EQ(m_Contain.m_aFaces.Count(), bTwoSided ? 2 : 1);
        m_Contain.m_dwFlags = 0;
        m_Contain.m_aFaces.Clear();
        EXPECT_TRUE(m_hEntity->Contain(m_Contain));
        EXPECT_EQ(m_Contain.m_aFaces.Count(), bTwoSided ? 4 : 2);
    }
}

TEST_F(EntityCollision, ATriangleCallbackThatClaimsAFaceKeepsItOutOfTheRecords)
{
    Show(false);
    m_Contain.m_pfnTriangleCallback = [](const Vector3& a, const Vector3&, const Vector3&, bool, const Matrix3* bone,
                                         void* data) {
        ++*static_cast<int*>(data);
        return bone != nullptr && a.z == 0.0f;
    };
    int calls = 0;
    m_Contain.m_pTriangleData = &calls;
    m_Contain.m_dwFlags = 0;
    m_Contain.m_Box.m = Matrix3::I;
    m_Contain.m_Box.m.SetTranslation(Vector3(0.2f, 0.2f, 0.5f));
    m_Contain.m_Box.size = Vector3(1.0f);
    EXPECT_TRUE(m_hEntity->Contain(m_Contain));
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(m_Contain.m_aFaces.Count(), 1);
    EXPECT_EQ(m_Contain.m_aFaces[0].m_aVertex[0].z, 1.0f);
}

TEST_F(EntityCollision, HiddenEntitiesAndEntitiesPastTheLastLevelAreNotHit)
{
    Show(true);
    m_hEntity->mFlags.SetFlags(Entity::HIDDEN);
    EXPECT_FALSE(Ray({0.2f, 0.2f, 0.5f}, {0, 0, -1}));
    EXPECT_FALSE(Box({0.2f, 0.2f, 0.0f}));
    m_hEntity->mFlags.ClearFlags(Entity::HIDDEN);
    m_hEntity->m_iMeshLOD = 4;
    EXPECT_FALSE(Ray({0.2f, 0.2f, 0.5f}, {0, 0, -1}));
    EXPECT_FALSE(Box({0.2f, 0.2f, 0.0f}));
}

TEST_F(EntityCollision, AnEntityDrawnCoarserCollidesWithTheCoarserModel)
{
    Show(false);
    // Level 2 shows only the face at z = 1, moved to z = 0.5.
    RecordingModel* coarse = BuildModel({{0, 0, 0.5f}, {1, 0, 0.5f}, {0, 1, 0.5f}}, {{0, 1, 2}}, {TestMaterial(false)}, {1});
    TestSkeleton::Descriptor(0, 0).ahGeometryModel[2] = ResourceHandle(coarse);
    m_hEntity->m_iMeshLOD = 2;
    ASSERT_TRUE(Ray({0.2f, 0.2f, 2.0f}, {0, 0, -2}));
    EXPECT_FLOAT_EQ(m_Ray.m_fHitT, 0.75f);
    EXPECT_FALSE(Box({0.2f, 0.2f, 0.0f}));
    EXPECT_TRUE(Box({0.2f, 0.2f, 0.5f}));
}

// A progressive model at a blend that leaves vertex 3 out: it collapses into vertex 2, and a
// corner using texture coordinate 3 takes 2. The face (3, 2, 1) collapses away.
TEST_F(EntityCollision, AThinnedProgressiveModelCollidesWithItsRemainingVertices)
{
    RecordingModel* p = BuildModel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1.1f, 0}}, {{0, 1, 3}, {3, 2, 1}},
                                   {TestMaterial(false)}, {2});
    GiveLod(*p, 3, {3, 4}, {2});
    // Vertex 3's change list, after the positions of its start and end (counted from the base).
    const u16 texChanges[4] = {5, 7, 3, 2};
    p->m_pLodTexRemap = static_cast<u16*>(S_Mem::Alloc(sizeof texChanges, false));
    std::copy(texChanges, texChanges + 4, p->m_pLodTexRemap);
    MeshDescriptor& d = TestSkeleton::Descriptor(0, 0);
    RecordingModel* full = BuildModel(kPoints, kFaces, {TestMaterial(false)}, {2});
    d.ahGeometryModel[0] = ResourceHandle(full);
    for (int lod = 1; lod < 4; ++lod)
        d.ahGeometryModel[lod] = ResourceHandle(p);
    Validate();
    // Levels 1 to 3 share the model: at 3.0 the blend is 1/3, 3.33 vertices, three of four.
    m_hEntity->m_fMeshLOD = 3.0f;
    m_hEntity->m_iMeshLOD = 3;
    ASSERT_TRUE(Box({0.5f, 0.5f, 0.0f}, 0x20 | 0x8000));
    ASSERT_EQ(m_Contain.m_aFaces.Count(), 1);
    const CollisionFace& f = m_Contain.m_aFaces[0];
    ExpectNear(f.m_aVertex[2], Vector3(0, 1, 0));
    EXPECT_EQ(f.m_adwFaceID[0], 0u | (3u << 16));
    EXPECT_EQ(f.m_adwFaceID[1], (1u << 16) | 2u);
    EXPECT_EQ(f.m_aafVertexData[1][1], 2.0f) << "u of the third corner";
    // At full detail both faces are there.
    m_hEntity->m_fMeshLOD = 1.0f;
    m_hEntity->m_iMeshLOD = 1;
    ASSERT_TRUE(Box({0.5f, 0.5f, 0.0f}, 0));
    EXPECT_EQ(m_Contain.m_aFaces.Count(), 2);
}

// A model on bone 1 of a turned, scaled entity: the queries meet the triangle where the bone
// puts it, and a ray leaves the query in world space.
TEST_F(EntityCollision, QueriesMeetTheModelWhereItsBonePutsIt)
{
    RecordingModel* p = BuildModel(kPoints, kFaces, {TestMaterial(false)}, {2});
    TestSkeleton::Show(0, p);
    TestSkeleton::Descriptor(0, 0).mBone = 1;
    p->GeometryBounds[0].m_dwBone = 1;
    Quat q;
    q.FromVectorAngle(Vector3(0, 0, 1), 1.5707964f); // +x turns to -y
    m_hEntity->SetTransform(Pose(Vector3(5, 0, 0), q), true);
    m_hEntity->SetScale(2.0f);
    Validate();
    // Bone 1 sits at (5, -2, 0); face 0's corner (1, 0, 0) lands at (5, -4, 0).
    ASSERT_TRUE(Box({5.0f, -3.9f, 0.0f}));
    ExpectNear(m_Contain.m_aFaces[0].m_aVertex[1], Vector3(5, -4, 0));
    ASSERT_TRUE(Ray({5.4f, -2.4f, 4.0f}, {0, 0, -8}));
    EXPECT_NEAR(m_Ray.m_fHitT, 0.25f, 1e-5f) << "face 1 lies at z = 2";
    ExpectNear(m_Ray.m_Ray.Start, Vector3(5.4f, -2.4f, 4.0f));
    EXPECT_EQ(m_Ray.m_dwState & RayCollisionContext::IN_OBJECT_SPACE, 0u);
    EXPECT_FALSE(Ray({4.6f, -2.4f, 4.0f}, {0, 0, -8}));
}

// Query flag 0x20000: the hit face's three normals, in the corner order of the test that hit.
TEST_F(EntityCollision, ARayHitHandsBackTheFaceNormalsInTheOrderItHit)
{
    RecordingModel* p = Show(true);
    p->MeshFaces[1].m_dwNormals = 10u | (20u << 10) | (30u << 20);
    struct Row
    {
        f32 z0, dz;
        u32 order[3];
    };
    for (const Row& row : {Row{2.0f, -1.5f, {10, 20, 30}}, Row{0.5f, 1.0f, {10, 30, 20}}})
    {
        ASSERT_TRUE(Ray({0.2f, 0.2f, row.z0}, {0, 0, row.dz}, 0x20000 | 0x10000));
        for (int k = 0; k < 3; ++k)
            ExpectNear(m_Ray.m_avVertexNormal[k], CompressedNormal::GetNormal(row.order[k]));
        EXPECT_EQ(m_Ray.m_HitFace.m_dwRootID, 0xFFFFFFFFu) << "in no scene graph";
    }
}

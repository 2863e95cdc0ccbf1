#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/Common/geometry/GeometryModelTestSupport.h"
#include "tests/Common/math/MathTestSupport.h"
#include "tests/Common/base/ArchiveTestSupport.h"

using namespace geomtest;

namespace
{
// An independent R p + t with R blended element by element: parent + w (own - parent), t own's.
Vector3 Blended(const Matrix3& parent, const Matrix3& own, f32 w, const Vector3& p)
{
    f32 out[3];
    for (int i = 0; i < 3; ++i)
    {
        out[i] = own.m[i][3];
        for (int j = 0; j < 3; ++j)
            out[i] += (parent.m[i][j] + w * (own.m[i][j] - parent.m[i][j])) * (&p.x)[j];
    }
    return Vector3(out[0], out[1], out[2]);
}

Matrix3 Turned(AXIS axis, f32 angle, const Vector3& t, f32 scale = 1.0f)
{
    Matrix3 m = Matrix3::I;
    m.Rotate(axis, angle);
    m.Scale(scale);
    m.SetTranslation(t);
    return m;
}

void ExpectNear(const Vector3& a, const Vector3& b, const char* what)
{
    SCOPED_TRACE(what);
    mathtest::ExpectNear(a, b, 1e-5);
}
}

// The vertex count at a detail factor: interpolated between the stored counts, halves up; a
// factor outside 0 to 1 or not a number keeps to the stored range; a model without the tables
// keeps all its vertices.
TEST(GeometryModelVertices, TheDetailFactorChoosesTheVertexCount)
{
    struct Row
    {
        std::vector<u16> counts; // empty: no level-of-detail tables
        f32 factor;
        int vertices;
    };
    const Row rows[] = {
        {{100, 200}, 1.0f, 200}, {{100, 200}, 0.0f, 100}, {{100, 200}, 0.25f, 125}, {{100, 201}, 0.5f, 151},
        {{3, 10, 40}, 0.75f, 25}, {{}, 0.1f, 300}, {{100, 200}, -0.75f, 100}, {{100, 200}, 3.0f, 200},
        {{100, 200}, std::nanf(""), 100},
    };
    for (const Row& row : rows)
    {
        TestModel model;
        model.Vertices.Allocate(300);
        if (!row.counts.empty())
            model.Lod(0, row.counts, std::vector<u16>(300, 0));
        GeometryModelContext ctx;
        ctx.lodfactor = row.factor;
        model.GetVertices(ctx);
        EXPECT_EQ(ctx.lodvertices, row.vertices) << row.factor;
        EXPECT_EQ(ctx.pVertices, &model.Vertices[0]);
        EXPECT_EQ(ctx.bModelVerts, 1);
    }
}

// Morph weights come from the owner by channel, one float descriptor per target with the
// model's bone; weighted offsets add up; all weights 0 leave the model's own positions.
TEST(GeometryModelVertices, MorphTargetsAddTheirWeightedOffsets)
{
    TestModel model;
    Fill(model.Vertices, {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0)});
    model.MorphTargets.Allocate(2);
    Fill(model.MorphTargets[0].m_aDeltas, {MorphDelta{1, Vector3(0, 2, 0)}});
    model.MorphTargets[0].m_nChannel = 7;
    Fill(model.MorphTargets[1].m_aDeltas, {MorphDelta{1, Vector3(0, 0, 4)}, MorphDelta{2, Vector3(1, 0, 0)}});
    model.MorphTargets[1].m_nChannel = 9;
    Handle<MorphOwner> owner = BaseObject::Construct<MorphOwner>();
    GeometryModelContext ctx;
    ctx.pOwner = owner.Ptr();
    ctx.boneindex = 3;

    model.GetVertices(ctx);
    EXPECT_EQ(ctx.bModelVerts, 1) << "no weight";
    EXPECT_EQ(ctx.pVertices, &model.Vertices[0]);
    ASSERT_EQ(owner->m_aRequest.size(), 2u);
    EXPECT_EQ(owner->m_aRequest[1].m_nTarget, (9u << 16) | 3u);
    EXPECT_EQ(owner->m_aRequest[1].m_nType, 3);

    owner->m_Weights = {{7, 0.5f}, {9, 1.0f}};
    model.GetVertices(ctx);
    EXPECT_EQ(ctx.bModelVerts, 0);
    ASSERT_EQ(ctx.pVertices, GeometryModel::VertexBuffer);
    ExpectNear(ctx.pVertices[0], Vector3(0, 0, 0), "untouched");
    ExpectNear(ctx.pVertices[1], Vector3(1, 1, 4), "both targets");
    ExpectNear(ctx.pVertices[2], Vector3(3, 0, 0), "second target");
    owner->Destroy();
}

// A target with a weight but no offsets is reported and adds nothing.
TEST(GeometryModelVertices, AWeightedTargetWithoutOffsetsIsReported)
{
    TestModel model;
    Fill(model.Vertices, {Vector3(1, 2, 3)});
    model.MorphTargets.Allocate(1);
    const f32 weight = 1.0f;
    DialogRecorder log;
    EXPECT_FALSE(model.Morph(&weight));
    EXPECT_TRUE(log.Saw("nDeltas and pDelta"));
}

// Skinning: groups blend the parent's rotation towards the bone's own by their kind (kind 4 is
// three quarters of the bone's own), always with the bone's own translation; kind 5 and above
// use the bone's matrix as it is; a group stops at the first vertex beyond the detail kept.
TEST(GeometryModelVertices, SkinningBlendsTowardsTheParentByKind)
{
    TestModel model;
    std::vector<Vector3> positions;
    for (int i = 0; i < 40; ++i)
        positions.push_back(Vector3(f32(i), 1.0f, 0.5f * f32(i)));
    model.Vertices.Allocate(40);
    for (int i = 0; i < 40; ++i)
        model.Vertices[i] = positions[size_t(i)];
    // Bones 1 and 2: bone 1 one group of kind 4 (vertices 0-2), bone 2 a group of kind 0 (3, 4),
    // one of kind 7 (5) and one of kind 1 cut by the detail (10, 20, 30).
    Fill(model.SkinStream, {1, 2, 1, 4, 3, 0, 1, 2, 3, 0, 2, 3, 4, 7, 1, 5, 1, 3, 10, 20, 30});
    const Matrix3 matrices[3] = {Turned(Z_AXIS, 0.3f, Vector3(1, 2, 3)), Turned(X_AXIS, 1.1f, Vector3(-4, 0, 2), 2.0f),
                                 Turned(Y_AXIS, -0.7f, Vector3(0, 5, -1))};
    const std::vector<Bone> bones = Bones({-1, 0, 1});
    GeometryModelContext ctx;
    ctx.pMatrices = matrices;
    ctx.pBones = bones.data();
    ctx.lodfactor = 1.0f;
    for (int i = 0; i < 40; ++i)
        GeometryModel::VertexBuffer[i] = Vector3(-9, -9, -9);
    model.Lod(0, {20, 20}, std::vector<u16>(40, 0));
    model.GetVertices(ctx);
    EXPECT_EQ(ctx.lodvertices, 20);
    EXPECT_EQ(ctx.bWorldVerts, 1);
    EXPECT_EQ(ctx.bWorldLight, 1);
    EXPECT_EQ(ctx.bModelVerts, 0);
    const Vector3* out = ctx.pVertices;
    for (int v = 0; v < 3; ++v)
        ExpectNear(out[v], Blended(matrices[0], matrices[1], 0.75f, positions[size_t(v)]), "kind 4");
    for (int v = 3; v < 5; ++v)
        ExpectNear(out[v], Blended(matrices[1], matrices[2], 0.125f, positions[size_t(v)]), "kind 0");
    ExpectNear(out[5], matrices[2].TransformPoint(positions[5]), "kind 7");
    ExpectNear(out[10], Blended(matrices[1], matrices[2], 0.25f, positions[10]), "kind 1");
    ExpectNear(out[20], Vector3(-9, -9, -9), "beyond the detail");
    ExpectNear(out[30], Vector3(-9, -9, -9), "beyond the detail");
}

// A blended group on a bone without a parent is reported and moved by the bone's own matrix.
TEST(GeometryModelVertices, ABlendedGroupOnARootIsReportedAndUnmixed)
{
    TestModel model;
    Fill(model.Vertices, {Vector3(1, 2, 3)});
    Fill(model.SkinStream, {0, 0, 1, 2, 1, 0});
    const Matrix3 matrices[1] = {Turned(Z_AXIS, 0.5f, Vector3(1, 0, 0))};
    const std::vector<Bone> bones = Bones({-1});
    GeometryModelContext ctx;
    ctx.pMatrices = matrices;
    ctx.pBones = bones.data();
    DialogRecorder log;
    model.GetVertices(ctx);
    EXPECT_TRUE(log.Saw("rGMC.pBones[i].Parent>=0"));
    ExpectNear(ctx.pVertices[0], matrices[0].TransformPoint(Vector3(1, 2, 3)), "own matrix");
}

// Each bound's box grows the box moved by its bone's matrix.
TEST(GeometryModelVertices, BoundsGrowByEachBoneBox)
{
    TestModel model;
    model.GeometryBounds.Allocate(2);
    model.GeometryBounds[0].m_Box = AxisAlignedBoundingBox(Vector3(0, 0, 0), Vector3(1, 1, 1));
    model.GeometryBounds[0].m_dwBone = 1;
    model.GeometryBounds[1].m_Box = AxisAlignedBoundingBox(Vector3(-1, -1, -1), Vector3(0, 0, 0));
    model.GeometryBounds[1].m_dwBone = 0;
    Matrix3 matrices[2] = {Matrix3::I, Matrix3::I};
    matrices[1].SetTranslation(Vector3(10, 0, 0));
    AxisAlignedBoundingBox box(Vector3(0, 0, 0), Vector3(0, 0, 0));
    model.AddBounds(box, matrices);
    ExpectNear(box.m_vecMin, Vector3(-1, -1, -1), "min");
    ExpectNear(box.m_vecMax, Vector3(11, 1, 1), "max");
}

// Link tuples against a transform worked out by hand from the link matrix's elements: points,
// directions and poses taken into the world and back, re-linked one way or the other.
#include <gtest/gtest.h>

#include <cmath>

#include "Common/actor/Tuple.h"
#include "tests/Common/actor/ActorTestSupport.h"

namespace
{
constexpr f32 kC = 0.6f, kS = 0.8f; // a turn about z: cos and sin

// Links: 3 x 4 elements row by row and the reciprocal scale.
const Matrix3 kLinks[] = {
    Matrix3(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.0f),                        // identity
    Matrix3(1, 0, 0, 5, 0, 1, 0, -3, 0, 0, 1, 2, 1.0f),                       // moved
    Matrix3(kC, -kS, 0, 5, kS, kC, 0, -3, 0, 0, 1, 2, 1.0f),                  // turned and moved
    Matrix3(2 * kC, -2 * kS, 0, 1, 2 * kS, 2 * kC, 0, 0, 0, 0, 2, -4, 0.5f), // turned, scaled by 2, moved
};

Vector3 Apply(const Matrix3& m, const Vector3& v, bool bTranslate)
{
    Vector3 out(m.m11 * v.x + m.m12 * v.y + m.m13 * v.z, m.m21 * v.x + m.m22 * v.y + m.m23 * v.z,
                m.m31 * v.x + m.m32 * v.y + m.m33 * v.z);
    return bTranslate ? out + Vector3(m.m14, m.m24, m.m34) : out;
}

} // namespace

TEST(Tuple, PointsAndDirectionsFollowTheLinkBothWays)
{
    const Vector3 local(1.5f, -2.0f, 0.25f);
    for (const Matrix3& link : kLinks)
    {
        Matrix3 m = link;
        TupleVector3 point;
        point.m_pLink = &m;
        point.m_vLocal = local;
        point.Transform();
        ExpectNearVector(point.m_vWorld, Apply(link, local, true));
        point.m_vLocal = Vector3::Zero;
        point.InverseTransform();
        ExpectNearVector(point.m_vLocal, local);

        TupleDirVector3 dir;
        dir.m_pLink = &m;
        dir.m_vLocal = local;
        dir.Transform();
        ExpectNearVector(dir.m_vWorld, Apply(link, local, false)); // no translation
        dir.m_vLocal = Vector3::Zero;
        dir.InverseTransform();
        ExpectNearVector(dir.m_vLocal, local);
    }
    // Without a link both values are one.
    TupleVector3 free;
    free.SetWorld(local);
    EXPECT_TRUE(free.m_vLocal.x == local.x && free.m_vLocal.y == local.y && free.m_vLocal.z == local.z);
}

// The identity scaled by 2 (reciprocal scale 0.5) without translation maps the world point
// (2, 0, 0) to the local (1, 0, 0), and back.
TEST(Tuple, AScaledLinkDividesByItsScale)
{
    Matrix3 link(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0.5f);
    TupleVector3 point;
    point.m_pLink = &link;
    point.SetWorld(Vector3(2.0f, 0.0f, 0.0f));
    ExpectNearVector(point.m_vLocal, Vector3(1.0f, 0.0f, 0.0f));
    point.Transform();
    ExpectNearVector(point.m_vWorld, Vector3(2.0f, 0.0f, 0.0f));
}

TEST(Tuple, PosesComposeWithTheLink)
{
    const Pose local(Vector3(1.0f, 2.0f, 3.0f), Quat(0.0f, 0.0f, std::sin(0.3f), std::cos(0.3f)));
    for (const Matrix3& link : kLinks)
    {
        Matrix3 m = link;
        TuplePose pose;
        pose.m_pLink = &m;
        pose.m_Local = local;
        pose.Transform();
        ExpectNearVector(pose.m_World.Pos, Apply(link, local.Pos, true));
        // The world rotation turns the local x axis as the link turns the local rotation's x axis.
        const Vector3 xLocal = local.Qrot.GetLeftDirection();
        ExpectNearVector(pose.m_World.Qrot.GetLeftDirection(), Apply(link, xLocal, false) * link.ooScale);
        pose.m_Local = Pose::I;
        pose.InverseTransform();
        ExpectNearVector(pose.m_Local.Pos, local.Pos);
        EXPECT_NEAR(std::fabs(pose.m_Local.Qrot.DotProduct(local.Qrot)), 1.0f, 1e-5f);
    }
}

// Re-linked toward the world, the local value stays and the world value moves with the link;
// the other way the world value stays and the local value is worked out anew.
TEST(Tuple, SetTransformKeepsOneSideAndMovesTheOther)
{
    Matrix3 before = kLinks[1];
    Matrix3 after = kLinks[2];
    TupleVector3 moving;
    moving.m_pLink = &before;
    moving.m_vLocal = Vector3(1.0f, 0.0f, 0.0f);
    moving.Transform();
    TupleVector3 staying = moving;
    moving.SetTransform(&after, true);
    ExpectNearVector(moving.m_vLocal, Vector3(1.0f, 0.0f, 0.0f));
    ExpectNearVector(moving.m_vWorld, Apply(after, Vector3(1.0f, 0.0f, 0.0f), true));
    const Vector3 world = staying.m_vWorld;
    staying.SetTransform(&after, false);
    ExpectNearVector(staying.m_vWorld, world);
    ExpectNearVector(Apply(after, staying.m_vLocal, true), world);
}

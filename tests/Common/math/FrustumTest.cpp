#include <gtest/gtest.h>

#include "Common/math/Frustum.h"
#include "tests/Common/math/GeometryReference.h"

using geomtest::DVec;
using mathtest::ToD;

namespace
{
constexpr unsigned long kAllPlanes = 0x3F;

// A frustum from the eye through a near rectangle out to 60 along the near plane's normal, with
// its corners and separating axes worked out independently in double precision.
struct View
{
    Vector3 eye;
    Frustum nearRect;
    FrustumBounds bounds;
    std::vector<DVec> hull, faces, edges;

    View(const Vector3& e, const Vector3* pts) : eye(e)
    {
        for (int i = 0; i < 4; ++i)
            nearRect.pts[i] = pts[i];
        nearRect.plane.Set(pts[0], pts[1], pts[2]);
        bounds.SetupFrustum(nearRect, eye, 60.0f);

        const DVec de = ToD(eye);
        DVec n = geomtest::Cross(geomtest::Sub(ToD(pts[1]), ToD(pts[0])), geomtest::Sub(ToD(pts[2]), ToD(pts[0])));
        const double len = std::sqrt(geomtest::Dot(n, n));
        n = {n.x / len, n.y / len, n.z / len};
        faces.push_back(n);
        for (int i = 0; i < 4; ++i)
        {
            const DVec ray = geomtest::Sub(ToD(pts[i]), de);
            const double t = 60.0 / std::fabs(geomtest::Dot(n, ray));
            hull.push_back(ToD(pts[i]));
            hull.push_back({de.x + ray.x * t, de.y + ray.y * t, de.z + ray.z * t});
            faces.push_back(geomtest::Cross(ray, geomtest::Sub(ToD(pts[(i + 1) % 4]), de)));
            edges.push_back(ray);
            edges.push_back(geomtest::Sub(ToD(pts[(i + 1) % 4]), ToD(pts[i])));
        }
        for (const DVec& axis : geomtest::Columns(Matrix3::I))
            faces.push_back(axis);
    }

    // A view from frame's origin along its -Y through a rectangle of half sizes w and h at 1.
    static View Looking(const Matrix3& m, f32 w, f32 h)
    {
        const Vector3 pts[4] = {m.TransformPoint(Vector3(w, -1, h)), m.TransformPoint(Vector3(-w, -1, h)),
                                m.TransformPoint(Vector3(-w, -1, -h)), m.TransformPoint(Vector3(w, -1, -h))};
        return View(m.GetTranslation(), pts);
    }

    // The gap between the frustum and the box's corners (negative: they overlap).
    double Gap(const std::vector<DVec>& box, const Matrix3& boxFrame) const
    {
        std::vector<DVec> axes = faces;
        for (const DVec& c : geomtest::Columns(boxFrame))
            axes.push_back(c);
        return geomtest::SeparatingGap(hull, box, geomtest::CandidateAxes(axes, edges, geomtest::Columns(boxFrame)));
    }

    // Random boxes around the frustum: no overlapping one is culled; most separated ones are.
    void CheckBoxes(geomtest::RandomShapes& shapes, const Vector3& middle, bool bOriented, int& overlapping,
                    int& separated, int& culledSeparated) const
    {
        for (int n = 0; n < 400; ++n)
        {
            const Vector3 e = shapes.Extents() * 4.0f;
            Matrix3 frame = bOriented ? shapes.Frame(0) : Matrix3::I;
            frame.SetTranslation(middle + shapes.Point(45));
            DualModeBounds box;
            box.Set(-e, e);
            if (bOriented)
                box.TransformBounds(frame, box);
            else
                box.Set(frame.GetTranslation() - e, frame.GetTranslation() + e);
            const double gap = Gap(geomtest::BoxCorners(frame, ToD(frame.GetTranslation()), ToD(e)), frame);
            unsigned long straddle = 0xDEAD;
            const int culled = bounds.ViewCullBounds(box, &straddle, 0x3F);
            if (gap < -1e-3)
            {
                ++overlapping;
                ASSERT_EQ(culled, 0) << "box " << n;
                // A straddle bit means some corner lies outside that plane and some inside.
                for (int i = 0; i < 5; ++i)
                {
                    int outside = 0;
                    for (const Vector3& corner : box.m_aVertex)
                        outside += bounds.m_aPlane[i].DistanceToPoint(corner) < 0.0f;
                    EXPECT_EQ((straddle >> i) & 1, outside > 0 && outside < 8 ? 1u : 0u) << "box " << n;
                }
            }
            else if (gap > 1e-3)
            {
                ++separated;
                culledSeparated += culled;
            }
        }
    }
};

DualModeBounds AxisAligned(const Vector3& min, const Vector3& max)
{
    DualModeBounds b;
    b.Set(min, max);
    return b;
}

// The box of the frustum x, y in [-10, 10], z in [0, 100], by its planes.
FrustumBounds Slab()
{
    const Plane planes[6] = {{0, 0, 1, 0},  {1, 0, 0, 10},  {-1, 0, 0, 10},
                             {0, 1, 0, 10}, {0, -1, 0, 10}, {0, 0, -1, 100}};
    Vector3 corners[8];
    // Corners in the planes' order: side 1 holds corners 0 and 3, side 2 corners 2 and 1, side 3
    // corners 3 and 2, side 4 corners 1 and 0.
    const Vector3 local[4] = {{-10, 10, 0}, {10, 10, 0}, {10, -10, 0}, {-10, -10, 0}};
    for (int i = 0; i < 4; ++i)
    {
        corners[i] = local[i];
        corners[4 + i] = local[i] + Vector3(0, 0, 100);
    }
    FrustumBounds f;
    f.SetupFrustum(planes, corners);
    return f;
}
}

TEST(FrustumBounds, BoxesAreNeverCulledWhenTheyOverlap)
{
    geomtest::RandomShapes shapes(21);
    for (bool bOriented : {false, true})
    {
        int overlapping = 0, separated = 0, culledSeparated = 0;
        for (int v = 0; v < 20; ++v)
        {
            const Matrix3 m = shapes.Frame(20);
            const View view = View::Looking(m, shapes.Uniform(0.3f, 1.2f), shapes.Uniform(0.3f, 1.2f));
            view.CheckBoxes(shapes, m.TransformPoint(Vector3(0, -30, 0)), bOriented, overlapping, separated,
                            culledSeparated);
        }
        EXPECT_GT(overlapping, 500);
        // The tests are conservative, yet reject most separated boxes.
        EXPECT_GT(culledSeparated, separated * 8 / 10) << bOriented;
    }
}

TEST(FrustumBounds, NearRectangleFromEitherSideGivesTheSamePlanes)
{
    const View view = View::Looking(mathtest::Frame(0.3f, 0.1f, 0.8f, Vector3(1, 2, 3), 1.0f), 0.7f, 0.5f);
    Frustum flipped = view.nearRect;
    std::swap(flipped.pts[0], flipped.pts[1]);
    std::swap(flipped.pts[2], flipped.pts[3]);
    flipped.plane.Set(flipped.pts[0], flipped.pts[1], flipped.pts[2]);
    FrustumBounds other;
    const bool bFirst = FrustumBounds(view.bounds).SetupFrustum(view.nearRect, view.eye, 60.0f);
    const bool bSecond = other.SetupFrustum(flipped, view.eye, 60.0f);
    EXPECT_NE(bFirst, bSecond);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_NEAR(other.m_aPlane[i].x, view.bounds.m_aPlane[i].x, 1e-6);
        EXPECT_NEAR(other.m_aPlane[i].y, view.bounds.m_aPlane[i].y, 1e-6);
        EXPECT_NEAR(other.m_aPlane[i].z, view.bounds.m_aPlane[i].z, 1e-6);
        EXPECT_NEAR(other.m_aPlane[i].w, view.bounds.m_aPlane[i].w, 1e-5);
    }
    // The eye is outside the near plane and the centre of the view inside every plane.
    EXPECT_LT(view.bounds.m_aPlane[0].DistanceToPoint(view.eye), 0.0f);
    const Vector3 middle = mathtest::Frame(0.3f, 0.1f, 0.8f, Vector3(1, 2, 3), 1.0f).TransformPoint(Vector3(0, -30, 0));
    for (const Plane& p : view.bounds.m_aPlane)
        EXPECT_GT(p.DistanceToPoint(middle), 0.0f);
}

TEST(FrustumBounds, EveryFoundSilhouetteEdgeIsKept)
{
    // Per projection axis at most six edges differ in sign (the four lateral ones and two of the
    // near rectangle's), so eighteen is the most any frustum yields. A near quadrilateral folded
    // over itself, seen obliquely, yields all eighteen; each is kept.
    const Vector3 pts[4] = {{1.3268650f, -0.3230248f, -3.0813499f},
                            {-1.3189970f, -2.3538959f, -4.3308224f},
                            {0.1292654f, -0.1031565f, -1.7371295f},
                            {-1.5974791f, -1.4093463f, -2.5203733f}};
    const View folded(Vector3(3.7152099f, -0.6215930f, -5.8931433f), pts);
    EXPECT_EQ(folded.bounds.m_nEdges, 18);
    for (int e = 0; e < folded.bounds.m_nEdges; ++e)
    {
        const Vector2& dir = folded.bounds.m_aEdgeData[2 * e];
        EXPECT_TRUE(std::fabs(dir.x) >= 0.01f || std::fabs(dir.y) >= 0.01f) << e;
        EXPECT_LT(folded.bounds.m_anEdgeAxis[e], 3) << e;
    }

    // A straight view along an axis finds fewer.
    EXPECT_LT(View::Looking(Matrix3::I, 1.0f, 1.0f).bounds.m_nEdges, 8);
}

TEST(FrustumBounds, PlaneTestsAreInclusive)
{
    const FrustumBounds f = Slab();
    struct Case
    {
        Vector3 min, max;
        int culled;
        unsigned long straddle;
        bool inner;
        const char* what;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1, 1, 1}, 0, 0, true, "touching the near plane from inside"},
        {{-10, -10, 5}, {10, 10, 6}, 0, 0, true, "touching all four sides from inside"},
        {{-11, 0, 5}, {-9, 1, 6}, 0, 0x2, false, "across the x-minimum side"},
        {{0, 0, -2}, {1, 1, -1}, 1, 0, false, "behind the near plane"},
        {{0, 0, 101}, {1, 1, 102}, 1, 0, true, "beyond the far plane, off the frustum's box"},
    };
    for (const Case& c : cases)
    {
        unsigned long straddle = 0xDEAD;
        const DualModeBounds box = AxisAligned(c.min, c.max);
        const int culled = f.ViewCullBounds(box, &straddle, kAllPlanes);
        EXPECT_EQ(culled, c.culled) << c.what;
        if (!culled)
        {
            EXPECT_EQ(straddle, c.straddle) << c.what;
        }
        EXPECT_EQ(f.OuterCull(box, 5), c.culled != 0) << c.what;
        EXPECT_EQ(f.InnerCull(box), c.inner) << c.what;
    }
}

TEST(FrustumBounds, PointMasksAndTheFarPlane)
{
    const FrustumBounds f = Slab();
    const Vector3 beyondFar[2] = {{0, 0, 101}, {1, 1, 102}};
    unsigned long straddle = 0xDEAD;
    EXPECT_EQ(f.ViewCullPoints(beyondFar, 2, &straddle, 0), 0);
    EXPECT_EQ(straddle, 0u);
    EXPECT_EQ(f.ViewCullPoints(beyondFar, 2, &straddle, 0x1F), 0);
    EXPECT_EQ(f.ViewCullPoints(beyondFar, 2, &straddle, 0x20), 1);
    EXPECT_EQ(f.ViewCullPoints(beyondFar, 0, &straddle, 0x1), 1);

    // Oriented bounds beyond the far plane: culled only when the mask names it.
    DualModeBounds box;
    AxisAligned(Vector3(-1, -1, 101), Vector3(1, 1, 103)).TransformBounds(Matrix3::I, box);
    EXPECT_EQ(f.ViewCullBounds(box, &straddle, 0x1F), 0);
    EXPECT_EQ(f.ViewCullBounds(box, &straddle, kAllPlanes), 1);
    EXPECT_FALSE(f.OuterCull(box, 5));

    // Across the near plane: straddles it; OuterCull with no planes never culls.
    DualModeBounds behind;
    AxisAligned(Vector3(-1, -1, -3), Vector3(1, 1, -2)).TransformBounds(Matrix3::I, behind);
    EXPECT_TRUE(f.OuterCull(behind, 5));
    EXPECT_FALSE(f.OuterCull(behind, 0));
    DualModeBounds across;
    AxisAligned(Vector3(-1, -1, -3), Vector3(1, 1, 2)).TransformBounds(Matrix3::I, across);
    EXPECT_EQ(f.ViewCullBounds(across, &straddle, kAllPlanes), 0);
    EXPECT_EQ(straddle, 0x1u);
    EXPECT_FALSE(f.InnerCull(across));
}

TEST(Frustum, TransformMovesThePointsAndRebuildsThePlane)
{
    Frustum f;
    f.pts[0] = Vector3(1, 1, 0);
    f.pts[1] = Vector3(-1, 1, 0);
    f.pts[2] = Vector3(-1, -1, 0);
    f.pts[3] = Vector3(1, -1, 0);
    f.plane.Set(f.pts[0], f.pts[1], f.pts[2]);
    const Matrix3 m = mathtest::Frame(0.5f, 0.0f, 0.0f, Vector3(0, 0, 5), 1.0f);
    f.Transform(m);
    mathtest::ExpectNear(f.pts[3], m.TransformPoint(Vector3(1, -1, 0)));
    mathtest::ExpectNear(f.plane.Normal(), m.GetColumn(2));
    EXPECT_NEAR(f.plane.DistanceToPoint(f.pts[3]), 0.0f, 1e-5);
}

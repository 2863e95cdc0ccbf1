#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "Common/effects/RayCollisionContext.h"
#include "tests/Common/effects/RayTestSupport.h"

namespace
{
struct Tri
{
    Vector3 a, b, c;
};

// The stored triangle test, as the answering geometry calls it.
bool TriTest(RayCollisionContext& ctx, const Tri& t, CollisionFace** face = nullptr)
{
    CollisionFace* dummy = nullptr;
    return (ctx.*ctx.m_pfnTriTest)(t.a, t.b, t.c, face ? face : &dummy);
}

bool TestBox(RayCollisionContext& ctx, const Vector3& min, const Vector3& max)
{
    AxisAlignedBoundingBox box;
    box.m_vecMin = min;
    box.m_vecMax = max;
    return (ctx.*ctx.m_pfnBoxTest)(box);
}

// A triangle in the plane z = h, facing up (front side seen from above).
Tri Floor(f32 h, f32 size = 10)
{
    return {Vector3(-size, -size, h), Vector3(size, -size, h), Vector3(0, size, h)};
}

Tri Flipped(const Tri& t)
{
    return {t.a, t.c, t.b};
}

// A general direction down onto the floor.
const Vector3 kSlanted(0.3f, -0.2f, -1.0f);

// The box test of a ray with a zero component as first written: the axes in order, each zero
// one checked where it comes.
bool SlowTestInAxisOrder(const RayCollisionContext& ctx, const AxisAlignedBoundingBox& box)
{
    f32 tNear = -FLT_MAX, tFar = FLT_MAX;
    for (int k = 0; k < 3; ++k)
    {
        const f32 lo = box.m_vecMin[k], hi = box.m_vecMax[k], start = ctx.m_Ray.Start[k];
        if (ctx.m_dwState & (RayCollisionContext::ZERO_X << k))
        {
            if (start < lo || start > hi)
                return false;
            continue;
        }
        const f32 t0 = (lo - start) * ctx.m_vRecipDelta[k];
        const f32 t1 = (hi - start) * ctx.m_vRecipDelta[k];
        tNear = std::max(tNear, std::min(t0, t1));
        tFar = std::min(tFar, std::max(t0, t1));
    }
    return tNear <= tFar && tFar >= 0.0f && tNear < ctx.m_fHitT;
}

// Seeded rays of each shape a query casts, at several scales of the world.
class RandomRays
{
public:
    explicit RandomRays(unsigned seed) : m_rng(seed) {}
    f32 Uniform(f32 lo, f32 hi) { return std::uniform_real_distribution<f32>(lo, hi)(m_rng); }
    Vector3 Point(f32 r) { return Vector3(Uniform(-r, r), Uniform(-r, r), Uniform(-r, r)); }
    // Ray n: general, straight down, level, along x, or very short; every other one narrowed
    // as by an earlier hit.
    RayCollisionContext Ray(int n, f32 scale)
    {
        Vector3 delta = Point(scale);
        switch (n % 5)
        {
        case 1: delta = Vector3(0.0f, 0.0f, -std::fabs(delta.z)); break;
        case 2: delta.z = 0.0f; break;
        case 3: delta = Vector3(delta.x, 0.0f, 0.0f); break;
        case 4: delta = delta * 0.0001f; break;
        default: break;
        }
        RayCollisionContext ctx = RayFrom(Point(scale), delta);
        if (n % 2)
            ctx.m_fHitT = Uniform(0.0f, 1.0f);
        return ctx;
    }
    // A box about a point of the ray up to its nearest hit; for odd k one with a face through
    // that point (the nearest hit's own for some), moved a unit in the last place either way.
    AxisAlignedBoundingBox BoxNear(const RayCollisionContext& ctx, int k, f32 scale)
    {
        const f32 t = k % 4 == 1 ? ctx.m_fHitT : ctx.m_fHitT * Uniform(0.0f, 1.0f);
        const Vector3 on = ctx.m_Ray.Start + ctx.m_Ray.Delta * t;
        const Vector3 half(Uniform(0.0f, 0.3f * scale), Uniform(0.0f, 0.3f * scale), Uniform(0.0f, 0.3f * scale));
        const Vector3 centre = k % 2 ? on : on + Point(0.3f * scale);
        AxisAlignedBoundingBox box = {centre - half, centre + half};
        if (k % 2)
        {
            const int axis = (k / 2) % 3;
            const f32 face = std::nextafter(on[axis], k % 8 < 4 ? 1e30f : -1e30f);
            box.m_vecMin[axis] = k % 3 ? face : face - 2.0f * half[axis];
            box.m_vecMax[axis] = k % 3 ? face + 2.0f * half[axis] : face;
        }
        return box;
    }

private:
    std::mt19937 m_rng;
};
}

TEST(RayCollisionContext, SetupChoosesTheTestsForTheRayShape)
{
    using R = RayCollisionContext;
    struct Case
    {
        Vector3 delta;
        u32 flags;
        R::BoxTest box;
        R::TriTest tri;
        u32 zeroBits;
        const char* what;
    };
    const Case cases[] = {
        {{0, 0, -5}, 0, &R::IntersectBoxSlow, &R::TriIntersectZOnly, 0x3, "straight down"},
        {{5, 0, 0}, 0, &R::IntersectBoxSlow, &R::TriIntersect, 0x6, "along +X"},
        {{1, 2, 3}, 0, &R::IntersectBoxFast, &R::TriIntersect, 0, "general"},
        {{0, 0, -5}, 0x80, &R::IntersectBoxSlow, &R::TriIntersectTolerant, 0x3, "tolerant wins over vertical"},
    };
    for (const Case& c : cases)
    {
        RayCollisionContext ctx = RayFrom(Vector3(1, 1, 1), c.delta, c.flags);
        EXPECT_TRUE(ctx.m_pfnBoxTest == c.box) << c.what;
        EXPECT_TRUE(ctx.m_pfnTriTest == c.tri) << c.what;
        EXPECT_EQ(ctx.m_dwState, c.zeroBits) << c.what;
        EXPECT_EQ(ctx.m_fHitT, 1.0f) << c.what;
    }
}

TEST(RayCollisionContext, RaysAgainstFrontAndBackFaces)
{
    struct Case
    {
        Vector3 start, delta;
        Tri tri;
        bool hit;
        f32 t;
        const char* what;
    };
    const Case cases[] = {
        {{0, 0, 5}, {0, 0, -10}, Floor(0), true, 0.5f, "vertical onto a front face"},
        {{0, 0, -5}, {0, 0, 10}, Floor(0), false, 1, "vertical onto a back face"},
        {{-3, 0, 5}, kSlanted * 10.0f, Floor(0), true, 0.5f, "slanted onto a front face"},
        {{0, 0, 0}, {0, 0, -10}, Floor(0), true, 0.0f, "starting on the face: t = 0"},
        {{0, 0, 10}, {0, 0, -10}, Floor(0), false, 1, "ending on the face: t = 1 is outside"},
        {{0, 0, 5}, {0, 0, -2}, Floor(0), false, 1, "stopping short"},
        {{20, 0, 5}, {0, 0, -10}, Floor(0), false, 1, "beside the triangle"},
        {{-5, 0, 0}, {10, 0, 0}, {{0, -5, -5}, {0, 0, 5}, {0, 5, -5}}, true, 0.5f, "along +X onto a wall"},
        {{-5, 0, 0}, {10, 0, 0}, {{0, -5, -5}, {0, 5, -5}, {0, 0, 5}}, false, 1, "along +X onto a wall's back"},
        {{-5, 0, 5}, {10, 0, 0}, Floor(0), false, 1, "parallel above"},
    };
    for (const Case& c : cases)
    {
        RayCollisionContext ctx = RayFrom(c.start, c.delta);
        CollisionFace* face = nullptr;
        EXPECT_EQ(TriTest(ctx, c.tri, &face), c.hit) << c.what;
        EXPECT_NEAR(ctx.m_fHitT, c.t, 1e-6) << c.what;
        if (c.hit)
        {
            EXPECT_EQ(face, &ctx.m_HitFace) << c.what;
            ctx.CalcHitPoint();
            EXPECT_NEAR(ctx.m_vHitPoint.x, c.start.x + c.delta.x * c.t, 1e-5) << c.what;
            EXPECT_NEAR(ctx.m_vHitPoint.z, c.start.z + c.delta.z * c.t, 1e-5) << c.what;
            EXPECT_TRUE(ctx.m_dwState & RayCollisionContext::HIT_POINT_VALID);
        }
        // The tolerant test takes the same triangle from its back, strictly inside the segment.
        RayCollisionContext tolerant = RayFrom(c.start, c.delta, 0x80);
        EXPECT_EQ(TriTest(tolerant, Flipped(c.tri)), c.hit && c.t > 0) << c.what;
    }
}

TEST(RayCollisionContext, NearerHitsReplaceFartherOnesAndTiesKeepTheFirst)
{
    RayCollisionContext ctx = RayFrom(Vector3(0, 0, 10), Vector3(0, 0, -20));
    CollisionFace* face = nullptr;
    EXPECT_TRUE(TriTest(ctx, Floor(2), &face));
    EXPECT_FALSE(TriTest(ctx, Floor(0))); // farther
    const Tri first = Floor(5, 10), same = Floor(5, 20);
    EXPECT_TRUE(TriTest(ctx, first));
    EXPECT_FALSE(TriTest(ctx, same)); // the same distance: the first stays
    EXPECT_EQ(ctx.m_HitFace.m_aVertex[1].x, 10.0f);
    EXPECT_FLOAT_EQ(ctx.m_fHitT, 0.25f);

    // Any hit is enough: recorded, but the fraction stays 1.
    RayCollisionContext any = RayFrom(Vector3(0, 0, 10), Vector3(0, 0, -20), 0x1);
    EXPECT_TRUE(TriTest(any, Floor(2)));
    EXPECT_EQ(any.m_fHitT, 1.0f);
    EXPECT_EQ(any.m_HitFace.m_aVertex[0].z, 2.0f);
    EXPECT_TRUE(TriTest(any, Floor(0)));
}

TEST(RayCollisionContext, BackFacesOnlyThroughTheTolerantTest)
{
    const Tri back = Flipped(Floor(0));
    RayCollisionContext plain = RayFrom(Vector3(1, 1, 5), Vector3(0, 0, -10));
    EXPECT_FALSE(TriTest(plain, back));

    RayCollisionContext tolerant = RayFrom(Vector3(1, 1, 5), Vector3(0, 0, -10), 0x80);
    CollisionFace* face = nullptr;
    EXPECT_TRUE(TriTest(tolerant, back, &face));
    EXPECT_EQ(face, nullptr); // not recorded without 0x100
    EXPECT_EQ(tolerant.m_fHitT, 1.0f);
    EXPECT_FALSE(TriTest(tolerant, Floor(0))); // a front face
    EXPECT_FALSE(TriTest(tolerant, Flipped(Floor(5)))); // at t = 0: not strictly inside

    RayCollisionContext recording = RayFrom(Vector3(1, 1, 5), Vector3(0, 0, -10), 0x80 | 0x100);
    EXPECT_TRUE(TriTest(recording, back, &face));
    EXPECT_EQ(face, &recording.m_HitFace);
    recording.CalcHitBary();
    EXPECT_NEAR(recording.m_afBary[0] + recording.m_afBary[1] + recording.m_afBary[2], 1.0f, 1e-6);
}

TEST(RayCollisionContext, NearestHitOverTriangleSoupsMatchesBruteForce)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<f32> u(-10, 10);
    auto point = [&] { return Vector3(u(rng), u(rng), u(rng)); };
    int hits = 0, checked = 0;
    for (int soup = 0; soup < 40; ++soup)
    {
        std::vector<Tri> tris;
        for (int i = 0; i < 60; ++i)
        {
            const Vector3 c = point();
            tris.push_back({c + point() * 0.3f, c + point() * 0.3f, c + point() * 0.3f});
        }
        for (int r = 0; r < 50; ++r)
        {
            Vector3 delta = point() * 2.0f;
            if (r % 5 == 0)
                delta = Vector3(0, 0, delta.z); // vertical rays too
            RayCollisionContext ctx = RayFrom(point(), delta);
            // The reference in double precision: front faces, t in [0, 1), smallest t.
            double best = 1.0;
            int bestIndex = -1;
            bool bAmbiguous = false;
            for (size_t i = 0; i < tris.size(); ++i)
            {
                const Tri& t = tris[i];
                const double ax = t.a.x, ay = t.a.y, az = t.a.z;
                const double e1[3] = {t.b.x - ax, t.b.y - ay, t.b.z - az};
                const double e2[3] = {t.c.x - ax, t.c.y - ay, t.c.z - az};
                const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                     e1[0] * e2[1] - e1[1] * e2[0]};
                const double d[3] = {delta.x, delta.y, delta.z};
                const double s[3] = {ctx.m_Ray.Start.x - ax, ctx.m_Ray.Start.y - ay, ctx.m_Ray.Start.z - az};
                const double den = -(n[0] * d[0] + n[1] * d[1] + n[2] * d[2]);
                if (den <= 1e-3)
                    continue; // back faces and grazing rays
                const double tt = (n[0] * s[0] + n[1] * s[1] + n[2] * s[2]) / den;
                const double p[3] = {s[0] + d[0] * tt, s[1] + d[1] * tt, s[2] + d[2] * tt};
                // Barycentric coordinates of p by areas.
                auto area = [&](const double* x, const double* y) {
                    const double c[3] = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
                    return (c[0] * n[0] + c[1] * n[1] + c[2] * n[2]) / (n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                };
                const double v = area(e1, p), w = area(p, e2), uu = 1 - v - w;
                const double margin = std::min({uu, v, w});
                if (std::fabs(margin) < 1e-4 || std::fabs(tt) < 1e-4 || std::fabs(tt - 1) < 1e-4)
                    bAmbiguous = bAmbiguous || (tt > -1e-4 && tt < 1 + 1e-4 && margin > -1e-4);
                if (margin < 0 || tt < 0 || tt >= 1)
                    continue;
                if (std::fabs(tt - best) < 1e-4)
                    bAmbiguous = true;
                if (tt < best)
                {
                    best = tt;
                    bestIndex = int(i);
                }
            }
            if (bAmbiguous)
                continue;
            ++checked;
            bool bAny = false;
            for (const Tri& t : tris)
                bAny = TriTest(ctx, t) || bAny;
            ASSERT_EQ(bAny, bestIndex >= 0) << soup << " " << r;
            if (bestIndex < 0)
                continue;
            ++hits;
            EXPECT_NEAR(ctx.m_fHitT, best, 1e-4);
            EXPECT_EQ(ctx.m_HitFace.m_aVertex[0].x, tris[bestIndex].a.x);
        }
    }
    EXPECT_GT(checked, 1500);
    EXPECT_GT(hits, 100);
}

TEST(RayCollisionContext, BoxTestsAreInclusiveAndStopAtTheNearestHit)
{
    struct Case
    {
        Vector3 start, delta;
        Vector3 min, max;
        bool hit;
        const char* what;
    };
    const Case cases[] = {
        {{-5, 0, 0}, {10, 1, 1}, {-1, -1, -1}, {1, 1, 1}, true, "through the middle"},
        {{-5, 2, 0}, {10, 0.0001f, 1}, {-1, -1, -1}, {1, 1, 1}, false, "passing beside"},
        {{-3, -1, 0}, {4, 4, 0}, {-1, -1, -1}, {1, 1, 1}, true, "touching an edge: tnear = tfar"},
        {{0, 0, 5}, {0, 0, -10}, {-1, -1, -1}, {1, 1, 1}, true, "straight down through it"},
        {{1, 0, 5}, {0, 0, -10}, {-1, -1, -1}, {1, 1, 1}, true, "straight down on its max.x face"},
        {{1.0001f, 0, 5}, {0, 0, -10}, {-1, -1, -1}, {1, 1, 1}, false, "straight down 0.0001 beside it"},
        {{0, 0, 5}, {0, 0, -2}, {-1, -1, -1}, {1, 1, 1}, false, "stopping above"},
        {{0, 0, 5}, {0, 0, 2}, {-1, -1, -1}, {1, 1, 1}, false, "pointing away"},
        {{0, 0, 0}, {3, 2, 1}, {-1, -1, -1}, {1, 1, 1}, true, "starting inside"},
    };
    for (const Case& c : cases)
    {
        RayCollisionContext ctx = RayFrom(c.start, c.delta);
        EXPECT_EQ(TestBox(ctx, c.min, c.max), c.hit) << c.what;
        // The slow test agrees wherever the fast one applies.
        if (ctx.m_pfnBoxTest == &RayCollisionContext::IntersectBoxFast)
        {
            AxisAlignedBoundingBox box;
            box.m_vecMin = c.min;
            box.m_vecMax = c.max;
            EXPECT_EQ(ctx.IntersectBoxSlow(box), c.hit) << c.what;
        }
    }
    // Beyond the nearest hit, boxes are skipped.
    RayCollisionContext ctx = RayFrom(Vector3(0, 0, 10), Vector3(0.1f, 0.1f, -20));
    EXPECT_TRUE(TriTest(ctx, Floor(5)));
    EXPECT_FALSE(TestBox(ctx, Vector3(-1, -1, -1), Vector3(1, 1, 1)));
    EXPECT_TRUE(TestBox(ctx, Vector3(-1, -1, 5), Vector3(1, 1, 7)));
}

// The walks' box test answers as the test the set-up names and as the first form of the slow
// test, and every box it passes meets the ray's reach box, for rays of each shape narrowed or
// not and boxes about them, those touching the ray included.
TEST(RayCollisionContext, BoxTestsAgreeAndTheReachBoxHoldsEveryBoxTheyPass)
{
    RandomRays rays(57);
    int passed = 0, touching = 0, outsideReach = 0;
    for (const f32 scale : {1.0f, 100.0f, 10000.0f})
        for (int n = 0; n < 2000; ++n)
        {
            RayCollisionContext ctx = rays.Ray(n, scale);
            const AxisAlignedBoundingBox reach = ctx.ReachBox();
            for (int k = 0; k < 16; ++k)
            {
                const AxisAlignedBoundingBox box = rays.BoxNear(ctx, k, scale);
                const bool bPasses = ctx.IntersectBox(box);
                ASSERT_EQ(bPasses, (ctx.*ctx.m_pfnBoxTest)(box)) << "scale " << scale << " ray " << n << " box " << k;
                if (ctx.m_dwState & RayCollisionContext::ZERO_AXES)
                {
                    ASSERT_EQ(ctx.IntersectBoxSlow(box), SlowTestInAxisOrder(ctx, box)) << n << " " << k;
                }
                ASSERT_TRUE(!bPasses || reach.Intersect(box)) << "scale " << scale << " ray " << n << " box " << k;
                passed += bPasses ? 1 : 0;
                touching += bPasses && k % 2 ? 1 : 0;
                outsideReach += reach.Intersect(box) ? 0 : 1;
            }
        }
    EXPECT_GT(passed, 10000);
    EXPECT_GT(touching, 5000);
    EXPECT_GT(outsideReach, 10000);
}

// A ray of infinite or undefined numbers has the whole space as its reach.
TEST(RayCollisionContext, AReachBoxOfNumbersNotFiniteHoldsEverything)
{
    const AxisAlignedBoundingBox far = {Vector3(1e30f), Vector3(2e30f)};
    for (const f32 bad : {NAN, INFINITY})
    {
        EXPECT_TRUE(RayFrom(Vector3(0.0f), Vector3(1.0f, bad, 0.0f)).ReachBox().Intersect(far)) << bad;
        EXPECT_TRUE(RayFrom(Vector3(bad, 0.0f, 0.0f), Vector3(1.0f)).ReachBox().Intersect(far)) << bad;
        RayCollisionContext ctx = RayFrom(Vector3(0.0f), Vector3(1.0f));
        ctx.m_fHitT = bad;
        EXPECT_TRUE(ctx.ReachBox().Intersect(far)) << bad;
    }
}

TEST(RayCollisionContext, HitsInAnObjectsSpace)
{
    // An object scaled by 2, turned a quarter about Z and moved; its floor triangle is local z = 1.
    Matrix3 object = Matrix3::I;
    object.SetRotation(Vector3(0, 0, 1.5707964f));
    object.Scale(2.0f);
    object.SetTranslation(Vector3(10, 0, 0));
    Matrix3 inverse;
    inverse.InvertOrthogonal(object);

    RayCollisionContext ctx = RayFrom(Vector3(10.5f, 0.5f, 12), Vector3(0, 0, -20));
    ctx.InverseTransform(object, inverse);
    EXPECT_TRUE(ctx.m_dwState & RayCollisionContext::IN_OBJECT_SPACE);
    EXPECT_TRUE(ctx.m_pfnTriTest == &RayCollisionContext::TriIntersectZOnly);
    const Tri local = Floor(1);
    EXPECT_TRUE(TriTest(ctx, local));
    EXPECT_TRUE(ctx.m_dwState & RayCollisionContext::HIT_IN_OBJECT);
    // The scene restores the world ray.
    ctx.m_Ray = ctx.m_WorldRay;
    ctx.SetupContext(false);
    ctx.m_dwState &= ~RayCollisionContext::IN_OBJECT_SPACE;

    EXPECT_NEAR(ctx.m_fHitT, 0.5f, 1e-6); // world z 2 = local z 1: the same fraction in both spaces
    ctx.CalcHitPoint();
    EXPECT_NEAR(ctx.m_vHitPoint.z, 2.0f, 1e-5);
    ctx.CalcHitNormal();
    EXPECT_NEAR(ctx.m_vHitNormal.Length(), 1.0f, 1e-5);
    EXPECT_NEAR(ctx.m_vHitNormal.z, 1.0f, 1e-5);

    ctx.m_avVertexNormal[0] = Vector3(1, 0, 1).GetNormalised();
    ctx.m_avVertexNormal[1] = Vector3(0, 0, 1);
    ctx.m_avVertexNormal[2] = Vector3(0, 0, 1);
    ctx.CalcHitInterpolatedNormal();
    EXPECT_TRUE(ctx.m_dwState & RayCollisionContext::HIT_BARY_VALID);
    EXPECT_NEAR(ctx.m_afBary[0] + ctx.m_afBary[1] + ctx.m_afBary[2], 1.0f, 1e-6);
    EXPECT_NEAR(ctx.m_vHitInterpNormal.Length(), 1.0f, 1e-5);

    // A new query clears the results.
    ctx.SetupContext(true);
    EXPECT_EQ(ctx.m_dwState, 0x3u);
    EXPECT_EQ(ctx.m_fHitT, 1.0f);
}

TEST(RayCollisionContext, ObjectFilter)
{
    RayCollisionContext ctx;
    EXPECT_EQ(ctx.m_pfnCallback, nullptr);
    EXPECT_EQ(ctx.m_dwAccepted, 0xFFFFFFFFu);
    ctx.CollideAllObjects();
    EXPECT_TRUE(ctx.m_pfnCallback(Handle<BaseObject>(), nullptr));
}

// A ray through the edge two triangles share hits one of them: a quad split along its diagonal
// lets nothing through it, slanted or vertical, whatever the rounding of each triangle's test.
TEST(RayCollisionContext, RaysThroughASharedEdgeNeverPassBetweenTheTriangles)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<f32> coord(-50.0f, 50.0f);
    std::uniform_real_distribution<f32> along(0.01f, 0.99f);
    int missed = 0;
    for (int quad = 0; quad < 200; ++quad)
    {
        // A floor quad a b c d (counter-clockwise from above), split along a-c.
        const f32 h = coord(rng);
        const Vector3 a(coord(rng) - 60.0f, coord(rng) - 60.0f, h);
        const Vector3 c(coord(rng) + 60.0f, coord(rng) + 60.0f, h);
        const Vector3 b(c.x, a.y, h), d(a.x, c.y, h);
        const Tri halves[] = {{a, b, c}, {a, c, d}};
        for (int k = 0; k < 20; ++k)
        {
            const Vector3 onEdge = a + (c - a) * along(rng);
            for (const Vector3& delta : {Vector3(0, 0, -100), Vector3(7.3f, -3.1f, -100)})
            {
                RayCollisionContext ctx = RayFrom(onEdge - delta * 0.5f, delta);
                bool hit = false;
                for (const Tri& t : halves)
                    hit = TriTest(ctx, t) || hit;
                missed += !hit;
                if (hit)
                {
                    EXPECT_NEAR(ctx.m_fHitT, 0.5f, 1e-4);
                }
            }
        }
    }
    EXPECT_EQ(missed, 0);
}

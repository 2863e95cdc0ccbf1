/*
 * Checks the oriented box, a frame m whose translation is its centre, and a size of half-extents
 * along the frame's columns, against points, triangles, axis-aligned boxes and other oriented
 * boxes. Randomised tests draw shapes from a seeded RandomShapes. The reference tests compare each
 * float answer with the double-precision SeparatingGap, where a negative gap means overlap, and
 * skip pairs within kBand of zero as too close to call. They then require the share of hits to lie
 * in a middle band, so both answers are exercised. Fixed cases cover touching shapes, conversion
 * to and from axis-aligned boxes, the reach box, splitting and enclosing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Common/math/OrientedBoundingBox.h"
#include "tests/Common/math/GeometryReference.h"

using geomtest::DVec;
using mathtest::ToD;

namespace
{
// Beyond this gap (either way) the float tests must agree with the double reference.
constexpr double kBand = 1e-3;

// Sets the frame and half-extents directly, deriving nothing from corners; size is half the box's
// span along each frame column, as the conversion test below shows.
OrientedBoundingBox Box(const Matrix3& m, const Vector3& size)
{
    OrientedBoundingBox box;
    box.m = m;
    box.size = size;
    return box;
}

// Identity frame with half-extent 1, so the cube spans -1 to 1 on every axis; the touching
// triangle cases lie on those faces.
OrientedBoundingBox UnitCube()
{
    return Box(Matrix3::I, Vector3(1.0f));
}
}

TEST(OrientedBoundingBox, FromAxisAlignedBoxKeepsCornerNumbering)
{
    AxisAlignedBoundingBox aabb;
    aabb.m_vecMin = Vector3(0, 0, 0);
    aabb.m_vecMax = Vector3(2, 4, 6);
    const OrientedBoundingBox box(aabb);
    // Bounds (0,0,0) to (2,4,6) give centre (1,2,3) and half-extents (1,2,3); tolerance 0 demands
    // exact values, which halving these numbers can give.
    mathtest::ExpectNear(box.m.GetTranslation(), Vector3(1, 2, 3), 0);
    mathtest::ExpectNear(box.size, Vector3(1, 2, 3), 0);
    // Corner i of the box must be corner i of the bounds, so code that indexes corners can switch
    // between the two forms.
    for (int i = 0; i < 8; ++i)
        mathtest::ExpectNear(box.GetVertex(i), aabb.GetVertex(i, nullptr), 0);

    AxisAlignedBoundingBox back;
    // Going back to bounds through an identity frame must reproduce the original bounds exactly.
    back.Set(box);
    mathtest::ExpectNear(back.m_vecMin, aabb.m_vecMin, 0);
    mathtest::ExpectNear(back.m_vecMax, aabb.m_vecMax, 0);
}

TEST(OrientedBoundingBox, WorldBoxOfATurnedBoxIsTight)
{
    // The fixed seed keeps every run on the same 50 boxes.
    geomtest::RandomShapes shapes(7);
    for (int n = 0; n < 50; ++n)
    {
        const OrientedBoundingBox box = Box(shapes.Frame(10), shapes.Extents());
        AxisAlignedBoundingBox world;
        // Set from an oriented box must give the bounds of its eight corners, not a looser box;
        // 1e-4 only absorbs rounding.
        world.Set(box);
        AxisAlignedBoundingBox corners;
        Vector3 v[8];
        for (int i = 0; i < 8; ++i)
            v[i] = box.GetVertex(i);
        corners.Set(v, 8);
        mathtest::ExpectNear(world.m_vecMin, corners.m_vecMin, 1e-4);
        mathtest::ExpectNear(world.m_vecMax, corners.m_vecMax, 1e-4);
    }
}

TEST(OrientedBoundingBox, PointTestIsInclusiveAndUndoesUniformScale)
{
    struct Case
    {
        // sizeX is the local half-extent along x, worldX the point's signed world distance from
        // the centre along that axis, and inside the expected answer.
        f32 scale, sizeX, worldX;
        bool inside;
    };
    const Case cases[] = {
        {1.0f, 1.5f, 1.5f, true},  // on the face
        {1.0f, 1.5f, 1.7f, false}, // beyond it
        {1.0f, 1.5f, -1.5f, true},
        {2.0f, 1.5f, 3.0f, true}, // local 1.5 in a box scaled by 2
        {2.0f, 1.4f, 3.0f, false},
    };
    for (const Case& c : cases)
    {
        // Arbitrary rotation and offset with a uniform scale, so Intersect has to undo the scale
        // to compare against the local half-extent.
        Matrix3 m = mathtest::Frame(0.4f, -0.3f, 1.1f, Vector3(5, -2, 7), c.scale);
        const OrientedBoundingBox box = Box(m, Vector3(c.sizeX, 1.0f, 1.0f));
        // Stepping worldX / scale along column 0 lands at local x = worldX / scale: scale 2 and
        // worldX 3 give local 1.5, on the face for sizeX 1.5 and outside for sizeX 1.4.
        const Vector3 p = m.GetTranslation() + m.GetColumn(0) * (c.worldX / c.scale);
        // A point exactly on a face counts as inside, on either side of the centre.
        EXPECT_EQ(box.Intersect(p), c.inside) << c.scale << " " << c.sizeX << " " << c.worldX;
    }
}

TEST(OrientedBoundingBox, BoxesAgreeWithTheDoubleReference)
{
    geomtest::RandomShapes shapes(11);
    int decided = 0, hits = 0;
    for (int n = 0; n < 4000; ++n)
    {
        // Frame of box b, offset up to 3.5 from box a, which sits at the origin on the world axes.
        const Matrix3 m = shapes.Frame(3.5f);
        const Vector3 a = shapes.Extents();
        const Vector3 b = shapes.Extents();
        const DVec zero{0, 0, 0};
        // Corners of both boxes in double precision: a at the origin on world axes, b placed by m.
        const auto pa = geomtest::BoxCorners(Matrix3::I, zero, ToD(a));
        const auto pb = geomtest::BoxCorners(m, ToD(m.GetTranslation()), ToD(b));
        const auto world = geomtest::Columns(Matrix3::I);
        // Face normals of both boxes, with the world axes and m's columns passed as the two sets
        // of edge directions from which CandidateAxes forms further axes.
        auto faces = world;
        for (const DVec& c : geomtest::Columns(m))
            faces.push_back(c);
        const double gap = geomtest::SeparatingGap(pa, pb, geomtest::CandidateAxes(faces, world, geomtest::Columns(m)));
        // Near-touching pairs, where float and double may rightly disagree, are neither tested nor
        // counted.
        if (std::fabs(gap) < kBand)
            continue;
        ++decided;
        hits += gap < 0 ? 1 : 0;
        // OBB_Intersect takes b's frame relative to a, then a's half-extents, then b's.
        ASSERT_EQ(OBB_Intersect(m, a, b), gap < 0) << "pair " << n << " gap " << gap;

        // The same pair through the oriented box's own test of an axis-aligned box.
        AxisAlignedBoundingBox aabb;
        // Same centre and half-extents as a, so this is box a in axis-aligned form.
        aabb.m_vecMin = -a;
        aabb.m_vecMax = a;
        ASSERT_EQ(Box(m, b).Intersect(aabb), gap < 0) << "pair " << n;
    }
    // At least a fifth and at most four fifths of the decided pairs must hit, so neither answer
    // goes untested.
    EXPECT_GT(hits, decided / 5);
    EXPECT_LT(hits, decided * 4 / 5);
}

// The oriented box's test of an axis-aligned box answers exactly as the full pair test of the
// two, for boxes apart along a world axis, touching, and overlapping, at every offset.
TEST(OrientedBoundingBox, ItsAxisAlignedBoxTestAnswersAsThePairTest)
{
    geomtest::RandomShapes shapes(23);
    int hits = 0;
    constexpr int kPairs = 20000;
    for (int n = 0; n < kPairs; ++n)
    {
        const OrientedBoundingBox box = Box(shapes.Frame(4.0f), shapes.Extents());
        AxisAlignedBoundingBox aabb;
        aabb.m_vecMin = shapes.Point(3.0f);
        aabb.m_vecMax = aabb.m_vecMin + shapes.Extents() * 2.0f;
        // The pair's frame is the box's rotation with the offset between the two centres; both
        // boxes are symmetric about their centres, so the offset's sign does not change the
        // answer.
        Matrix3 pair = box.m;
        pair.SetTranslation(aabb.Center() - box.m.GetTranslation());
        // The axis-aligned box goes first as the box on world axes, given by half its span.
        const bool bPair = OBB_Intersect(pair, (aabb.m_vecMax - aabb.m_vecMin) * 0.5f, box.size);
        ASSERT_EQ(box.Intersect(aabb), bPair) << "pair " << n;
        hits += bPair ? 1 : 0;
    }
    // Between 10% and 90% hits, so both answers are compared.
    EXPECT_GT(hits, kPairs / 10);
    EXPECT_LT(hits, kPairs * 9 / 10);
}

// Every axis-aligned box the oriented box meets also meets its reach box: boxes placed at random,
// and boxes whose face lies exactly on the oriented box's reach along a world axis, at several
// scales of the world.
TEST(OrientedBoundingBox, EveryBoxItMeetsMeetsItsReachBox)
{
    geomtest::RandomShapes shapes(41);
    int met = 0, touching = 0, passed = 0;
    // Larger scales move the numbers to coarser floats, where rounding in the reach box is larger
    // in absolute terms.
    for (const f32 scale : {1.0f, 100.0f, 10000.0f})
        for (int n = 0; n < 20000; ++n)
        {
            const OrientedBoundingBox box = Box(shapes.Frame(4.0f * scale), shapes.Extents() * scale);
            const AxisAlignedBoundingBox reach = box.ReachBox();
            AxisAlignedBoundingBox aabb;
            aabb.m_vecMin = shapes.Point(3.0f * scale);
            aabb.m_vecMax = aabb.m_vecMin + shapes.Extents() * (2.0f * scale);
            // Odd n replace the random box with one whose face is placed right at the oriented
            // box's world extent.
            if (n % 2)
            {
                // Across the oriented box's centre, laid against its extent along one world
                // axis, a unit in the last place either way.
                const int axis = n % 3;
                const Vector3 centre = box.m.GetTranslation();
                // Centred on the box, so the other two axes overlap and only the chosen axis
                // decides.
                aabb = {centre - shapes.Extents() * scale, centre + shapes.Extents() * scale};
                f32 extent = 0.0f;
                // World half-extent along the axis: each half-extent times the absolute component
                // of its column on that axis.
                for (int j = 0; j < 3; ++j)
                    extent += box.size[j] * std::fabs(box.m.m[axis][j]);
                // One ulp inside or beyond the extent: n = 1 gives axis 1 and (n / 2) % 2 = 0,
                // nudging down so the boxes overlap by an ulp; n = 3 gives axis 0 and nudges up,
                // just clear.
                const f32 face = std::nextafter(centre[axis] + extent, (n / 2) % 2 ? 1e30f : -1e30f);
                // Keeping the width moves the whole box, so its minimum face lands on face.
                const f32 width = aabb.m_vecMax[axis] - aabb.m_vecMin[axis];
                aabb.m_vecMin[axis] = face;
                aabb.m_vecMax[axis] = face + width;
            }
            const bool bMeets = box.Intersect(aabb);
            // Only one direction is required: the reach box may be larger, but must never miss a
            // box the oriented box meets.
            ASSERT_TRUE(!bMeets || reach.Intersect(aabb)) << "scale " << scale << " box " << n;
            met += bMeets ? 1 : 0;
            touching += bMeets && n % 2 ? 1 : 0;
            passed += reach.Intersect(aabb) ? 0 : 1;
        }
    // Each kind must occur often: many meetings, many touching cases among them, and many boxes
    // the reach box turns away, so a reach box of everything would fail.
    EXPECT_GT(met, 5000);
    EXPECT_GT(touching, 1000);
    EXPECT_GT(passed, 10000);
}

// A box of infinite or undefined numbers has the whole space as its reach.
TEST(OrientedBoundingBox, AReachBoxOfNumbersNotFiniteHoldsEverything)
{
    // Far out near the top of the float range, so only a reach box covering the whole space meets
    // it.
    const AxisAlignedBoundingBox far = {Vector3(1e30f), Vector3(2e30f)};
    // One bad component in the size, then one in the centre, each starting from a fresh unit cube.
    for (const f32 bad : {NAN, INFINITY})
    {
        OrientedBoundingBox box = UnitCube();
        box.size.y = bad;
        EXPECT_TRUE(box.ReachBox().Intersect(far)) << bad;
        box = UnitCube();
        box.m.SetTranslation(Vector3(0.0f, bad, 0.0f));
        EXPECT_TRUE(box.ReachBox().Intersect(far)) << bad;
    }
}

TEST(OrientedBoundingBox, TrianglesAgreeWithTheDoubleReference)
{
    geomtest::RandomShapes shapes(12);
    int decided = 0, hits = 0;
    for (int n = 0; n < 4000; ++n)
    {
        const OrientedBoundingBox box = Box(shapes.Frame(1.0f), shapes.Extents());
        const Vector3 centre = shapes.Point(3.0f);
        // Each vertex within 1.5 of a centre up to 3 from the origin, near a box whose frame
        // offset reaches 1.
        const Vector3 P[3] = {centre + shapes.Point(1.5f), centre + shapes.Point(1.5f), centre + shapes.Point(1.5f)};
        const std::vector<DVec> tri = {ToD(P[0]), ToD(P[1]), ToD(P[2])};
        const std::vector<DVec> edges = {geomtest::Sub(tri[1], tri[0]), geomtest::Sub(tri[2], tri[0]),
                                         geomtest::Sub(tri[2], tri[1])};
        // Axes: the box's three columns and the triangle's normal, with the box columns and the
        // triangle's three edges as the edge directions.
        auto faces = geomtest::Columns(box.m);
        faces.push_back(geomtest::Cross(edges[0], edges[1]));
        const double gap =
            geomtest::SeparatingGap(geomtest::BoxCorners(box.m, ToD(box.m.GetTranslation()), ToD(box.size)), tri,
                                    geomtest::CandidateAxes(faces, geomtest::Columns(box.m), edges));
        if (std::fabs(gap) < kBand)
            continue;
        ++decided;
        hits += gap < 0 ? 1 : 0;
        // Three vertices given separately; the expected answer is an overlap in the double
        // reference.
        ASSERT_EQ(box.Intersect(P[0], P[1], P[2]), gap < 0) << "pair " << n << " gap " << gap;
    }
    // Between 10% and 90% hits, so both answers are compared.
    EXPECT_GT(hits, decided / 10);
    EXPECT_LT(hits, decided * 9 / 10);
}

TEST(OrientedBoundingBox, TouchingShapesIntersect)
{
    // Boxes sharing a face; then 0.001 further apart along x.
    const Vector3 a(1, 1, 1), b(0.5f, 2, 1);
    Matrix3 m = Matrix3::I;
    // a spans x -1 to 1 and b, centred at 1.5 with half-extent 0.5, spans 1 to 2, so they share
    // the face x = 1 and must meet; the y offset 0.25 keeps them overlapping in y.
    m.SetTranslation(Vector3(1.5f, 0.25f, 0));
    EXPECT_TRUE(OBB_Intersect(m, a, b));
    m.SetTranslation(Vector3(1.501f, 0.25f, 0));
    EXPECT_FALSE(OBB_Intersect(m, a, b));

    const OrientedBoundingBox cube = UnitCube();
    struct Case
    {
        Vector3 p0, p1, p2;
        bool hit;
        const char* what;
    };
    const Case cases[] = {
        {{1, 0, 0}, {3, 1, 0}, {3, -1, 0}, true, "one corner on a face"},
        {{1, 1, 1}, {3, 3, 1}, {3, 1, 3}, true, "one corner on the box's corner"},
        {{-3, -3, 1.001f}, {3, -3, 1.001f}, {0, 3, 1.001f}, false, "parallel just above the top"},
        {{-3, -3, 1}, {3, -3, 1}, {0, 3, 1}, true, "lying in the top face's plane"},
        {{-3, 0, 0}, {0, 0, 0}, {3, 0, 0}, true, "degenerate, through the box"},
        {{-3, 0, 2}, {0, 0, 2}, {3, 0, 2}, false, "degenerate, above it"},
        {{2.6f, -0.1f, 0}, {-0.1f, 2.6f, 0}, {3, 3, 0}, false, "beside a vertical edge: only an edge axis separates"},
    };
    // In the last case the triangle overlaps the cube on x, y and z and along its normal, but its
    // edge from (2.6, -0.1) to (-0.1, 2.6) lies on x + y = 2.5 while the cube's nearest corner has
    // x + y = 2, so only the cross of that edge with the z column separates them.
    for (const Case& c : cases)
        EXPECT_EQ(cube.Intersect(c.p0, c.p1, c.p2), c.hit) << c.what;
}

// A follow camera's view box, 110 long, whose up axis rounding has tilted by about 1e-8 toward
// the view: its far end reaches 2 units through a wall (a triangle with a vertical edge, nearly
// parallel to that axis). The edge axis it forms with the box's up axis must not separate them.
TEST(OrientedBoundingBox, AnAxisNearlyParallelToAnEdgeDoesNotSeparate)
{
    OrientedBoundingBox view;
    const f32 frame[12] = {-0x1.95e3cp-1f, -0x1.3815fcp-1f, -0x1.a870fap-27f, 0x1.bdb098p+7f,
                           0x1.3815fcp-1f, -0x1.95e3cp-1f, -0x1.140204p-26f, -0x1.b1b54cp+6f,
                           0.0f,           -0x1.5c29e8p-26f, 1.0f,            0x1.dffffap+6f};
    std::copy(std::begin(frame), std::end(frame), view.m.a);
    view.m.ooScale = 1.0f;
    view.size = Vector3(0x1.b5d8fcp+1f, 55.0f, 0x1.4862bcp+1f);
    const Vector3 wall[3] = {{0, -150, 0}, {300, -150, 200}, {300, -150, 0}};
    EXPECT_TRUE(view.Intersect(wall[0], wall[1], wall[2]));
    // Moved 5 units away from the wall, it is clear of it.
    view.m.SetTranslation(view.m.GetTranslation() + Vector3(0.0f, 5.0f, 0.0f));
    EXPECT_FALSE(view.Intersect(wall[0], wall[1], wall[2]));
}

TEST(OrientedBoundingBox, HalvesThirdsAndUnitSubBoxes)
{
    // Unscaled frame, so the part sizes below can be compared with tolerance 0.
    const Matrix3 m = mathtest::Frame(0.3f, 0.2f, -0.7f, Vector3(4, 5, 6), 1.0f);
    const OrientedBoundingBox box = Box(m, Vector3(2, 3, 1.5f));
    // A part's centre expressed in the parent's local axes.
    auto localCentre = [&](const OrientedBoundingBox& part) {
        return m.VectorTransformByOrthogonalInverse(part.m.GetTranslation());
    };

    OrientedBoundingBox lo, hi;
    // Halving along local x: half-extent 2 gives two parts of half-extent 1, centred at local x -1
    // and 1.
    box.Split(0, lo, hi);
    mathtest::ExpectNear(localCentre(lo), Vector3(-1, 0, 0));
    mathtest::ExpectNear(localCentre(hi), Vector3(1, 0, 0));
    mathtest::ExpectNear(lo.size, Vector3(1, 3, 1.5f), 0);

    const OrientedBoundingBox tall = Box(m, Vector3(1, 3, 1));
    OrientedBoundingBox a, b, c;
    // Thirds along local y: half-extent 3 gives three parts of half-extent 1, centred at -2, 0 and
    // 2.
    tall.Split3(1, a, b, c);
    mathtest::ExpectNear(localCentre(a), Vector3(0, -2, 0));
    mathtest::ExpectNear(localCentre(b), Vector3(0, 0, 0));
    mathtest::ExpectNear(localCentre(c), Vector3(0, 2, 0));
    mathtest::ExpectNear(b.size, Vector3(1, 1, 1));

    // A uvw range of 0 to 1 on every axis selects the whole box.
    AxisAlignedBoundingBox uvw;
    uvw.m_vecMin = Vector3(0, 0, 0);
    uvw.m_vecMax = Vector3(1, 1, 1);
    OrientedBoundingBox same;
    same.Set(box, uvw);
    mathtest::ExpectNear(same.m.GetTranslation(), box.m.GetTranslation());
    mathtest::ExpectNear(same.size, box.size, 0);
    // Raising the x minimum to 0.5 selects the upper half, the same box as hi.
    uvw.m_vecMin.x = 0.5f;
    OrientedBoundingBox upper;
    upper.Set(box, uvw);
    mathtest::ExpectNear(upper.m.GetTranslation(), hi.m.GetTranslation());
    mathtest::ExpectNear(upper.size, hi.size, 0);
}

TEST(OrientedBoundingBox, EnclosingBoxCoversBothBoxes)
{
    geomtest::RandomShapes shapes(5);
    for (int n = 0; n < 30; ++n)
    {
        const OrientedBoundingBox a = Box(shapes.Frame(4), shapes.Extents());
        // The first pair is one box twice, the duplicate case.
        const OrientedBoundingBox b = n == 0 ? a : Box(shapes.Frame(4), shapes.Extents());
        OrientedBoundingBox both;
        both.Set(a, b);
        // The enclosing box is centred midway between the two centres.
        mathtest::ExpectNear(both.m.GetTranslation(), (a.m.GetTranslation() + b.m.GetTranslation()) * 0.5f);
        // Slightly grown against the rounding of corners that lie on its faces.
        OrientedBoundingBox grown = both;
        grown.size = both.size + Vector3(1e-4f);
        for (int i = 0; i < 8; ++i)
        {
            // Every corner of both boxes must lie in the grown box.
            EXPECT_TRUE(grown.Intersect(a.GetVertex(i))) << "pair " << n << " corner " << i;
            EXPECT_TRUE(grown.Intersect(b.GetVertex(i))) << "pair " << n << " corner " << i;
        }
    }
}

/*
 * Tests the Transformer clipper, which cuts the polygon held in the shared Transformer::clipList
 * against the planes whose bits are set in its vertices' outcodes, and leaves the result, with its
 * new vertex count, in the same list. The fixture registers user planes with SetClipPlane, then
 * Load writes positions and outcodes through outcodeFunc. Planes must therefore be set before
 * loading, and a list must be loaded again after Clip has overwritten it. Results are compared as
 * cycles, either with hand-worked polygons or with a plain Sutherland–Hodgman clipper.
 * ScreenClipper switches to homogeneous screen positions, the near plane and a clip rectangle, and
 * checks that world-space user planes are carried into screen space.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Common/math/Plane.h"
#include "Common/render/Transformer.h"

namespace
{
// The clipper set up for plain positions with user planes, as its geometric users set it.
class Clipper : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // All clip state is global, so each test starts with no user planes, no screen clipping,
        // no texture, colour or direction attributes, and outcodes taken against user planes only.
        Transformer::ClearClipPlanes();
        ClipVertex::sm_bScreenClip = false;
        ClipVertex::sm_nTCount = 0;
        ClipVertex::sm_nCCount = 0;
        ClipVertex::sm_nDCount = 0;
        Transformer::outcodeFunc = &Transformer::ClipOutcodes_User;
    }
    void TearDown() override { Transformer::ClearClipPlanes(); }

    // Fills the clip list with the polygon (and u = x in tex[0]) and its outcodes; the OR of them.
    static u32 Load(const std::vector<Vector3>& poly)
    {
        u32 any = 0;
        for (size_t i = 0; i < poly.size(); ++i)
        {
            ClipVertex& cv = Transformer::clipList[i];
            cv.pos = Vector4(poly[i].x, poly[i].y, poly[i].z, 1.0f);
            // Setting u = x makes interpolation easy to check: after clipping, a live tex[0] must
            // equal the vertex's own x.
            cv.tex[0] = poly[i].x;
            Transformer::outcodeFunc(cv.pos, cv);
            // The OR names every plane that at least one vertex lies outside, which is the set the
            // tests hand to Clip.
            any |= cv.outcode;
        }
        return any;
    }

    static std::vector<Vector3> Result(int n)
    {
        std::vector<Vector3> out;
        for (int i = 0; i < n; ++i)
        {
            const Vector4& p = Transformer::clipList[i].pos;
            out.push_back(Vector3(p.x, p.y, p.z));
        }
        return out;
    }
};

// Equal as cyclic sequences: the clipper may start the polygon at any of its vertices.
bool SameCycle(const std::vector<Vector3>& a, const std::vector<Vector3>& b)
{
    // Each rotation of a is tried against b with a 1e-5 tolerance; a reversed order does not
    // match.
    if (a.size() != b.size())
        return false;
    for (size_t start = 0; start < a.size(); ++start)
    {
        bool bSame = true;
        for (size_t i = 0; i < a.size() && bSame; ++i)
        {
            const Vector3& p = a[(start + i) % a.size()];
            const Vector3& q = b[i];
            bSame = std::fabs(p.x - q.x) < 1e-5f && std::fabs(p.y - q.y) < 1e-5f && std::fabs(p.z - q.z) < 1e-5f;
        }
        if (bSame)
            return true;
    }
    return false;
}
}

TEST_F(Clipper, PolygonsAgainstOneUserPlane)
{
    // Keep x >= 1.
    struct Case
    {
        std::vector<Vector3> in, out;
        const char* what;
    };
    // Worked case "vertex 0 out": edge (0,0)→(2,0) crosses x = 1 at t = 0.5, giving (1,0), and
    // edge (2,2)→(0,0) crosses at (1,1), so the lost corner is replaced by two cuts.
    const std::vector<Case> cases = {
        {{{2, 0, 0}, {3, 0, 0}, {2, 1, 0}}, {{2, 0, 0}, {3, 0, 0}, {2, 1, 0}}, "all inside"},
        {{{1, 0, 0}, {3, 0, 0}, {1, 1, 0}}, {{1, 0, 0}, {3, 0, 0}, {1, 1, 0}}, "two on the plane count inside"},
        {{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, {{1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 1, 0}}, "vertex 0 out: four"},
        {{{2, 0, 0}, {0, 0, 0}, {2, 2, 0}}, {{2, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 2, 0}}, "middle vertex out"},
        {{{2, 0, 0}, {2, 2, 0}, {0, 0, 0}}, {{2, 0, 0}, {2, 2, 0}, {1, 1, 0}, {1, 0, 0}}, "last vertex out"},
        {{{0, 0, 0}, {3, 0, 0}, {0, 3, 0}}, {{1, 0, 0}, {3, 0, 0}, {1, 2, 0}}, "two out, one run wrapping"},
        {{{3, 0, 0}, {0, 3, 0}, {0, 0, 0}}, {{3, 0, 0}, {1, 2, 0}, {1, 0, 0}}, "two out at the end"},
        {{{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}}, {{1, 2, 0}, {2, 2, 0}, {2, 0, 0}, {1, 0, 0}}, "square"},
        {{{3, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {3, 2, 0}},
         {{3, 0, 0}, {1, 0, 0}, {1, 2, 0}, {3, 2, 0}},
         "three out in the middle"},
        {{{0, 1, 0}, {0, 2, 0}, {3, 2, 0}, {3, 0, 0}, {0, 0, 0}},
         {{1, 2, 0}, {3, 2, 0}, {3, 0, 0}, {1, 0, 0}},
         "run from the end over vertex 0"},
    };
    // Plane(1, 0, 0, -1) is inside where x − 1 ≥ 0; as the first plane it takes slot 0, the
    // outcode bit 1 << 6 used below.
    ASSERT_EQ(Transformer::SetClipPlane(Plane(1, 0, 0, -1)), 0);
    for (const Case& c : cases)
    {
        const u32 any = Load(c.in);
        // The range 6..6 covers the single plane's bit; n is the number of vertices left in
        // clipList.
        const int n = Transformer::Clip(int(c.in.size()), 6, 6, any);
        EXPECT_TRUE(SameCycle(Result(n), c.out)) << c.what;
    }
}

TEST_F(Clipper, CutsInterpolateLiveAttributesOnly)
{
    Transformer::SetClipPlane(Plane(1, 0, 0, -1));
    // With sm_nTCount = 1, tex[0] is live and has to be interpolated along with the position.
    ClipVertex::sm_nTCount = 1;
    Load({{0, 0, 0}, {3, 0, 0}, {0, 3, 0}});
    // x ≥ 1 leaves (1,0), (3,0) and (1,2), so tex[0] must read 1, 3 and 1 at those positions.
    const int n = Transformer::Clip(3, 6, 6, 1u << 6);
    ASSERT_EQ(n, 3);
    for (int i = 0; i < n; ++i)
        EXPECT_FLOAT_EQ(Transformer::clipList[i].tex[0], Transformer::clipList[i].pos.x);
    // A cut point's own distance to the cut plane comes out as 0.
    EXPECT_EQ(Transformer::clipList[0].bc[6], 0.0f);
}

TEST_F(Clipper, SeveralUserPlanes)
{
    // The triangle clipped to the unit square's inside.
    const Plane planes[4] = {{1, 0, 0, 0}, {-1, 0, 0, 1}, {0, 1, 0, 0}, {0, -1, 0, 1}};
    for (const Plane& p : planes)
        Transformer::SetClipPlane(p);
    // The planes x ≥ 0, 1 − x ≥ 0, y ≥ 0 and 1 − y ≥ 0 fill bits 6 to 9, mask 0x3C0.
    EXPECT_EQ(Transformer::sm_dwClipPlaneMask, 0x3C0u);
    // The hypotenuse x + y = 3 passes outside the square's far corner, where 1 + 1 = 2, so the
    // whole unit square is left: four vertices.
    Load({{-1, -1, 0}, {4, -1, 0}, {-1, 4, 0}});
    // The range 6..11 spans all six user-plane bits, the same bits that 0xFC0 covers below.
    const int n = Transformer::Clip(3, 6, 11, Transformer::sm_dwClipPlaneMask);
    EXPECT_TRUE(SameCycle(Result(n), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));

    Load({{-1, -1, 0}, {4, -1, 0}, {-1, 4, 0}});
    // UserClipTri returns the surviving vertex count of the loaded triangle, four here as with
    // Clip.
    EXPECT_EQ(Transformer::UserClipTri(), 4);
    Load({{2, 2, 0}, {3, 2, 0}, {2, 3, 0}});
    EXPECT_EQ(Transformer::UserClipTri(), 0); // all outside one plane
    // Outside different planes and still nothing left.
    EXPECT_EQ(Load({{1.6f, 0.5f, 0}, {0.5f, -0.6f, 0}, {1.6f, -0.6f, 0}}), 0x180u);
    EXPECT_EQ(Transformer::Clip(3, Transformer::sm_dwClipPlaneMask), 0);
}

TEST_F(Clipper, SixUserPlanesAtMost)
{
    // Slots fill in order from 0 to 5, and a seventh plane is refused with −1.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Transformer::SetClipPlane(Plane(1, 0, 0, f32(i))), i);
    EXPECT_EQ(Transformer::SetClipPlane(Plane(0, 1, 0, 0)), -1);
    // Six planes set bits 6 to 11, and slot 5 holds w = 5 exactly as it was passed.
    EXPECT_EQ(Transformer::sm_dwClipPlaneMask, 0xFC0u);
    EXPECT_EQ(ClipVertex::sm_nClipPlaneCount, 6);
    EXPECT_EQ(Transformer::sm_aClipPlanes[5].w, 5.0f);
    // Clearing empties the mask and frees slot 0 for the next plane.
    Transformer::ClearClipPlanes();
    EXPECT_EQ(Transformer::sm_dwClipPlaneMask, 0u);
    EXPECT_EQ(Transformer::SetClipPlane(Plane(0, 0, 1, 0)), 0);
}

namespace
{
// The plain polygon clipper the table cases are checked against: each plane in turn keeps the
// inside vertices and adds the crossing of every edge that changes side.
std::vector<Vector4> ReferenceClip(std::vector<Vector4> poly, const std::vector<Vector4>& planes)
{
    // A vertex with da ≥ 0 is kept, and a sign change adds the crossing at t = da / (da − db); for
    // example, da = −1 and db = 2 give t = 1/3. Points on the plane count as inside.
    auto dot = [](const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; };
    for (const Vector4& plane : planes)
    {
        std::vector<Vector4> out;
        for (size_t i = 0; i < poly.size(); ++i)
        {
            const Vector4& a = poly[i];
            const Vector4& b = poly[(i + 1) % poly.size()];
            const f32 da = dot(plane, a), db = dot(plane, b);
            if (da >= 0.0f)
                out.push_back(a);
            if ((da >= 0.0f) != (db >= 0.0f))
            {
                const f32 t = da / (da - db);
                out.push_back(Vector4(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), a.w + t * (b.w - a.w)));
            }
        }
        poly = out;
    }
    return poly;
}

std::vector<Vector3> Dehomogenised(const std::vector<Vector4>& poly)
{
    std::vector<Vector3> out;
    for (const Vector4& p : poly)
        out.push_back(Vector3(p.x / p.w, p.y / p.w, p.z / p.w));
    return out;
}
}

TEST_F(Clipper, SixPlanesCutATriangleToNineVertices)
{
    // A regular hexagon of circumradius 1 and a triangle whose corners stick out through three
    // of its corners: every plane cuts, and the cuts add up to nine vertices.
    std::vector<Vector4> planes;
    for (int i = 0; i < 6; ++i)
    {
        // The normals −(cos a, sin a) point inward at 30°, 90° and so on. w = cos 30° is the
        // hexagon's apothem, so a point stays inside while its extent along a is at most about
        // 0.866.
        const f32 a = f32(M_PI) / 6.0f + f32(i) * f32(M_PI) / 3.0f;
        planes.push_back(Vector4(-std::cos(a), -std::sin(a), 0.0f, std::cos(f32(M_PI) / 6.0f)));
        Transformer::SetClipPlane(Plane(planes.back().x, planes.back().y, 0.0f, planes.back().w));
    }
    std::vector<Vector3> tri;
    std::vector<Vector4> tri4;
    for (int i = 0; i < 3; ++i)
    {
        // Corners at radius 1.5 and angles 0°, 120° and 240° stick out through hexagon corners at
        // radius 1, each crossing the two planes beside that corner, so all six planes cut.
        const f32 a = f32(i) * 2.0f * f32(M_PI) / 3.0f;
        tri.push_back(Vector3(1.5f * std::cos(a), 1.5f * std::sin(a), 0.0f));
        tri4.push_back(Vector4(tri.back().x, tri.back().y, 0.0f, 1.0f));
    }
    const std::vector<Vector3> expected = Dehomogenised(ReferenceClip(tri4, planes));
    ASSERT_EQ(expected.size(), 9u);

    const u32 any = Load(tri);
    // All six plane bits appear in the OR, giving 0xFC0.
    EXPECT_EQ(any, 0xFC0u);
    const int n = Transformer::Clip(3, any);
    EXPECT_TRUE(SameCycle(Result(n), expected));
    // Clip left its output in clipList, so the triangle is loaded again before UserClipTri.
    Load(tri);
    EXPECT_EQ(Transformer::UserClipTri(), 9);
    EXPECT_TRUE(SameCycle(Result(9), expected));
}

// Clipping of homogeneous screen positions by the near plane and the clip rectangle, as the
// drawing path sets it up.
class ScreenClipper : public Clipper
{
protected:
    void SetUp() override
    {
        Clipper::SetUp();
        m_SavedMin = Transformer::clipMin;
        m_SavedMax = Transformer::clipMax;
        // The rectangle runs from x = 10 to 100 and y = 20 to 80; the shared previous values are
        // restored in TearDown.
        Transformer::clipMin = Vector2(10.0f, 20.0f);
        Transformer::clipMax = Vector2(100.0f, 80.0f);
        ClipVertex::sm_bScreenClip = true;
        // General outcodes test both the near plane and the rectangle.
        Transformer::outcodeFunc = &Transformer::ClipOutcodes_General;
    }
    void TearDown() override
    {
        Transformer::clipMin = m_SavedMin;
        Transformer::clipMax = m_SavedMax;
        ClipVertex::sm_bScreenClip = false;
        Clipper::TearDown();
    }
    // The five frustum planes in the order of their outcode bits.
    static std::vector<Vector4> FrustumPlanes()
    {
        // Inside means z ≥ 0, x − 10w ≥ 0, 100w − x ≥ 0, 80w − y ≥ 0 and y − 20w ≥ 0, that is 10 ≤
        // x/w ≤ 100 and 20 ≤ y/w ≤ 80 for positive w, with bits 0x1 to 0x10 in that order.
        return {Vector4(0, 0, 1, 0), Vector4(1, 0, 0, -10), Vector4(-1, 0, 0, 100), Vector4(0, -1, 0, 80),
                Vector4(0, 1, 0, -20)};
    }
    Vector2 m_SavedMin, m_SavedMax;
};

TEST_F(ScreenClipper, OutcodesOfTheNearPlaneAndTheRectangle)
{
    struct Case
    {
        Vector4 p;
        u32 outcode;
        const char* what;
    };
    // For (20, 40, 0, 2), x/w = 10 and z = 0 both lie on the boundary, so the point is inside. For
    // (250, 300, 1, 2), x/w = 125 and y/w = 150, giving 0x4 | 0x8 = 0xC.
    const Case cases[] = {
        {{50, 50, 0.5f, 1}, 0, "inside"},
        {{20, 40, 0, 2}, 0, "on the near plane and the left edge (w = 2)"},
        {{50, 50, -0.1f, 1}, 0x1, "behind the near plane"},
        {{9, 50, 0.5f, 1}, 0x2, "left"},
        {{101, 50, 0.5f, 1}, 0x4, "right"},
        {{50, 81, 0.5f, 1}, 0x8, "below"},
        {{50, 19, 0.5f, 1}, 0x10, "above"},
        {{250, 300, 1, 2}, 0xC, "right and below at w = 2"},
    };
    for (const Case& c : cases)
    {
        ClipVertex v;
        Transformer::ClipOutcodes_General(c.p, v);
        EXPECT_EQ(v.outcode, c.outcode) << c.what;
        // ClipOutcodes_Near must keep only bit 0x1 of the general code.
        Transformer::ClipOutcodes_Near(c.p, v);
        EXPECT_EQ(v.outcode, c.outcode & 1u) << c.what;
    }
}

TEST_F(ScreenClipper, TrianglesAgainstTheFrustumMatchThePlainClipper)
{
    const std::vector<std::vector<Vector4>> tris = {
        {{0, 50, 0.5f, 1}, {60, 40, 0.5f, 1}, {60, 70, 0.5f, 1}},          // one corner left
        {{50, 50, -1, 2}, {120, 60, 1, 4}, {40, 90, 2, 2}},                // near, right and bottom
        {{-50, -50, 0.5f, 1}, {300, -20, 0.5f, 1}, {50, 300, 0.5f, 1}},    // round the whole rectangle
        {{50, 50, 0.5f, 1}, {60, 60, 0.6f, 1}, {70, 50, 0.7f, 1}},         // inside
    };
    for (const std::vector<Vector4>& tri : tris)
    {
        u32 any = 0;
        for (int i = 0; i < 3; ++i)
        {
            ClipVertex& cv = Transformer::clipList[i];
            cv.pos = tri[i];
            // rw holds 1/w on input, and every output vertex, cuts included, must keep rw equal to
            // 1/pos.w.
            cv.rw = 1.0f / tri[i].w;
            Transformer::outcodeFunc(cv.pos, cv);
            any |= cv.outcode;
        }
        // The reference clips in homogeneous space against all five planes and only divides by w
        // afterwards.
        const std::vector<Vector3> expected = Dehomogenised(ReferenceClip(tri, FrustumPlanes()));
        const int n = Transformer::Clip(3, any);
        std::vector<Vector4> got;
        for (int i = 0; i < n; ++i)
        {
            got.push_back(Transformer::clipList[i].pos);
            EXPECT_FLOAT_EQ(Transformer::clipList[i].rw, 1.0f / Transformer::clipList[i].pos.w);
        }
        EXPECT_TRUE(SameCycle(Dehomogenised(got), expected)) << "triangle at " << tri[0].x << ", " << tri[0].y;
    }
}

TEST_F(ScreenClipper, UserPlanesGivenInWorldSpaceTestScreenPositions)
{
    const Matrix4 saved = Transformer::screen2world, savedT = Transformer::screen2worldT;
    Matrix4 m;
    for (int i = 0; i < 16; ++i)
        m.a[i] = f32((i * 7) % 5) - 1.5f;
    Transformer::screen2world = m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            Transformer::screen2worldT.m[r][c] = m.m[c][r];
    const Vector4 plane(0.5f, -1.0f, 2.0f, 3.0f);
    ASSERT_EQ(Transformer::SetClipPlane(Plane(plane.x, plane.y, plane.z, plane.w)), 0);
    const Vector4 s(3.0f, -2.0f, 0.25f, 2.0f);
    Vector4 w;
    f32* out = &w.x;
    for (int r = 0; r < 4; ++r)
        out[r] = m.m[r][0] * s.x + m.m[r][1] * s.y + m.m[r][2] * s.z + m.m[r][3] * s.w;
    const Vector4& stored = Transformer::sm_aClipPlanes[0];
    // The stored plane must give the same value on s as the world plane gives on m·s, which holds
    // when it equals mᵀ·plane.
    EXPECT_NEAR(stored.x * s.x + stored.y * s.y + stored.z * s.z + stored.w * s.w,
                plane.x * w.x + plane.y * w.y + plane.z * w.z + plane.w * w.w, 1e-4f);
    Transformer::screen2world = saved;
    Transformer::screen2worldT = savedT;
}

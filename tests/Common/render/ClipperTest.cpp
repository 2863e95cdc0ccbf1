#include <gtest/gtest.h>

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
            cv.tex[0] = poly[i].x;
            Transformer::outcodeFunc(cv.pos, cv);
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
    ASSERT_EQ(Transformer::SetClipPlane(Plane(1, 0, 0, -1)), 0);
    for (const Case& c : cases)
    {
        const u32 any = Load(c.in);
        const int n = Transformer::Clip(int(c.in.size()), 6, 6, any);
        EXPECT_TRUE(SameCycle(Result(n), c.out)) << c.what;
    }
}

TEST_F(Clipper, CutsInterpolateLiveAttributesOnly)
{
    Transformer::SetClipPlane(Plane(1, 0, 0, -1));
    ClipVertex::sm_nTCount = 1;
    Load({{0, 0, 0}, {3, 0, 0}, {0, 3, 0}});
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
    EXPECT_EQ(Transformer::sm_dwClipPlaneMask, 0x3C0u);
    Load({{-1, -1, 0}, {4, -1, 0}, {-1, 4, 0}});
    const int n = Transformer::Clip(3, 6, 11, Transformer::sm_dwClipPlaneMask);
    EXPECT_TRUE(SameCycle(Result(n), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));

    Load({{-1, -1, 0}, {4, -1, 0}, {-1, 4, 0}});
    EXPECT_EQ(Transformer::UserClipTri(), 4);
    Load({{2, 2, 0}, {3, 2, 0}, {2, 3, 0}});
    EXPECT_EQ(Transformer::UserClipTri(), 0); // all outside one plane
    // Outside different planes and still nothing left.
    EXPECT_EQ(Load({{1.6f, 0.5f, 0}, {0.5f, -0.6f, 0}, {1.6f, -0.6f, 0}}), 0x180u);
    EXPECT_EQ(Transformer::Clip(3, Transformer::sm_dwClipPlaneMask), 0);
}

TEST_F(Clipper, SixUserPlanesAtMost)
{
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Transformer::SetClipPlane(Plane(1, 0, 0, f32(i))), i);
    EXPECT_EQ(Transformer::SetClipPlane(Plane(0, 1, 0, 0)), -1);
    EXPECT_EQ(Transformer::sm_dwClipPlaneMask, 0xFC0u);
    EXPECT_EQ(ClipVertex::sm_nClipPlaneCount, 6);
    EXPECT_EQ(Transformer::sm_aClipPlanes[5].w, 5.0f);
    Transformer::ClearClipPlanes();
    EXPECT_EQ(Transformer::sm_dwClipPlaneMask, 0u);
    EXPECT_EQ(Transformer::SetClipPlane(Plane(0, 0, 1, 0)), 0);
}

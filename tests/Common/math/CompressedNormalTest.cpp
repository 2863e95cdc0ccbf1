/*
 * Checks the cube-map normal quantiser, which maps a direction to an index into a table of six
 * faces of 13 by 13 grid points, 169 per face. Packed words hold three 10-bit indices. The fixture
 * builds the shared static table before each test, and a repeated build leaves it as it is. The
 * tests cover face choice, the table's contents, unpacking, fields past the table's end, which
 * read as +Z, and degenerate input.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Common/math/CompressedNormal.h"
#include "tests/Common/math/MathTestSupport.h"
#include "tests/Common/base/ArchiveTestSupport.h"

using namespace mathtest;

namespace
{
class CompressedNormalTest : public ::testing::Test
{
protected:
    void SetUp() override { CompressedNormal::Initialise(); }
};

// Places a in bits 0-9, b in bits 10-19 and c in bits 20-29; each value must fit in ten bits.
u32 Pack(u32 a, u32 b, u32 c)
{
    return a | b << 10 | c << 20;
}
}

TEST_F(CompressedNormalTest, QuantiserPicksFaceAndGridStep)
{
    struct Case
    {
        Vector3 n;
        u32 index;
    };
    // Face centres step by 169: +x 84, -x 253, +y 422, -y 591, +z 760, -z 929. Ties go to x, as
    // (1, 1, 0) and (1, 1, 1) show, and length does not matter: (-3, 0, 0) matches (-1, 0, 0), and
    // (1, -1, 0) matches (0.5, -0.5, 0).
    const Case cases[] = {
        {{1, 0, 0}, 84},   {{-1, 0, 0}, 253}, {{0, 1, 0}, 422},         {{0, -1, 0}, 591},
        {{0, 0, 1}, 760},  {{0, 0, -1}, 929}, {{1, 1, 0}, 90},          {{1, 1, 1}, 168},
        {{0.5f, -0.5f, 0}, 78}, {{1, -1, 0}, 78}, {{-3, 0, 0}, 253},
        {{0.25f, 0.75f, -0.5f}, 338 + 2 * 13 + 8}, // y face: row from z 2.5, column from x 8.5
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CompressedNormal::GetIndex(c.n), c.index) << c.n.x << ' ' << c.n.y << ' ' << c.n.z;
        // The simple-cube variant must agree on every case.
        EXPECT_EQ(CompressedNormal::GetIndexSimpleCube(c.n), c.index);
    }
}

TEST_F(CompressedNormalTest, TableHoldsTheNormalisedGrid)
{
    ExpectNear(CompressedNormal::GetNormal(84), Vector3(1, 0, 0), 1e-7);
    ExpectNear(CompressedNormal::GetNormal(422), Vector3(0, 1, 0), 1e-7);
    ExpectNear(CompressedNormal::GetNormal(929), Vector3(0, 0, -1), 1e-7);
    // The grid accumulates the single-precision step: the middle value is not exactly 0 and the
    // last is just above 1.
    EXPECT_EQ(CompressedNormal::GetNormal(84).y, 8.940697e-08f);
    // Index 168 is the last grid point of the +x face; its equal y and z exceed x because the
    // accumulated step runs just past 1.
    const Vector3 corner = CompressedNormal::GetNormal(168);
    EXPECT_GT(corner.y, corner.x);
    EXPECT_EQ(corner.y, corner.z);
    // Index 0 is the first grid point of the +x face, where y and z are -1.
    ExpectNear(CompressedNormal::GetNormal(0), Vector3(1, -1, -1).GetNormalised(), 1e-6);
    // Every entry has unit length and survives a round trip through GetIndex.
    for (u32 i = 0; i < CompressedNormal::N_PER_CUBE; ++i)
    {
        const Vector3 n = CompressedNormal::GetNormal(i);
        EXPECT_NEAR(n.Length(), 1.0f, 1e-6f) << i;
        // Quantising a table direction gives that direction back (edge duplicates may come back
        // under another face's index).
        ExpectNear(CompressedNormal::GetNormal(CompressedNormal::GetIndex(n)), n, 1e-6);
    }
}

TEST_F(CompressedNormalTest, PackedWordsHoldThreeIndices)
{
    Vector3 a, b, c;
    // The top two bits, above the three fields, are ignored.
    CompressedNormal::GetNormals(Pack(84, 422, 760) | 0xC0000000u, &a, &b, &c);
    ExpectNear(a, Vector3::AxisX, 1e-7);
    ExpectNear(b, Vector3::AxisY, 1e-7);
    ExpectNear(c, Vector3::AxisZ, 1e-7);
    const Vector3 *pa, *pb, *pc;
    // GetNormalPtrs gives addresses inside SimpleCubeTable rather than copies.
    CompressedNormal::GetNormalPtrs(Pack(7, 1013, 500), pa, pb, pc);
    EXPECT_EQ(pa, &CompressedNormal::SimpleCubeTable[7]);
    EXPECT_EQ(pb, &CompressedNormal::SimpleCubeTable[1013]);
    EXPECT_EQ(pc, &CompressedNormal::SimpleCubeTable[500]);
}

TEST_F(CompressedNormalTest, IndicesPastTheTableReadAsUp)
{
    // A word from a file may carry any 10-bit field; fields of 1014 to 1023 read as +Z.
    Vector3 a, b, c;
    // Field a is 5, field b is 1023 and so reads as +Z, and field c is 0.
    CompressedNormal::GetNormals(0x000FFC00u | 5u, &a, &b, &c);
    ExpectNear(a, CompressedNormal::GetNormal(5), 0);
    ExpectNear(b, Vector3::AxisZ, 0);
    ExpectNear(c, CompressedNormal::GetNormal(0), 0);
    const Vector3 *pa, *pb, *pc;
    CompressedNormal::GetNormalPtrs(Pack(1014, 1023, 1020), pa, pb, pc);
    for (const Vector3* p : {pa, pb, pc})
        ExpectNear(*p, Vector3::AxisZ, 0);

    DialogRecorder dialogs;
    // GetNormal on an out-of-range index also returns +Z, but raises one assertion dialog per
    // call, three in all.
    for (u32 index : {1014u, 1023u, 0xFFFFFFFFu})
        ExpectNear(CompressedNormal::GetNormal(index), Vector3::AxisZ, 0);
    ASSERT_EQ(DialogRecorder::Texts().size(), 3u);
    EXPECT_EQ(DialogRecorder::Texts()[0], "index>=0 && index<N_PER_CUBE");
}

TEST_F(CompressedNormalTest, DegenerateDirectionsStayInsideTheTable)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 inf = std::numeric_limits<f32>::infinity();
    // Zero, NaN and infinite components must still give an index inside the table.
    for (const Vector3& n : {Vector3::Zero, Vector3(nan, 1, 0), Vector3(nan), Vector3(inf, inf, 0), Vector3(1, nan, 0)})
        EXPECT_LT(CompressedNormal::GetIndex(n), CompressedNormal::N_PER_CUBE);
}

TEST_F(CompressedNormalTest, InitialiseBuildsOnce)
{
    // The table is static and shared by every test, so the entry is restored afterwards.
    const Vector3 saved = CompressedNormal::SimpleCubeTable[3];
    CompressedNormal::SimpleCubeTable[3] = Vector3(9.0f);
    // A second Initialise leaves the changed entry alone, showing the table is built only once.
    CompressedNormal::Initialise();
    EXPECT_EQ(CompressedNormal::SimpleCubeTable[3].x, 9.0f);
    CompressedNormal::SimpleCubeTable[3] = saved;
}

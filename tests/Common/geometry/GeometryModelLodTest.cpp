// Face corners carried down the level-of-detail collapse chain with their change lists.
#include <gtest/gtest.h>

#include "tests/Common/geometry/ModelFileTestSupport.h"

using namespace modelfile;

namespace
{
// Five vertices above a base of 1: 4 collapses into 3, 3 into 2, 2 into 0, 1 into 0. Vertex 3's
// texture list holds (3, 7), (5, 9); vertex 4's turns 9 into 1; vertex 3's normal list turns
// normal 1000 into 20.
struct CollapseChain : testing::Test
{
    void SetUp() override
    {
        Fill(m.Vertices, std::vector<Vector3>(5, Vector3::Zero));
        Fill(m.TexCoords, std::vector<Vector2>(10, Vector2(0, 0)));
        m.m_nLodBase = 1;
        m.m_nLodLevels = 1;
        m.m_pLodVertexCounts = Table({1, 5});
        m.m_pLodVertexRemap = Table({0, 0, 2, 3});
        // Positions counted from the base: lists of vertices 1-4 and the end, then the lists.
        m.m_pLodTexRemap = Table({6, 6, 6, 10, 12, 3, 7, 5, 9, 9, 1});
        m.m_pLodNormalRemap = Table({6, 6, 6, 8, 8, 1000, 20});
    }
    GeometryModel m;
};
} // namespace

TEST_F(CollapseChain, ACornerFollowsTheChainTakingEachVertexsChanges)
{
    const struct
    {
        u16 v, tex;
        u32 norm;
        int lodvertices;
        u16 expectV, expectTex;
        u32 expectNorm;
    } rows[] = {
        {4, 5, 1000, 5, 4, 5, 1000},  // in use: nothing changes
        {3, 5, 1000, 3, 2, 9, 20},    // (5, 9) taken, normal changed
        {3, 4, 7, 3, 2, 4, 7},        // 4 lies between the pairs: unchanged
        {3, 6, 7, 3, 2, 6, 7},        // 6 is past the last pair
        {3, 3, 7, 3, 2, 7, 7},        // (3, 7)
        {4, 9, 5, 3, 2, 1, 5},        // vertex 4 turns 9 into 1, then vertex 3 has nothing for 1
        {4, 5, 1000, 2, 0, 9, 20},    // 4: 5 stays; 3: 5 becomes 9; 2 has no list; ends at 0 below 2
        {4, 5, 1000, 0, 0, 5, 1000},  // no vertices in use: vertex 0, indices as stored
    };
    for (const auto& row : rows)
    {
        u16 tex = row.tex;
        u32 norm = row.norm;
        EXPECT_EQ(m.ResolveCorner(row.v, &tex, &norm, row.lodvertices), row.expectV) << row.v << " " << row.lodvertices;
        EXPECT_EQ(tex, row.expectTex) << row.v << " " << row.lodvertices;
        EXPECT_EQ(norm, row.expectNorm) << row.v << " " << row.lodvertices;
    }
}

TEST_F(CollapseChain, WithoutIndicesOrTablesOnlyTheVertexMoves)
{
    EXPECT_EQ(m.ResolveCorner(4, nullptr, nullptr, 3), 2);
    S_Mem::Free(m.m_pLodTexRemap);
    m.m_pLodTexRemap = nullptr;
    u16 tex = 5;
    EXPECT_EQ(m.ResolveCorner(3, &tex, nullptr, 3), 2);
    EXPECT_EQ(tex, 5);
}

// The alpha cache: primitives stored with their passes, sorted far to near by their mean view
// depth, and flushed into the render passes in part or whole, with depth writes off.
#include <algorithm>

#include "tests/Common/render/FaceListTestSupport.h"

namespace
{
typedef Transformer TF;

class AlphaCacheTest : public FaceListTest
{
protected:
    void SetUp() override
    {
        FaceListTest::SetUp();
        // The view depth of a world position is its z.
        TF::world2screen = Matrix4{};
        TF::world2screen.m41 = 0.0f;
        TF::world2screen.m42 = 0.0f;
        TF::world2screen.m43 = 1.0f;
        TF::world2screen.m44 = 0.0f;
        RendererSupport::zwrite = true;
    }

    // Stores a primitive of verts vertices per pass at view depth z; each vertex's colour word
    // is tag + its position in the store, so the passes show which records they got.
    static void Store(u8 type, int verts, float z, u32 tag, bool bPassZeroOnly = false)
    {
        TF::AlphaCacheReserve(1, verts);
        TF::AlphaCacheStartPrim(type, bPassZeroOnly);
        const int records = bPassZeroOnly ? verts : verts * RendererSupport::sm_nPassCount;
        for (int i = 0; i < records; ++i)
        {
            auto* v = static_cast<ModelVertex*>(TF::AlphaCacheNextVertex());
            ASSERT_NE(v, nullptr);
            *v = ModelVertex{Vector3(float(i), 0.0f, z), Vector3(0.0f, 0.0f, 1.0f), tag + u32(i), Vector2(0.0f, 0.0f)};
        }
    }

    // The colour words of the vertices sent for pass j, in order.
    std::vector<u32> SentTags(int j) const
    {
        std::vector<u32> tags;
        for (const RecordingRasterBackEnd::Sent& s : backEnd.m_aSent)
            for (size_t k = 0; s.nPass == j && k + sizeof(ModelVertex) <= s.bytes.size(); k += sizeof(ModelVertex))
                tags.push_back(reinterpret_cast<const ModelVertex*>(s.bytes.data() + k)->diffuse);
        return tags;
    }
    // The colour words pending in pass j.
    static std::vector<u32> PendingTags(int j)
    {
        std::vector<u32> tags;
        for (int i = 0; i < Pending(j); ++i)
            tags.push_back(PassVertex<ModelVertex>(j, i).diffuse);
        return tags;
    }
};

// Depths 10, 30, 20: a flush to 25 draws only the one at 30 (depth writes off, then on again),
// the final flush the other two far to near, and the emptied cache has nothing left to sort.
TEST_F(AlphaCacheTest, FlushesFarToNearAndResumesWhereThePartialFlushStopped)
{
    UseLayers({MaterialLayer(0)});
    Store(RendererSupport::Tri, 3, 10.0f, 0x100);
    Store(RendererSupport::Tri, 3, 30.0f, 0x300);
    Store(RendererSupport::Tri, 3, 20.0f, 0x200);
    TF::AlphaCacheSort();
    EXPECT_EQ(TF::sm_nDeferredTailBase, 3);

    TF::AlphaCacheFlushToDepth(25.0f, false, false);
    EXPECT_EQ(SentTags(0), (std::vector<u32>{0x300, 0x301, 0x302}));
    ASSERT_EQ(backEnd.m_aSent.size(), 1u);
    EXPECT_FALSE(backEnd.m_aSent[0].bZWrite);
    EXPECT_TRUE(RendererSupport::zwrite);
    EXPECT_EQ(TF::sm_nDeferredNextFlush, 1);

    TF::AlphaCacheFlushToDepth(-3.4028235e38f, false, true);
    EXPECT_EQ(SentTags(0), (std::vector<u32>{0x300, 0x301, 0x302, 0x200, 0x201, 0x202, 0x100, 0x101, 0x102}));
    EXPECT_FALSE(backEnd.m_aSent.back().bZWrite);
    EXPECT_TRUE(RendererSupport::zwrite);
    EXPECT_EQ(TF::sm_aDeferredPrims.Count(), 0);
    EXPECT_EQ(TF::sm_nDeferredVerts, 0);
    EXPECT_EQ(TF::sm_aDeferredMats.Count(), 0);

    backEnd.Clear();
    TF::AlphaCacheSort();
    TF::AlphaCacheFlushToDepth(-3.4028235e38f, false, true);
    EXPECT_EQ(TF::sm_nDeferredTailBase, 0);
    EXPECT_TRUE(backEnd.m_aCalls.empty());
}

// A fan of five reaches the pass as three triangles sharing its first vertex; with keepZWrite
// the depth-write state is never touched, even where the flush draws everything.
TEST_F(AlphaCacheTest, AFanBecomesATriangleListAndKeepZWriteLeavesDepthWritesAlone)
{
    UseLayers({MaterialLayer(0)});
    Store(RendererSupport::Fan, 5, 10.0f, 0x10);
    TF::AlphaCacheSort();
    backEnd.Clear();
    TF::AlphaCacheFlushToDepth(-3.4028235e38f, true, true);
    EXPECT_EQ(RendererSupport::sm_paRenderPass[0].m_nPrimType, RendererSupport::Tri);
    EXPECT_EQ(RendererSupport::sm_paRenderPass[0].m_nPrimCount, 3);
    EXPECT_EQ(PendingTags(0), (std::vector<u32>{0x10, 0x11, 0x12, 0x10, 0x12, 0x13, 0x10, 0x13, 0x14}));
    EXPECT_EQ(backEnd.Count("RastSetZWrite"), 0);
    EXPECT_TRUE(RendererSupport::zwrite);
}

// Each pass gets its own run of a stored primitive; a strip keeps its type and vertex order.
TEST_F(AlphaCacheTest, EveryPassGetsItsOwnRun)
{
    UseLayers({MaterialLayer(0), MaterialLayer(0)});
    Store(RendererSupport::Strip, 4, 10.0f, 0x40);
    TF::AlphaCacheSort();
    TF::AlphaCacheFlushToDepth(-3.4028235e38f, true, true);
    for (int j = 0; j < 2; ++j)
    {
        EXPECT_EQ(RendererSupport::sm_paRenderPass[j].m_nPrimType, RendererSupport::Strip);
        EXPECT_EQ(RendererSupport::sm_paRenderPass[j].m_nPrimCount, 1);
        const u32 first = 0x40 + u32(4 * j);
        EXPECT_EQ(PendingTags(j), (std::vector<u32>{first, first + 1, first + 2, first + 3})) << j;
    }
}

// An immediate triangle under a two-pass state writes pass 0 only: it is stored as one run of
// three and drawn into pass 0 alone, not read back as one vertex per pass.
TEST_F(AlphaCacheTest, AnImmediateTriangleUnderSeveralPassesIsStoredForPassZeroOnly)
{
    UseLayers({MaterialLayer(0), MaterialLayer(0)});
    Store(RendererSupport::Tri, 3, 10.0f, 0x70, true);
    ASSERT_EQ(TF::sm_aDeferredPrims.Count(), 1);
    EXPECT_EQ(TF::sm_aDeferredPrims[0].m_nPassCount, 1);
    EXPECT_EQ(TF::sm_aDeferredMats.Count(), 1);
    TF::AlphaCacheSort();
    TF::AlphaCacheFlushToDepth(-3.4028235e38f, true, true);
    EXPECT_EQ(RendererSupport::sm_nPassCount, 1);
    EXPECT_EQ(PendingTags(0), (std::vector<u32>{0x70, 0x71, 0x72}));
}

// More primitives than a 16-bit index can name still sort: the farthest, stored last, comes first.
TEST_F(AlphaCacheTest, TheOrderHoldsPrimitivesPastSixteenBitIndices)
{
    UseLayers({MaterialLayer(0)});
    constexpr int kPrims = 65536 + 4;
    for (int i = 0; i < kPrims; ++i)
        Store(RendererSupport::Tri, 3, float(i), 0);
    TF::AlphaCacheSort();
    EXPECT_EQ(TF::sm_aDeferredIndices[0], u32(kPrims - 1));
    EXPECT_EQ(TF::sm_aDeferredIndices[kPrims - 1], 0u);
    EXPECT_EQ(TF::sm_aDeferredPrims[kPrims - 1].m_nStart, 3 * (kPrims - 1));
}

// The depth sort orders an index table from largest depth to smallest, ties included.
TEST(DepthSort, OrdersFromLargestToSmallest)
{
    const float depth[6] = {3.0f, -1.0f, 7.0f, 3.0f, 0.5f, 7.0f};
    u32 index[6] = {0, 1, 2, 3, 4, 5};
    Transformer::DepthSort(depth, index, 0, 5);
    for (int k = 1; k < 6; ++k)
        EXPECT_GE(depth[index[k - 1]], depth[index[k]]) << k;
    std::vector<u32> sorted(index, index + 6);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<u32>{0, 1, 2, 3, 4, 5}));
}
}

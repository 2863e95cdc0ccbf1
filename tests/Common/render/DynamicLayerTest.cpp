/*
 * Tests the transformer's dynamic-layer pool and per-group linked lists, its light-map layer and
 * page switching, and texture-matrix projection. Each fixture test starts from an initialised
 * resource directory with a material tree, a recording raster back end, a dialog hook that
 * captures assertion text, and light maps switched on. TearDown restores the switch and the hook
 * and frees the pool. The pool can move when it grows, so the list tests walk every group from its
 * head and check that each link still points into the pool's current storage. The texture-matrix
 * tests build their matrix by hand and need no fixture.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Common/base/Diagnostics.h"
#include "Common/render/LightMapManager.h"
#include "Common/render/Material.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Transformer.h"
#include "Common/resource/ResourceSystem.h"
#include "tests/support/RecordingRasterBackEnd.h"

namespace
{
using RS = RendererSupport;

// Assertion texts caught by RecordLayerReport, cleared in each SetUp so a test sees only its own
// reports.
std::vector<std::string> g_asLayerReports;

// Installed as the dialog hook; it keeps only the text and drops the other arguments, so a failed
// check is recorded instead of shown.
void RecordLayerReport(DialogKind, const char* text, const char*, int)
{
    g_asLayerReports.push_back(text);
}

// The tags (texture slots) of a group's list from its head, and whether every link lies in the pool.
std::vector<int> Tags(int group, bool& inPool)
{
    std::vector<int> tags;
    const DynamicLayer* begin = Transformer::sm_aDynamicLayerPool.Elements();
    const DynamicLayer* end = begin + Transformer::sm_aDynamicLayerPool.Count();
    // The 1000-link cap stops the walk if a list loops back on itself, so a broken list fails the
    // comparison instead of hanging the test.
    for (const DynamicLayer* l = Transformer::sm_pDynamicLayer[group]; l && tags.size() < 1000; l = l->m_pNext)
    {
        // A link outside [begin, end) points into storage the pool held before it grew.
        inPool = inPool && l >= begin && l < end;
        tags.push_back(l->m_nTexCoordSlot);
    }
    return tags;
}

class DynamicLayers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_asLayerReports.clear();
        // The previous hook is kept so TearDown can put it back.
        m_pOldHook = SetDialogHook(&RecordLayerReport);
        RasterBackEnd::Install(&backEnd);
        G_ResourceDirectory.Init();
        G_ResourceDirectory.NewResourceTree(CLASS_MATERIAL, "Materials", 0);
        Transformer::Init();
        // ClearDynamicLayers leaves one blank layer in the pool (see the first test), so pool
        // counts below are one more than the layers added.
        Transformer::ClearDynamicLayers();
        // LightMapEnable needs the manager switch on; the old value is saved here and restored in
        // TearDown.
        m_bLightMaps = G_LightMapManager.m_bEnabled;
        G_LightMapManager.m_bEnabled = 1;
        Transformer::sm_nLightMapPass = -1;
        backEnd.Clear();
    }
    void TearDown() override
    {
        G_LightMapManager.m_bEnabled = m_bLightMaps;
        Transformer::sm_nLightMapPass = -1;
        Transformer::Terminate();
        Transformer::sm_aDynamicLayerPool.Free();
        RS::Terminate();
        pages.clear();
        G_ResourceDirectory.Terminate();
        RasterBackEnd::Install(nullptr);
        SetDialogHook(m_pOldHook);
    }

    ResourceHandle NewPage()
    {
        // The handle is kept in pages so it lives until TearDown clears the vector, before the
        // directory terminates.
        pages.push_back(G_ResourceDirectory.NewDynamic(CLASS_MATERIAL, nullptr));
        return pages.back();
    }

    static Resource* PageOf(const ResourceHandle& material)
    {
        ResourcePtr<Material> m(material);
        // The page a material shows is the resource behind its texture handle; a null material
        // gives null.
        return m ? m->m_hTexture.m_pResource : nullptr;
    }

    RecordingRasterBackEnd backEnd;
    std::vector<ResourceHandle> pages;
    u8 m_bLightMaps = 0;
    DialogHook m_pOldHook = nullptr;
};

TEST_F(DynamicLayers, ClearingLeavesOneBlankLayerAndNoLists)
{
    // Three layers with different flags fill more than one group's list before the clear.
    for (u32 flags : {0u, 2u, 8u})
    {
        DynamicLayer* layer = Transformer::NewDynamicLayer();
        layer->m_dwFlags = flags;
        Transformer::AddDynamicLayer(layer);
    }
    Transformer::LightMapEnable();
    Transformer::SetCurrentLightMap(NewPage());
    Transformer::ClearDynamicLayers();
    // Only the blank layer survives the clear, with zero flags and no material, and every group
    // head, the layer count and the current page are reset.
    ASSERT_EQ(Transformer::sm_aDynamicLayerPool.Count(), 1);
    EXPECT_EQ(Transformer::sm_aDynamicLayerPool[0].m_dwFlags, 0u);
    EXPECT_TRUE(Transformer::sm_aDynamicLayerPool[0].m_hMaterial.IsNull());
    for (DynamicLayer* head : Transformer::sm_pDynamicLayer)
        EXPECT_EQ(head, nullptr);
    EXPECT_EQ(Transformer::sm_nDynamicLayerCount, 0);
    EXPECT_TRUE(Transformer::sm_hCurrLightMapPage.IsNull());
}

TEST_F(DynamicLayers, GrowingThePoolKeepsEveryListIntact)
{
    std::map<int, std::vector<int>> expected; // group -> tags, newest first
    // Tag t uses entry t % 4, so tag 1 gets Projection, 2 Shadow, 3 Projection | 1 and 4 plain;
    // groupOf gives the list each should land in, with Projection | 1 sharing group 2 with
    // Projection.
    const u32 groupFlags[] = {0, DynamicLayer::Projection, DynamicLayer::Shadow, DynamicLayer::Projection | 1};
    const int groupOf[] = {0, 2, 3, 2};
    for (int tag = 1; tag <= 40; ++tag)
    {
        DynamicLayer* layer = Transformer::NewDynamicLayer();
        ASSERT_NE(layer, nullptr);
        layer->m_dwFlags = groupFlags[tag % 4];
        layer->m_nTexCoordSlot = tag;
        Transformer::AddDynamicLayer(layer);
        // New layers go to the head of their list, so each tag is put at the front of its expected
        // list.
        expected[groupOf[tag % 4]].insert(expected[groupOf[tag % 4]].begin(), tag);
        // Every group is checked after every add, so whichever add makes the pool grow and move is
        // caught at once.
        for (int g = 0; g < DynamicLayer::GroupCount; ++g)
        {
            bool inPool = true;
            EXPECT_EQ(Tags(g, inPool), expected[g]) << "after " << tag << ", group " << g;
            EXPECT_TRUE(inPool) << "after " << tag << ", group " << g;
        }
    }
    EXPECT_EQ(Transformer::sm_nDynamicLayerCount, 40);
    // 40 added layers plus the blank one kept by the clear.
    EXPECT_EQ(Transformer::sm_aDynamicLayerPool.Count(), 41);
}

TEST_F(DynamicLayers, LayersTakenBeforeTheyAreAddedStillFollowAMove)
{
    DynamicLayer* first = Transformer::NewDynamicLayer();
    first->m_nTexCoordSlot = 1;
    Transformer::AddDynamicLayer(first);
    // Twenty layers taken but never linked make the pool grow between the two adds, so first's
    // link has to survive the move.
    for (int i = 0; i < 20; ++i)
        Transformer::NewDynamicLayer(); // taken and never added
    DynamicLayer* last = Transformer::NewDynamicLayer();
    last->m_nTexCoordSlot = 2;
    Transformer::AddDynamicLayer(last);
    bool inPool = true;
    EXPECT_EQ(Tags(0, inPool), (std::vector<int>{2, 1}));
    EXPECT_TRUE(inPool);
}

TEST_F(DynamicLayers, OneLightMapLayerAtMost)
{
    Transformer::LightMapEnable();
    EXPECT_TRUE(g_asLayerReports.empty());
    // Enabling again adds the same light-map layer a second time; the check fails and is reported,
    // but the list still holds one layer instead of linking it to itself.
    Transformer::LightMapEnable(); // the same layer again: reported, and its list still ends
    bool inPool = true;
    EXPECT_EQ(Tags(DynamicLayer::LightMapIdx, inPool).size(), 1u);
    EXPECT_EQ(Transformer::sm_nDynamicLayerCount, 1);
    DynamicLayer* second = Transformer::NewDynamicLayer();
    second->m_dwFlags = DynamicLayer::LightMap;
    Transformer::AddDynamicLayer(second); // another one: reported and linked all the same
    // The repeat and the second light-map layer give the same report, and the second layer is
    // linked anyway, making two.
    EXPECT_EQ(g_asLayerReports, std::vector<std::string>(
                               2, "nGroup != DynamicLayer::LightMapIdx || sm_pDynamicLayer[nGroup] == 0"));
    EXPECT_EQ(Tags(DynamicLayer::LightMapIdx, inPool).size(), 2u);
}

TEST_F(DynamicLayers, LightMapEnableNeedsTheSwitch)
{
    // With the manager switch off, LightMapEnable links nothing and the light-map group stays
    // empty.
    G_LightMapManager.m_bEnabled = 0;
    Transformer::LightMapEnable();
    EXPECT_EQ(Transformer::sm_pDynamicLayer[DynamicLayer::LightMapIdx], nullptr);
    EXPECT_EQ(Transformer::sm_nDynamicLayerCount, 0);
}

TEST_F(DynamicLayers, LightMapPagesSwitchOnlyOnChangeWithAlternatingMaterials)
{
    const ResourceHandle a = NewPage();
    const ResourceHandle b = NewPage();
    MaterialState state;
    // Two passes, with pass 1 made the light-map pass below, so the light-map material is the one
    // pass 1 draws with.
    RS::ChangeMaterialState(state, 2, 0, 1);
    Transformer::sm_nLightMapPass = 1;

    Transformer::SetCurrentLightMap(a);
    // Pool slot 0 is the blank layer kept by the clear; its material carries the current page.
    const ResourceHandle firstMaterial = Transformer::sm_aDynamicLayerPool[0].m_hMaterial;
    EXPECT_EQ(PageOf(firstMaterial), a.m_pResource);
    EXPECT_TRUE(RS::PassMaterial(1) == firstMaterial);

    // Marking the vertices as unsent shows that repeating the same page neither sends them nor
    // calls the back end.
    RS::sm_bSent = false; // vertices pending: the same page sends nothing
    backEnd.Clear();
    Transformer::SetCurrentLightMap(a);
    EXPECT_TRUE(backEnd.m_aCalls.empty());
    EXPECT_FALSE(RS::sm_bSent);

    // Changing page first sends what is pending, so vertices already written are drawn with page
    // a, and then moves slot 0 to a second material for b.
    Transformer::SetCurrentLightMap(b); // a new page sends first, with the other material
    EXPECT_TRUE(RS::sm_bSent);
    EXPECT_EQ(backEnd.Count("RastInitSend"), 1);
    const ResourceHandle secondMaterial = Transformer::sm_aDynamicLayerPool[0].m_hMaterial;
    EXPECT_FALSE(secondMaterial == firstMaterial);
    EXPECT_EQ(PageOf(secondMaterial), b.m_pResource);
    EXPECT_EQ(PageOf(firstMaterial), a.m_pResource); // the pass drawn with it keeps its page
    EXPECT_TRUE(RS::PassMaterial(1) == secondMaterial);

    // Going back to a reuses the first material, so the two materials alternate instead of a new
    // one being made per change.
    Transformer::SetCurrentLightMap(a);
    EXPECT_TRUE(Transformer::sm_aDynamicLayerPool[0].m_hMaterial == firstMaterial);
}

TEST(TextureMatrixProject, KindsFinishTheProduct)
{
    // Each case gives the point and both expected results for the matrix below, where m11 is 2.
    struct Case
    {
        const char* what;
        u32 kind;
        Vector4 p;
        Vector2 uv;  // both two-component forms (p as (x, y, 0, 1) where z = 0 and w = 1)
        Vector4 q;   // the four-component form
    };
    // The matrix doubles x and keeps the rest, so w stays the point's own.
    const Case cases[] = {
        {"plain", TextureMatrix::FromPosition, Vector4(1, 2, 0, 1), Vector2(2, 2), Vector4(2, 2, 0, 1)},
        {"projective halves at w = 2", TextureMatrix::Divide, Vector4(1, 2, 0, 2), Vector2(1, 1), Vector4(1, 1, 0, 2)},
        {"sphere at z = 0 changes nothing", TextureMatrix::Sphere, Vector4(0.25f, 0.75f, 0, 1), Vector2(0.5f, 0.75f),
         Vector4(0.5f, 0.75f, 0, 1)},
    };
    // Identity with m11 set to 2: the plain case takes (1, 2, 0, 1) to (2, 2); with Divide and w =
    // 2, (1, 2, 0, 2) goes to (2, 2) and then halves to (1, 1).
    TextureMatrix tm;
    tm.m_Matrix = Matrix4(Matrix3::I);
    tm.m_Matrix.m11 = 2.0f;
    for (const Case& c : cases)
    {
        tm.m_Flags = Flags(c.kind);
        Vector2 uv;
        tm.Project(c.p, uv);
        EXPECT_FLOAT_EQ(uv.x, c.uv.x) << c.what;
        EXPECT_FLOAT_EQ(uv.y, c.uv.y) << c.what;
        Vector4 q;
        tm.Project(c.p, q);
        EXPECT_FLOAT_EQ(q.x, c.q.x) << c.what;
        EXPECT_FLOAT_EQ(q.y, c.q.y) << c.what;
        EXPECT_FLOAT_EQ(q.w, c.q.w) << c.what;
        // The Vector2 overload takes x and y only, so it can match the Vector4 results only for
        // these points.
        if (c.p.z == 0.0f && c.p.w == 1.0f)
        {
            tm.Project(Vector2(c.p.x, c.p.y), uv);
            EXPECT_FLOAT_EQ(uv.x, c.uv.x) << c.what;
            EXPECT_FLOAT_EQ(uv.y, c.uv.y) << c.what;
        }
    }
}

TEST(TextureMatrixProject, SphereCorrectionSpreadsFromTheCentre)
{
    TextureMatrix tm;
    tm.m_Matrix = Matrix4(Matrix3::I);
    tm.m_Flags = Flags(TextureMatrix::Sphere | TextureMatrix::Divide);
    // z = 0.6: s = 1 / sqrt(1 - 0.36) = 1.25. The two-component form corrects the undivided
    // product; the four-component form the divided one.
    Vector2 uv;
    // Traced: x = (0.9 − 0.5) × 1.25 + 0.5 = 1.0 and y = (0.5 − 0.5) × 1.25 + 0.5 = 0.5, with no
    // division by w = 2 in the result.
    tm.Project(Vector4(0.9f, 0.5f, 0.6f, 2.0f), uv);
    EXPECT_NEAR(uv.x, 1.0f, 1e-6f);
    EXPECT_NEAR(uv.y, 0.5f, 1e-6f);
    Vector4 q;
    // Divided first this is (0.45, 0.25, 0.6), so s is again 1.25, and z itself comes back as 0.6.
    tm.Project(Vector4(0.9f, 0.5f, 1.2f, 2.0f), q);
    EXPECT_NEAR(q.x, (0.45f - 0.5f) * 1.25f + 0.5f, 1e-6f);
    EXPECT_NEAR(q.z, 0.6f, 1e-6f);
}
}

// Patch layers and their surface: the chain, the drawable list as layers come and go, the sizing
// of a layer's stores, the lighting words, the surface frame against direct Bernstein
// evaluation, the placement of base and overlay control points and the cull data.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Common/base/Memory.h"
#include "Common/math/Matrix.h"
#include "Common/scene/Scene.h"
#include "tests/Common/scene/PatchTestSupport.h"

namespace
{
using namespace PatchTest;

// Absolute tolerance for surface values computed in floating point; exact checks use 0 instead.
constexpr f32 kTolerance = 1e-5f;

void ExpectNear(const Vector3& a, const Vector3& b, f32 tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// A bowl: every control point off the plane, so each coordinate of the frame matters.
f32 Bowl(int i, int j)
{
    // E.g. (0, 0) gives 0.3 * 4 = 1.2 and (1, 2) gives 0 + 0.1 * 2 = 0.2; the first term is zero
    // only where i and j are 1 or 2, and there the second term is at least 0.1.
    return 0.3f * f32((i - 1) * (i - 2) + (j - 1) * (j - 2)) + 0.1f * f32(i * j);
}
}

TEST(PatchLayers, OverlaysChainBelowTheBaseLayer)
{
    Patch base;
    // A fresh patch is its own root; each NewOverlay adds one more depth and the same root.
    EXPECT_EQ(base.m_pRoot, &base);
    base.NewOverlay();
    base.m_pOverlay->NewOverlay();
    Patch* second = base.m_pOverlay->m_pOverlay;
    second->NewOverlay();
    Patch* third = second->m_pOverlay;
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->m_nDepth, 3);
    EXPECT_EQ(third->m_pParent, second);
    EXPECT_EQ(third->m_pRoot, &base);
    // NewOverlay on a layer that already has an overlay keeps the existing one.
    second->NewOverlay();
    EXPECT_EQ(second->m_pOverlay, third);

    base.SubAlloc(0, 10, true);
    base.m_pOverlay->SubAlloc(0, 8, true);
    second->SubAlloc(0, 4, true);
    // The count sums over the whole chain: 10 + 8 + 4 + 0 for the empty third layer = 22.
    EXPECT_EQ(base.CountPatches(), 22);
}

TEST(PatchLayers, ADestroyedOverlayLeavesTheListWithTheLastEntriesMovedIn)
{
    Patch base;
    base.SubAlloc(0, 7, true);
    base.NewOverlay();
    Patch* overlay = base.m_pOverlay;
    overlay->SubAlloc(0, 2, true);
    // Entries 3 and 7 belong to the overlay.
    const PatchRef list[9] = {{&base, 0}, {&base, 1}, {&base, 2}, {overlay, 0}, {&base, 3},
                              {&base, 4}, {&base, 5}, {overlay, 1}, {&base, 6}};
    // Room for nine entries is made before copying them in directly.
    base.GrowList(9);
    std::copy(list, list + 9, base.m_pPrimitives);
    base.m_nPrimitives = 9;

    // Removing the overlay's entries moves the last entry into each gap: index 3 takes base 6,
    // then index 7 is the last entry and just drops, leaving {0, 1, 2, 6, 3, 4, 5} and a capacity
    // of 7.
    delete overlay;
    base.m_pOverlay = nullptr;
    ASSERT_EQ(base.m_nPrimitives, 7);
    EXPECT_EQ(base.m_nPrimitiveCapacity, 7);
    const u32 expected[7] = {0, 1, 2, 6, 3, 4, 5};
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(base.m_pPrimitives[i].m_pLayer, &base) << i;
        EXPECT_EQ(base.m_pPrimitives[i].m_nPatch, expected[i]) << i;
    }
}

TEST(PatchLayers, TheListHoldsTheVisiblePatchesLayerByLayer)
{
    Patch base;
    BuildBase(base, Flat, 3);
    base.m_pPatches[1].m_dwFlags = Patch::PATCH_HIDDEN;
    // The count is zeroed around AddOverlay so the rebuild starts from an empty list.
    base.m_nPrimitives = 0;
    Patch* overlay = AddOverlay(base);
    base.m_nPrimitives = 0;
    base.FeatureRebuildList();
    // Base 0, base 2 (patch 1 is hidden) and then the overlay's patch, in layer order.
    ASSERT_EQ(base.m_nPrimitives, 3);
    EXPECT_EQ(base.m_pPrimitives[0].m_pLayer, &base);
    EXPECT_EQ(base.m_pPrimitives[1].m_nPatch, 2u);
    EXPECT_EQ(base.m_pPrimitives[2].m_pLayer, overlay);
}

TEST(PatchLayers, SubAllocKeepsWhatFitsAndSizesTheStoresOnRequest)
{
    for (const bool keepStores : {true, false})
    {
        Patch layer;
        // Three patches with their stores sized for them (last argument false), filled so the next
        // call shows what survives.
        layer.SubAlloc(4, 3, false);
        for (int p = 0; p < 3; ++p)
        {
            layer.m_pPatches[p].m_dwFlags = u32(p + 1);
            layer.m_pPatchTags[p] = u32(100 + p);
        }
        for (int r = 0; r < 12; ++r)
            layer.m_pTexCoords->Record(r)[0] = f32(r + 1);
        layer.m_pLighting[0] = 0xABCD;
        const TexCoordSet* oldSet = layer.m_pTexCoords;

        // Growing to five patches keeps the first three and gives the new ones zero flags, no
        // control layer and tag 0xFFFFFFFF.
        layer.SubAlloc(4, 5, keepStores);
        ASSERT_EQ(layer.m_nPatches, 5);
        for (int p = 0; p < 3; ++p)
        {
            EXPECT_EQ(layer.m_pPatches[p].m_dwFlags, u32(p + 1));
            EXPECT_EQ(layer.m_pPatchTags[p], u32(100 + p));
        }
        for (int p = 3; p < 5; ++p)
        {
            EXPECT_EQ(layer.m_pPatches[p].m_dwFlags, 0u);
            EXPECT_EQ(layer.m_pPatches[p].m_apControlLayer[0], nullptr);
            EXPECT_EQ(layer.m_pPatchTags[p], 0xFFFFFFFFu);
        }
        EXPECT_EQ(layer.m_pLighting[0], 0xABCDu);
        // With true the stores stay as they were: the same set and lighting still sized for 3 * 48
        // words.
        if (keepStores)
        {
            EXPECT_EQ(layer.m_pTexCoords, oldSet);
            EXPECT_EQ(S_Mem::SizeOf(layer.m_pLighting), 3u * 48 * sizeof(u32));
            continue;
        }
        // Otherwise they are resized: 5 * 48 = 240 lighting words and 5 * 4 = 20 set records, with
        // the old 12 records kept and the new ones zeroed.
        EXPECT_EQ(S_Mem::SizeOf(layer.m_pLighting), 240u * sizeof(u32));
        ASSERT_EQ(layer.m_pTexCoords->FlatCount(), 20);
        for (int r = 0; r < 12; ++r)
            EXPECT_EQ(layer.m_pTexCoords->Record(r)[0], f32(r + 1)) << r;
        EXPECT_EQ(layer.m_pTexCoords->Record(12)[0], 0.0f);

        const Patch::PatchData* patches = layer.m_pPatches;
        const TexCoordSet* set = layer.m_pTexCoords;
        // Sizing again at the same count leaves both the patch array and the set where they are.
        layer.SubAlloc(4, 5, false);
        EXPECT_EQ(layer.m_pPatches, patches);
        EXPECT_EQ(layer.m_pTexCoords, set);
    }
}

// A copy of the lighting holds the words of every layer: the base layer's array covers its own
// patches only, so each layer's words are copied from that layer.
TEST(PatchLighting, ACopyTakesEachLayersOwnWords)
{
    Patch base;
    BuildBase(base);
    Patch* overlay = AddOverlay(base);
    for (int w = 0; w < 48; ++w)
    {
        base.m_pLighting[w] = u32(w);
        overlay->m_pLighting[w] = u32(1000 + w);
    }
    SceneGeometryLighting copy;
    base.AllocLighting(copy);
    ASSERT_EQ(PatchLighting::Patches(copy), 2u);
    const u32* words = PatchLighting::Words(copy);
    // Base words come first; the overlay's start at 48, so words[48] is the overlay's word 0
    // (1000).
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[47], 47u);
    EXPECT_EQ(words[48], 1000u);
    EXPECT_EQ(words[95], 1047u);

    SceneGeometryLighting saved;
    // Saves base's current lighting so it can be swapped back after using the copy's words.
    base.GetLighting(saved);
    base.SetLighting(copy);
    // SetLighting points the layer at the copy's words instead of copying them.
    EXPECT_EQ(base.m_pLighting, words);
    base.SetLighting(saved);
    // A second get and set with nothing changed in between must leave word 47 in place.
    base.GetLighting(saved);
    base.SetLighting(saved);
    EXPECT_EQ(base.m_pLighting[47], 47u);

    Patch::FreeLighting(copy, Handle<Scene>());
    // Freeing clears the set's colours, and the second free below is called on that emptied set.
    EXPECT_EQ(copy.m_pColors, nullptr);
    Patch::FreeLighting(copy, Handle<Scene>());
}

// A layer read without lighting words (old editor levels, or none stored) copies as black.
TEST(PatchLighting, ALayerWithoutWordsCopiesAsBlack)
{
    Patch base;
    BuildBase(base);
    Patch* overlay = AddOverlay(base);
    for (int w = 0; w < 48; ++w)
        base.m_pLighting[w] = u32(w + 1);
    // The overlay's array is freed and cleared, so the copy has to supply its 48 words itself.
    S_Mem::Free(overlay->m_pLighting);
    overlay->m_pLighting = nullptr;
    SceneGeometryLighting copy;
    base.AllocLighting(copy);
    ASSERT_EQ(PatchLighting::Patches(copy), 2u);
    const u32* words = PatchLighting::Words(copy);
    EXPECT_EQ(words[47], 48u);
    // Words 48 to 95 belong to the overlay and come out as 0.
    EXPECT_EQ(words[48], 0u);
    EXPECT_EQ(words[95], 0u);
    Patch::FreeLighting(copy, Handle<Scene>());
}

// ---- The surface ----

TEST(PatchSurface, TheFrameFollowsTheBernsteinSurface)
{
    Patch base;
    BuildBase(base, Bowl);
    base.PostSerializeFixup();
    const Patch::PatchData* d = &base.m_pPatches[0];
    const struct
    {
        f32 u, v;
        int corner; // the control point the surface passes through, or -1
    } cases[] = {{0, 0, 0}, {1, 1, 15}, {1, 0, 12}, {0, 1, 3}, {0.3f, 0.7f, -1}, {0.55f, 0.1f, -1}, {0.5f, 0.5f, -1}};
    for (const auto& c : cases)
    {
        Matrix3 m = Matrix3::I;
        // The last argument true writes the surface point into the translation; column 0 is the
        // tangent, 1 the binormal and 2 the normal.
        base.ReferenceAt(d, c.u, c.v, m, true);
        const Vector3 expected = c.corner >= 0 ? Patch::Control(d, c.corner) : Bernstein(*d, c.u, c.v);
        ExpectNear(m.GetTranslation(), expected, kTolerance, "point");
        // The normal is square to the surface's directions, got by differences of the surface.
        const f32 h = 1e-2f;
        // Forward differences need u0 + h within [0, 1], so u = 1 steps from 0.99.
        const f32 u0 = std::min(c.u, 1.0f - h), v0 = std::min(c.v, 1.0f - h);
        const Vector3 du = Bernstein(*d, u0 + h, v0) - Bernstein(*d, u0, v0);
        const Vector3 dv = Bernstein(*d, u0, v0 + h) - Bernstein(*d, u0, v0);
        const Vector3 n = du.CrossProduct(dv).GetNormalised();
        EXPECT_GT(m.GetColumn(2).DotProduct(n), 0.99f) << c.u << ", " << c.v;
        EXPECT_GT(m.GetColumn(0).DotProduct(du.GetNormalised()), 0.99f) << c.u << ", " << c.v;
        EXPECT_NEAR(m.GetColumn(1).DotProduct(m.GetColumn(0)), 0.0f, kTolerance);
    }
    // Without the position the translation stays.
    Matrix3 m = Matrix3::I;
    m.SetTranslation(Vector3(7.0f, 8.0f, 9.0f));
    // With false only the axes are set; the translation placed above is left as it was.
    base.ReferenceAt(d, 0.5f, 0.5f, m, false);
    EXPECT_EQ(m.GetTranslation().x, 7.0f);
}

TEST(PatchSurface, AFlatGridHasTheAxesAsItsFrame)
{
    Patch base;
    BuildBase(base);
    base.PostSerializeFixup();
    Matrix3 m = Matrix3::I;
    base.ReferenceAt(&base.m_pPatches[0], 0.4f, 0.6f, m, true);
    ExpectNear(m.GetColumn(0), Vector3(1, 0, 0), kTolerance, "T");
    ExpectNear(m.GetColumn(1), Vector3(0, 1, 0), kTolerance, "B");
    ExpectNear(m.GetColumn(2), Vector3(0, 0, 1), kTolerance, "N");
}

// An overlay with zero offsets is the quarter of its parent that its flags choose.
TEST(PatchSurface, AnOverlayWithoutOffsetsIsAQuarterOfItsParent)
{
    const struct
    {
        u32 flags;
        f32 u0, v0;
    } quarters[] = {{0, 0, 0}, {0x20, 0.5f, 0}, {0x40, 0, 0.5f}, {0x60, 0.5f, 0.5f}};
    for (const auto& q : quarters)
    {
        Patch base;
        BuildBase(base, Bowl);
        Patch* overlay = AddOverlay(base, q.flags);
        base.PostSerializeFixup();
        const Patch::PatchData& parent = base.m_pPatches[0];
        const Patch::PatchData& child = overlay->m_pPatches[0];
        for (const f32 u : {0.0f, 0.25f, 0.6f, 1.0f})
            for (const f32 v : {0.0f, 0.5f, 0.9f, 1.0f})
                ExpectNear(Bernstein(child, u, v), Bernstein(parent, q.u0 + 0.5f * u, q.v0 + 0.5f * v), kTolerance,
                           "quarter");
    }
    Patch base;
    BuildBase(base, Bowl);
    Patch* overlay = AddOverlay(base, 0x60);
    base.PostSerializeFixup();
    // Exact match: corner (3, 3) of the 0x60 quarter is parent point 15, and with flags 0, corner
    // (0, 0) is parent point 0.
    ExpectNear(overlay->OverlayControlCalculate(&overlay->m_pPatches[0], 3, 3), Patch::Control(&base.m_pPatches[0], 15),
               0.0f, "corner 15");
    overlay->m_pPatches[0].m_dwFlags = 0;
    ExpectNear(overlay->OverlayControlCalculate(&overlay->m_pPatches[0], 0, 0), Patch::Control(&base.m_pPatches[0], 0),
               0.0f, "corner 0");
}

// A base offset moves a point in the geometry's space; an overlay offset along the parent
// surface's frame at the point's parameter.
TEST(PatchSurface, OffsetsMoveBasePointsInSpaceAndOverlayPointsAlongTheParentFrame)
{
    Patch base;
    BuildBase(base, Bowl);
    Patch* overlay = AddOverlay(base, 0x20);
    base.m_pControlPoints[5].m_vOffset = Vector3(0.0f, 0.0f, 1.0f);
    overlay->m_pControlPoints[6].m_vOffset = Vector3(0.0f, 0.0f, 1.0f);
    base.PostSerializeFixup();
    // A base offset is added to the base position as it stands, so the match is exact.
    ExpectNear(base.m_pControlPoints[5].m_vWorld, base.m_pBasePositions[5] + Vector3(0, 0, 1), 0.0f, "base");

    const Patch::PatchData* child = &overlay->m_pPatches[0];
    Matrix3 frame = Matrix3::I;
    // The parent frame at overlay point (1, 2); the offset (0, 0, 1) then moves the point by one
    // unit along the frame's column 2.
    overlay->ParentReferenceAt(child, 1, 2, frame, false);
    const Vector3 expected = overlay->OverlayControlCalculate(child, 1, 2) + frame.GetColumn(2);
    ExpectNear(overlay->m_pControlPoints[6].m_vWorld, expected, kTolerance, "overlay");
    // Point (1, 2) of the quarter u >= 1/2 sits at parent parameter (1/2 + 1/6, 1/3).
    Matrix3 direct = Matrix3::I;
    base.ReferenceAt(&base.m_pPatches[0], 0.5f + 1.0f / 6.0f, 1.0f / 3.0f, direct, false);
    ExpectNear(frame.GetColumn(2), direct.GetColumn(2), kTolerance, "parent normal");
}

// Two patches sharing a column of points place it once and the same way.
TEST(PatchSurface, ASharedPointIsPlacedOnce)
{
    Patch base;
    BuildBase(base, Bowl, 2);
    // Patch 1's first column becomes patch 0's last one.
    for (int i = 0; i < 4; ++i)
        base.m_pPatches[1].m_anControlIndex[4 * i] = u16(4 * i + 3);
    base.m_pControlPoints[3].m_vOffset = Vector3(0.0f, 0.0f, 2.0f);
    base.PostSerializeFixup();
    ExpectNear(Patch::Control(&base.m_pPatches[1], 0), Patch::Control(&base.m_pPatches[0], 3), 0.0f, "shared");
    // Point 3's offset of z = 2 reaches patch 1 through the shared index, placed once.
    ExpectNear(Patch::Control(&base.m_pPatches[1], 0), base.m_pBasePositions[3] + Vector3(0, 0, 2), 0.0f, "placed");
}

TEST(PatchSurface, CullDataBoundsThePatch)
{
    {
        Patch base;
        BuildBase(base);
        base.PostSerializeFixup();
        const Patch::PatchData& d = base.m_pPatches[0];
        // The flat grid spans 0 to 3 on each axis, so its centre is (1.5, 1.5) and the radius is
        // the distance to a corner, sqrt(1.5² + 1.5²).
        ExpectNear(d.m_vCentre, Vector3(1.5f, 1.5f, 0.0f), kTolerance, "centre");
        ExpectNear(d.m_vNormal, Vector3(0.0f, 0.0f, 1.0f), kTolerance, "normal");
        EXPECT_NEAR(d.m_fConeSine, 0.0f, kTolerance);
        EXPECT_NEAR(d.m_fRadius, std::sqrt(2.0f * 1.5f * 1.5f), kTolerance);
    }
    {
        // Folded over: the normals turn by more than a right angle from their mean.
        Patch base;
        BuildBase(base, [](int i, int) { return i == 3 || i == 0 ? 0.0f : 6.0f; });
        // Moving the last row back to x = 0 folds the surface over onto its first row.
        for (int j = 0; j < 4; ++j)
            base.m_pBasePositions[12 + j].x = 0.0f;
        base.PostSerializeFixup();
        EXPECT_EQ(base.m_pPatches[0].m_fConeSine, -2.0f);
    }
    {
        Patch base;
        BuildBase(base, [](int, int) { return 4.0f; });
        for (int k = 0; k < 16; ++k)
            base.m_pBasePositions[k] = Vector3(1.0f, 2.0f, 4.0f);
        base.PostSerializeFixup();
        EXPECT_EQ(base.m_pPatches[0].m_fRadius, 0.0f);
    }
}

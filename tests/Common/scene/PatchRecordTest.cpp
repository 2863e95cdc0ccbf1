// The patch level record: a chain written by the system and read back in both formats, the old
// layouts as hand-made bytes at each version that changes them, the instance lighting record,
// and the records a level may not hold.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "Common/scene/Scene.h"
#include "tests/Common/scene/GeometryRecordSupport.h"
#include "tests/Common/scene/PatchTestSupport.h"

namespace
{
using namespace PatchTest;

// Archive flag that makes the level body use the game format; kEditorFlags (zero) selects the
// editor format, and most tests run both.
constexpr u32 kGameFlags = Archive::GameFormat;
constexpr u32 kEditorFlags = 0;
// All bits set stands for "no layer" in a stored reference: unused neighbour edges, the base
// layer's parent and the refused "control point in no layer" case all use it.
constexpr u32 kNoIndex = 0xFFFFFFFF;
// Default version for Layout and for the refusal tests, above every layout boundary tried in
// OldLayoutsReadByTheirVersion.
constexpr u16 kNewest = 182;

// Base layer with two patches, an overlay refining base patch 1 and a second overlay refining
// the first; every field the record carries holds a value of its own.
void BuildChain(Patch& base)
{
    // Heights follow 0.25*i*j across two patches, so most points sit off the plane and a z that
    // lands in the wrong slot shows up.
    BuildBase(base, [](int i, int j) { return 0.25f * f32(i * j); }, 2);
    // Each of the 32 points gets its own offset z (0.01 per index), so ExpectSameLayer can tell
    // apart offsets that have been swapped or dropped.
    for (int c = 0; c < 32; ++c)
        base.m_pControlPoints[c].m_vOffset = Vector3(0.0f, 0.0f, 0.01f * f32(c));
    // Edge 1 of patch 0 names patch 1, edge 3, in the same layer, so a neighbour that points back
    // into its own layer has to survive the round trip.
    base.m_pPatches[0].m_apNeighbour[1] = &base;
    base.m_pPatches[0].m_anNeighbourPatch[1] = 1;
    base.m_pPatches[0].m_anNeighbourEdge[1] = 3;
    base.m_pPatches[1].m_adwWords[2] = 0x12345678;
    base.m_pPatchTags[1] = 77;
    // 96 words is 48 for each of the two patches, each with a value of its own.
    for (int w = 0; w < 96; ++w)
        base.m_pLighting[w] = u32(0x500 + w);
    // The first overlay refines base patch 1 (set on the next line) and the second refines the
    // first, giving a three-layer chain.
    Patch* first = AddOverlay(base, 0x40);
    first->m_pPatches[0].m_nParentPatch = 1;
    first->m_pControlPoints[5].m_vOffset = Vector3(0.0f, 0.0f, 0.5f);
    Patch* second = AddOverlay(*first, 0x20);
    second->m_pPatches[0].m_pParentLayer = first;
    // The hidden flag keeps this patch out of the rebuilt list, so the list and the chain hold
    // different counts.
    second->m_pPatches[0].m_dwFlags |= Patch::PATCH_HIDDEN;
    // The count is cleared so FeatureRebuildList starts from an empty list, and PostSerializeFixup
    // then places the world positions that ExpectSameLayer compares.
    base.m_nPrimitives = 0;
    base.FeatureRebuildList();
    base.PostSerializeFixup();
}

// Compares one layer of two chains; depth only labels the failures. The ASSERTs stop before the
// loops index arrays whose lengths differ.
void ExpectSameLayer(const Patch& a, const Patch& b, int depth)
{
    ASSERT_EQ(a.m_nDepth, b.m_nDepth);
    ASSERT_EQ(a.m_nControlPoints, b.m_nControlPoints);
    ASSERT_EQ(a.m_nPatches, b.m_nPatches);
    for (int c = 0; c < a.m_nControlPoints; ++c)
    {
        // Only z is compared, since that is the coordinate BuildChain gives per-point heights and
        // offsets.
        EXPECT_EQ(a.m_pControlPoints[c].m_vWorld.z, b.m_pControlPoints[c].m_vWorld.z) << depth << ": " << c;
        EXPECT_EQ(a.m_pControlPoints[c].m_vOffset.z, b.m_pControlPoints[c].m_vOffset.z) << depth << ": " << c;
    }
    // A layer's own references come back as the same layer of the other chain.
    const auto same = [&](const Patch* pa, const Patch* pb) {
        // The two chains are separate objects, so references are matched by depth, with null as -1
        // (e.g. both null parents match, depth 1 vs null does not).
        return (pa ? int(pa->m_nDepth) : -1) == (pb ? int(pb->m_nDepth) : -1);
    };
    for (int p = 0; p < a.m_nPatches; ++p)
    {
        const Patch::PatchData &da = a.m_pPatches[p], &db = b.m_pPatches[p];
        EXPECT_EQ(da.m_dwFlags, db.m_dwFlags);
        EXPECT_EQ(a.m_pPatchTags[p], b.m_pPatchTags[p]);
        for (int k = 0; k < 16; ++k)
        {
            EXPECT_TRUE(same(da.m_apControlLayer[k], db.m_apControlLayer[k]));
            EXPECT_EQ(da.m_anControlIndex[k], db.m_anControlIndex[k]);
        }
        for (int e = 0; e < 4; ++e)
        {
            EXPECT_TRUE(same(da.m_apNeighbour[e], db.m_apNeighbour[e]));
            EXPECT_EQ(da.m_anNeighbourPatch[e], db.m_anNeighbourPatch[e]);
            EXPECT_EQ(da.m_anNeighbourEdge[e], db.m_anNeighbourEdge[e]);
            EXPECT_EQ(da.m_adwWords[e], db.m_adwWords[e]);
            EXPECT_EQ(da.m_anTexCoord[e], db.m_anTexCoord[e]);
        }
        EXPECT_TRUE(same(da.m_pParentLayer, db.m_pParentLayer));
        EXPECT_EQ(da.m_nParentPatch, db.m_nParentPatch);
    }
    // Each patch carries 48 lighting words, so two patches are checked over 96 words.
    for (int w = 0; w < 48 * a.m_nPatches; ++w)
        EXPECT_EQ(a.m_pLighting[w], b.m_pLighting[w]) << w;
}

// The system's set bytes of four records, the third with u = 0.5.
Bytes SetBytes(u32 flags)
{
    // Four records with u = 0.5 in record 2, written by the system itself, so Layout embeds
    // exactly the bytes a version-24-and-later set holds in that format.
    TexCoordSet set;
    set.Alloc(4);
    set.Record(2)[0] = 0.5f;
    return BodyOf(WriteLevel(flags, [&](Archive& ar) { set.Serialize(ar); }));
}

// Hand-made bytes of a one-patch base layer (and optionally one overlay patch refining it), laid
// out as a level of version v stores them; the fields that the refusals change are named.
struct Layout
{
    u16 v = kNewest;
    bool game = true;
    u16 depth = 0;
    u16 controlPoints = 16;
    // Nonzero only in the "more points than the file holds" case: the stored count then differs
    // from the points actually written.
    u16 declaredPoints = 0; // the count stored, when not controlPoints
    // controlIndex0 and controlRef0 are the layer reference and index of the base patch's first
    // control point; the refusal cases point them outside the layer.
    u16 controlIndex0 = 0;
    u32 controlRef0 = 0;
    // Written only on edge 2; the other edges always store kNoIndex.
    u32 neighbourRef = kNoIndex;
    u16 neighbourPatch = 0;
    u8 neighbourEdge = 0;
    u32 lightingWords = 48;
    u16 capacity = 1;
    u16 count = 1;
    // Patch index of every list entry, checked against the base layer's patch count.
    u32 listPatch = 0;
    bool overlay = false;
    u32 parentRef = 0;
    u32 parentPatch = 0;
    f32 baseX0 = 0.0f;   // the first base point's x
    f32 offsetZ0 = 1.0f; // the first control point's offset's z

    // Lighting words sit in the layer record from version 28 in both formats and from 12 in game
    // levels; e.g. v = 20 has them in game but not in editor.
    bool Lighting() const { return v >= 28 || (game && v >= 12); }

    // Writes one layer of a single patch: header, base positions (depth 0 only, on a 4-by-4 grid
    // with x = c / 4 and y = c % 4), offsets, then the version-dependent blocks in the order the
    // reader expects.
    void Layer(ByteWriter& w, u32 ref, u16 layerDepth, u32 layerParentRef) const
    {
        w.U32(ref).U16(layerDepth).U16(declaredPoints ? declaredPoints : controlPoints).U16(1);
        for (int c = 0; layerDepth == 0 && c < controlPoints; ++c)
            w.F32(c == 0 ? baseX0 : f32(c / 4)).F32(f32(c % 4)).F32(0.0f);
        for (int c = 0; c < controlPoints; ++c)
            w.F32(0.0f).F32(0.0f).F32(c == 0 ? offsetZ0 : 0.0f);
        if (Lighting())
        {
            w.U32(lightingWords);
            for (u32 i = 0; i < lightingWords; ++i)
                w.U32(0x100 + i);
        }
        if (v >= 24)
            w.Raw(SetBytes(game ? kGameFlags : kEditorFlags));
        if (v >= 27)
            w.U16(1).U32(0xBEEF);
        w.U32(0x7); // flags
        for (int k = 0; k < 16; ++k)
            w.U32(k == 0 && layerDepth == 0 ? controlRef0 : ref).U16(k == 0 && layerDepth == 0 ? controlIndex0 : u16(k));
        // Game levels before 24 carry one extra word at this spot.
        if (game && v < 24)
            w.U32(0xDEAD);
        // Before 24 the four corners store inline (u, v) pairs, corner 2 being (0.5, 0.75); from
        // 24 they store indices 0 to 3 into the set written above.
        if (v < 24)
            for (int c = 0; c < 4; ++c)
                w.F32(0.25f * f32(c)).F32(0.75f);
        else
            w.U16(0).U16(1).U16(2).U16(3);
        // Four words are absent in versions 9 to 11 and in game levels at 24 and 25;
        // OldLayoutsReadByTheirVersion repeats this test to predict word 3.
        if (!(v >= 9 && v <= 11) && !(game && v >= 24 && v <= 25))
            w.U32(0xA1).U32(0xA2).U32(0xA3).U32(0xA4);
        for (int e = 0; e < 4; ++e)
            w.U32(e == 2 ? neighbourRef : kNoIndex).U16(e == 2 ? neighbourPatch : 0).U8(e == 2 ? neighbourEdge : 0);
        // The parent patch is stored only for overlays; the base layer writes 0.
        w.U32(layerParentRef).U32(layerDepth ? parentPatch : 0);
        // Game levels before 12 keep 48 lighting words here, after the patch, valued from 0x200 so
        // the test can tell them from the 0x100 block.
        if (game && v < 12)
            for (u32 i = 0; i < 48; ++i)
                w.U32(0x200 + i);
        // Before 18 each layer carries a fixed one-entry list block and the list is rebuilt on
        // reading; from 18 only the base layer stores capacity, count and entries.
        if (v < 18)
            w.U16(1).U32(0).U32(0);
        else if (layerDepth == 0)
        {
            w.U16(capacity).U16(count);
            for (int i = 0; i < count; ++i)
                w.U32(0).U32(listPatch);
        }
    }

    // Editor levels and game levels before 24 start with one more word. After each layer a byte
    // says whether another layer follows: 1 before the overlay, 0 to end.
    Bytes Body() const
    {
        ByteWriter w;
        if (!game || v < 24)
            w.U32(0);
        Layer(w, 0, depth, kNoIndex);
        w.U8(overlay ? 1 : 0);
        if (overlay)
        {
            // The overlay has reference 1 and depth 1 and takes parentRef, which the refusal cases
            // change.
            Layer(w, 1, 1, parentRef);
            w.U8(0);
        }
        return w.bytes;
    }
};

// Wraps body in a level chunk of version v and reads it into patch, returning whether the read
// succeeded.
bool ReadPatch(const Bytes& body, u16 v, u32 flags, Patch& patch)
{
    return ReadLevel(LevelChunk(v, body), flags, [&](Archive& ar) { patch.Serialize(ar); });
}
}

TEST(PatchRecord, AChainWrittenByTheSystemReadsBackTheSame)
{
    for (const u32 flags : {kGameFlags, kEditorFlags})
    {
        Patch written;
        BuildChain(written);
        const Bytes chunk = WriteLevel(flags, [&](Archive& ar) { written.Serialize(ar); });
        // Records dialogs shown during the read; Quiet() requires that none appeared.
        DialogRecorder dialogs;
        Patch back;
        ASSERT_TRUE(ReadLevel(chunk, flags, [&](Archive& ar) { back.Serialize(ar); })) << flags;
        EXPECT_TRUE(dialogs.Quiet());
        const Patch* a = &written;
        const Patch* b = &back;
        // Walks both chains in step until both end; the ASSERT catches one chain being longer than
        // the other.
        for (int depth = 0; a || b; ++depth, a = a->m_pOverlay, b = b->m_pOverlay)
        {
            ASSERT_TRUE(a && b) << depth;
            ExpectSameLayer(*a, *b, depth);
        }
        ASSERT_EQ(back.m_nPrimitives, written.m_nPrimitives);
        EXPECT_EQ(back.m_nPrimitiveCapacity, written.m_nPrimitiveCapacity);
        for (int i = 0; i < back.m_nPrimitives; ++i)
        {
            EXPECT_EQ(back.m_pPrimitives[i].m_pLayer->m_nDepth, written.m_pPrimitives[i].m_pLayer->m_nDepth);
            EXPECT_EQ(back.m_pPrimitives[i].m_nPatch, written.m_pPrimitives[i].m_nPatch);
        }
        // The second overlay's parent must resolve to the read chain's own first overlay, not to a
        // layer of the written chain.
        EXPECT_EQ(back.m_pOverlay->m_pOverlay->m_pPatches[0].m_pParentLayer, back.m_pOverlay);
    }
}

TEST(PatchRecord, ALayerWithoutPatchesStoresNoLightingWords)
{
    Patch written;
    written.SubAlloc(0, 0, false);
    // A layer with no patches still writes its lighting count and texture-coordinate set.
    const Bytes chunk = WriteLevel(kGameFlags, [&](Archive& ar) { written.Serialize(ar); });
    // Reference, depth, counts, then W = 0 and the set.
    const Bytes body = BodyOf(chunk);
    // Bytes 10 to 13 are the lighting count: reference (4), depth (2), then two 2-byte counts make
    // 10.
    ASSERT_GE(body.size(), 14u);
    EXPECT_EQ(Bytes(body.begin() + 10, body.begin() + 14), ByteWriter().U32(0).bytes);
    Patch back;
    ASSERT_TRUE(ReadLevel(chunk, kGameFlags, [&](Archive& ar) { back.Serialize(ar); }));
    // A zero count leaves no lighting array, but the set is still allocated.
    EXPECT_EQ(back.m_pLighting, nullptr);
    EXPECT_NE(back.m_pTexCoords, nullptr);
}

// Each version that changes the layout, in both formats: the record is read to its end and each
// field lands where it belongs.
TEST(PatchRecord, OldLayoutsReadByTheirVersion)
{
    // One version at each boundary of the layout: 11 (before 12 and inside 9 to 11), 17 (before
    // 18), 20, 24 and 25 (the game gap in the four words), 26, 27 (tags), 28 (lighting in editor
    // levels) and the newest.
    for (const u16 v : {u16(11), u16(17), u16(20), u16(24), u16(25), u16(26), u16(27), u16(28), kNewest})
        for (const bool game : {true, false})
        {
            Layout layout;
            layout.v = v;
            layout.game = game;
            const std::string what = std::to_string(v) + (game ? " game" : " editor");
            DialogRecorder dialogs;
            Patch back;
            ASSERT_TRUE(ReadPatch(layout.Body(), v, game ? kGameFlags : kEditorFlags, back)) << what;
            EXPECT_EQ(dialogs.Saw("0"), v <= 11) << what;
            // The read must stop exactly at the record's end, whatever the version's layout.
            EXPECT_FALSE(dialogs.Saw("Archive chunk was not read correctly")) << what;
            ASSERT_EQ(back.m_nPatches, 1) << what;
            const Patch::PatchData& d = back.m_pPatches[0];

            const u32* lighting = back.m_pLighting;
            // Lighting comes from the trailing 0x200 block in old game levels, from the layer's
            // 0x100 block when Layout::Lighting() holds, and is absent otherwise (e.g. 20 editor).
            if (game && v < 12)
                EXPECT_EQ(lighting ? lighting[47] : 0, 0x200u + 47) << what;
            else if (layout.Lighting())
                EXPECT_EQ(lighting ? lighting[47] : 0, 0x100u + 47) << what;
            else
                EXPECT_EQ(lighting, nullptr) << what;

            const bool words = !(v >= 9 && v <= 11) && !(game && v >= 24 && v <= 25);
            EXPECT_EQ(d.m_adwWords[3], words ? 0xA4u : 0u) << what;
            // Before 27 no tag is stored and the tag is expected to read as 0xFFFFFFFF.
            EXPECT_EQ(back.m_pPatchTags[0], v >= 27 ? 0xBEEFu : 0xFFFFFFFFu) << what;
            ASSERT_NE(back.m_pTexCoords, nullptr) << what;
            // Before 24 the inline pairs land in the set at record 2 as (0.5, 0.75); from 24 the
            // stored index 2 is looked up in the set from SetBytes.
            if (v < 24)
            {
                EXPECT_EQ(d.m_anTexCoord[2], 2) << what;
                EXPECT_EQ(back.m_pTexCoords->Record(2)[0], 0.5f) << what;
                EXPECT_EQ(back.m_pTexCoords->Record(2)[1], 0.75f) << what;
            }
            else
                EXPECT_EQ(back.m_pTexCoords->LayerRecord(d.m_anTexCoord[2], 1)[0], 0.5f) << what;
            // One list entry for the single base patch, whether it was rebuilt (before 18) or
            // stored.
            ASSERT_EQ(back.m_nPrimitives, 1) << what;
            EXPECT_EQ(back.m_pPrimitives[0].m_pLayer, &back) << what;
            // Placed: control point 0 has offset z = 1 over base position (0, 0, 0).
            EXPECT_EQ(back.m_pControlPoints[0].m_vWorld.z, 1.0f) << what;
        }
}

// Below 18 the list is rebuilt: the visible base patches, then those of each overlay.
TEST(PatchRecord, OldLevelsRebuildTheListLayerByLayer)
{
    Layout layout;
    layout.v = 17;
    layout.overlay = true;
    Patch back;
    // The default parentRef 0 names the base layer, so this overlay is valid and only the list
    // differs.
    ASSERT_TRUE(ReadPatch(layout.Body(), 17, kGameFlags, back));
    ASSERT_EQ(back.m_nPrimitives, 2);
    EXPECT_EQ(back.m_pPrimitives[0].m_pLayer, &back);
    EXPECT_EQ(back.m_pPrimitives[1].m_pLayer, back.m_pOverlay);
}

TEST(PatchRecord, InstanceLightingByVersion)
{
    const auto words = [](ByteWriter& w, u32 n, u32 first) {
        w.U32(n);
        for (u32 i = 0; i < n; ++i)
            w.U32(first + i);
    };
    const struct
    {
        u16 v;
        bool oldList;
    } cases[] = {{11, false}, {12, false}, {27, true}, {98, true}, {99, false}, {kNewest, false}};
    for (const auto& c : cases)
    {
        ByteWriter w;
        if (c.v >= 12)
            words(w, 96, 0x300);
        if (c.oldList)
            words(w, 3, 0);
        SceneGeometryLighting set;
        DialogRecorder dialogs;
        ASSERT_TRUE(ReadLevel(LevelChunk(c.v, w.bytes), kGameFlags,
                              [&](Archive& ar) { SceneGeometry::SerializeLighting(4007, ar, set); }))
            << c.v;
        EXPECT_TRUE(dialogs.Quiet()) << c.v;
        // 96 words divided by 48 per patch gives 2 patches.
        EXPECT_EQ(PatchLighting::Patches(set), c.v >= 12 ? 2u : 0u) << c.v;
        EXPECT_EQ(PatchLighting::Words(set) ? PatchLighting::Words(set)[95] : 0u, c.v >= 12 ? 0x300u + 95 : 0u);
        // Each case's set is freed before the next reuses the name.
        SceneGeometry::FreeLighting(4007, set, Handle<Scene>());
    }
    // Written at the newest version and read back.
    SceneGeometryLighting written;
    Patch geometry;
    // One patch gives 48 words; word 5 is marked to check where it lands after the round trip.
    BuildBase(geometry);
    geometry.m_pLighting[5] = 55;
    geometry.AllocLighting(written);
    const Bytes chunk = WriteLevel(kGameFlags, [&](Archive& ar) { SceneGeometry::SerializeLighting(4007, ar, written); });
    SceneGeometryLighting back;
    ASSERT_TRUE(ReadLevel(chunk, kGameFlags, [&](Archive& ar) { SceneGeometry::SerializeLighting(4007, ar, back); }));
    EXPECT_EQ(PatchLighting::Patches(back), 1u);
    EXPECT_EQ(PatchLighting::Words(back)[5], 55u);
    Patch::FreeLighting(written, Handle<Scene>());
    Patch::FreeLighting(back, Handle<Scene>());
}

// Records whose references, counts or indices would take the surface outside its stores.
TEST(PatchRecord, RecordsThatCannotBeUsedAreRefused)
{
    // Each case changes one field of the default Layout, read at the newest game version. The read
    // must fail and show that case's report.
    const struct
    {
        const char* what;
        std::function<void(Layout&)> change;
        const char* report;
    } cases[] = {
        {"a control point past its layer", [](Layout& l) { l.controlIndex0 = 16; },
         "Patch control point outside its layer in geometry"},
        {"a control point in no layer", [](Layout& l) { l.controlRef0 = kNoIndex; },
         "Patch control point outside its layer in geometry"},
        {"a base point in an overlay", [](Layout& l) { l.overlay = true, l.controlRef0 = 1; },
         "Patch control point outside its layer in geometry"},
        {"a neighbour past its layer", [](Layout& l) { l.neighbourRef = 0, l.neighbourPatch = 1; },
         "Patch neighbour outside its layer in geometry"},
        {"a neighbour edge past 3", [](Layout& l) { l.neighbourEdge = 4; },
         "Patch neighbour edge out of range in geometry"},
        {"an overlay without parent", [](Layout& l) { l.overlay = true, l.parentRef = kNoIndex; },
         "Patch parent outside its layer in geometry"},
        {"an overlay whose parent is itself", [](Layout& l) { l.overlay = true, l.parentRef = 1; },
         "Patch parent outside its layer in geometry"},
        {"a parent patch past its layer", [](Layout& l) { l.overlay = true, l.parentPatch = 1; },
         "Patch parent outside its layer in geometry"},
        {"a list entry past its layer", [](Layout& l) { l.listPatch = 1; },
         "Patch list entry outside its layer in geometry"},
        {"a list longer than its capacity", [](Layout& l) { l.capacity = 0; },
         "Patch list longer than its capacity in geometry"},
        {"lighting short of 48 words a patch", [](Layout& l) { l.lightingWords = 47; },
         "Patch lighting shorter than its patches in geometry"},
        {"a base layer at depth 1", [](Layout& l) { l.depth = 1; }, "Patch layer at the wrong depth in geometry"},
        {"more points than the file holds", [](Layout& l) { l.declaredPoints = 60000; },
         "Count in archive larger than the data left"},
        {"a base point not finite", [](Layout& l) { l.baseX0 = std::numeric_limits<f32>::quiet_NaN(); },
         "Bad coordinate (not finite or too far out) in level geometry"},
        {"an offset far out", [](Layout& l) { l.offsetZ0 = 6e31f; },
         "Bad coordinate (not finite or too far out) in level geometry"},
    };
    for (const auto& c : cases)
    {
        Layout layout;
        c.change(layout);
        DialogRecorder dialogs;
        // A fresh patch for each case, so a partly read record from one case cannot affect the
        // next.
        auto back = std::make_unique<Patch>();
        EXPECT_FALSE(ReadPatch(layout.Body(), kNewest, kGameFlags, *back)) << c.what;
        EXPECT_TRUE(dialogs.Saw(c.report)) << c.what;
    }
}

// The primitive record of a node names a run of the base layer's list.
TEST(PatchRecord, APrimitivePastTheListIsRefused)
{
    Patch back;
    // Default Layout gives a base list of exactly one entry, which every case below is checked
    // against.
    ASSERT_TRUE(ReadPatch(Layout().Body(), kNewest, kGameFlags, back));
    const struct
    {
        u16 first, count;
        bool read;
    } cases[] = {{0, 1, true}, {1, 0, true}, {1, 1, false}, {0xFFFF, 2, false}};
    for (const auto& c : cases)
    {
        DialogRecorder dialogs;
        ScenePrimitive primitive;
        EXPECT_EQ(ReadLevel(LevelChunk(kNewest, ByteWriter().U16(c.first).U16(c.count).bytes), kGameFlags,
                            [&](Archive& ar) { back.SerializePrimitive(ar, primitive); }),
                  c.read)
            << c.first << " " << c.count;
        EXPECT_EQ(dialogs.Saw("Geometry primitive beyond its patch list"), !c.read);
    }
}

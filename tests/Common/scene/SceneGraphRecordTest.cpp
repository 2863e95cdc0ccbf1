/*
 * Tests that sub-scene records are read and written correctly, for each stored version, from the
 * level record and the state record. Each test either builds a record by hand with ByteWriter
 * helpers or writes a graph the fixture built, then reads it through ReadArchive. The test then
 * checks upgraded fields, defaults, resolved references, failures with their dialog text, or that
 * writing again gives the same bytes. SceneGraphRecordTest wraps each body in a chunk of kMagic
 * and a version, followed by kNextTag. A read passes only if the reader stops exactly where the
 * body ends. PortalStateTest and SceneGraphRoundTripTest build on it with preset portals and a
 * two-root graph.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "tests/Common/scene/SceneGraphTestSupport.h"
#include "tests/Common/scene/GeometryRecordSupport.h"
#include "tests/support/ByteWriter.h"

namespace
{
// Chunk tag given to every read and write here.
constexpr u32 kMagic = ArchiveMagic("SUBS");
// Archive flag that selects the state record: the transform and portal flags, with nothing written
// for the roots.
constexpr u32 kStateRecord = 0x4;
// All-ones word meaning no node, both as a portal side and as the low end of an occluder's range.
constexpr u32 kNoNode = 0xFFFFFFFF;
// Versions handed to every ReadArchive and WriteArchive call; each hand-built record uses a
// version from this list.
constexpr u16 kRecordVersions[] = {182, 137, 92, 91, 80, 79, 78, 57, 56, 23, 22, 21, 12, 7, 6, 5, 0};

// ---- Hand-made records ----

ByteWriter& Quad(ByteWriter& w)
{
    w.F32(0).F32(0).F32(1).F32(-2); // the plane z = 2
    // The four corners follow the plane, each at z = 2, so a quad is 4 + 12 floats.
    const f32 corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners)
        w.F32(c[0]).F32(c[1]).F32(2);
    return w;
}

// The identity matrix as stored.
ByteWriter& Transform(ByteWriter& w, f32 x = 0.0f)
{
    // Twelve matrix elements, then the reciprocal scale of 1. Element 3 reads back as m14, so
    // Transform(w, 5) makes the move of 5 that PortalStateTest checks.
    const f32 m[13] = {1, 0, 0, x, 0, 1, 0, 0, 0, 0, 1, 0, 1};
    for (const f32 v : m)
        w.F32(v);
    return w;
}

// A portal's level record; ref is its reference number (stored from version 7).
ByteWriter& Portal(ByteWriter& w, u16 version, u32 ref, u32 flags, u32 node0 = kNoNode, u32 node1 = kNoNode)
{
    if (version > 6)
        w.U32(ref);
    Quad(w);
    // From 137 on, the level record holds no flags; they move to the state record.
    if (version < 137)
        w.U32(flags);
    if (version < 92)
        w.U32(2).U32(7).U32(8); // old words, skipped
    else
    {
        // LOD near and far; RightReferencesResolve expects the far value of 0.75 back. Records
        // before 92 carry neither, and the reader falls back to 0.8 and 0.9.
        w.F32(0.25f).F32(0.75f);
        for (int side = 0; side < 2; ++side)
        {
            // Each side has a word of 1, a zero material byte, then eight and twelve floats, all
            // 0.5.
            w.U32(1).U8(0); // no material
            for (int i = 0; i < 8 + 12; ++i)
                w.F32(0.5f);
        }
    }
    // The portal's two node references, by reference number.
    return w.U32(node0).U32(node1);
}

// Unlike a portal or node, the occluder's reference number is written at every version.
ByteWriter& Occluder(ByteWriter& w, u16 version, u32 ref)
{
    Quad(w.U32(ref));
    if (version < 92)
        w.U32(0);
    // Range words from version 79: low 0x00010002, high 0x00010005. A root id of 0x00010003 is
    // inside; 0x00010006 and 0x00020003 are not.
    if (version >= 79)
        w.U32(0x00010002).U32(0x00010005);
    return w;
}

// A node record whose data the caller writes: from the occluder count on.
ByteWriter& NodeHead(ByteWriter& w, u16 version, u32 ref)
{
    if (version > 5)
        w.U32(ref);
    if (version < 57)
        w.U32(2).U32(5).U32(6); // old light numbers: no light table here, so no light
    return w;
}

ByteWriter& NodeTail(ByteWriter& w)
{
    // The node's box from -10 to 10, then a branch count of 2 and two zero entries, meaning no
    // child.
    w.F32(-10).F32(-10).F32(-10).F32(10).F32(10).F32(10);
    return w.U32(2).U32(0).U32(0);
}

// A node with no occluders, no portals and no children.
ByteWriter& EmptyNode(ByteWriter& w, u16 version, u32 ref)
{
    // The two zeros are the occluder count and the portal count.
    return NodeTail(NodeHead(w, version, ref).U32(0).U32(0));
}

class SceneGraphRecordTest : public SceneGraphTest
{
protected:
    // Reads the body as a record of the version into a fresh sub-scene (index 1), then the word
    // after it; true when the archive closed without failing and that word was the next one.
    bool ReadSubScene(u16 version, const ByteWriter& body, u32 flags = 0)
    {
        ByteWriter w;
        // The sentinel after the body catches a reader that stops short or runs over.
        w.Raw(body.bytes).U32(kNextTag);
        const Bytes bytes = ByteWriter().Chunk(kMagic, version, w.bytes).bytes;
        // Each call starts from an empty sub-scene, so loops over versions don't carry state
        // between reads.
        delete m_pSubScene;
        m_pSubScene = MakeSubScene(1);
        // Lets a test give the sub-scene roots up front, as needed by a version 6 record, which is
        // written with no root count.
        if (m_nPresetRoots)
            m_pSubScene->AllocRoots(m_nPresetRoots);
        return ReadOver(bytes, flags);
    }
    // Reads the bytes over the present sub-scene.
    bool ReadOver(const Bytes& bytes, u32 flags)
    {
        u32 next = 0;
        const bool bRead = ReadArchive(
            bytes, kMagic, kRecordVersions,
            [&](Archive& ar) {
                m_pSubScene->Serialize(ar);
                // The sentinel is read in the same archive, right after Serialize returns.
                ar.Serialize(next);
            },
            flags);
        // Both must hold: the archive reports success and the next word is the sentinel.
        return bRead && next == kNextTag;
    }
    // A sub-scene record of version 137 or later with one root whose top node the caller writes.
    static ByteWriter OneRoot(u16 version, const std::function<void(ByteWriter&)>& portals,
                              const std::function<void(ByteWriter&)>& top)
    {
        ByteWriter w;
        // Root count. Then the sub-scene's portal list, a zero light count, and the top node with
        // no marker word in front of it.
        w.U16(1);
        portals(w);
        w.U8(0); // no lights
        top(w);
        return w;
    }
    // Roots to allocate before a read; zero leaves the fresh sub-scene without roots.
    int m_nPresetRoots = 0;
};

TEST_F(SceneGraphRecordTest, OldPortalFlagsAreUpgradedAndOldDrawingDefaults)
{
    struct Case
    {
        u16 version;
        u32 stored;
        u32 flags;
    };
    // Stored flags and what the read must give. Before 22, stored 0x1 becomes 0xD. At 22, stored
    // 0x4 becomes 0x5. Other values stay as stored.
    const Case cases[] = {
        {21, 0x1, 0xD}, {21, 0x2, 0x2}, {22, 0x4, 0x5}, {22, 0x1, 0x1}, {23, 0x8, 0x8}, {91, 0x9, 0x9},
    };
    for (const Case& c : cases)
    {
        ByteWriter body;
        Portal(body, c.version, 0, c.stored);
        // The portal is read on its own, not through a sub-scene.
        auto* portal = static_cast<ScenePortal*>(Scene::CreateObject(CLASS_SCENE_PORTAL));
        u32 next = 0;
        body.U32(kNextTag);
        EXPECT_TRUE(ReadArchive(ByteWriter().Chunk(kMagic, c.version, body.bytes).bytes, kMagic, kRecordVersions,
                                [&](Archive& ar) {
                                    portal->Serialize(ar);
                                    ar.Serialize(next);
                                }))
            << c.version;
        EXPECT_EQ(next, kNextTag) << c.version;
        EXPECT_EQ(portal->m_dwFlags, c.flags) << c.version << " " << c.stored;
        // These versions predate 92, so the drawing fields take defaults. The plane's w of -2
        // comes from the quad.
        EXPECT_EQ(portal->m_fLodNear, 0.8f);
        EXPECT_EQ(portal->m_fLodFar, 0.9f);
        EXPECT_EQ(portal->m_aRenderData[1].m_avColour[3].x, 0.998f);
        EXPECT_EQ(portal->m_vPlane.w, -2.0f);
        portal->DeleteThis();
    }
}

TEST_F(SceneGraphRecordTest, OccludersBefore79HaveARangeNoEyeIsIn)
{
    for (const u16 version : {u16(78), u16(79), u16(182)})
    {
        ByteWriter body;
        Occluder(body, version, 0).U32(kNextTag);
        auto* occluder = static_cast<SceneOccluder*>(Scene::CreateObject(CLASS_SCENE_OCCLUDER));
        u32 next = 0;
        EXPECT_TRUE(ReadArchive(ByteWriter().Chunk(kMagic, version, body.bytes).bytes, kMagic, kRecordVersions,
                                [&](Archive& ar) {
                                    occluder->Serialize(ar);
                                    ar.Serialize(next);
                                }));
        EXPECT_EQ(next, kNextTag);
        // Only records from 79 carry a range. Older ones get kNoNode as the low end and match no
        // tested root id.
        const bool bRange = version >= 79;
        EXPECT_EQ(occluder->m_dwRootLow, bRange ? 0x00010002u : kNoNode) << version;
        EXPECT_EQ(occluder->InRange(0x00010003), bRange) << version;
        EXPECT_FALSE(occluder->InRange(0x00010006));
        EXPECT_FALSE(occluder->InRange(0x00020003));
        // The no-node id is never in range, whatever the version.
        EXPECT_FALSE(occluder->InRange(kNoNode));
        occluder->DeleteThis();
    }
}

// Before version 137 portals were stored in the nodes: a nonzero flag byte is followed by the
// portal's record; a zero one by a reference (version 7 on) or, before, by nothing at all.
TEST_F(SceneGraphRecordTest, OldNodePortalEntriesWithoutAPortalAreLeftOut)
{
    for (const u16 version : {u16(6), u16(56)})
    {
        m_nPresetRoots = 1;
        ByteWriter w;
        // The root count is stored from version 8 on; for version 6 the preset root stands in for
        // it.
        if (version > 7)
            w.U16(1);
        // From version 13 a transform and a zero word come before the node.
        if (version > 12)
            Transform(w).U32(0);
        // Zero occluders and two portal entries.
        NodeHead(w, version, 0).U32(0).U32(2);
        // The first entry has a zero flag byte. At version 56 it is followed by reference 1,
        // naming the portal stored next. At version 6 it has nothing after it and is dropped.
        w.U8(0);
        if (version > 6)
            w.U32(1); // a reference to the portal stored next
        // The second entry has flag 1 and holds the portal itself, with reference 1 and old flags
        // 0x1.
        Portal(w.U8(1), version, 1, 0x1);
        NodeTail(w);
        ASSERT_TRUE(ReadSubScene(version, w)) << version;
        const SceneGraphNode* top = Top();
        // Version 56 gives two entries that name the same portal. Version 6 keeps only the stored
        // portal.
        ASSERT_EQ(top->m_nPortals, version > 6 ? 2 : 1) << version;
        EXPECT_EQ(m_pSubScene->PortalCount(), 1);
        for (int i = 0; i < top->m_nPortals; ++i)
            EXPECT_EQ(top->m_ppPortals[i], m_pSubScene->GetPortal(0)) << version;
        // Version 6 is before 22, so the stored 0x1 is upgraded to 0xD.
        EXPECT_EQ(m_pSubScene->GetPortal(0)->m_dwFlags, version < 22 ? 0xDu : 0x1u);
    }
}

// ---- Saved portal states ----

class PortalStateTest : public SceneGraphRecordTest
{
protected:
    void SetUp() override
    {
        SceneGraphRecordTest::SetUp();
        for (int i = 0; i < 2; ++i)
        {
            auto* portal = static_cast<ScenePortal*>(Scene::CreateObject(CLASS_SCENE_PORTAL));
            // 0x100 marks a portal the state record didn't touch.
            portal->m_dwFlags = 0x100;
            m_pSubScene->AddPortal(portal);
        }
    }
    bool ReadState(u32 count)
    {
        ByteWriter w;
        // The move of 5, then the count and flags 0x11, 0x12, and so on.
        Transform(w, 5.0f).U32(count);
        for (u32 i = 0; i < count; ++i)
            w.U32(0x11 + i);
        w.U32(kNextTag);
        // A state record at version 182, read over the present sub-scene so the two preset portals
        // stay.
        return ReadOver(ByteWriter().Chunk(kMagic, 182, w.bytes).bytes, kStateRecord);
    }
    u32 Flags(int i) const { return m_pSubScene->GetPortal(i)->m_dwFlags; }
};

TEST_F(PortalStateTest, ASavedListLongerThanTheLevelsIsReadToItsEnd)
{
    // Three flags for two portals: the third is read and dropped, or the sentinel would not match.
    ASSERT_TRUE(ReadState(3));
    EXPECT_EQ(Flags(0), 0x11u);
    EXPECT_EQ(Flags(1), 0x12u);
    EXPECT_EQ(m_pSubScene->m_Transform.m14, 5.0f);
    EXPECT_FALSE(m_pSubScene->IsIdentity());
    // The inverse is rebuilt from the transform that was read.
    EXPECT_EQ(m_pSubScene->m_InverseTransform.m14, -5.0f);
}

TEST_F(PortalStateTest, ASavedListShorterThanTheLevelsSetsTheFirstPortals)
{
    ASSERT_TRUE(ReadState(1));
    EXPECT_EQ(Flags(0), 0x11u);
    // Count 1 sets portal 0 only; portal 1 keeps its marker.
    EXPECT_EQ(Flags(1), 0x100u);
}

TEST_F(PortalStateTest, ACountBeyondTheDataFails)
{
    ByteWriter w;
    // Count 0x40000000 with a single word after it.
    Transform(w).U32(0x40000000).U32(1);
    EXPECT_FALSE(ReadOver(ByteWriter().Chunk(kMagic, 182, w.bytes).bytes, kStateRecord));
}

// ---- Corrupt counts ----

TEST_F(SceneGraphRecordTest, CountsBeyondTheDataFailTheRead)
{
    struct Case
    {
        const char* name;
        std::function<void(ByteWriter&)> body;
    };
    // Portal count 0 for the sub-scene's own list.
    const auto noPortals = [](ByteWriter& w) { w.U32(0); };
    // Each body puts one huge count or unknown class where the reader expects it. The read must
    // fail and show a dialog.
    const Case cases[] = {
        {"roots", [](ByteWriter& w) { w.U16(0xFFF0).U32(0); }},
        {"sub-scene portals", [](ByteWriter& w) { w.U16(1).U32(0x10000000); }},
        {"occluders", [&](ByteWriter& w) { w.Raw(OneRoot(182, noPortals, [](ByteWriter& n) { NodeHead(n, 182, 0).U32(0x7FFFFFFF).U32(0); }).bytes); }},
        {"node portals", [&](ByteWriter& w) { w.Raw(OneRoot(182, noPortals, [](ByteWriter& n) { NodeHead(n, 182, 0).U32(0).U32(0x7FFFFFFF); }).bytes); }},
        {"branches",
         [&](ByteWriter& w) {
             w.Raw(OneRoot(182, noPortals, [](ByteWriter& n) {
                        // Zeros(24) is the node's box. The next word is the branch count.
                        NodeHead(n, 182, 0).U32(0).U32(0).Zeros(24).U32(0x40000000).U32(0);
                    }).bytes);
         }},
        {"a child of no known class",
         [&](ByteWriter& w) {
             w.Raw(OneRoot(182, noPortals, [](ByteWriter& n) {
                        // Branch count 2 whose first entry is class 999.
                        NodeHead(n, 182, 0).U32(0).U32(0).Zeros(24).U32(2).U32(999).U32(0);
                    }).bytes);
         }},
    };
    for (const Case& c : cases)
    {
        ByteWriter w;
        c.body(w);
        EXPECT_FALSE(ReadSubScene(182, w)) << c.name;
        EXPECT_FALSE(m_dialogs.Quiet()) << c.name;
        // Clears the dialogs so the next case's check sees only its own dialog.
        m_dialogs.Texts().clear();
    }
}

TEST_F(SceneGraphRecordTest, ExtraBinaryEntriesReplaceTheSecondChildWithoutLeakingIt)
{
    // A top node whose branch count is 4. Three entries are empty nodes with references 1 to 3;
    // the fourth is zero.
    const auto top = [](ByteWriter& n) {
        NodeHead(n, 182, 0).U32(0).U32(0);
        n.F32(-10).F32(-10).F32(-10).F32(10).F32(10).F32(10);
        n.U32(4);
        EmptyNode(n.U32(1), 182, 1);
        EmptyNode(n.U32(1), 182, 2);
        EmptyNode(n.U32(1), 182, 3);
        n.U32(0);
    };
    ASSERT_TRUE(ReadSubScene(182, OneRoot(182, [](ByteWriter& w) { w.U32(0); }, top)));
    EXPECT_NE(Top()->GetBranch(0), nullptr);
    // The top keeps two branches. Later entries replace the second child, so the final empty entry
    // leaves it null.
    EXPECT_EQ(Top()->GetBranch(1), nullptr); // the fourth entry was empty
}

// Node records nested deeper than any level needs are refused before they exhaust the stack;
// a tree of the deepest nesting allowed is read.
TEST_F(SceneGraphRecordTest, NodesNestedTooDeeplyAreRefused)
{
    const auto nested = [](int depth) {
        // Each level writes a node with reference, occluder and portal counts of zero, a box, a
        // branch count of 2, and a first entry 1 followed by the next node. The deepest node has
        // two zero entries.
        return [depth](ByteWriter& n) {
            for (int i = 0; i < depth; ++i)
                n.U32(0).U32(0).U32(0).F32(-10).F32(-10).F32(-10).F32(10).F32(10).F32(10).U32(2).U32(1);
            n.U32(0).U32(0).U32(0).F32(-10).F32(-10).F32(-10).F32(10).F32(10).F32(10).U32(2).U32(0).U32(0);
            // One zero per level closes each parent's second branch entry.
            for (int i = 0; i < depth; ++i)
                n.U32(0);
        };
    };
    const auto noPortals = [](ByteWriter& w) { w.U32(0); };
    // Exactly the allowed depth is read without any dialog.
    EXPECT_TRUE(ReadSubScene(182, OneRoot(182, noPortals, nested(kMaxSceneNodeDepth))));
    EXPECT_TRUE(m_dialogs.Quiet());
    EXPECT_FALSE(ReadSubScene(182, OneRoot(182, noPortals, nested(kMaxSceneNodeDepth + 1))));
    // A depth of 100000 is refused as well, not just one past the limit.
    EXPECT_FALSE(ReadSubScene(182, OneRoot(182, noPortals, nested(100000))));
    EXPECT_TRUE(m_dialogs.Saw("Scene nodes nested too deeply in archive"));
    m_dialogs.Texts().clear();
}

TEST_F(SceneGraphRecordTest, CountedBranchesAreBoundedAndResized)
{
    SceneNaryBranch branch;
    ByteWriter w;
    // Three entries: a node with reference 0, an empty entry, and a node with reference 1.
    w.U32(3);
    EmptyNode(w.U32(1), 182, 0);
    w.U32(0);
    EmptyNode(w.U32(1), 182, 1);
    w.U32(kNextTag);
    u32 next = 0;
    ASSERT_TRUE(ReadArchive(ByteWriter().Chunk(kMagic, 182, w.bytes).bytes, kMagic, kRecordVersions, [&](Archive& ar) {
        branch.SerializeBranches(ar, Top());
        ar.Serialize(next);
    }));
    EXPECT_EQ(next, kNextTag);
    ASSERT_EQ(branch.m_nBranches, 3);
    // The empty entry leaves a null slot and does not shift the later ones.
    EXPECT_EQ(branch.m_ppBranch[1], nullptr);
    // A branch read under Top() takes Top()'s root id.
    EXPECT_EQ(branch.m_ppBranch[2]->RootID(), Top()->RootID());

    ByteWriter bad;
    // Count 0x20000000 with only one word left.
    bad.U32(0x20000000).U32(0);
    EXPECT_FALSE(ReadArchive(ByteWriter().Chunk(kMagic, 182, bad.bytes).bytes, kMagic, kRecordVersions,
                             [&](Archive& ar) { branch.SerializeBranches(ar, Top()); }));
    EXPECT_TRUE(m_dialogs.Saw("Count in archive larger than the data left"));
    m_dialogs.Texts().clear();
}

// ---- References to the wrong kind of object ----

TEST_F(SceneGraphRecordTest, APortalSideThatIsNoNodeFailsTheRead)
{
    // Reference numbers: 0 the portal, 1 the top node, 2 its occluder.
    const auto portals = [](ByteWriter& w) { Portal(w.U32(1), 182, 0, 0xD, 2, 1); };
    // The top node is reference 1. Its occluder is reference 2. Its portal entry is reference 0.
    const auto top = [](ByteWriter& n) {
        Occluder(NodeHead(n, 182, 1).U32(1), 182, 2);
        NodeTail(n.U32(1).U32(0));
    };
    EXPECT_FALSE(ReadSubScene(182, OneRoot(182, portals, top)));
    EXPECT_TRUE(m_dialogs.Saw("Reference to an object of another kind in archive"));
    m_dialogs.Texts().clear();
}

TEST_F(SceneGraphRecordTest, ANodePortalThatIsNoPortalFailsTheRead)
{
    // Both portal sides are the top node. Here the node's portal entry names reference 1, which is
    // the node itself, not a portal.
    const auto portals = [](ByteWriter& w) { Portal(w.U32(1), 182, 0, 0xD, 1, 1); };
    const auto top = [](ByteWriter& n) { NodeTail(NodeHead(n, 182, 1).U32(0).U32(1).U32(1)); };
    EXPECT_FALSE(ReadSubScene(182, OneRoot(182, portals, top)));
    EXPECT_TRUE(m_dialogs.Saw("Reference to an object of another kind in archive"));
    m_dialogs.Texts().clear();
}

TEST_F(SceneGraphRecordTest, RightReferencesResolve)
{
    const auto portals = [](ByteWriter& w) { Portal(w.U32(1), 182, 0, 0xD, 1, 1); };
    // The node's portal entry names reference 0, which is the portal.
    const auto top = [](ByteWriter& n) { NodeTail(NodeHead(n, 182, 1).U32(0).U32(1).U32(0)); };
    ASSERT_TRUE(ReadSubScene(182, OneRoot(182, portals, top)));
    ScenePortal* portal = m_pSubScene->GetPortal(0);
    EXPECT_EQ(portal->m_pNode[0], Top());
    EXPECT_EQ(Top()->m_ppPortals[0], portal);
    EXPECT_EQ(portal->m_fLodFar, 0.75f);
}

// ---- Round trips through the archive ----

// Two roots: root 0 split in two, its left half holding an occluder; two portals, one between
// the left half and root 1, one on root 1 alone.
class SceneGraphRoundTripTest : public SceneGraphRecordTest
{
protected:
    void SetUp() override
    {
        SceneGraphRecordTest::SetUp();
        // A second root beside the one the base fixture made.
        m_pSubScene->AllocRoots(2);
        m_pSubScene->m_ppRoots[1] = NewRoot();
        m_pSubScene->m_ppRoots[1]->Init(m_pSubScene);
        Top(1)->m_Box = Box(200, 0, 0, 300, 50, 50);
        SceneGraphNode* left = Child(Top(0), 0, Box(-100, -100, -100, 0, 100, 100));
        Child(Top(0), 1, Box(0, -100, -100, 100, 100, 100));
        auto* occluder = static_cast<SceneOccluder*>(Scene::CreateObject(CLASS_SCENE_OCCLUDER));
        // A quad on the plane x = 1, wound about its normal +x.
        occluder->m_vPlane = Vector4(1, 0, 0, -1);
        const Vector3 corners[4] = {Vector3(1, 0, 0), Vector3(1, 2, 0), Vector3(1, 2, 3), Vector3(1, 0, 3)};
        std::copy(corners, corners + 4, occluder->m_avCorners);
        // The range spans both roots: left's id 0x00010000 and root 1's id 0x00010001.
        occluder->m_dwRootLow = 0x00010000;
        occluder->m_dwRootHigh = 0x00010001;
        Give(left->m_ppOccluders, left->m_nOccluders, {occluder});
        // Portal a lies between left and root 1; portal b is on root 1 with no second side. Both
        // are listed in root 1's portal array.
        ScenePortal* a = NewPortal(0xD, left, Top(1));
        ScenePortal* b = NewPortal(0x3, Top(1), nullptr);
        a->m_aRenderData[1].m_avUV[2] = Vector2(0.5f, 0.25f);
        a->m_aRenderData[0].m_avColour[1] = Vector3(0.1f, 0.2f, 0.3f);
        Give(left->m_ppPortals, left->m_nPortals, {a});
        Give(Top(1)->m_ppPortals, Top(1)->m_nPortals, {a, b});
    }
    ScenePortal* NewPortal(u32 flags, SceneNode* first, SceneNode* second)
    {
        auto* portal = static_cast<ScenePortal*>(Scene::CreateObject(CLASS_SCENE_PORTAL));
        portal->m_dwFlags = flags;
        // A unit quad on the plane y = -n (n the portal's number), wound about its normal +y.
        const f32 y = -f32(m_pSubScene->PortalCount());
        portal->m_vPlane = Vector4(0, 1, 0, -y);
        const Vector3 corners[4] = {Vector3(0, y, 0), Vector3(0, y, 1), Vector3(1, y, 1), Vector3(1, y, 0)};
        std::copy(corners, corners + 4, portal->m_avCorners);
        portal->m_fLodNear = 0.1f;
        portal->m_fLodFar = 0.6f;
        portal->m_pNode[0] = first;
        portal->m_pNode[1] = second;
        m_pSubScene->AddPortal(portal);
        return portal;
    }
    template <class T>
    static void Give(T**& array, int& count, std::initializer_list<T*> items)
    {
        // Exactly sized arrays filled in order; count ends at the number of items.
        array = static_cast<T**>(S_Mem::Alloc((unsigned long)(items.size() * sizeof(T*)), true));
        count = 0;
        for (T* item : items)
            array[count++] = item;
    }
    Bytes Write(u32 flags) const
    {
        return WriteArchive(flags, kMagic, kRecordVersions, [&](Archive& ar) { m_pSubScene->Serialize(ar); });
    }
};

TEST_F(SceneGraphRoundTripTest, TheLevelRecordComesBackAsWritten)
{
    // The level record with flags 0. The read goes into a fresh sub-scene, and writing again must
    // give the same bytes.
    const Bytes level = Write(0);
    delete m_pSubScene;
    m_pSubScene = MakeSubScene(1);
    ASSERT_TRUE(ReadArchive(level, kMagic, kRecordVersions, [&](Archive& ar) { m_pSubScene->Serialize(ar); }));
    EXPECT_EQ(Write(0), level);

    ASSERT_EQ(m_pSubScene->m_wRootCount, 2);
    ASSERT_NE(m_pSubScene->m_pRootTree, nullptr);
    SceneGraphNode* left = Top(0)->BoxBranch(0);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->GetParent(), Top(0));
    // Root ids keep the root's index in the low half: 0 for root 0 and its children, 1 for root 1.
    EXPECT_EQ(left->RootID(), 0x00010000u);
    EXPECT_EQ(Top(1)->RootID(), 0x00010001u);
    ASSERT_EQ(left->m_nOccluders, 1);
    EXPECT_EQ(left->m_ppOccluders[0]->m_dwRootHigh, 0x00010001u);
    EXPECT_EQ(XYZ(left->m_ppOccluders[0]->m_avCorners[2]), XYZ(Vector3(1, 2, 3)));
    ASSERT_EQ(m_pSubScene->PortalCount(), 2);
    ScenePortal* a = m_pSubScene->GetPortal(0);
    ScenePortal* b = m_pSubScene->GetPortal(1);
    EXPECT_EQ(a->m_pNode[0], left);
    EXPECT_EQ(a->m_pNode[1], Top(1));
    EXPECT_EQ(b->m_pNode[1], nullptr);
    EXPECT_EQ(a->m_aRenderData[1].m_avUV[2].x, 0.5f);
    EXPECT_EQ(a->m_aRenderData[0].m_avColour[1].z, 0.3f);
    EXPECT_EQ(b->m_vPlane.w, 1.0f);
    ASSERT_EQ(Top(1)->m_nPortals, 2);
    EXPECT_EQ(Top(1)->m_ppPortals[0], a);
    EXPECT_EQ(Top(1)->m_ppPortals[1], b);
    EXPECT_EQ(left->m_ppPortals[0], a);
    // The flags live in the state record from version 137 on.
    EXPECT_EQ(a->m_dwFlags, 0u);
}

TEST_F(SceneGraphRoundTripTest, TheStateRecordCarriesTheTransformAndPortalFlags)
{
    Matrix3 m = Matrix3::I;
    m.SetTranslation(Vector3(7, 8, 9));
    m_pSubScene->SetTransform(&m);
    const Bytes state = Write(kStateRecord);
    // The chunk header, the transform, the portal count and flags, and nothing for the roots.
    EXPECT_EQ(state.size(), 12 + 13 * 4 + 4 + 2 * 4u);
    // The transform and flags are cleared so the values checked after the read come from the
    // record.
    m_pSubScene->SetTransform(nullptr);
    m_pSubScene->GetPortal(0)->m_dwFlags = 0;
    m_pSubScene->GetPortal(1)->m_dwFlags = 0;
    ASSERT_TRUE(ReadArchive(state, kMagic, kRecordVersions, [&](Archive& ar) { m_pSubScene->Serialize(ar); }, kStateRecord));
    EXPECT_EQ(m_pSubScene->GetPortal(0)->m_dwFlags, 0xDu);
    EXPECT_EQ(m_pSubScene->GetPortal(1)->m_dwFlags, 0x3u);
    EXPECT_EQ(XYZ(m_pSubScene->m_Transform.GetTranslation()), XYZ(Vector3(7, 8, 9)));
    EXPECT_EQ(XYZ(m_pSubScene->m_InverseTransform.GetTranslation()), XYZ(Vector3(-7, -8, -9)));
    EXPECT_EQ(Write(kStateRecord), state);
}

// The sub-scene's inverse is its rotation transposed over the square of its scale, queries scale
// their boxes by the stored reciprocal, and a mirror would turn every face's winding: a transform
// that is not a rotation with one scale above 0, matching its reciprocal scale, refuses the state
// record; a turn, a scale with its reciprocal or a move is read.
TEST_F(SceneGraphRoundTripTest, ATransformThatIsNoRotationAndScaleIsRefused)
{
    // A turn about z, one scale, and a move of (5, -6, 7).
    const auto turned = [](f32 angle, f32 scale) {
        Matrix3 m = Matrix3::I;
        m.SetRotation(Vector3(0.0f, 0.0f, angle));
        m.Scale(scale);
        m.SetTranslation(Vector3(5, -6, 7));
        return m;
    };
    // Elements 0 to 11 are the matrix. Element 12 is the reciprocal scale.
    const auto changed = [](int element, f32 value) {
        Matrix3 m = Matrix3::I;
        (element < 12 ? m.a[element] : m.ooScale) = value;
        return m;
    };
    const struct
    {
        const char* name;
        Matrix3 m;
        bool bRefused;
    } rows[] = {
        {"an axis of no length", changed(0, 0.0f), true},
        {"a mirror", changed(0, -1.0f), true},
        {"a shear", changed(1, -1.0f), true},
        {"an axis twice as long", changed(10, 2.0f), true},
        {"a reciprocal scale of 0", changed(12, 0.0f), true},
        {"a reciprocal scale of -1", changed(12, -1.0f), true},
        {"a scale without its reciprocal", Matrix3(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1), true},
        {"a move", changed(3, -1.0f), false},
        {"a quarter turn", turned(1.5707964f, 1.0f), false},
        {"a turn and a scale of 2", turned(0.3f, 2.0f), false},
        {"a turn and a scale of a tenth", turned(-2.0f, 0.1f), false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        m_pSubScene->SetTransform(&row.m);
        const Bytes state = Write(kStateRecord);
        m_pSubScene->SetTransform(nullptr);
        std::string reason;
        // The result is not checked. The failure reason is taken inside the callback, right after
        // Serialize, and compared below.
        ReadArchive(
            state, kMagic, kRecordVersions,
            [&](Archive& ar) {
                m_pSubScene->Serialize(ar);
                reason = ar.FailureReason() ? ar.FailureReason() : "";
            },
            kStateRecord);
        EXPECT_EQ(reason, row.bRefused ? "the transform of sub-scene 1 is not a rotation with one scale above 0 that "
                                         "its reciprocal scale matches"
                                       : "");
        EXPECT_EQ(m_dialogs.Saw("Bad sub-scene transform (not a rotation and scale) in scene archive"), row.bRefused);
        m_dialogs.Texts().clear();
        if (!row.bRefused)
        {
            // An accepted transform keeps its move.
            EXPECT_EQ(m_pSubScene->m_Transform.m14, row.m.m14);
        }
    }
}

TEST_F(SceneGraphRoundTripTest, PortalsAndOccludersRoundTripOnTheirOwn)
{
    ScenePortal* portal = m_pSubScene->GetPortal(0);
    // Both sides are cleared, so the portal record is written without node references.
    portal->m_pNode[0] = portal->m_pNode[1] = nullptr;
    portal->m_dwFlags = 0x9;
    for (const u32 flags : {0u, kStateRecord})
    {
        const Bytes bytes = WriteArchive(flags, kMagic, kRecordVersions, [&](Archive& ar) { portal->Serialize(ar); });
        auto* copy = static_cast<ScenePortal*>(Scene::CreateObject(CLASS_SCENE_PORTAL));
        ASSERT_TRUE(ReadArchive(bytes, kMagic, kRecordVersions, [&](Archive& ar) { copy->Serialize(ar); }, flags));
        EXPECT_EQ(WriteArchive(flags, kMagic, kRecordVersions, [&](Archive& ar) { copy->Serialize(ar); }), bytes);
        // Flags come back only through the state record; the level record at the latest version
        // holds none.
        EXPECT_EQ(copy->m_dwFlags, flags ? 0x9u : 0u);
        copy->DeleteThis();
    }
}
}

// Volume-box morphs: the paths and ease of their points, their list and its step, and the
// plug-in's record with its old forms and a morph whose points disagree in key count.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "Common/anim/Anim_Track.h"
#include "Common/scene/Scene.h"
#include "Common/scene/VolumeBoxMorph.h"
#include "Common/scene/WaterMorphHooks.h"
#include "tests/Common/scene/GeometryRecordSupport.h"
#include "tests/Common/scene/VolumeBoxTestSupport.h"

namespace
{
// One key of the test morphs: the x of the point's position and the key's time.
struct Key
{
    f32 x;
    f32 time;
};

// A morph of one point (group index 7) along x through the keys, with the ease pairs given
// (zero when none).
VolumeBoxMorph* NewMorph(Handle<Scene> scene, const std::vector<Key>& keys, std::vector<f32> ease = {})
{
    auto* morph = new VolumeBoxMorph(scene);
    morph->m_nKeys = u32(keys.size());
    // Two ease values per key. resize pads any missing ones with zeros, so a morph made without
    // ease gets all-zero pairs.
    ease.resize(2 * keys.size());
    morph->m_pEase = static_cast<f32*>(S_Mem::Alloc(u32(ease.size() * sizeof(f32)), false));
    std::copy(ease.begin(), ease.end(), morph->m_pEase);
    morph->m_nPoints = 1;
    morph->m_pPoints = static_cast<VolumeBoxMorph::Point*>(S_Mem::Alloc(sizeof(VolumeBoxMorph::Point), false));
    morph->m_pPoints[0].m_nIndex = 7;
    morph->m_pPoints[0].m_pKeys = static_cast<MorphPointInfo*>(S_Mem::Alloc(u32(keys.size() * sizeof(MorphPointInfo)), false));
    // Only the x of each key varies; y and z stay 0.
    for (size_t i = 0; i < keys.size(); ++i)
        morph->m_pPoints[0].m_pKeys[i] = MorphPointInfo{Vector3(keys[i].x, 0, 0), keys[i].time};
    return morph;
}

// Where the point of a two-key morph from 0 to 2 lies at interval parameter u (its outer
// control points are its own ends).
f32 TwoKeyX(f32 u)
{
    // This is the Catmull-Rom segment with control values 0, 0, 2, 2, that is 0.5 * (2u + 6u^2 -
    // 4u^3). At u = 0.5 it gives -0.25 + 0.75 + 0.5 = 1.
    return -2 * u * u * u + 3 * u * u + u;
}

struct MorphScene : testing::Test
{
    // Each test gets a fresh scene, which is destroyed when the fixture goes.
    ~MorphScene() override { m_hScene->Destroy(); }
    // The list that morphs built with this scene join; tests reach it through CurVBoxMorphs.
    VolumeBoxMorphList& List() { return *CurVBoxMorphs(m_hScene); }

    DialogRecorder m_dialogs;
    Handle<Scene> m_hScene = Scene::Create();
};
}

TEST(VolumeBoxMorph, PointsFollowTheirKeysIntervalByInterval)
{
    // Morphs made with a null scene join no list, so the test deletes them itself at its end.
    VolumeBoxMorph* three = NewMorph(Handle<Scene>(), {{0, 0}, {1, 1}, {3, 2}});
    VolumeBoxMorph* two = NewMorph(Handle<Scene>(), {{0, 0}, {2, 1}});
    VolumeBoxMorph* eased = NewMorph(Handle<Scene>(), {{0, 0}, {2, 1}}, {0, 1, 0, 0});
    // Times count as inside from the first key up to, but not including, the last. At t = 1 the
    // three-key morph sits on key 1 (x = 1). At t = 0.5 the two-key morph is at TwoKeyX(0.5) = 1.
    const struct
    {
        const char* what;
        VolumeBoxMorph* morph;
        f32 t;
        bool inside;
        f32 x;
    } table[] = {
        {"at the first key", three, 0, true, 0},
        {"exactly at a key: on it, in the interval that starts there", three, 1, true, 1},
        {"at the last key: outside", three, 2, false, 0},
        {"before the first key", three, -0.01f, false, 0},
        {"two keys: each end serves twice", two, 0.5f, true, 1},
        {"eased in", eased, 0.5f, true, TwoKeyX(EaseTime(0.5f, 1, 0))},
    };
    for (const auto& row : table)
    {
        Vector3 at(0, 0, 0);
        // PointAt reports whether t falls within the keys' span. The position is only checked when
        // it does.
        EXPECT_EQ(row.morph->PointAt(0, row.t, at), row.inside) << row.what;
        if (row.inside)
        {
            EXPECT_NEAR(at.x, row.x, 1e-5f) << row.what;
        }
    }
    delete three;
    delete two;
    delete eased;
}

TEST_F(MorphScene, AMorphJoinsItsScenesListStoppedAtTimeZero)
{
    // Constructing the morph with a scene is enough to put it on that scene's list. It starts with
    // no flags and a start time of 0, so it is stopped.
    VolumeBoxMorph* morph = new VolumeBoxMorph(m_hScene);
    EXPECT_EQ(List().First(), morph);
    EXPECT_EQ(morph->m_Flags.m_dwFlags, 0u);
    EXPECT_EQ(morph->m_fStartTime, 0.0f);
    // Inserting a morph that is already on the list does not add it twice.
    List().Insert(morph);
    EXPECT_EQ(List().Count(), 1);
    // Removing a morph that was never on the list changes nothing.
    VolumeBoxMorph stranger{Handle<Scene>()};
    List().Remove(&stranger);
    EXPECT_EQ(List().Count(), 1);
}

TEST_F(MorphScene, EndedMorphsStopAndThoseThatAskLeaveTheListDuringItsStep)
{
    VolumeBoxMorph* leaving = NewMorph(m_hScene, {{0, 0}, {1, 1}});
    VolumeBoxMorph* staying = NewMorph(m_hScene, {{0, 0}, {1, 1}});
    VolumeBoxMorph* later = NewMorph(m_hScene, {{0, 0}, {1, 1}});
    // All three run from key time 0 to 1, offset by their start time. leaving and later also ask
    // to leave the list when they end.
    leaving->m_Flags.m_dwFlags = VolumeBoxMorph::Running | VolumeBoxMorph::RemoveOnEnd;
    staying->m_Flags.m_dwFlags = VolumeBoxMorph::Running;
    later->m_Flags.m_dwFlags = VolumeBoxMorph::Running | VolumeBoxMorph::RemoveOnEnd;
    later->m_fStartTime = 0.25f;

    // Each step takes its time from m_fTotalTime. At 0.5 every morph is still within its keys.
    m_hScene->m_fTotalTime = 0.5f;
    List().Animate(0.1f);
    EXPECT_EQ(List().Count(), 3);
    m_hScene->m_fTotalTime = 1.0f;
    // At 1.0, leaving and staying reach their last key (start 0 plus 1) and stop, but only leaving
    // is removed. later started at 0.25, so it runs to 1.25.
    List().Animate(0.1f);
    EXPECT_EQ(List().Count(), 2);
    EXPECT_EQ(List().First(), staying);
    EXPECT_FALSE(staying->m_Flags.TestFlags(VolumeBoxMorph::Running));
    EXPECT_TRUE(later->m_Flags.TestFlags(VolumeBoxMorph::Running));
    m_hScene->m_fTotalTime = 1.75f;
    // At 1.75 later has ended too and leaves the list, so only staying remains.
    List().Animate(0.1f);
    EXPECT_EQ(List().Count(), 1);
}

TEST(VolumeBoxMorphList, RecordsRoundTrip)
{
    VolumeBoxMorphList list{Handle<Scene>()};
    // The first morph has three keys and six ease values, two per key. The second has one key and
    // zero ease.
    list.Insert(NewMorph(Handle<Scene>(), {{1, 0}, {2, 0.5f}, {4, 2}}, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}));
    list.Insert(NewMorph(Handle<Scene>(), {{5, 1}}));
    // First() is the three-key morph inserted first, as the read-back checks below confirm.
    list.First()->m_Flags.m_dwFlags = 0x1D;
    // Written as the level writes its plug-ins (no archive flag): no name, the count then the
    // first morph's flags.
    VolumeBoxMorphList back{Handle<Scene>()};
    // The marker written after the list shows that the reader stops exactly where the writer did.
    u8 marker = 0x5A;
    const Bytes bytes = WriteLevel(0, [&](Archive& ar) {
        list.Serialize(ar);
        ar.Serialize(marker);
    });
    const Bytes body = BodyOf(bytes);
    ASSERT_GE(body.size(), 8u);
    // Little-endian words: the count 2, then the first morph's flags 0x1D.
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 8), (Bytes{2, 0, 0, 0, 0x1D, 0, 0, 0}));
    marker = 0;
    ASSERT_TRUE(ReadLevel(bytes, 0, [&](Archive& ar) {
        back.Serialize(ar);
        ar.Serialize(marker);
    }));
    EXPECT_EQ(marker, 0x5A);
    ASSERT_EQ(back.Count(), 2);
    const VolumeBoxMorph& m = *back.First();
    EXPECT_EQ(m.m_Flags.m_dwFlags, 0x1Du);
    EXPECT_EQ(m.m_fStartTime, 0.0f);
    ASSERT_EQ(m.m_nKeys, 3u);
    ASSERT_EQ(m.m_nPoints, 1u);
    EXPECT_EQ(m.m_pPoints[0].m_nIndex, 7);
    EXPECT_EQ(std::vector<f32>(m.m_pEase, m.m_pEase + 6), (std::vector<f32>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}));
    EXPECT_EQ(m.m_pPoints[0].m_pKeys[2].m_vPos.x, 4.0f);
    EXPECT_EQ(m.m_pPoints[0].m_pKeys[1].m_fTime, 0.5f);
}

namespace
{
// A stored morph: flags, points with their indices, K ease pairs, each point's keys, boxes (null
// handles).
ByteWriter& StoredMorph(ByteWriter& w, const std::vector<u32>& keyCounts, u32 k, u32 boxes)
{
    // The record holds the flags, the point count, and one index per point starting at 10. Then
    // come the ease count K and its 2K floats, then each point's key count and keys of four floats
    // (x, y, z, time). Last come the box count and one zero word per box.
    w.U32(VolumeBoxMorph::Running).U32(u32(keyCounts.size()));
    for (size_t p = 0; p < keyCounts.size(); ++p)
        w.U32(u32(10 + p));
    w.U32(k);
    for (u32 i = 0; i < 2 * k; ++i)
        w.F32(0.25f);
    for (u32 n : keyCounts)
    {
        w.U32(n);
        for (u32 i = 0; i < n; ++i)
            w.F32(1).F32(2).F32(3).F32(f32(i));
    }
    w.U32(boxes);
    for (u32 i = 0; i < boxes; ++i)
        w.U32(0);
    return w;
}
}

TEST(VolumeBoxMorphList, AMorphWhosePointsDifferInKeyCountIsReadThroughAndDropped)
{
    ByteWriter w;
    w.U32(2);
    // The first morph's points hold 2 and 3 keys, so that morph is dropped. Reading must still
    // pass over all of its bytes, or the second morph (index 10, one key) and the marker would not
    // be found.
    StoredMorph(w, {2, 3}, 2, 1);
    StoredMorph(w, {1}, 1, 0);
    w.U8(0x5A);
    DialogRecorder dialogs;
    VolumeBoxMorphList list{Handle<Scene>()};
    u8 marker = 0;
    ASSERT_TRUE(ReadLevel(LevelChunk(182, w.bytes), 0, [&](Archive& ar) {
        list.Serialize(ar);
        ar.Serialize(marker);
    }));
    EXPECT_EQ(marker, 0x5A);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.First()->m_pPoints[0].m_nIndex, 10);
    EXPECT_EQ(list.First()->m_nKeys, 1u);
    EXPECT_TRUE(dialogs.Saw("Volume-box morph whose points differ in key count dropped"));
}

TEST(VolumeBoxMorphList, OldAndStateForms)
{
    ByteWriter named;
    // Before 142, the list count is followed by a 40-byte name, here all zeros, ahead of the
    // morph.
    named.U32(1).Zeros(40);
    StoredMorph(named, {2}, 2, 0);
    ByteWriter unnamed;
    StoredMorph(unnamed.U32(1), {2}, 2, 0);
    // Before 22 the chunk holds nothing and the list stays empty. In the state form
    // (NoSceneExtras) only the count is stored.
    const struct
    {
        const char* what;
        Bytes chunk;
        u32 flags;
        int morphs;
    } table[] = {
        {"before 22: nothing", LevelChunk(21, {}), 0, 0},
        {"before 142: a name first", LevelChunk(141, named.bytes), 0, 1},
        {"from 142: no name, read as the level's invariant part is (no archive flag)", LevelChunk(142, unnamed.bytes), 0, 1},
        {"the newest version", LevelChunk(182, unnamed.bytes), 0, 1},
        {"state section: the count only", LevelChunk(182, ByteWriter().U32(0).bytes), Archive::NoSceneExtras, 0},
    };
    for (const auto& row : table)
    {
        VolumeBoxMorphList list{Handle<Scene>()};
        EXPECT_TRUE(ReadLevel(row.chunk, row.flags, [&](Archive& ar) { list.Serialize(ar); })) << row.what;
        EXPECT_EQ(list.Count(), row.morphs) << row.what;
    }
    VolumeBoxMorphList list{Handle<Scene>()};
    DialogRecorder dialogs;
    // A state record may only count zero morphs. A count of 1 is refused with a dialog, and
    // nothing is added.
    EXPECT_FALSE(ReadLevel(LevelChunk(182, ByteWriter().U32(1).bytes), Archive::NoSceneExtras,
                           [&](Archive& ar) { list.Serialize(ar); }))
        << "a state record that counts morphs";
    EXPECT_TRUE(dialogs.Saw("Volume-box morphs in a state record"));
    EXPECT_EQ(list.Count(), 0);
    list.Insert(NewMorph(Handle<Scene>(), {{1, 0}, {2, 1}}));
    // Written in the state form, a list that holds a morph still stores just a zero count.
    EXPECT_EQ(BodyOf(WriteLevel(Archive::NoSceneExtras, [&](Archive& ar) { list.Serialize(ar); })), (Bytes{0, 0, 0, 0}));
}

TEST(VolumeBoxMorphList, ACutMorphRecordFailsAndLeavesNoHalfReadMorph)
{
    ByteWriter w;
    w.U32(1);
    StoredMorph(w, {3}, 3, 2);
    // The last 12 bytes are the box count and the two box words, 4 + 2 * 4. A cut before them
    // loses the morph; a cut inside them keeps it with its three keys whole, key 2 at time 2.
    const size_t boxesAt = w.bytes.size() - 12;
    for (size_t n = 0; n < w.bytes.size(); ++n)
    {
        VolumeBoxMorphList list{Handle<Scene>()};
        // Every cut shorter than the full record fails, including n = 0.
        EXPECT_FALSE(ReadLevel(LevelChunk(182, Bytes(w.bytes.begin(), w.bytes.begin() + long(n))), 0,
                               [&](Archive& ar) { list.Serialize(ar); }))
            << n;
        // Cut before its boxes, the morph is dropped; cut among them, its keys are whole.
        ASSERT_EQ(list.Count(), n < boxesAt ? 0 : 1) << n;
        if (list.Count())
        {
            EXPECT_EQ(list.First()->m_pPoints[0].m_pKeys[2].m_fTime, 2.0f) << n;
        }
    }
}

namespace
{
// The morphs' water calls, in order.
std::vector<std::string>& WaterCalls()
{
    // Static, so the hook lambdas can reach it without any captures.
    static std::vector<std::string> calls;
    return calls;
}

// A scene with two boxes side by side sharing a face, and water hooks that record their calls.
struct MorphGroup : MorphScene
{
    MorphGroup()
    {
        // The vector outlives each fixture, so it is cleared per test.
        WaterCalls().clear();
        // The hooks being replaced are saved in m_pfnMorph and m_pfnEndMorph, and the destructor
        // puts them back.
        WaterMorphHooks::InstallMorphHooks([](VolumeBoxMorph*) { WaterCalls().push_back("Morph"); },
                                           [](VolumeBoxMorph*) { WaterCalls().push_back("EndMorph"); }, &m_pfnMorph,
                                           &m_pfnEndMorph);
        // Box A on column 0 and box B on column 1 share a face, so the group has 12 points,
        // numbered 0 to 11.
        m_hGroup = VolumeBoxTest::MakeGroup(VolumeBoxTest::Grid());
        m_hA = VolumeBoxTest::AddUnitBox(m_hGroup, 0);
        m_hB = VolumeBoxTest::AddUnitBox(m_hGroup, 1);
        VolumeBoxTest::Settle(m_hGroup);
    }
    ~MorphGroup() override
    {
        WaterMorphHooks::InstallMorphHooks(m_pfnMorph, m_pfnEndMorph);
        // A test may already have destroyed the group, for example when a morph destroys its last
        // box.
        if (!m_hGroup->IsDestroyed())
            m_hGroup->Destroy();
    }
    // A morph of the far top corner of the second box, from x = 2 to x = 4 over one second,
    // affecting the boxes given.
    VolumeBoxMorph* CornerMorph(std::vector<Handle<VolumeBox>> boxes, u32 flags, s32 point = 11)
    {
        VolumeBoxMorph* morph = NewMorph(m_hScene, {{2, 0}, {4, 1}});
        // Index 11 is B's far top corner, while 12 lies past the group's last point.
        morph->m_pPoints[0].m_nIndex = point;
        // The keys sit at (2, 1, 1) and (4, 1, 1), at times 0 and 1.
        for (u32 k = 0; k < 2; ++k)
            morph->m_pPoints[0].m_pKeys[k].m_vPos = Vector3(2.0f + 2.0f * f32(k), 1, 1);
        morph->m_Flags.m_dwFlags = VolumeBoxMorph::Running | flags;
        morph->m_nBoxes = u32(boxes.size());
        const u32 bytes = u32(boxes.size() * sizeof(Handle<VolumeBox>));
        // The handles live in raw S_Mem memory, so each one is constructed in place before use
        // rather than assigned.
        morph->m_ahBoxes = static_cast<Handle<VolumeBox>*>(S_Mem::Alloc(bytes, false));
        for (size_t i = 0; i < boxes.size(); ++i)
            new (&morph->m_ahBoxes[i]) Handle<VolumeBox>(boxes[i]);
        return morph;
    }
    void StepAt(f32 t)
    {
        m_hScene->m_fTotalTime = t;
        List().Animate(0.1f);
    }

    WaterMorphHooks::MorphHook m_pfnMorph = nullptr, m_pfnEndMorph = nullptr;
    Handle<VolumeBoxGroup> m_hGroup;
    Handle<VolumeBox> m_hA, m_hB;
};
}

TEST_F(MorphGroup, MorphsMoveTheGroupsPointsAndTheBoxesFollow)
{
    VolumeBoxMorph* morph = CornerMorph({m_hB}, 0);
    EXPECT_EQ(morph->GetGroup(), m_hGroup);
    StepAt(0.5f);
    // At 0.5 the point is at 2 + TwoKeyX(0.5) = 3. With no pose, the transformed position is the
    // same.
    const f32 x = m_hGroup->PointPosition(11).x;
    EXPECT_NEAR(x, 2 + TwoKeyX(0.5f), 1e-5f);
    EXPECT_EQ(m_hGroup->TransformedPointPosition(11).x, x);
    EXPECT_EQ(m_hB->m_Bounds.m_vecMax.x, x);
    // (2.2, 0.9, 0.9) lies past B's old face at x = 2, so it is inside the stretched B and outside
    // A.
    EXPECT_TRUE(m_hB->Inside(Vector3(2.2f, 0.9f, 0.9f)));
    EXPECT_FALSE(m_hA->Inside(Vector3(2.2f, 0.9f, 0.9f)));
    EXPECT_EQ(WaterCalls(), (std::vector<std::string>{"Morph"}));
    // At the last key's time the morph ends where its last step left the point.
    StepAt(1.0f);
    EXPECT_EQ(m_hGroup->PointPosition(11).x, x);
    EXPECT_FALSE(morph->m_Flags.TestFlags(VolumeBoxMorph::Running));
    // The second step moves the point once more and then ends the morph, which is why Morph comes
    // before EndMorph.
    EXPECT_EQ(WaterCalls(), (std::vector<std::string>{"Morph", "Morph", "EndMorph"}));
    EXPECT_TRUE(m_dialogs.Quiet());
}

TEST_F(MorphGroup, APosedGroupPlacesTheMorphedPointsByItsPose)
{
    // A quarter turn about z that takes x to y, then 10 along x: local (x, y, z) goes to
    // (10 - y, x, z).
    Quat quarter;
    quarter.FromVectorAngle(Vector3::AxisZ, -3.14159265f / 2);
    m_hGroup->SetTransform(Pose(Vector3(10, 0, 0), quarter), false);
    CornerMorph({m_hB}, 0);
    StepAt(0.5f);
    // The morph moves the local position; the pose places it.
    const f32 x = m_hGroup->PointPosition(11).x;
    EXPECT_NEAR(x, 2 + TwoKeyX(0.5f), 1e-5f);
    EXPECT_EQ(m_hGroup->PointPosition(11).y, 1.0f);
    const Vector3& placed = m_hGroup->TransformedPointPosition(11);
    // The local point (3, 1, 1) goes to (10 - 1, 3, 1) = (9, 3, 1).
    EXPECT_NEAR(placed.x, 9, 1e-5f);
    EXPECT_NEAR(placed.y, x, 1e-5f);
    EXPECT_NEAR(placed.z, 1, 1e-5f);
    // B's bounds follow the placed points, so its extent along y tracks the morphed local x.
    EXPECT_NEAR(m_hB->m_Bounds.m_vecMax.y, x, 1e-5f);
    // Local (2.2, 0.9, 0.9), now in the stretched box, in the world.
    EXPECT_TRUE(m_hB->Inside(Vector3(9.1f, 2.2f, 0.9f)));
    EXPECT_FALSE(m_hB->Inside(Vector3(2.2f, 0.9f, 0.9f)));
    EXPECT_TRUE(m_dialogs.Quiet());
}

TEST_F(MorphGroup, EndActionsFlagOrDestroyTheBoxes)
{
    // The first morph only flags its box. The second destroys its box and leaves the list when it
    // ends.
    CornerMorph({m_hA}, VolumeBoxMorph::FlagBoxesOnEnd);
    CornerMorph({m_hB}, VolumeBoxMorph::DestroyBoxesOnEnd | VolumeBoxMorph::RemoveOnEnd);
    // At 2.0 both morphs are past their last key. A carries MORPH_ENDED, B is gone, and only the
    // flagging morph stays listed.
    StepAt(2.0f);
    EXPECT_TRUE(m_hA->m_Flags.TestFlags(VolumeBox::MORPH_ENDED));
    EXPECT_FALSE(m_hB->m_Flags.TestFlags(VolumeBox::MORPH_ENDED));
    EXPECT_TRUE(m_hB->IsDestroyed());
    EXPECT_EQ(List().Count(), 1);
    EXPECT_EQ(m_hGroup->BoxCount(), 1);
    // The last box of the group goes, and the group with it.
    CornerMorph({m_hA}, VolumeBoxMorph::DestroyBoxesOnEnd);
    StepAt(3.0f);
    EXPECT_TRUE(m_hA->IsDestroyed());
    EXPECT_TRUE(m_hGroup->IsDestroyed());
    // A morph whose boxes and group have gone still ends cleanly.
    CornerMorph({m_hA}, VolumeBoxMorph::FlagBoxesOnEnd);
    StepAt(0.5f);
    // Stepping into and past its keys must raise no dialog, even though its boxes and group are
    // destroyed.
    StepAt(4.0f);
    EXPECT_TRUE(m_dialogs.Quiet());
}

TEST_F(MorphGroup, PointsOutsideTheGroupAndMorphsWithoutBoxesMoveNothing)
{
    // Point 12 is not in the 12-point group, so this morph moves nothing, yet it keeps running
    // within its keys.
    VolumeBoxMorph* stray = CornerMorph({m_hB}, 0, 12);
    VolumeBoxMorph* boxless = CornerMorph({}, 0);
    // With no boxes, the morph finds no group.
    EXPECT_TRUE(boxless->GetGroup().IsNull());
    StepAt(0.5f);
    // Neither morph has moved point 11 from its rest x of 2.
    EXPECT_EQ(m_hGroup->PointPosition(11).x, 2.0f);
    EXPECT_TRUE(stray->m_Flags.TestFlags(VolumeBoxMorph::Running));
    StepAt(1.0f);
    EXPECT_FALSE(boxless->m_Flags.TestFlags(VolumeBoxMorph::Running));
    EXPECT_TRUE(m_dialogs.Quiet());
}

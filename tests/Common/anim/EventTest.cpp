/*
 * Checks how an animation's event list is read and written: a round trip of every event class, the
 * older chunk forms (a reversed list below version 3, old classes converted below 9, old records
 * of current classes), refusal of class IDs that name no event without leaking, lookups through
 * the list and the class mask, and null entries dropped on writing. EventList reads hand-made
 * bytes through ReadRecord, Add grows a list by hand, and Window builds the shared head of anchor
 * records.
 */
#include "Common/anim/Animation.h"

#include "tests/Common/anim/AnimTestSupport.h"

using namespace animtest;
using namespace EventClassID;

namespace
{
// An animation whose event list is read from hand-made bytes of a chunk version.
struct EventList
{
    // Members are built in declaration order, so anim exists before this initializer reads into
    // it; declaring result before anim would read into an unbuilt object.
    EventList(u16 version, const Rec& rec) : result(ReadRecord(version, rec, [&](Archive& ar) { anim.SerializeEvents(ar); }))
    {
    }
    template <class E>
    E& At(int i)
    {
        // Fails the test with the index when the entry is null or of another class.
        E* p = dynamic_cast<E*>(anim.m_apEvent[i]);
        EXPECT_NE(p, nullptr) << i;
        return *p;
    }
    Animation anim;
    ReadResult result;
};

// Adds an event to the end of an animation's list.
template <class E>
E& Add(Animation& anim)
{
    // Moves the existing pointers into an array one longer by swapping, puts the new event last,
    // then swaps storage and count so the animation owns the grown array and grown keeps the old
    // one.
    OneAllocPtrArray<Event> grown;
    grown.Allocate(anim.m_apEvent.Count() + 1);
    for (int i = 0; i < anim.m_apEvent.Count(); ++i)
        std::swap(grown[i], anim.m_apEvent[i]);
    E* p = new E;
    grown[grown.Count() - 1] = p;
    std::swap(anim.m_apEvent.m_paElement, grown.m_paElement);
    std::swap(anim.m_apEvent.m_nElements, grown.m_nElements);
    return *p;
}

// The window part of an anchor record: record version, time, mid, end.
Rec Window(u32 recordVersion, f32 time)
{
    // The mid and end times follow the time by 0.1 and 0.2, so a time of 0.2 gives 0.3 and 0.4.
    return Rec().U32(recordVersion).F32s({time, time + 0.1f, time + 0.2f});
}
}

TEST(EventTest, EveryClassComesBackFromItsOwnRecord)
{
    Animation anim;
    AnchorEvent& anchor = Add<AnchorEvent>(anim);
    anchor.m_fTime = 0.5f;
    anchor.m_AnchorFlags.m_dwFlags = 3;
    anchor.m_nAnchor = 2;
    anchor.m_avB[3] = Vector3(1, 2, 3);
    Add<CutsceneAnchorEvent>(anim).m_CutsceneFlags.m_dwFlags = 0x55;
    Add<LinkControllerEvent>(anim).m_Offset = Pose(Vector3(1, 2, 3), Quat(0, 0, 1, 0));
    Add<VocalEvent>(anim).m_nVocal = 4;
    Add<SampleEvent>(anim).m_wValue = 9;
    Add<PortalEvent>(anim).m_PortalFlags.m_dwFlags = 1;
    Add<TimeBlockEvent>(anim).m_fSwitchTime = 0.75f;
    Add<TextAdvanceEvent>(anim).m_fTime = 1.25f;
    Add<ParticleSetupEvent>(anim);
    Add<ParticleStopEvent>(anim);
    Add<CutbackEvent>(anim).m_fDuration = 0.5f;
    Add<VarMessageEvent>(anim).m_Message.m_nID = 0x30005;
    Add<WindowEvent>(anim).m_nWindow = 6;
    DamageEvent& damage = Add<DamageEvent>(anim);
    damage.m_SideFlags.m_dwFlags = 2;
    damage.m_nExtra = 7;
    damage.m_dwValue2 = 11;
    anim.m_dwAllEvents.m_dwFlags = 0xFFFFFFFF; // stale: the writer stores the classes present

    const Bytes written = WriteChunk(16, [&](Archive& ar) { anim.SerializeEvents(ar); });
    // Writing rebuilds the mask from the classes in the list, replacing the stale all-ones value
    // set above.
    EXPECT_EQ(anim.m_dwAllEvents.m_dwFlags, 0x1DF599u);
    Animation back;
    EXPECT_TRUE(Exactly(ReadChunk(16, written, [&](Archive& ar) { back.SerializeEvents(ar); })));
    // All fourteen events added above come back, in the order they were written.
    ASSERT_EQ(back.m_apEvent.Count(), 14);
    EXPECT_EQ(back.m_dwAllEvents.m_dwFlags, 0x1DF599u);
    EXPECT_EQ(WriteChunk(16, [&](Archive& ar) { back.SerializeEvents(ar); }), written);
    EXPECT_EQ(static_cast<DamageEvent*>(back.m_apEvent[13])->m_dwValue2, 11u);
    EXPECT_EQ(static_cast<AnchorEvent*>(back.m_apEvent[0])->m_avB[3].z, 3.0f);
}

TEST(EventTest, ChunksBelowVersion3HoldTheListInReverse)
{
    // A count of 3, then text-advance records stored at 0.9, 0.5 and 0.1; read at version 2 the
    // list is reversed, so entry 0 holds 0.1.
    Rec rec = Rec().U32(3);
    for (f32 t : {0.9f, 0.5f, 0.1f})
        rec.U32(kTextAdvance).F32(t);
    EventList list(2, rec);
    EXPECT_TRUE(Exactly(list.result));
    ASSERT_EQ(list.anim.m_apEvent.Count(), 3);
    EXPECT_EQ(list.anim.m_apEvent[0]->m_fTime, 0.1f);
    EXPECT_EQ(list.anim.m_apEvent[2]->m_fTime, 0.9f);
    EXPECT_EQ(list.anim.m_dwAllEvents.m_dwFlags, 1u << 12); // rebuilt: no mask below version 5
}

TEST(EventTest, ChunksBelowVersion9ConvertTheirOldClasses)
{
    Rec rec = Rec().U32(8);
    rec.U32(kOldPortal).F32(0.1f);
    // An old anchor: a window of record version 3, flags 3, anchor 4 and 120 zero bytes.
    rec.U32(kOldAnchor).Append(Window(3, 0.2f)).U8(3).U32(4).Zeros(12 * 10);
    rec.U32(kOldMessage).F32(0.3f).U32(77);
    rec.U32(kOldSound).F32(0.4f).U32(1).U16(2).U8(3).U8(4);
    rec.U32(kOldCutsceneAnchor).Append(Window(3, 0.5f)).U8(2);
    rec.U32(kOldSample).F32(0.6f).Name("step.wav");
    rec.U32(kPortal).F32(0.7f).U8(0);
    rec.U32(kCutback).F32(0.8f).F32(0.9f).F32(0.25f);
    rec.U32(0x1234); // the stored mask, ignored below version 9
    EventList list(8, rec);
    EXPECT_TRUE(Exactly(list.result));
    ASSERT_EQ(list.anim.m_apEvent.Count(), 8);
    EXPECT_EQ(list.At<PortalEvent>(0).m_PortalFlags.m_dwFlags, 1);
    EXPECT_EQ(list.At<AnchorEvent>(1).m_AnchorFlags.m_dwFlags, 3); // read from a version-3 record
    EXPECT_EQ(list.At<AnchorEvent>(1).m_nAnchor, 4u);
    // The old message becomes a var message with ID -1, not the stored 77.
    EXPECT_EQ(list.At<VarMessageEvent>(2).m_Message.m_nID, -1);
    EXPECT_EQ(list.At<VarMessageEvent>(3).m_fTime, 0.4f);
    EXPECT_EQ(list.At<CutsceneAnchorEvent>(4).m_AnchorFlags.m_dwFlags, 2);
    EXPECT_EQ(list.At<CutsceneAnchorEvent>(4).m_nAnchor, 0u);
    EXPECT_EQ(list.At<SampleEvent>(5).m_SampleFlags.m_dwFlags, 1);
    EXPECT_TRUE(list.At<SampleEvent>(5).m_hSoundMaterial.IsNull()); // the sample tree gives no sample
    EXPECT_EQ(list.At<CutbackEvent>(7).m_fDuration, 0.25f);
    // With the stored mask ignored, the mask is rebuilt from the classes the old records became.
    EXPECT_EQ(list.anim.m_dwAllEvents.m_dwFlags, 1u << 0 | 1u << 7 | 1u << 8 | 1u << 15 | 1u << 16 | 1u << 18);
}

TEST(EventTest, OldRecordsOfTheCurrentClassesKeepTheirDefaults)
{
    DialogRecorder dialogs;
    Rec anchors = Rec().U32(4);
    anchors.U32(kAnchor).Append(Window(1, 0.1f)).U32(0).Zeros(12 * 10); // record version 1: index + 1
    anchors.U32(kAnchor).Append(Window(2, 0.2f)).U32(5).Zeros(12 * 10);
    anchors.U32(kLinkController).F32(0.3f).S16(1).S16(2).S16(3);
    anchors.U32(kCutback).F32(0.4f).F32(0.5f);
    // Version 1 reverses the four records, so the cutback stored last is entry 0 and the first
    // anchor is entry 3.
    EventList v1(1, anchors);
    EXPECT_TRUE(Exactly(v1.result));
    EXPECT_EQ(v1.At<AnchorEvent>(3).m_nAnchor, 1u); // reversed below version 3
    EXPECT_EQ(v1.At<AnchorEvent>(3).m_AnchorFlags.m_dwFlags, 3);
    EXPECT_EQ(v1.At<AnchorEvent>(2).m_nAnchor, 5u);
    EXPECT_EQ(v1.At<LinkControllerEvent>(1).m_nLinkBone, 3);
    EXPECT_EQ(v1.At<LinkControllerEvent>(1).m_Offset.Qrot.w, 1.0f);
    EXPECT_EQ(v1.At<CutbackEvent>(0).m_fDuration, 0.1f);

    Rec damage = Rec().U32(1);
    // A damage record at chunk version 10 whose last word is 0; the expectations show that value
    // is not taken, and m_dwValue2 stays 0xFFFFFFFF.
    damage.U32(kDamage).F32s({0.1f, 0.2f, 5.0f}).U32(1).S16(3).S16(0).U16(0xFFFF).U32(0x10003).U32(0);
    EventList v10(10, damage);
    EXPECT_TRUE(Exactly(v10.result));
    EXPECT_EQ(v10.At<DamageEvent>(0).m_SideFlags.m_dwFlags, 0x3);
    EXPECT_EQ(v10.At<DamageEvent>(0).m_dwValue2, 0xFFFFFFFFu);

    Rec cutscene = Rec().U32(1).U32(kCutsceneAnchor).Append(Window(2, 0.3f)).U32(8).U32(6).U32(0x99).U32(0xFFFF);
    EventList v13(13, cutscene);
    EXPECT_TRUE(Exactly(v13.result));
    EXPECT_EQ(v13.At<CutsceneAnchorEvent>(0).m_dwValue, 8u);
    EXPECT_EQ(v13.At<CutsceneAnchorEvent>(0).m_nAnchor, 6u);
    EXPECT_EQ(v13.At<CutsceneAnchorEvent>(0).m_CutsceneFlags.m_dwFlags, 0x99u);
    // One of the three reads above reports this dialog.
    EXPECT_TRUE(dialogs.Saw("Version > 2"));
    EXPECT_EQ(v13.anim.m_dwAllEvents.m_dwFlags, 0xFFFFu); // read as stored from version 9 on
}

TEST(EventTest, AClassThatNamesNoEventRefusesTheList)
{
    const struct
    {
        u16 version;
        u32 classID;
    } cases[] = {{16, 7005}, {16, kOldPortal}, {9, kOldAnchor}, {4, 7005}, {16, 2532}};
    for (const auto& c : cases)
    {
        DialogRecorder dialogs;
        const BlockCount blocks;
        {
            // The middle record has the bad class, and a zero mask follows the last record.
            Rec rec = Rec().U32(3).U32(kTextAdvance).F32(0.1f).U32(c.classID).F32(0.2f).U32(kTextAdvance).F32(0.3f);
            EventList list(c.version, rec.U32(0));
            EXPECT_TRUE(list.result.failed) << c.classID;
            // Reading stops at the failure, so the word read after the list is 0, not the
            // sentinel.
            EXPECT_EQ(list.result.after, 0u) << c.classID;
            ASSERT_EQ(list.anim.m_apEvent.Count(), 3) << c.classID; // the events read so far stay
            EXPECT_NE(list.anim.m_apEvent[0], nullptr) << c.classID;
            EXPECT_EQ(list.anim.m_apEvent[1], nullptr) << c.classID;
            EXPECT_EQ(DialogRecorder::Texts(), std::vector<std::string>{"Undefined classID in Event::NewEvent()"});
        }
        // The inner scope destroys the list first, so this counts what the partly read list left
        // allocated.
        EXPECT_EQ(blocks.Leaked(), 0) << c.classID;
    }
}

TEST(EventTest, LookupsFollowTheListAndTheMask)
{
    Animation anim;
    Add<AnchorEvent>(anim).m_fTime = 0.1f;
    Add<TextAdvanceEvent>(anim);
    Add<AnchorEvent>(anim).m_fTime = 0.2f;
    // Add does not update the mask, which is still zero, so the lookup finds nothing until the
    // mask is set from EventMask.
    EXPECT_EQ(anim.FindEvent(kAnchor, 0), nullptr); // the mask says there are none
    anim.m_dwAllEvents.m_dwFlags = anim.EventMask();
    // The index counts anchors only, so anchor 1 is the second anchor, at list position 2.
    EXPECT_EQ(anim.FindEvent(kAnchor, 1), anim.m_apEvent[2]);
    EXPECT_EQ(anim.FindEvent(kAnchor, 5), nullptr);
    EXPECT_EQ(anim.FindEvent(kDamage, 0), nullptr);
    EXPECT_EQ(anim.FindEvent(anim.m_apEvent[1]), 1);
    EXPECT_EQ(anim.FindEvent(static_cast<Event*>(nullptr)), -1);

    AnchorEvent& a = static_cast<AnchorEvent&>(*anim.m_apEvent[0]);
    a.m_fMidTime = 0.5f;
    a.m_fEndTime = 0.9f;
    EXPECT_EQ(a.GetAnchorTime(0), 0.1f);
    EXPECT_EQ(a.GetAnchorTime(1), 0.5f);
    EXPECT_EQ(a.GetAnchorTime(2), 0.9f);
    // An anchor index outside 0 to 2 gives the start time.
    EXPECT_EQ(a.GetAnchorTime(7), 0.1f);

    // Pairs of flags in and mirrored flags out; a bit outside the low two, as 0x10, gives 0.
    const u16 mirrors[][2] = {{3, 2}, {2, 1}, {1, 2}, {0x10, 0}, {0, 0}};
    for (const auto& m : mirrors)
        EXPECT_EQ(DamageEvent::MirrorFlags(Flags16(m[0])).m_dwFlags, m[1]) << m[0];

    Animation empty;
    const Bytes none = WriteChunk(16, [&](Archive& ar) { empty.SerializeEvents(ar); });
    // An empty list writes a count of 0 and a mask of 0.
    EXPECT_EQ(none, ChunkOf(16, Rec().U32(0).U32(0).bytes()));
}

TEST(EventTest, AnEmptyEntryIsReportedAndLeftOutOfTheWrittenList)
{
    DialogRecorder dialogs;
    Animation anim;
    ASSERT_TRUE(anim.m_apEvent.Allocate(2));
    // Entry 0 stays null; the writer reports it and writes a count of 1, the text advance at time
    // 0, and mask bit 12.
    anim.m_apEvent[1] = Event::NewEvent(kTextAdvance);
    const Bytes written = WriteChunk(16, [&](Archive& ar) { anim.SerializeEvents(ar); });
    EXPECT_TRUE(dialogs.Saw("pE"));
    EXPECT_EQ(written, ChunkOf(16, Rec().U32(1).U32(kTextAdvance).F32(0).U32(1u << 12).bytes()));
}

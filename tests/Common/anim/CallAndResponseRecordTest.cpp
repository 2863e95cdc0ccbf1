// A skeleton's call-and-response sets as the animation project stores them: hand-made sets of the
// versions their form changes at, the writer's round trip, counts that cannot fit and time-bar
// names that leave their folder.
#include <gtest/gtest.h>

#include <cstring>

#include "Common/anim/AIRecords.h"
#include "Common/anim/Skeleton.h"
#include "Common/resource/ResourceSystem.h"
#include "tests/Common/anim/AnimTestSupport.h"

using namespace animtest;

namespace
{
constexpr u32 kTimeBarClass = 8015;

// The time-bar tree the names resolve in, for the life of a test.
class TimeBarTree
{
public:
    TimeBarTree()
    {
        G_ResourceDirectory.Init();
        G_ResourceDirectory.NewResourceTree(kTimeBarClass, "ScriptSource", 0x8);
    }
    ~TimeBarTree() { G_ResourceDirectory.Terminate(); }
};

Rec& Guid(Rec& r, u32 data1)
{
    return r.U32(data1).Zeros(12);
}

// One item: the type, the time bars by name (null: class ID 0), the band and GUIDs, and from 150
// the time-bar type.
Rec Item(u16 v, u32 type, std::initializer_list<const char*> bars, u32 other, u8 timeBarType)
{
    Rec r;
    r.U32(type).U32(u32(bars.size()));
    for (const char* bar : bars)
        bar ? r.U32(kTimeBarClass).Name(bar) : r.U32(0);
    r.F32(10.0f).F32(500.0f);
    Guid(r, other);
    Guid(r, 0);
    if (v >= 150)
        r.U8(timeBarType);
    return r;
}

ReadResult Read(u16 v, const Rec& rec, CallAndResponseSet& set)
{
    return ReadRecord(v, rec, [&](Archive& ar) { set.Serialize(ar); });
}
}

TEST(CallAndResponseRecord, HandMadeSetsOfEachFormReadExactly)
{
    TimeBarTree tree;
    for (const u16 v : {u16(141), u16(149), u16(150), u16(157)})
    {
        Rec r;
        r.Zeros(40).U32(2);
        r.Append(Item(v, COME_ORDER, {"call.tmb", nullptr}, 0x77, 4));
        r.Append(Item(v, STARE_AT_RESPONSE, {}, 0, 9));
        CallAndResponseSet set;
        ASSERT_TRUE(Exactly(Read(v, r, set))) << v;
        ASSERT_EQ(set.m_aItems.Count(), 2) << v;
        const CallAndResponseItem& come = *set.m_aItems[0];
        EXPECT_EQ(come.m_iType, int(COME_ORDER));
        ASSERT_EQ(come.m_aTimeBars.Count(), 2);
        ASSERT_TRUE(come.m_aTimeBars[0]->m_hResource.IsValid());
        EXPECT_STREQ(come.m_aTimeBars[0]->m_hResource->m_pszName, "call.tmb");
        EXPECT_EQ(come.m_aTimeBars[0]->m_hResource->DynamicClass()->m_dwID, kTimeBarClass);
        EXPECT_TRUE(come.m_aTimeBars[1]->m_hResource.IsNull()) << "class 0: no bar";
        EXPECT_EQ(come.m_Params.m_fMinDistance, 10.0f);
        EXPECT_EQ(come.m_Params.m_fMaxDistance, 500.0f);
        EXPECT_EQ(come.m_Params.m_OtherActor.m_GUID.Data1, 0x77u);
        EXPECT_TRUE(come.m_Params.m_OtherActor.m_hBT.IsNull()) << "GUIDs are not resolved";
        EXPECT_EQ(come.m_iTimeBarType, v >= 150 ? 4 : 0) << v;
        EXPECT_EQ(set.m_aItems[1]->m_iType, int(STARE_AT_RESPONSE));
        EXPECT_EQ(set.m_aItems[1]->m_iTimeBarType, v >= 150 ? 9 : 0) << v;
    }
}

// Reading replaces what the set held; what the writer stores (the name as 40 zero bytes) reads
// back and writes again the same.
TEST(CallAndResponseRecord, WhatTheWriterStoresReadsBack)
{
    TimeBarTree tree;
    for (const u16 v : {u16(149), u16(157)})
    {
        Rec r;
        r.Zeros(40).U32(1).Append(Item(v, GOTO_OBJECT_ORDER, {"go.tmb", "go2.tmb"}, 0x55, 1));
        CallAndResponseSet set;
        ASSERT_TRUE(Exactly(Read(v, r, set)));
        const Bytes written = WriteChunk(v, [&](Archive& ar) { set.Serialize(ar); });
        EXPECT_EQ(written, ChunkOf(v, r.bytes())) << v;

        CallAndResponseSet again;
        again.m_aItems.Append();
        ASSERT_TRUE(Exactly(ReadChunk(v, written, [&](Archive& ar) { again.Serialize(ar); })));
        ASSERT_EQ(again.m_aItems.Count(), 1);
        EXPECT_EQ(again.m_aItems[0]->m_aTimeBars.Count(), 2);
        EXPECT_EQ(WriteChunk(v, [&](Archive& ar) { again.Serialize(ar); }), written);
    }
}

// A count or a name length beyond the bytes left fails the archive, reported, without reading
// past them; a time-bar name that leaves the time-bar folder is refused and leaves that bar empty.
TEST(CallAndResponseRecord, BadCountsFailAndEscapingNamesAreRefused)
{
    TimeBarTree tree;
    const u16 v = 150;
    const Rec good = Item(v, COME_ORDER, {"call.tmb"}, 0, 0);
    const struct
    {
        const char* what;
        Rec bytes;
    } failing[] = {
        {"items", Rec().Zeros(40).U32(0x10000000)},
        {"time bars", Rec().Zeros(40).U32(1).U32(COME_ORDER).U32(0x40000000)},
        {"name length", Rec().Zeros(40).U32(1).U32(COME_ORDER).U32(1).U32(kTimeBarClass).U32(0xFFFFFF00)},
        {"items beyond those stored", Rec().Zeros(40).U32(3).Append(good)},
    };
    for (const auto& row : failing)
    {
        DialogRecorder dialogs;
        CallAndResponseSet set;
        EXPECT_TRUE(Read(v, row.bytes, set).failed) << row.what;
        EXPECT_FALSE(dialogs.Quiet()) << row.what;
    }
    for (const char* name : {"..\\Up.tmb", "A\\..\\..\\Up.tmb", "\\Root.tmb", "/Root.tmb", "C:Drive.tmb"})
    {
        DialogRecorder dialogs;
        CallAndResponseSet set;
        Rec r;
        r.Zeros(40).U32(1).Append(Item(v, COME_ORDER, {name}, 0, 0));
        ASSERT_TRUE(Exactly(Read(v, r, set))) << name;
        ASSERT_EQ(set.m_aItems[0]->m_aTimeBars.Count(), 1);
        EXPECT_TRUE(set.m_aItems[0]->m_aTimeBars[0]->m_hResource.IsNull()) << name;
        EXPECT_TRUE(dialogs.Saw("Resource name leaves its folder")) << name;
    }
}

// A project's skeleton holds its sets from 141 on; a set count beyond the bytes left fails the
// project, reported.
TEST(CallAndResponseRecord, TheSkeletonsSetCountIsBounded)
{
    for (const u32 count : {0u, 0x20000000u})
    {
        SkeletonArray project;
        ASSERT_TRUE(project.Resize(1));
        ASSERT_TRUE(project[0].SetName("Hero"));
        Bytes bytes = WriteChunk(157, [&](Archive& ar) { project.Serialize(ar); });
        // The sets' count is the skeleton's last word, before the sentinel.
        ASSERT_GE(bytes.size(), 8u);
        std::memcpy(bytes.data() + bytes.size() - 8, &count, 4);
        DialogRecorder dialogs;
        SkeletonArray read;
        const ReadResult result = ReadChunk(157, bytes, [&](Archive& ar) { read.Serialize(ar); });
        EXPECT_EQ(result.failed, count != 0) << count;
        EXPECT_EQ(dialogs.Saw("Count in archive larger than the data left"), count != 0) << count;
    }
}

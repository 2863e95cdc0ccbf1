/*
 * Tests the array containers: how they grow and shrink, which elements they destroy and in what
 * order, how assignment behaves, and how arrays round-trip through archives held in memory. Item
 * raises g_live when it is built or copied and lowers it when destroyed, logging its value in
 * g_destroyedOrder. Both globals are shared by every test, so tests compare g_live with a snapshot
 * taken at the start, and clear g_destroyedOrder right before the step they check.
 */
#include <gtest/gtest.h>

#include "Common/base/Array.h"
#include "Common/base/ArchiveVersions.h"
#include "tests/Common/base/ArchiveTestSupport.h"

namespace
{
// Items alive now: constructions and copies minus destructions. A leak shows as a difference from
// a test's starting snapshot.
int g_live = 0;
std::vector<int> g_destroyedOrder;

struct Item
{
    Item() { ++g_live; }
    // Counting copies too means copies made inside a container keep g_live balanced when they are
    // destroyed.
    Item(const Item& o) : m_nValue(o.m_nValue) { ++g_live; }
    Item& operator=(const Item&) = default;
    ~Item()
    {
        --g_live;
        g_destroyedOrder.push_back(m_nValue);
    }
    // Serialize moves m_nValue in both reading and writing directions, as one s32.
    void Serialize(Archive& ar) { ar.Serialize(m_nValue); }
    // -1 marks an Item whose value was never set.
    s32 m_nValue = -1;
};
}

TEST(ReAllocArray, AppendDoublesAndResizeIsExact)
{
    ReAllocArray<int> a;
    std::vector<int> capacities;
    for (int i = 0; i < 5; ++i)
    {
        *a.Append() = i;
        capacities.push_back(a.m_nCapacity);
    }
    // Capacity doubles only when the array is full, so after appends 1 to 5 it reads 1, 2, 4, 4
    // (the fourth append still fits), then 8.
    EXPECT_EQ(capacities, (std::vector<int>{1, 2, 4, 4, 8}));
    ReAllocArray<Item> items;
    items.Resize(10);
    EXPECT_EQ(items.m_nCapacity, 10);
    for (int i = 0; i < 10; ++i)
        items[i].m_nValue = i;
    g_destroyedOrder.clear();
    // Shrinking 10 to 3 destroys elements 9 down to 3, last first, and leaves the capacity at 10.
    items.Resize(3);
    EXPECT_EQ(g_destroyedOrder, (std::vector<int>{9, 8, 7, 6, 5, 4, 3}));
    EXPECT_EQ(items.m_nCapacity, 10);
}

TEST(Containers, FreeDestroysWhatTheArrayHolds)
{
    const int before = g_live;
    ReAllocArray<Item> growable;
    growable.Resize(3);
    OneAllocArray<Item> fixed;
    fixed.Allocate(2);
    ReAllocPtrArray<Item> pointers;
    pointers.Resize(1);
    pointers[0] = new Item;
    // The six live Items are 3 in growable, 2 in fixed and the one created with new.
    EXPECT_EQ(g_live, before + 6);
    growable.Free();
    fixed.Free();
    pointers.Free();
    EXPECT_EQ(g_live, before);
    EXPECT_EQ(growable.Count() + fixed.Count() + pointers.Count(), 0);
    // Unlike shrinking with Resize, Free gives back the storage, so the capacity drops to 0.
    EXPECT_EQ(growable.m_nCapacity, 0);
}

TEST(ReAllocArray, AssignmentResizesThenCopies)
{
    ReAllocArray<Item> small, big;
    small.Resize(2);
    big.Resize(5);
    for (int i = 0; i < 5; ++i)
        big[i].m_nValue = 10 + i;
    small[0].m_nValue = 1;
    small[1].m_nValue = 2;
    g_destroyedOrder.clear();
    // Assigning 2 elements over 5 first destroys the three extra, last first (14, 13, 12), then
    // copies into the two kept.
    big = small;
    EXPECT_EQ(g_destroyedOrder, (std::vector<int>{14, 13, 12}));
    ASSERT_EQ(big.Count(), 2);
    EXPECT_EQ(big[1].m_nValue, 2);
    // Self-assignment must leave the contents unchanged.
    big = big;
    EXPECT_EQ(big.Count(), 2);
}

TEST(ReAllocArray, RoundTripsAndEmptyClears)
{
    const int before = g_live;
    ReAllocArray<Item> items;
    for (int v : {3, 1, 4})
        items.Append()->m_nValue = v;
    ReAllocArray<u16> numbers;
    for (u16 v : {7, 8})
        *numbers.Append() = v;
    const Bytes bytes = WriteGameChunk([&](Archive& ar) {
        items.Serialize(ar);
        numbers.Serialize(ar);
    });
    ReAllocArray<Item> readItems;
    // Pre-sizing to 9 shows that reading replaces the count with the 3 stored in the archive.
    readItems.Resize(9);
    ReAllocArray<u16> readNumbers;
    ASSERT_TRUE(ReadGameChunk(bytes, [&](Archive& ar) {
        readItems.Serialize(ar);
        readNumbers.Serialize(ar);
    }));
    ASSERT_EQ(readItems.Count(), 3);
    EXPECT_EQ(readItems[2].m_nValue, 4);
    ASSERT_EQ(readNumbers.Count(), 2);
    EXPECT_EQ(readNumbers[1], 8);

    ReAllocArray<Item> empty;
    const Bytes none = WriteGameChunk([&](Archive& ar) { empty.Serialize(ar); });
    // An empty array writes only its 4-byte zero count after the 12-byte header.
    EXPECT_EQ(Bytes(none.begin() + 12, none.end()), (Bytes{0, 0, 0, 0}));
    ASSERT_TRUE(ReadGameChunk(none, [&](Archive& ar) { readItems.Serialize(ar); }));
    EXPECT_EQ(readItems.Count(), 0);
    readItems.Clear();
    items.Clear();
    EXPECT_EQ(g_live, before);
}

TEST(OneAllocArray, StoredFormsRoundTrip)
{
    OneAllocArray<u16> numbers;
    numbers.Allocate(3);
    numbers[0] = 0x0102;
    numbers[1] = 0x0304;
    numbers[2] = 0x0506;
    OneAllocArray<Item> items;
    items.Allocate(2);
    items[1].m_nValue = 42;
    OneAllocArray<short> shorts;
    shorts.Allocate(1);
    shorts[0] = -2;
    StaticArray<u16, 3> fixed{{9, 8, 7}};
    const Bytes bytes = WriteGameChunk([&](Archive& ar) {
        numbers.SerializeType(ar);
        items.Serialize(ar);
        ar << shorts;
        ar << fixed;
    });
    // SerializeType writes a 4-byte count and then each u16 low byte first, so 0x0102 becomes 2,
    // 1.
    EXPECT_EQ(Bytes(bytes.begin() + 12, bytes.begin() + 22), (Bytes{3, 0, 0, 0, 2, 1, 4, 3, 6, 5}));
    // A StaticArray writes its three u16 values with no count in front.
    EXPECT_EQ(Bytes(bytes.end() - 6, bytes.end()), (Bytes{9, 0, 8, 0, 7, 0}));
    OneAllocArray<u16> rnumbers;
    OneAllocArray<Item> ritems;
    OneAllocArray<short> rshorts;
    StaticArray<u16, 3> rfixed{};
    ASSERT_TRUE(ReadGameChunk(bytes, [&](Archive& ar) {
        rnumbers.SerializeType(ar);
        ritems.Serialize(ar);
        ar >> rshorts;
        ar >> rfixed;
    }));
    EXPECT_EQ(rnumbers[2], 0x0506);
    EXPECT_EQ(ritems[1].m_nValue, 42);
    EXPECT_EQ(rshorts[0], -2);
    EXPECT_EQ(rfixed[2], 7);
}

TEST(OneAllocArray, ReadingIntoAFilledArrayIsRefused)
{
    OneAllocArray<u16> numbers;
    numbers.Allocate(1);
    const Bytes bytes = WriteGameChunk([&](Archive& ar) { numbers.SerializeType(ar); });
    DialogRecorder dialogs;
    // numbers already holds one element, so the read fails, raises a dialog and leaves the count
    // at 1.
    EXPECT_FALSE(ReadGameChunk(bytes, [&](Archive& ar) { numbers.SerializeType(ar); }));
    EXPECT_FALSE(dialogs.Quiet());
    EXPECT_EQ(numbers.Count(), 1);
}

TEST(Containers, CountsLargerThanTheChunkFailCleanly)
{
    // Each count claims far more elements than the 8-byte body holds.
    const Bytes bytes = {0x45, 0x4D, 0x41, 0x47, 19, 0, 2, 0, 8, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0};
    DialogRecorder dialogs;
    ReAllocArray<Item> items;
    // The same bytes serve both array kinds. After each failed read the array must stay empty.
    EXPECT_FALSE(ReadGameChunk(bytes, [&](Archive& ar) { items.Serialize(ar); }));
    EXPECT_EQ(items.Count(), 0);
    OneAllocArray<u32> numbers;
    EXPECT_FALSE(ReadGameChunk(bytes, [&](Archive& ar) { numbers.SerializeType(ar); }));
    EXPECT_EQ(numbers.Count(), 0);
    EXPECT_TRUE(dialogs.Saw("Count in archive larger than the data left"));
}

TEST(ReAllocPtrArray, OwnsItsObjects)
{
    const int before = g_live;
    {
        ReAllocPtrArray<Item> ptrs;
        ptrs.Resize(3);
        // Slots added by Resize start out null.
        EXPECT_EQ(ptrs[1], nullptr);
        ptrs[0] = new Item;
        ptrs[2] = new Item;
        // Shrinking to 1 deletes the Item at index 2. Index 1 is null, and index 0 stays alive.
        ptrs.Resize(1);
        EXPECT_EQ(g_live, before + 1);
    }
    // Leaving the scope deletes the Item that remained.
    EXPECT_EQ(g_live, before);
}

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Common/base/ArchiveVersions.h"
#include "Common/base/HandleFixup.h"
#include "Common/object/Handle.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/LogLines.h"

namespace
{
int g_destroyed = 0;
int g_deleted = 0;

class Thing : public BaseTarget
{
    VEK_DECLARE_CLASS(Thing)
    ~Thing() override { ++g_deleted; }
    void Destroy() override
    {
        ++g_destroyed;
        Target::Destroy();
    }
    void Serialize(Archive& ar) override
    {
        BaseTarget::Serialize(ar);
        m_hOther.Serialize(ar);
    }
    Handle<Thing> m_hOther;
};

class OtherThing : public BaseTarget
{
    VEK_DECLARE_CLASS(OtherThing)
};

class SubThing : public Thing
{
    VEK_DECLARE_CLASS(SubThing)
};

// Two classes whose IDs share a bucket.
class Bucketed : public BaseTarget
{
    VEK_DECLARE_CLASS(Bucketed)
};

VEK_DEFINE_CLASS(Thing, BaseTarget, 3001, "test target")
VEK_DEFINE_CLASS(OtherThing, BaseTarget, 3065, "test target")
VEK_DEFINE_CLASS(SubThing, Thing, 3129, "test target")
VEK_DEFINE_CLASS(Bucketed, BaseTarget, 3193, nullptr)

struct Counts : ::testing::Test
{
    void SetUp() override { g_destroyed = g_deleted = 0; }
};
}

TEST(ClassRegistry, FindsEachIdInItsBucket)
{
    EXPECT_EQ(Class::Find(3001), CLASSOF(Thing));
    EXPECT_EQ(Class::Find(3065), CLASSOF(OtherThing)); // 3001 + 64: same bucket
    EXPECT_EQ(Class::Find(3129), CLASSOF(SubThing));
    EXPECT_EQ(Class::Find(3193), CLASSOF(Bucketed));
    EXPECT_EQ(Class::Find(3257), nullptr);
    EXPECT_STREQ(CLASSOF(Thing)->m_pszName, "Thing");
    EXPECT_EQ(CLASSOF(Thing)->m_dwSize, sizeof(Thing));
}

// Abstract classes share ID 0 and descriptions may repeat another class's name: ID 0 finds no
// class, and a name finds the class of that name, never one that merely describes itself so.
TEST(ClassRegistry, NamesFindClassesAndIdZeroFindsNone)
{
    static const Class abstractA = {0, "AbstractA", "Abstract", 0, CLASSOF(BaseCommon), nullptr, nullptr, nullptr};
    static const Class abstractB = {0, "AbstractB", "Abstract", 0, CLASSOF(BaseCommon), nullptr, nullptr, nullptr};
    static const Class posing = {60130, "Posing", "Thing", 0, CLASSOF(BaseCommon), nullptr, nullptr, nullptr};
    Class::Register(&abstractA);
    Class::Register(&abstractB);
    Class::Register(&posing);
    EXPECT_EQ(Class::Find(0), nullptr);
    EXPECT_EQ(Class::FindByName("AbstractA"), &abstractA);
    EXPECT_EQ(Class::FindByName("AbstractB"), &abstractB);
    EXPECT_EQ(Class::FindByName("Thing"), CLASSOF(Thing));
    EXPECT_EQ(Class::FindByName("Posing"), &posing);
    EXPECT_EQ(Class::FindByName("Abstract"), nullptr);
    EXPECT_EQ(Class::FindByName(nullptr), nullptr);
}

// Registering a descriptor again is refused, whatever its place in its bucket: the bucket stays a
// list that every lookup walks to its end.
TEST(ClassRegistry, ASecondRegistrationIsRefused)
{
    static const Class first = {60001, "First", "test class", 0, CLASSOF(BaseCommon), nullptr, nullptr, nullptr};
    static const Class second = {60065, "Second", "test class", 0, CLASSOF(BaseCommon), nullptr, nullptr, nullptr};
    DialogRecorder dialogs;
    Class::Register(&first);
    Class::Register(&second); // the same bucket: second heads it, first is its last
    EXPECT_TRUE(dialogs.Quiet());
    for (const Class* again : {&first, &second, static_cast<const Class*>(nullptr)})
    {
        DialogRecorder::Texts().clear();
        Class::Register(again);
        EXPECT_EQ(DialogRecorder::Texts(), std::vector<std::string>{"pClass and not pClass->m_pNext"});
    }
    EXPECT_EQ(second.m_pNext, &first);
    EXPECT_EQ(first.m_pNext, nullptr);
    EXPECT_EQ(Class::Find(60001), &first);
    EXPECT_EQ(Class::Find(60065), &second);
    EXPECT_EQ(Class::Find(60129), nullptr); // walks the whole bucket and ends
}

TEST(ClassRegistry, IsAWalksTheBaseChain)
{
    EXPECT_TRUE(CLASSOF(Thing)->IsA(CLASSOF(Thing)));
    EXPECT_TRUE(CLASSOF(SubThing)->IsA(CLASSOF(Thing)));
    EXPECT_FALSE(CLASSOF(Thing)->IsA(CLASSOF(SubThing)));
    EXPECT_FALSE(CLASSOF(OtherThing)->IsA(CLASSOF(Thing)));
    for (const Class* c : {CLASSOF(Thing), CLASSOF(OtherThing), CLASSOF(SubThing), CLASSOF(BaseTarget)})
        EXPECT_TRUE(c->IsA(CLASSOF(BaseCommon)));
}

TEST(ClassRegistry, FactoryMakesTheClass)
{
    Handle<BaseTarget> h(dynamic_cast<BaseTarget*>(Class::Find(3129)->m_pfnFactory()));
    ASSERT_TRUE(h.IsValid());
    EXPECT_EQ(h->DynamicClass(), CLASSOF(SubThing));
}

TEST(ClassRegistry, CreationGuardReportsConstructionOutsideTheFactory)
{
    DialogRecorder dialogs;
    bool creatable = true;
    CheckCreationGuard(creatable, "BaseObject created by foul means!!");
    EXPECT_TRUE(dialogs.Quiet());
    EXPECT_FALSE(creatable);
    CheckCreationGuard(creatable, "BaseObject created by foul means!!");
    EXPECT_TRUE(dialogs.Saw("BaseObject created by foul means!!"));
}

TEST_F(Counts, LastHandleDestroysOnceThenDeletes)
{
    {
        Handle<Thing> a(new Thing);
        Handle<Thing> b = a;
        EXPECT_EQ(a->m_RefCnt, 4u);
    }
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(g_deleted, 1);
}

TEST_F(Counts, DestroyedTargetKeepsBitZeroUntilTheLastHandle)
{
    Handle<Thing> a(new Thing);
    a->Destroy();
    EXPECT_EQ(a->m_RefCnt, 3u);
    {
        Handle<Thing> b = a;
        EXPECT_EQ(a->m_RefCnt, 5u);
        EXPECT_FALSE(b.Validate());
        EXPECT_TRUE(b.IsNull());
    }
    EXPECT_EQ(a->m_RefCnt, 3u);
    a.SetHandle(nullptr);
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(g_deleted, 1);
}

TEST_F(Counts, TargetHoldingAHandleToItselfIsDeletedOnce)
{
    DialogRecorder dialogs;
    Thing* t = new Thing;
    t->m_hOther.SetHandle(t);
    t->Destroy();
    t->m_hOther.SetHandle(nullptr); // the last handle: deletes, the self-handle releases nothing more
    EXPECT_EQ(g_deleted, 1);
    EXPECT_TRUE(dialogs.Quiet());
}

TEST_F(Counts, DeletingOtherThanThroughHandlesIsReported)
{
    DialogRecorder dialogs;
    {
        Thing automatic;
    }
    EXPECT_TRUE(dialogs.Saw("Target dtor called using foul means"));
}

TEST_F(Counts, TypeValidateDropsAnObjectOfTheWrongClass)
{
    Handle<BaseTarget> base(new OtherThing);
    Handle<Thing> thing;
    thing = base;
    EXPECT_FALSE(thing.TypeValidate());
    EXPECT_TRUE(thing.IsNull());
    Handle<BaseTarget> sub(new SubThing);
    thing = sub;
    EXPECT_TRUE(thing.TypeValidate());
    EXPECT_EQ(sub->m_RefCnt, 4u);
}

TEST_F(Counts, HandlesRoundTripThroughTheirTargets)
{
    // Two objects pointing at each other, one handle read before its object, one after.
    Handle<Thing> a(new Thing), b(new Thing), dead(new Thing);
    a->m_hOther = b;
    b->m_hOther = a;
    dead->Destroy();
    Handle<Thing> toDead = dead;
    dead.SetHandle(nullptr);
    const Bytes bytes = WriteArchive(0, kGame, GameVersions, [&](Archive& ar) {
        a->Serialize(ar);
        b->Serialize(ar);
        toDead.Serialize(ar);
    });
    EXPECT_TRUE(toDead.IsNull()); // a destroyed target is written as null
    a->m_hOther.SetHandle(nullptr);
    b->m_hOther.SetHandle(nullptr);

    Handle<Thing> ra(new Thing), rb(new Thing), rdead;
    ra->m_hOther.m_ptr = nullptr;
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(0, kGame, GameVersions));
    ra->Serialize(*reader);
    rb->Serialize(*reader);
    rdead.Serialize(*reader);
    EXPECT_TRUE(reader->Close());
    EXPECT_EQ(ra->m_GUID, a->m_GUID);
    EXPECT_EQ(ra->m_hOther.m_ptr, rb.m_ptr);
    EXPECT_EQ(rb->m_hOther.m_ptr, ra.m_ptr);
    EXPECT_EQ(ra->m_RefCnt, 4u);
    EXPECT_TRUE(rdead.IsNull());
    ra->m_hOther.SetHandle(nullptr);
    rb->m_hOther.SetHandle(nullptr);
}

TEST_F(Counts, HandleWithoutItsObjectInTheChunkIsNull)
{
    Handle<Thing> a(new Thing), b(new Thing);
    a->m_hOther = b;
    const Bytes bytes = WriteArchive(0, kGame, GameVersions, [&](Archive& ar) { a->Serialize(ar); });
    a->m_hOther.SetHandle(nullptr);
    Handle<Thing> ra(new Thing);
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(0, kGame, GameVersions));
    ra->Serialize(*reader);
    EXPECT_TRUE(reader->Close());
    EXPECT_TRUE(ra->m_hOther.IsNull());
}

TEST_F(Counts, HandleToAnObjectOfAnotherTypeStaysNull)
{
    // The file says the handle's GUID is that of an OtherThing: it is never bound to it.
    Handle<OtherThing> other(new OtherThing);
    Handle<Thing> a(new Thing);
    const Bytes bytes = WriteArchive(0, kGame, GameVersions, [&](Archive& ar) {
        other->Serialize(ar);
        ar.WrtHndl(3001, other->m_GUID);
    });
    DialogRecorder dialogs;
    Handle<OtherThing> rother(new OtherThing);
    Handle<Thing> slot;
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(0, kGame, GameVersions));
    rother->Serialize(*reader);
    slot.Serialize(*reader);
    reader->Close();
    EXPECT_TRUE(slot.IsNull());
    EXPECT_EQ(rother->m_RefCnt, 2u);
    EXPECT_FALSE(dialogs.Quiet());
}

TEST_F(Counts, TwoHandlesToOneObjectEachAddAReference)
{
    Handle<Thing> a(new Thing);
    Handle<Thing> h1 = a, h2 = a;
    const Bytes bytes = WriteArchive(0, kGame, GameVersions, [&](Archive& ar) {
        a->Serialize(ar); // identity (20 bytes) and a null handle (4 bytes)
        h1.Serialize(ar);
        h2.Serialize(ar);
    });
    EXPECT_EQ(bytes.size(), 12u + 20 + 4 + 20 + 20);
    Handle<Thing> ra(new Thing), r1, r2;
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(0, kGame, GameVersions));
    ra->Serialize(*reader);
    r1.Serialize(*reader);
    r2.Serialize(*reader);
    EXPECT_TRUE(reader->Close());
    EXPECT_EQ(r1.m_ptr, ra.m_ptr);
    EXPECT_EQ(r2.m_ptr, ra.m_ptr);
    EXPECT_EQ(ra->m_RefCnt, 6u);
    EXPECT_TRUE(ra->m_hOther.IsNull());
}

namespace
{
constexpr u32 kMarker = 0x600DF00D;

// A Thing's record (identity and a null handle), then a handle to each of the GUIDs, then a marker.
Bytes IdentityRecords(Thing& first, Thing& second)
{
    return WriteArchive(0, kGame, GameVersions, [&](Archive& ar) {
        first.Serialize(ar);
        second.Serialize(ar);
        ar.WrtHndl(CLASSOF(Thing)->m_dwID, first.m_GUID);
        ar.WrtHndl(CLASSOF(Thing)->m_dwID, second.m_GUID);
        u32 marker = kMarker;
        ar.Serialize(marker);
    });
}
}

// Objects read from a file are made as their records come, each taking a fresh run-time GUID
// first. One whose fresh GUID equals an identity read earlier from the file is still registered
// under its own stored identity, and the handles naming it bind.
TEST_F(Counts, FreshIdentityMatchingOneReadEarlierDoesNotHideTheObject)
{
    Handle<Thing> a(new Thing), b(new Thing), ra(new Thing), toA, toB;
    a->m_GUID = VEK_GUID::Dynamic; // what the next object made takes: rb below
    const Bytes bytes = IdentityRecords(*a, *b);
    DialogRecorder dialogs;
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(0, kGame, GameVersions));
    ra->Serialize(*reader);
    Handle<Thing> rb(new Thing);
    ASSERT_EQ(rb->m_GUID, a->m_GUID);
    rb->Serialize(*reader);
    toA.Serialize(*reader);
    toB.Serialize(*reader);
    u32 marker = 0;
    reader->Serialize(marker);
    EXPECT_EQ(marker, kMarker);
    EXPECT_TRUE(reader->Close());
    EXPECT_TRUE(dialogs.Quiet());
    EXPECT_EQ(rb->m_GUID, b->m_GUID);
    EXPECT_EQ(toA.m_ptr, ra.m_ptr);
    EXPECT_EQ(toB.m_ptr, rb.m_ptr);
}

// A saved game's archives may ask for identities to be unique: there a second record of an
// identity fails the archive without a dialog.
TEST_F(Counts, DuplicateGuidFailsAnArchiveOfUniqueIdentities)
{
    Handle<Thing> a(new Thing), b(new Thing);
    b->m_GUID = a->m_GUID;
    const Bytes bytes = IdentityRecords(*a, *b);
    Handle<Thing> ra(new Thing), rb(new Thing);
    DialogRecorder dialogs;
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(Archive::UniqueIdentities, kGame, GameVersions));
    ra->Serialize(*reader);
    EXPECT_FALSE(reader->IsFailed());
    rb->Serialize(*reader);
    EXPECT_TRUE(reader->IsFailed());
    EXPECT_STREQ(reader->FailureReason(), "two of its objects have one identity");
    EXPECT_FALSE(reader->Close());
    EXPECT_TRUE(dialogs.Quiet());
}

// A handle whose stored class (a damaged word) is not its object's is bound by its identity when
// the object is of the handle's type, without a dialog.
TEST_F(Counts, AHandleOfAnotherStoredClassIsBoundByItsIdentity)
{
    Handle<Thing> a(new Thing);
    const Bytes bytes = WriteArchive(0, kGame, GameVersions, [&](Archive& ar) {
        a->Serialize(ar);
        ar.WrtHndl(CLASSOF(Thing)->m_dwID + 1, a->m_GUID);
    });
    DialogRecorder dialogs;
    Handle<Thing> ra(new Thing), slot;
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(0, kGame, GameVersions));
    ra->Serialize(*reader);
    slot.Serialize(*reader);
    EXPECT_TRUE(reader->Close());
    EXPECT_EQ(slot.m_ptr, ra.m_ptr);
    EXPECT_TRUE(dialogs.Quiet());
}

// Two records of a file with one identity: the second is reported, its stored GUID read past,
// and it is neither registered nor given that GUID, so handles to the GUID bind the first.
TEST_F(Counts, DuplicateGuidInTheFileIsReportedAndSkipped)
{
    Handle<Thing> a(new Thing), b(new Thing);
    b->m_GUID = a->m_GUID;
    const Bytes bytes = IdentityRecords(*a, *b);
    Handle<Thing> ra(new Thing), rb(new Thing), toA, toB;
    const VEK_GUID fresh = rb->m_GUID;
    DialogRecorder dialogs;
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(0, kGame, GameVersions));
    ra->Serialize(*reader);
    EXPECT_TRUE(dialogs.Quiet());
    rb->Serialize(*reader);
    EXPECT_EQ(DialogRecorder::Texts(), std::vector<std::string>{"Object with duplicate GUID found during serialize"});
    toA.Serialize(*reader);
    toB.Serialize(*reader);
    u32 marker = 0;
    reader->Serialize(marker);
    EXPECT_EQ(marker, kMarker); // the stream is in step
    EXPECT_TRUE(reader->Close());
    EXPECT_EQ(rb->m_GUID, fresh);
    EXPECT_EQ(toA.m_ptr, ra.m_ptr);
    EXPECT_EQ(toB.m_ptr, ra.m_ptr);
    EXPECT_EQ(rb->m_RefCnt, 2u);
}

// An identity stored for another class (a damaged class word): said in the log, without a
// dialog, and registered for the object's own class; the record is still read in step.
TEST_F(Counts, ClassIdMismatchOnReadingAnIdentityIsReported)
{
    Handle<Thing> a(new Thing), b(new Thing);
    const Bytes bytes = IdentityRecords(*a, *b);
    Handle<OtherThing> other(new OtherThing);
    DialogRecorder dialogs;
    LogLines log;
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(0, kGame, GameVersions));
    other->BaseTarget::Serialize(*reader);
    EXPECT_TRUE(dialogs.Quiet());
    const std::string said = "An archive: an identity stored for class " + std::to_string(CLASSOF(Thing)->m_dwID) +
                             " is read for its object's class " + std::to_string(CLASSOF(OtherThing)->m_dwID);
    EXPECT_EQ(log.Count(said), 1);
    ASSERT_NE(reader->GetHandleFixup()->FindObject(a->m_GUID), nullptr);
    EXPECT_EQ(reader->GetHandleFixup()->FindObject(a->m_GUID)->m_dwClassID, CLASSOF(OtherThing)->m_dwID);
    EXPECT_EQ(other->m_GUID, a->m_GUID);
    Handle<Thing> skipped;
    skipped.Serialize(*reader); // the rest of a's record: its null handle
    EXPECT_TRUE(skipped.IsNull());
    Handle<Thing> rb(new Thing);
    rb->Serialize(*reader);
    EXPECT_EQ(rb->m_GUID, b->m_GUID);
    reader->SkipHandle();
    reader->SkipHandle();
    u32 marker = 0;
    reader->Serialize(marker);
    EXPECT_EQ(marker, kMarker);
}

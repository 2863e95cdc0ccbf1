/*
 * Tests the priority-ordered controller chain of ControlledObject, using the Subject and Probe
 * test types. Attach places probes by priority, and SetOwner, RemoveController and Destroy
 * rearrange or empty the chain. Update, NotifyWarp and Fixup walk that chain. Each hook call lands
 * in the journal as "name.Hook", and each probe's m_action receives the hook name, so a test can
 * change the chain from inside a pass. Chain and Seen then turn the chain and the journal into
 * name lists that show which controllers a pass reached. Update does nothing unless UPDATE_PENDING
 * is set, so the pass helpers set that flag first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Common/base/Memory.h"
#include "Common/object/VarTypes.h"
#include "tests/Common/object/ObjectTestSupport.h"

namespace
{
// A class derived from Probe with its own ID, so that lookups by ID and by IsA can pick out one
// probe among plain ones.
constexpr Class kSubProbe = TestClass(2997, "SubProbe", CLASSOF(Probe));
constexpr u32 kPending = ControlledObject::UPDATE_PENDING;

using ChainTest = ObjectTest;
using UpdateTest = ObjectTest;

// The names of the controllers that saw the hook, in order (the object's own call left out).
Lines Seen(const std::string& hook)
{
    // A line such as "high.Animate" yields "high"; lines starting with "obj." are the object's own
    // hooks and are dropped.
    Lines seen;
    for (const std::string& line : JournalOf(hook))
        if (line.compare(0, 4, "obj.") != 0)
            seen.push_back(line.substr(0, line.find('.')));
    return seen;
}

void RunOnce(Subject* object)
{
    // Update returns at once without this flag (see the second call in OrderOfOneStep), so each
    // run must set it again.
    object->mFlags.SetFlags(kPending);
    object->Update(0.02f);
}

// Makes the object run the pass named by its hook: a warp, or else a whole update.
void RunPass(Subject* object, const std::string& hook)
{
    // NotifyWarp walks the chain without the update flag; every other hook name is reached only
    // through a full Update.
    if (hook == "NotifyWarp")
        object->NotifyWarp(true);
    else
        RunOnce(object);
}
}

// Priorities 5 and 5 test the tie rule: "5b", attached after "5a", must come first. "default"
// landing between 0x50000 and 10 pins where kDefaultPriority ranks.
TEST_F(ChainTest, DescendingPriorityNewestFirstAmongEquals)
{
    Subject* object = MakeSubject();
    Attach(object, "5a", 5);
    Attach(object, "10", 10);
    Attach(object, "5b", 5);
    Attach(object, "top", 0x50000);
    Attach(object, "zero", 0);
    Attach(object, "default", BaseController::kDefaultPriority);
    EXPECT_EQ(Chain(object), (Lines{"top", "default", "10", "5b", "5a", "zero"}));
    EXPECT_EQ(object->NumControllers(), 6);
}

TEST_F(ChainTest, JoiningAnotherObjectMovesTheController)
{
    Subject* first = MakeSubject("first");
    Subject* second = MakeSubject("second");
    Handle<Probe> a = Attach(first, "a", 1);
    Attach(first, "b", 2);
    Attach(second, "c", 1);
    // Joining with priority 3 puts "a" ahead of "c" (priority 1) in the second chain, and the
    // first chain keeps only "b".
    a->SetOwner(Handle<ControlledObject>(second), 3);
    EXPECT_EQ(Chain(first), Lines{"b"});
    EXPECT_EQ(Chain(second), (Lines{"a", "c"}));
    EXPECT_EQ(a->GetOwner().Ptr(), second);
    // Rejoining the same object takes it out first and puts it back by its new priority.
    a->SetOwner(Handle<ControlledObject>(second), 0);
    EXPECT_EQ(Chain(second), (Lines{"c", "a"}));
}

TEST_F(ChainTest, Lookups)
{
    Subject* object = MakeSubject();
    Handle<Probe> a = Attach(object, "a", 3);
    Handle<Probe> b = Attach(object, "b", 2);
    Handle<Probe> c = Attach(object, "c", 1);
    // Only b gets the derived class, so ID lookups for 2997 can match b alone, while IsA lookups
    // for Probe still match b too.
    b->m_pClass = &kSubProbe;

    EXPECT_EQ(object->GetFirstController().Ptr(), a.Ptr());
    EXPECT_EQ(object->GetController(2997).Ptr(), b.Ptr());
    // 2999 matches a at the head; given b as the start, the search goes on to c.
    EXPECT_EQ(object->GetController(2999).Ptr(), a.Ptr());
    EXPECT_EQ(object->GetController(2999, Handle<BaseController>(b)).Ptr(), c.Ptr());
    EXPECT_TRUE(object->GetController(2005).IsNull());
    EXPECT_EQ(object->GetControllerIsA(&kSubProbe).Ptr(), b.Ptr());
    // The IsA search counts the controller it starts from, as b's own result here shows.
    EXPECT_EQ(object->GetControllerIsA(CLASSOF(Probe), Handle<BaseController>(b)).Ptr(), b.Ptr());
    // c is a plain Probe and nothing follows it, so a search for the derived class from c finds
    // nothing.
    EXPECT_TRUE(object->GetControllerIsA(&kSubProbe, Handle<BaseController>(c)).IsNull());

    const struct
    {
        int index;
        Probe* expected;
    } byIndex[] = {{-3, a.Ptr()}, {0, a.Ptr()}, {1, b.Ptr()}, {2, c.Ptr()}, {3, nullptr}, {99, nullptr}};
    for (const auto& e : byIndex)
        EXPECT_EQ(object->GetControllerByIndex(e.index).Ptr(), e.expected) << e.index;
}

TEST_F(ChainTest, RemovingWhatIsNotThereChangesNothing)
{
    Subject* object = MakeSubject("object");
    Subject* other = MakeSubject("other");
    Handle<Probe> foreign = Attach(other, "f", 1);
    Attach(other, "g", 0);

    // An empty chain does not take over the foreign controller's successors.
    EXPECT_FALSE(object->RemoveController(Handle<BaseController>(foreign)));
    // The failed removal must leave the empty chain empty, not linked into other's chain through
    // the foreign controller's next handle.
    EXPECT_TRUE(object->mControllers.IsNull());
    Attach(object, "a", 1);
    EXPECT_FALSE(object->RemoveController(Handle<BaseController>(foreign)));
    EXPECT_EQ(Chain(object), Lines{"a"});
    // The foreign controller keeps its own chain and owner after both failed removals.
    EXPECT_EQ(Chain(other), (Lines{"f", "g"}));
    EXPECT_EQ(foreign->GetOwner().Ptr(), other);
}

TEST_F(ChainTest, NullHandlesAreReportedAndIgnored)
{
    Subject* object = MakeSubject();
    Attach(object, "a", 1);
    object->AddController(Handle<BaseController>());
    // A null handle is reported through the assertion text and then ignored, leaving "a" alone in
    // the chain.
    EXPECT_EQ(TakeReports(), Lines{"bc.IsValid() and bc->IsA(CLASSOF(BaseController))"});
    EXPECT_FALSE(object->RemoveController(Handle<BaseController>()));
    EXPECT_EQ(TakeReports(), Lines{"bt.IsValid() and bt->IsA(CLASSOF(BaseController))"});
    EXPECT_EQ(Chain(object), Lines{"a"});
}

// A record read into a controller already in the chain keeps its place; its stored priority
// only places controllers that join later.
TEST_F(ChainTest, StoredPriorityDoesNotResort)
{
    Subject* object = MakeSubject();
    Handle<Probe> stored = MakeProbe("x");
    // The stored record carries a priority above every other one in this test.
    stored->m_Priority = 0x50000;
    const Bytes bytes = WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) { stored->Serialize(ar); });

    Handle<Probe> a = Attach(object, "a", BaseController::kDefaultPriority);
    Attach(object, "b", BaseController::kDefaultPriority);
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(Archive::Headerless, 0, nullptr));
    a->Serialize(*reader);
    reader->Close();
    // The priority is read from the record, yet the chain order below shows a was not moved for
    // it.
    EXPECT_EQ(a->m_Priority, 0x50000u);
    EXPECT_EQ(Chain(object), (Lines{"b", "a"}));
    // c, at 0x20000, is placed ahead of b, while a stays last despite holding the larger stored
    // value.
    Attach(object, "c", 0x20000);
    EXPECT_EQ(Chain(object), (Lines{"c", "b", "a"}));
}

TEST_F(UpdateTest, OrderOfOneStep)
{
    Subject* object = MakeSubject();
    object->m_bInScene = true;
    object->m_fContribution = 0.5f;
    Attach(object, "low", 1);
    Handle<Probe> off = Attach(object, "off", 2);
    Attach(object, "high", 3);
    // A switched-off controller still gets UpdateConstraints and the tick message, but it is
    // skipped by Animate and PostAnimate.
    off->SetFlags(BaseController::CONTROLLER_OFF);

    object->mFlags.SetFlags(kPending);
    object->Update(0.02f);
    // The object culls and rates itself first; then each pass runs the controllers by descending
    // priority, and the object follows in the message and Animate passes.
    EXPECT_EQ(Journal(), (Lines{"obj.Cull", "obj.Contribution", "obj.Proximity",                     //
                                "high.UpdateConstraints", "off.UpdateConstraints", "low.UpdateConstraints", //
                                "high.Msg 10001", "off.Msg 10001", "low.Msg 10001", "obj.Msg 10001",         //
                                "high.Animate", "low.Animate", "obj.Animate",                          //
                                "high.PostAnimate", "low.PostAnimate", "obj.Validate"}));
    EXPECT_FALSE(object->mFlags.TestFlag(kPending));
    // The bits in 0x30000000 are expected on each controller that ran, and clear only on the
    // switched-off one.
    for (BaseController* c = object->mControllers.Ptr(); c; c = c->m_hNext.Ptr())
        EXPECT_EQ(c->TestFlags(0x30000000), c == off.Ptr() ? 0u : 0x30000000u);

    // Without UPDATE_PENDING nothing runs: a second call in the same micro-step.
    Journal().clear();
    object->Update(0.02f);
    EXPECT_TRUE(Journal().empty());
}

TEST_F(UpdateTest, DoneBitsAreClearedEachStepAndNewcomersWaitForTheNext)
{
    Subject* object = MakeSubject();
    Handle<Probe> a = Attach(object, "a", 2);
    // The count check makes the join happen once, in the first update only.
    a->m_action = [&](const std::string& hook) {
        if (hook == "Animate" && object->NumControllers() == 1)
            Attach(object, "late", 1);
    };
    object->mFlags.SetFlags(kPending);
    object->Update(0.02f);
    // "late" joins during the Animate pass but is not run by it, nor by that step's PostAnimate.
    EXPECT_EQ(JournalOf("Animate"), (Lines{"a.Animate", "obj.Animate"}));
    EXPECT_EQ(JournalOf("PostAnimate"), Lines{"a.PostAnimate"});

    Journal().clear();
    object->mFlags.SetFlags(kPending);
    object->Update(0.02f);
    // In the next step "late", at priority 1, runs behind "a" in both passes.
    EXPECT_EQ(JournalOf("Animate"), (Lines{"a.Animate", "late.Animate", "obj.Animate"}));
    EXPECT_EQ(JournalOf("PostAnimate"), (Lines{"a.PostAnimate", "late.PostAnimate"}));
}

// A controller that leaves the chain during a pass, or takes its successor out, never makes the
// pass skip the controllers behind them or visit the one that left.
TEST_F(UpdateTest, LeavingTheChainDuringEachPass)
{
    enum Leaver
    {
        SELF,
        NEXT
    };
    const char* const passes[] = {"UpdateConstraints", "Animate", "PostAnimate", "NotifyWarp"};
    for (const char* pass : passes)
        for (Leaver who : {SELF, NEXT})
        {
            SCOPED_TRACE(std::string(pass) + (who == SELF ? " self" : " next"));
            Journal().clear();
            Subject* object = MakeSubject();
            Handle<Probe> a = Attach(object, "a", 4);
            Handle<Probe> b = Attach(object, "b", 3);
            Attach(object, "c", 2);
            Attach(object, "d", 1);
            // NEXT targets c, the controller right behind b.
            BaseController* victim = who == SELF ? b.Ptr() : b->m_hNext.Ptr();
            b->m_action = [&, pass, victim](const std::string& hook) {
                // The owner check keeps Destroy from running twice on a controller that has
                // already left.
                if (hook == pass && victim->GetOwner().IsValid())
                    victim->Destroy();
            };
            RunPass(object, pass);
            // When b leaves, it has already been called, so every name still appears; when c
            // leaves, only d remains behind b.
            const Lines expected = who == SELF ? Lines{"a", "b", "c", "d"} : Lines{"a", "b", "d"};
            EXPECT_EQ(Seen(pass), expected);
            // Each round builds a fresh object, and destroying it here keeps its probes from
            // running in the next round.
            object->Destroy();
        }
}

TEST_F(UpdateTest, VisibilityContributionAndProximity)
{
    struct Case
    {
        const char* what;
        bool firstList, culled, wasVisible;
        float contribution;
        u8 proximity;
        bool visible;
        int storedContribution, storedProximity;
        Lines asked;
    };
    // The expected bytes fit contribution times 255 with the fraction dropped: 0.5 gives 127 and
    // 0.25 gives 63, while 1.5 saturates at 255.
    const Case cases[] = {
        {"seen", false, false, false, 0.5f, 3, true, 127, 3, {"obj.Cull", "obj.Contribution", "obj.Proximity"}},
        {"culled", false, true, true, 0.5f, 3, false, 0, 3, {"obj.Cull", "obj.Proximity"}},
        {"first list", true, true, true, 0.25f, 3, true, 63, 0, {"obj.Contribution"}},
        {"over the whole view", false, false, true, 1.5f, 1, true, 255, 1, {"obj.Cull", "obj.Contribution", "obj.Proximity"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Journal().clear();
        Subject* object = MakeSubject();
        object->m_bInScene = true;
        object->m_bFirstList = c.firstList;
        object->m_bCulled = c.culled;
        object->m_fContribution = c.contribution;
        object->m_nProximityClass = c.proximity;
        // VISIBLE from the previous step is expected to come back as WAS_VISIBLE once the update
        // has run.
        object->mFlags.SetFlags(kPending | (c.wasVisible ? ControlledObject::VISIBLE : 0));
        object->Update(0.02f);
        EXPECT_EQ(object->mFlags.TestFlag(ControlledObject::VISIBLE), c.visible);
        EXPECT_EQ(object->mFlags.TestFlag(ControlledObject::WAS_VISIBLE), c.wasVisible);
        EXPECT_EQ(object->m_nContribution, c.storedContribution);
        EXPECT_EQ(object->m_nProximity, c.storedProximity);
        EXPECT_EQ(Lines(Journal().begin(), Journal().end() - 3), c.asked); // then the tick, Animate, Validate
    }

    // An object in no scene (the scene object itself) skips the step.
    Journal().clear();
    Subject* loose = MakeSubject();
    loose->mFlags.SetFlags(kPending | ControlledObject::VISIBLE);
    loose->Update(0.02f);
    EXPECT_EQ(Journal(), (Lines{"obj.Msg 10001", "obj.Animate", "obj.Validate"}));
    // With no scene, only VISIBLE is left in the flag word: the pending bit is cleared, and no
    // WAS_VISIBLE is set.
    EXPECT_EQ(loose->mFlags.m_dwFlags, ControlledObject::VISIBLE);
    // The stored contribution keeps -1 because the visibility step never ran.
    EXPECT_EQ(loose->m_nContribution, -1);
}

TEST(ContributionByte, SaturatesSoALargerShareNeverReadsAsASmallerOne)
{
    const struct
    {
        float contribution;
        u8 byte;
    } cases[] = {{0.0f, 0}, {0.5f, 127}, {1.0f, 255}, {1.5f, 255}, {1e30f, 255}, {-0.25f, 0}, {std::nanf(""), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ControlledObject::ContributionByte(c.contribution), c.byte) << c.contribution;
}

// Each update counts on the profiling entry of the object's exact class, even when it runs nothing.
TEST_F(UpdateTest, ProfilingEntryByExactClass)
{
    const struct
    {
        u32 id;
        int entry;
    } cases[] = {{1007, 0}, {1000, 1}, {1019, 2}, {1003, 3}, {1001, 4}, {2998, 4}};
    for (const auto& c : cases)
    {
        // Each case gives the object a class with only the ID changed, so the profiling entry can
        // depend on that ID alone.
        const Class cls = TestClass(c.id, "kind", CLASSOF(ControlledObject));
        Subject* object = MakeSubject();
        object->m_pClass = &cls;
        u32 before[5];
        for (int i = 0; i < 5; ++i)
            before[i] = sceneObjTimer[i].m_dwCount;
        // UPDATE_PENDING is not set, yet the matching counter must still rise by one and the other
        // four must stay unchanged.
        object->Update(0.02f);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(sceneObjTimer[i].m_dwCount - before[i], i == c.entry ? 1u : 0u) << c.id << " entry " << i;
        // cls is local to this iteration, so the object gets its own class back before cls goes
        // out of scope.
        object->m_pClass = &Subject::StaticClass;
    }
}

TEST_F(UpdateTest, FixupVisitsEveryController)
{
    Subject* object = MakeSubject();
    Attach(object, "a", 2);
    Attach(object, "b", 1);
    Archive ar;
    object->Fixup(ar);
    EXPECT_EQ(Journal(), (Lines{"a.Fixup", "b.Fixup"}));
}

TEST_F(ChainTest, DestroyTakesEveryControllerDown)
{
    Subject* object = MakeSubject();
    Handle<Probe> a = Attach(object, "a", 3);
    Handle<Probe> stubborn = Attach(object, "stubborn", 2);
    Handle<Probe> c = Attach(object, "c", 1);
    // Even a controller that does not leave on its own Destroy must end up unlinked, with its
    // owner and next both null.
    stubborn->m_bLeaveOnDestroy = false;
    object->Destroy();
    EXPECT_EQ(Journal(), (Lines{"a.Destroy", "stubborn.Destroy", "c.Destroy"}));
    EXPECT_TRUE(object->mControllers.IsNull());
    EXPECT_TRUE(object->IsDestroyed());
    for (Probe* p : {a.Ptr(), stubborn.Ptr(), c.Ptr()})
    {
        EXPECT_TRUE(p->IsDestroyed());
        EXPECT_TRUE(p->GetOwner().IsNull());
        EXPECT_TRUE(p->GetNext().IsNull());
    }
}

// The record: identity, the 40-byte name of old level files (read and dropped), the object flags.
TEST_F(ChainTest, RecordRoundTripAndOldName)
{
    Subject* original = MakeSubject();
    // The flag word comes last in the record, little-endian, as the last two bytes checked below
    // show.
    original->mFlags.m_dwFlags = 0xBEEF;
    Attach(original, "a", 1);
    const Bytes bytes =
        WriteArchive(Archive::Headerless | Archive::NoNameFields, 0, nullptr, [&](Archive& ar) { original->Serialize(ar); });
    // The record is 20 bytes of identity plus 2 bytes of flags; NoNameFields leaves out the name.
    ASSERT_EQ(bytes.size(), 4u + 16u + 2u);
    EXPECT_EQ(Bytes(bytes.end() - 2, bytes.end()), (Bytes{0xEF, 0xBE}));

    Subject* copy = MakeSubject();
    {
        MemoryReader reader(bytes);
        ASSERT_TRUE(reader.Open(Archive::Headerless | Archive::NoNameFields, 0, nullptr));
        copy->Serialize(*reader);
        reader->Close();
    }
    EXPECT_EQ(copy->mFlags.m_dwFlags, 0xBEEF);
    EXPECT_TRUE(copy->m_GUID == original->m_GUID);
    // Controllers are not part of the record, so the copy gets none.
    EXPECT_EQ(copy->NumControllers(), 0);

    // An old level record carries the name between the identity and the flags.
    Bytes old(bytes.begin(), bytes.begin() + 20);
    // The identity is followed by 40 filler bytes (up to 60), then the flags 0x41 0x00.
    old.resize(60, 'n');
    old.push_back(0x41);
    old.push_back(0x00);
    Subject* aged = MakeSubject();
    MemoryReader reader(old);
    ASSERT_TRUE(reader.Open(Archive::Headerless, 0, nullptr));
    aged->Serialize(*reader);
    EXPECT_EQ(aged->mFlags.m_dwFlags, 0x41);
    // Reading without NoNameFields consumes all 62 bytes, so the name was read and skipped.
    EXPECT_EQ(reader->BytesLeft(), 0u);
}

// A controller that destroys its object during the Animate pass: the pass stops (no controller is
// left), the object finishes its step, and its queued messages go at once.
TEST_F(UpdateTest, DestroyedByItsControllerDuringTheUpdate)
{
    // The chunk count taken here must match the one after the block, so the destroyed object, its
    // message and its controllers all free their memory.
    const u32 blocks = S_Mem::Chunks;
    {
        Handle<Subject> object(new Subject);
        Handle<Probe> a = Attach(object.Ptr(), "a", 2);
        Attach(object.Ptr(), "b", 1);
        // The message waits 5 seconds, so it is still queued when Destroy runs, and it must be
        // released then rather than later.
        object->MessagePost(object, 0x7, new VarInt(7), false, 5.0f);
        a->m_action = [&](const std::string& hook) {
            if (hook == "Animate")
                object->Destroy();
        };
        object->mFlags.SetFlags(kPending);
        object->Update(0.02f);
        EXPECT_EQ(JournalOf("Animate"), (Lines{"a.Animate", "obj.Animate"}));
        EXPECT_TRUE(JournalOf("PostAnimate").empty());
        EXPECT_TRUE(object->IsDestroyed());
        EXPECT_EQ(object->m_pMessages, nullptr);
        EXPECT_EQ(object->mControllers.Ptr(), nullptr);
        // The action refers to the local handle by reference, so it is cleared before that handle
        // goes out of scope.
        a->m_action = nullptr;
    }
    EXPECT_EQ(S_Mem::Chunks, blocks);
}

// A controller that takes a lower priority during its call moves behind the others: every pass
// still reaches the controllers it jumped over.
TEST_F(UpdateTest, MovingBackDuringEachPass)
{
    const char* const passes[] = {"UpdateConstraints", "Msg 10001", "Animate", "PostAnimate", "NotifyWarp"};
    for (const char* pass : passes)
    {
        SCOPED_TRACE(pass);
        Journal().clear();
        Subject* object = MakeSubject();
        Handle<Probe> a = Attach(object, "a", 3);
        Attach(object, "b", 2);
        Attach(object, "c", 1);
        // The priority test makes the move happen once; after it, a sits at 0, behind b and c.
        const auto moveBack = [&, pass](const std::string& hook) {
            if (hook == pass && a->m_Priority != 0)
                a->SetOwner(Handle<ControlledObject>(object), 0);
        };
        a->m_action = moveBack;
        // The tick reaches controllers as a message rather than through m_action, so the move is
        // also hooked into the message answer.
        a->m_answer = [&](const VarMessage& msg, Var*&) {
            if (msg.m_nID == ControlledObject::MSG_FRAME_TICK)
                moveBack("Msg 10001");
            return false;
        };
        RunPass(object, pass);
        EXPECT_EQ(Seen(pass), (Lines{"a", "b", "c"}));
        a->m_action = nullptr;
        a->m_answer = nullptr;
        object->Destroy();
    }
}

// A controller switched on by a later one during the Animate pass has been passed over: it runs in
// the next update, also when the pass has to look for its next controller from the head.
TEST_F(UpdateTest, SwitchedOnDuringThePassRunsInTheNextUpdate)
{
    for (bool successorLeaves : {false, true})
    {
        SCOPED_TRACE(successorLeaves ? "successor leaves" : "chain unchanged");
        Journal().clear();
        Subject* object = MakeSubject();
        Handle<Probe> a = Attach(object, "a", 4);
        Handle<Probe> b = Attach(object, "b", 3);
        Handle<Probe> c = Attach(object, "c", 2);
        Attach(object, "d", 1);
        // a starts switched off; b switches it back on during Animate, after the pass has already
        // passed a.
        a->SetFlags(BaseController::CONTROLLER_OFF);
        b->m_action = [&](const std::string& hook) {
            if (hook != "Animate")
                return;
            a->ClearFlags(BaseController::CONTROLLER_OFF);
            // Destroying c forces the pass to look for b's successor from the head, where a, now
            // on, must still be skipped.
            if (successorLeaves && c->GetOwner().IsValid())
                c->Destroy();
        };
        RunOnce(object);
        const Lines rest = successorLeaves ? Lines{"b", "d"} : Lines{"b", "c", "d"};
        EXPECT_EQ(Seen("Animate"), rest);
        Lines all = rest;
        all.insert(all.begin(), "a");
        EXPECT_EQ(Seen("PostAnimate"), all); // on by the time that pass starts
        Journal().clear();
        RunOnce(object);
        EXPECT_EQ(Seen("Animate"), all);
        b->m_action = nullptr;
    }
}

// Whatever a controller does to its own flag word or place during a pass, the pass calls it once.
TEST_F(UpdateTest, NoControllerRunsTwiceInOnePass)
{
    enum Also
    {
        NOTHING,
        MOVE_BACK,
        MOVE_TO_THE_HEAD,
        DROP_SUCCESSOR
    };
    const struct
    {
        const char* what;
        Also also;
        Lines order;
    } cases[] = {
        {"clears its flag word", NOTHING, {"a", "b", "c"}},
        {"clears its flag word and moves back", MOVE_BACK, {"a", "b", "c"}},
        {"clears its flag word and moves to the head", MOVE_TO_THE_HEAD, {"a", "b", "c"}},
        {"clears its flag word and removes its successor", DROP_SUCCESSOR, {"a", "b"}},
    };
    const char* const passes[] = {"UpdateConstraints", "Animate", "PostAnimate", "NotifyWarp"};
    for (const auto& c : cases)
        for (const char* pass : passes)
        {
            SCOPED_TRACE(std::string(c.what) + " in " + pass);
            Journal().clear();
            Subject* object = MakeSubject();
            Attach(object, "a", 3);
            Handle<Probe> b = Attach(object, "b", 2);
            Handle<Probe> last = Attach(object, "c", 1);
            int calls = 0;
            b->m_action = [&, pass](const std::string& hook) {
                // The count caps the calls at three, so a pass that revisits b still ends, and the
                // expected order shows the extra calls.
                if (hook != pass || ++calls > 3) // a faulty pass would come back for ever
                    return;
                // Clearing the whole flag word also drops any bits a pass may use to mark b as
                // visited.
                b->m_dwFlags = 0;
                if (c.also == MOVE_BACK)
                    b->SetOwner(Handle<ControlledObject>(object), 0);
                else if (c.also == MOVE_TO_THE_HEAD)
                    b->SetOwner(Handle<ControlledObject>(object), 9 + calls);
                else if (c.also == DROP_SUCCESSOR && last->GetOwner().IsValid())
                    last->Destroy();
            };
            RunPass(object, pass);
            EXPECT_EQ(Seen(pass), c.order);
            b->m_action = nullptr;
            object->Destroy();
        }
}

// The constraint and warp passes take the successor a controller has after its call: one that
// joins right behind it is reached in the same pass, one that joins in front of it is not.
TEST_F(UpdateTest, JoiningDuringTheConstraintOrWarpPass)
{
    const struct
    {
        const char* what;
        u32 priority;
        Lines order;
    } cases[] = {
        {"right behind", 2, {"a", "new", "c"}},
        {"further back", 0, {"a", "c", "new"}},
        {"in front", 5, {"a", "c"}},
    };
    for (const auto& c : cases)
        for (const char* pass : {"UpdateConstraints", "NotifyWarp"})
        {
            SCOPED_TRACE(std::string(c.what) + " in " + pass);
            Journal().clear();
            Subject* object = MakeSubject();
            Handle<Probe> a = Attach(object, "a", 3);
            Attach(object, "c", 1);
            a->m_action = [&, pass](const std::string& hook) {
                // The count check keeps a from attaching a second "new" on a later call.
                if (hook == pass && object->NumControllers() == 2)
                    Attach(object, "new", c.priority);
            };
            RunPass(object, pass);
            EXPECT_EQ(Seen(pass), c.order);
            a->m_action = nullptr;
            object->Destroy();
        }
}

// A walk remembers every controller it reached, however long the chain: here one near the end of a
// long chain drops its successor, and the search from the head passes over all the others.
TEST_F(UpdateTest, ALongChainIsWalkedOnceWhenTheWalkSeeksFromTheHead)
{
    Subject* object = MakeSubject();
    constexpr int kCount = 40;
    std::vector<Handle<Probe>> probes;
    for (int i = 0; i < kCount; ++i)
        probes.push_back(Attach(object, std::to_string(i).c_str(), u32(kCount - i)));
    // Probe 37 destroys probe 38 during Fixup, so the walk must find 39 from the head without
    // calling any of 0 through 37 again.
    probes[kCount - 3]->m_action = [&](const std::string& hook) {
        if (hook == "Fixup" && probes[kCount - 2]->GetOwner().IsValid())
            probes[kCount - 2]->Destroy();
    };
    Archive ar;
    object->Fixup(ar);
    Lines expected;
    for (int i = 0; i < kCount; ++i)
        if (i != kCount - 2)
            expected.push_back(std::to_string(i));
    EXPECT_EQ(Seen("Fixup"), expected);
    probes[kCount - 3]->m_action = nullptr;
}

/*
 * Tests the processor that runs a skeleton's programs as threads for an actor: which threads a
 * state starts or keeps, how each instruction moves a thread's counter within a frame, the
 * per-frame instruction bound, the fading of overlays when threads end, and the reading and
 * writing of thread state. Gesturer stands in for the actor, logging each overlay request in the
 * journal and keeping every overlay it starts so tests can see which were faded. SetPrograms fills
 * the skeleton's list that Enter's state indexes into, Frame runs one step, and Programs, PCs and
 * Taken read back what happened.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "Common/actor/Actor.h"
#include "Common/anim/AnimObjectRequester.h"
#include "Common/anim/AnimState.h"
#include "Common/anim/Skeleton.h"
#include "Common/object/VarTypes.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/object/ObjectTestSupport.h"
#include "tests/support/ByteWriter.h"

namespace
{
// An actor whose overlay requests start overlay controllers (of a long animation, at full weight)
// and are journalled as "play <anim>[ mirror]".
class Gesturer : public Actor
{
public:
    // Logs every request before checking m_bRefuse, so refused requests still count in Plays(); a
    // refusal returns an empty handle.
    Handle<BaseController> RequestOverlay(const OverlayAnimRequester& r) override
    {
        Journal().push_back("play " + std::to_string(r.m_nAnim) + (r.m_bMirror ? " mirror" : ""));
        if (m_bRefuse)
            return Handle<BaseController>();
        Handle<OverlayAnimController> overlay = BaseController::Construct<OverlayAnimController>();
        overlay->m_Context.mAnim = r.m_nAnim;
        // An end time of 100 s keeps the overlay running through any test's frames, so a fade
        // shows up as the end time being pulled back to the current time.
        overlay->m_fEndTime = 100.0f;
        m_overlays.push_back(overlay);
        return overlay;
    }

    // The animations of the overlays told to fade out since the last call, in the order started.
    std::vector<int> Faded()
    {
        std::vector<int> out;
        // An overlay counts as faded when its end time equals its current time and it has not been
        // destroyed.
        for (Handle<OverlayAnimController>& overlay : m_overlays)
            if (overlay->m_fEndTime == overlay->m_Context.mTime && !overlay->IsDestroyed())
            {
                out.push_back(overlay->m_Context.mAnim);
                // Restoring the long end time reports each fade once, so the next call lists only
                // fades made since.
                overlay->m_fEndTime = 100.0f;
            }
        return out;
    }

    // When set, RequestOverlay fails after logging, as an animation that cannot play.
    bool m_bRefuse = false;
    // Every overlay started, in order, kept so Faded can inspect them and TearDown can destroy
    // them.
    std::vector<Handle<OverlayAnimController>> m_overlays;
};

// One candidate per listed animation, each with a single attribute choice; flags carry the
// selection mode and bits such as WaitForOverlay. Allocation failures are reported without
// stopping the test.
EAIAnim* Anim(std::initializer_list<s32> anims, u8 flags = 0)
{
    auto* p = new EAIAnim;
    p->m_Flags = Flags8(flags);
    EXPECT_TRUE(p->m_aAnims.Allocate(int(anims.size())));
    int i = 0;
    for (s32 a : anims)
    {
        EXPECT_TRUE(p->m_aAnims[i].m_aAttribAnims.Allocate(1));
        p->m_aAnims[i++].m_aAttribAnims[0].m_nAnim = a;
    }
    return p;
}
// Any instruction with a target: the index of the instruction it jumps to.
template <class I>
I* Jump(u32 target)
{
    auto* p = new I;
    p->m_nTarget = target;
    return p;
}
// Per LoopRunsItsBodyCountPlusOneTimesAndStartsAfresh, the body before the loop runs count + 1
// times.
EAILoop* Loop(s32 count, u32 target)
{
    EAILoop* p = Jump<EAILoop>(target);
    p->m_nCount = count;
    return p;
}
// Only the first duration is set; with mode flags 0, ChooseDuration returns it.
EAISleep* Sleep(f32 seconds)
{
    auto* p = new EAISleep;
    p->m_fDurationA = seconds;
    return p;
}

class EAProcessorTest : public ::testing::Test
{
protected:
    // One skeleton at index 0 holds the programs; attribute 0 set on the actor lets candidates
    // requiring attribute 0 match.
    void SetUp() override
    {
        Journal().clear();
        ASSERT_TRUE(Skeletons.Resize(1));
        m_actor = BaseObject::Construct<Gesturer>();
        m_actor->mSkel = 0;
        m_actor->m_Attribs.SetIdx(0);
    }
    // The actor is destroyed first, which fades its threads' overlays, then every overlay is
    // destroyed. No dialog may remain, so tests that expect dialogs clear the recorded texts
    // themselves.
    void TearDown() override
    {
        m_actor->Destroy();
        for (Handle<OverlayAnimController>& overlay : m_actor->m_overlays)
            overlay->Destroy();
        m_actor = Handle<Gesturer>();
        Skeletons.Free();
        EXPECT_TRUE(m_dialogs.Quiet());
    }

    // The skeleton's programs, each a priority and its instructions (null: an empty slot).
    void SetPrograms(std::initializer_list<std::pair<u8, std::vector<EAI*>>> programs)
    {
        // The indices into this list are the program numbers Enter and the threads use.
        auto& list = Skeletons[0].m_apEAPrograms;
        ASSERT_TRUE(list.Allocate(int(programs.size())));
        int i = 0;
        for (const auto& [priority, instructions] : programs)
        {
            auto* program = new EAProgram;
            program->m_nPriority = priority;
            EXPECT_TRUE(program->m_apInstructions.Allocate(int(instructions.size())));
            for (size_t k = 0; k < instructions.size(); ++k)
                program->m_apInstructions[int(k)] = instructions[k];
            list[i++] = program;
        }
    }
    // The actor enters a state listing these programs.
    void Enter(std::initializer_list<u16> programs)
    {
        // The state lists program indices, and OnAnimStateChange turns them into threads, ordered
        // by priority and keeping those already running.
        AnimState state;
        ASSERT_TRUE(state.m_aEAPrograms.Allocate(int(programs.size())));
        int i = 0;
        for (u16 p : programs)
            state.m_aEAPrograms[i++] = p;
        m_actor->OnAnimStateChange(state);
    }
    // Advances every thread by dt seconds with a fresh context from the actor.
    void Frame(f32 dt) { m_actor->m_pEAProcessor->Animate(dt, m_actor->MakeEAContext()); }
    const EAProcessor& Processor() { return *m_actor->m_pEAProcessor; }
    std::vector<int> Programs()
    {
        std::vector<int> out;
        for (int i = 0; i < Processor().ThreadCount(); ++i)
            out.push_back(Processor().Thread(i).m_nProgram);
        return out;
    }
    std::vector<u32> PCs()
    {
        std::vector<u32> out;
        for (int i = 0; i < Processor().ThreadCount(); ++i)
            out.push_back(Processor().Thread(i).m_nPC);
        return out;
    }
    // Returns and clears the journal, so each check sees only what was logged since the last take.
    static std::vector<std::string> Taken()
    {
        std::vector<std::string> out = Journal();
        Journal().clear();
        return out;
    }

    // The overlays requested since the journal was last taken.
    static int Plays()
    {
        int n = 0;
        for (const std::string& line : Taken())
            n += line.rfind("play ", 0) == 0;
        return n;
    }

    DialogRecorder m_dialogs;
    Handle<Gesturer> m_actor;
};
} // namespace

TEST_F(EAProcessorTest, ThreadsFollowTheStateByPriorityKeepingRunningOnes)
{
    SetPrograms({{5, {new EAINoOp, new EAIPause}},
                 {3, {new EAIPause}},
                 {5, {new EAIPause}},
                 {9, {new EAINoOp, new EAINoOp, new EAIPause}}});
    // Index 7 lies outside the skeleton's list and is passed over.
    Enter({3, 0, 7, 2, 1});
    // Ascending priority: program 1 (3), then 0 and 2 (5), then 3 (9); index 7 was dropped.
    EXPECT_EQ(Programs(), (std::vector<int>{1, 0, 2, 3}));
    Frame(0.1f);
    // Each thread runs through its NoOps and holds at its Pause, so each counter is that Pause's
    // index: 0, 1, 0, 2.
    EXPECT_EQ(PCs(), (std::vector<u32>{0, 1, 0, 2}));

    // The same programs again: nothing restarts.
    Enter({0, 1, 2, 3});
    EXPECT_EQ(PCs(), (std::vector<u32>{0, 1, 0, 2}));
    // Program 3 dropped, then listed again: it starts from its first instruction.
    Enter({0});
    EXPECT_EQ(Programs(), (std::vector<int>{0}));
    Enter({0, 3});
    EXPECT_EQ(Programs(), (std::vector<int>{0, 3}));
    // Program 0 kept its counter of 1; program 3 is a new thread at 0 that has not yet run.
    EXPECT_EQ(PCs(), (std::vector<u32>{1, 0}));
}

TEST_F(EAProcessorTest, SleepHandsTheRestOfItsLastFrameOn)
{
    SetPrograms({{5, {Sleep(0.5f), Anim({7}), Sleep(1.0f), new EAIPause}}});
    Enter({0});
    // 0.25 s of the 0.5 s sleep passes; nothing plays.
    Frame(0.25f);
    EXPECT_TRUE(Taken().empty());
    // Remaining equal to the frame time counts as finished; the anim still plays in that frame.
    Frame(0.25f);
    // The remaining 0.25 s equals the frame, so the sleep ends, the anim plays, and the thread
    // enters the 1 s sleep at 2.
    EXPECT_EQ(Taken(), std::vector<std::string>{"play 7"});
    EXPECT_EQ(PCs(), std::vector<u32>{2});
    // A long sleep takes each frame whole.
    Frame(0.4f);
    Frame(0.4f);
    EXPECT_EQ(PCs(), std::vector<u32>{2});
    Frame(0.4f);
    // Two frames leave 0.2 s; the third 0.4 s frame finishes the sleep and reaches the Pause at 3.
    EXPECT_EQ(PCs(), std::vector<u32>{3});
}

TEST_F(EAProcessorTest, LoopRunsItsBodyCountPlusOneTimesAndStartsAfresh)
{
    // Instructions: 0 Anim 1, 1 Loop(2, 0), 2 Sleep 1 s, 3 Anim 2, 4 Loop(1, 3), 5 Goto with its
    // target left at 0, 6 Pause.
    SetPrograms({{5, {Anim({1}), Loop(2, 0), Sleep(1.0f), Anim({2}), Loop(1, 3), new EAIGoto, new EAIPause}}});
    Enter({0});
    Frame(0.5f);
    // Loop count 2 gives three plays of 1; the 1 s sleep then keeps 0.5 s of the frame.
    EXPECT_EQ(Taken(), (std::vector<std::string>{"play 1", "play 1", "play 1"}));
    // Back at the start the first loop counts from 2 again.
    Frame(0.5f);
    // The sleep ends with nothing left over, anim 2 plays twice under Loop(1, 3), the Goto returns
    // to 0, the first loop counts from 2 again for three plays of 1, and the thread stops in the
    // sleep at 2.
    EXPECT_EQ(Taken(), (std::vector<std::string>{"play 2", "play 2", "play 1", "play 1", "play 1"}));
    EXPECT_EQ(PCs(), std::vector<u32>{2});
}

TEST_F(EAProcessorTest, AProgramThatNeverRestsEndsAtTheInstructionBound)
{
    SetPrograms({{5, {Anim({4}), new EAIGoto}}});
    Enter({0});
    Frame(0.1f);
    // Each pass is two instructions (Anim, Goto), so the bound allows half as many plays; reaching
    // it ends the thread.
    EXPECT_EQ(Plays(), EAThread::kMaxInstructionsPerFrame / 2);
    EXPECT_EQ(Processor().ThreadCount(), 0);
}

TEST_F(EAProcessorTest, AnAnimThatWaitsPlaysOneOverlayAtATime)
{
    SetPrograms({{5, {Anim({4}, EAIAnim::WaitForOverlay), new EAIGoto}}});
    Enter({0});
    // The anim waits while its overlay lives, so two frames make one play.
    Frame(0.1f);
    Frame(0.1f);
    EXPECT_EQ(Taken(), std::vector<std::string>{"play 4"});
    // Destroying the awaited overlay lets the next pass play again.
    m_actor->m_overlays.back()->Destroy();
    Taken();
    Frame(0.1f);
    EXPECT_EQ(Taken(), std::vector<std::string>{"play 4"});
    // Waiting stops the frame without reaching the bound, so the thread stays.
    EXPECT_EQ(Processor().ThreadCount(), 1);
}

TEST_F(EAProcessorTest, AnAnimThatCannotPlayTriesUntilTheBound)
{
    m_actor->m_bRefuse = true;
    SetPrograms({{5, {Anim({4}), new EAIPause}}});
    Enter({0});
    Frame(0.1f);
    // A refused anim retries every instruction without moving on, so every instruction in the
    // bound is a play and the thread ends.
    EXPECT_EQ(Plays(), EAThread::kMaxInstructionsPerFrame);
    EXPECT_EQ(Processor().ThreadCount(), 0);
}

TEST_F(EAProcessorTest, EndedThreadsFadeTheOverlaysTheyStarted)
{
    // Program 0 is a lone Anim that runs past its end; program 1 starts 2, then waits on 3.
    SetPrograms({{5, {Anim({1})}}, {5, {Anim({2}), Anim({3}, EAIAnim::WaitForOverlay)}}});
    Enter({0, 1});
    // Program 0 runs past its end in its first frame; its overlay fades.
    Frame(0.1f);
    EXPECT_EQ(Taken(), (std::vector<std::string>{"play 1", "play 2", "play 3"}));
    EXPECT_EQ(m_actor->Faded(), std::vector<int>{1});
    EXPECT_EQ(Programs(), std::vector<int>{1});
    // A state without program 1 fades the started and the awaited overlay.
    Enter({});
    // Ending program 1 fades both overlays it started, the one it waited on included.
    EXPECT_EQ(m_actor->Faded(), (std::vector<int>{2, 3}));
    EXPECT_EQ(Processor().ThreadCount(), 0);
}

TEST_F(EAProcessorTest, BranchFollowsItsCondition)
{
    auto* taken = Jump<EAIBranch>(3);
    taken->m_pCondition = new VarBool(true);
    // Instructions: 0 Branch to 3 (true), 1 Anim 1, 2 Pause, 3 Anim 2, 4 Branch to 1 with no
    // condition, 5 Pause.
    SetPrograms({{5, {taken, Anim({1}), new EAIPause, Anim({2}), Jump<EAIBranch>(1), new EAIPause}}});
    Enter({0});
    Frame(0.1f);
    // True: to the target; no condition counts as false: on to the next.
    EXPECT_EQ(Taken(), (std::vector<std::string>{"play 2"}));
    EXPECT_EQ(PCs(), std::vector<u32>{5});
}

// A null instruction at index 1 ends program 0's thread while program 1 keeps running.
TEST_F(EAProcessorTest, BrokenProgramsEndOnlyTheirOwnThread)
{
    SetPrograms({{5, {new EAINoOp, nullptr}}, {6, {new EAIPause}}});
    Enter({0, 1});
    Frame(0.1f);
    EXPECT_EQ(Programs(), std::vector<int>{1});
}

TEST_F(EAProcessorTest, MirrorFollowsTheActorUnlessAbsolute)
{
    // Mirror flips the actor's mirroring; MirrorAbsolute ignores the actor and uses the Mirror bit
    // alone.
    struct Case
    {
        u8 flags;
        bool actorMirrored;
        const char* expected;
    } cases[] = {
        {0, false, "play 1"},
        {0, true, "play 1 mirror"},
        {EAAnim::Mirror, false, "play 1 mirror"},
        {EAAnim::Mirror, true, "play 1"},
        {EAAnim::MirrorAbsolute, true, "play 1"},
        {EAAnim::MirrorAbsolute | EAAnim::Mirror, false, "play 1 mirror"},
    };
    for (const Case& c : cases)
    {
        EAAnim candidate;
        candidate.m_Flags = Flags8(c.flags);
        ASSERT_TRUE(candidate.m_aAttribAnims.Allocate(1));
        candidate.m_aAttribAnims[0].m_nAnim = 1;
        // The context reads the actor's mirroring from its major animation's flags.
        m_actor->mMajorAnim.mFlags = Flags16(c.actorMirrored ? AnimContext::Mirrored : 0);
        EXPECT_TRUE(candidate.Play(m_actor->MakeEAContext()).IsValid());
        EXPECT_EQ(Taken(), std::vector<std::string>{c.expected}) << int(c.flags) << " " << c.actorMirrored;
    }
}

TEST_F(EAProcessorTest, TheLastAttributeChoiceTheActorMeetsPlays)
{
    EAAnim candidate;
    ASSERT_TRUE(candidate.m_aAttribAnims.Allocate(3));
    const u32 required[] = {0, 1, 2};
    for (int i = 0; i < 3; ++i)
    {
        candidate.m_aAttribAnims[i].m_RequiredAttribs.ClearAll();
        candidate.m_aAttribAnims[i].m_RequiredAttribs.SetIdx(required[i]);
        candidate.m_aAttribAnims[i].m_nAnim = 10 + i;
    }
    // With attributes 0 and 1 set, choices requiring 0 and 1 both match; the last, anim 11, plays.
    // Cleared attributes then match nothing and the play is invalid, logging nothing.
    m_actor->m_Attribs.SetIdx(1);
    candidate.Play(m_actor->MakeEAContext());
    m_actor->m_Attribs.ClearAll();
    EXPECT_FALSE(candidate.Play(m_actor->MakeEAContext()).IsValid());
    EXPECT_EQ(Taken(), std::vector<std::string>{"play 11"});
}

TEST(EAIAnimSelect, EveryModeChoosesAsItShould)
{
    struct Case
    {
        u8 mode;
        int candidates;
        s32 start;
        // The index passes by reference and each call updates it, so expected lists successive
        // calls.
        std::vector<s32> expected; // successive selections
    } cases[] = {
        {0, 3, 2, {0, 0}},
        {3, 3, 1, {2, 0, 1}},
        {4, 3, 0, {2, 1, 0, 2}},
        {2, 1, 0, {0, 0, 0}},
        {5, 3, 0, {-1}},
        {15, 3, 0, {-1}},
    };
    for (const Case& c : cases)
    {
        EAIAnim* anim = Anim({}, c.mode);
        ASSERT_TRUE(anim->m_aAnims.Allocate(c.candidates));
        s32 index = c.start;
        for (s32 want : c.expected)
            EXPECT_EQ(anim->Select(index), want) << int(c.mode);
        delete anim;
    }
}

TEST(EAIAnimSelect, RandomModesStayInRangeAndTwoAlternates)
{
    // Seeding makes the random picks repeat from run to run.
    EAIAnim::sm_Random.Seed();
    EAIAnim* anim = Anim({1, 2}, 2);
    s32 index = 0;
    s32 last = anim->Select(index);
    // Mode 2 with two candidates never repeats, so it alternates.
    for (int i = 0; i < 20; ++i)
    {
        const s32 next = anim->Select(index);
        EXPECT_NE(next, last);
        last = next;
    }
    // Mode 1 picks at random; only the range is checked.
    anim->m_Flags = Flags8(1);
    for (int i = 0; i < 20; ++i)
    {
        const s32 pick = anim->Select(index);
        EXPECT_TRUE(pick == 0 || pick == 1);
    }
    delete anim;
}

TEST(EAISleepDuration, ModesChooseTheirDuration)
{
    EAISleep::sm_Random.Seed();
    struct Case
    {
        u8 mode;
        f32 a, b;
        f32 low, high;
    } cases[] = {
        {0, 1.0f, 3.0f, 1.0f, 1.0f}, {1, 1.0f, 3.0f, 3.0f, 3.0f}, {2, 1.0f, 3.0f, 2.0f, 2.0f},
        {3, 1.0f, 3.0f, 1.0f, 3.0f}, {3, 3.0f, 1.0f, 3.0f, 3.0f}, {7, 1.0f, 3.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        EAISleep sleep;
        sleep.m_Flags = Flags8(c.mode);
        sleep.m_fDurationA = c.a;
        sleep.m_fDurationB = c.b;
        const f32 d = sleep.ChooseDuration();
        EXPECT_GE(d, c.low) << int(c.mode);
        EXPECT_LE(d, c.high) << int(c.mode);
    }
}

TEST_F(EAProcessorTest, ThreadStateRoundTripsAndUnknownDataIsDropped)
{
    SetPrograms({{5, {Anim({1}, 3), Loop(3, 0), Sleep(2.0f), new EAIPause}}});
    Enter({0});
    // After 0.5 s: Loop(3, 0) has played anim 1 four times, and the 2 s sleep at 2 has 1.5 s left.
    Frame(0.5f);
    Taken();
    EAProcessor& processor = *m_actor->m_pEAProcessor;
    const Bytes bytes = WriteGameChunk([&](Archive& ar) { processor.Serialize(ar); });
    ASSERT_FALSE(bytes.empty());

    EAProcessor copy;
    ASSERT_TRUE(ReadGameChunk(bytes, [&](Archive& ar) { copy.Serialize(ar); }));
    ASSERT_EQ(copy.ThreadCount(), 1);
    const EAThread& thread = copy.Thread(0);
    EXPECT_EQ(thread.m_nProgram, 0);
    EXPECT_EQ(thread.m_nPC, 2u);
    ASSERT_EQ(thread.m_apData.Count(), 4);
    // Every overlay the anim started is kept in its data, four here.
    EXPECT_EQ(static_cast<EAIAnim::EAIIAnim*>(thread.m_apData[0])->m_ahStarted.Count(), 4);
    // A finished loop leaves its counter at -1.
    EXPECT_EQ(static_cast<EAILoop::EAIILoop*>(thread.m_apData[1])->m_nCounter, -1);
    EXPECT_EQ(static_cast<EAISleep::EAIISleep*>(thread.m_apData[2])->m_fRemaining, 1.5f);
    // The Pause keeps no data, so its slot is null.
    EXPECT_EQ(thread.m_apData[3], nullptr);

    // Hand-made: one thread of one slot holding data of an unknown class.
    Bytes bad = WriteGameChunk([](Archive& ar) {
        // Layout: thread count, flags, program, counter, slot count, then the class id of the
        // slot's data.
        u32 one = 1, unknown = 15002;
        Flags8 flags(0);
        s16 program = 0;
        u32 pc = 0;
        ar.Serialize(one);
        flags.Serialize(ar);
        ar.Serialize(program);
        ar.Serialize(pc);
        ar.Serialize(one);
        ar.Serialize(unknown);
    });
    EAProcessor other;
    EXPECT_TRUE(ReadGameChunk(bad, [&](Archive& ar) { other.Serialize(ar); }));
    ASSERT_EQ(other.ThreadCount(), 1);
    EXPECT_EQ(other.Thread(0).m_apData[0], nullptr);
    // An unknown class leaves the slot null and raises one dialog, which is cleared so TearDown
    // passes.
    EXPECT_EQ(m_dialogs.Texts(), std::vector<std::string>{"0"});
    m_dialogs.Texts().clear();
}

TEST_F(EAProcessorTest, ReadingFitsTheThreadsToTheRecordAndRefusesBadCounts)
{
    SetPrograms({{5, {new EAIPause}}, {5, {new EAIPause}}});
    Enter({0, 1});
    EAProcessor one;
    AnimState state;
    ASSERT_TRUE(state.m_aEAPrograms.Allocate(1));
    state.m_aEAPrograms[0] = 1;
    one.OnStateChange(state, m_actor->MakeEAContext());
    const Bytes bytes = WriteGameChunk([&](Archive& ar) { one.Serialize(ar); });
    // Read over two threads: the surplus one goes.
    EAProcessor& processor = *m_actor->m_pEAProcessor;
    // The record holds one thread (program 1), so of the two running threads the surplus one is
    // dropped.
    ASSERT_TRUE(ReadGameChunk(bytes, [&](Archive& ar) { processor.Serialize(ar); }));
    EXPECT_EQ(Programs(), std::vector<int>{1});

    struct Case
    {
        const char* what;
        u32 threads, slots;
    } cases[] = {{"thread count past the record", 0x10000000, 0}, {"slot count past the record", 1, 0x10000000}};
    for (const Case& c : cases)
    {
        Bytes bad = WriteGameChunk([&](Archive& ar) {
            Flags8 flags(0);
            s16 program = 0;
            u32 pc = 0, threads = c.threads, slots = c.slots;
            ar.Serialize(threads);
            flags.Serialize(ar);
            ar.Serialize(program);
            ar.Serialize(pc);
            ar.Serialize(slots);
        });
        EAProcessor read;
        EXPECT_FALSE(ReadGameChunk(bad, [&](Archive& ar) { read.Serialize(ar); })) << c.what;
    }
    m_dialogs.Texts().clear();
}

// Destroying the actor ends its programs (their overlays fade) and deletes the processor.
TEST_F(EAProcessorTest, ADestroyedActorFadesItsProgramsOverlays)
{
    SetPrograms({{5, {Anim({1}), new EAIPause}}});
    Enter({0});
    Frame(0.1f);
    Taken();
    m_actor->Destroy();
    EXPECT_EQ(m_actor->Faded(), std::vector<int>{1});
    EXPECT_EQ(m_actor->m_pEAProcessor, nullptr);
}

// The oldest record (an archive of version 0) has a word and a handle where the data slots are: the
// reader passes over both and stays in step; the thread, without slots for its program, ends on
// its first frame.
TEST_F(EAProcessorTest, AVersionZeroThreadRecordIsReadInStepAndEnds)
{
    SetPrograms({{5, {new EAIPause}}});
    for (const bool nullHandle : {true, false})
    {
        ByteWriter w;
        // Thread count 1, flags, program 0, counter 0, then the old word in place of the slots.
        w.U32(1).U8(0).U16(0).U32(0).U32(0xDEADBEEF);
        if (nullHandle)
            w.U32(0);
        else
            w.U32(CLASS_ACTOR).U8(7).Zeros(15);
        // A marker word after the record; reading it back unchanged shows the reader stayed in
        // step.
        const Bytes bytes = w.U32(0x4E455854).bytes;
        EAProcessor& processor = *m_actor->m_pEAProcessor;
        u32 next = 0;
        EXPECT_TRUE(ReadArchive(bytes, kGame, kTestVersions, [&](Archive& ar) {
            ASSERT_EQ(ar.Version(), 0);
            processor.Serialize(ar);
            ar.Serialize(next);
        }, Archive::Headerless));
        EXPECT_EQ(next, 0x4E455854u) << nullHandle;
        ASSERT_EQ(Programs(), std::vector<int>{0});
        // No data slots are read, so the first frame ends the thread.
        EXPECT_EQ(Processor().Thread(0).m_apData.Count(), 0);
        Frame(0.1f);
        EXPECT_EQ(Processor().ThreadCount(), 0);
    }
    m_dialogs.Texts().clear();
}

// The actor's detailed state carries its running threads; reading it marks the state as kept, and
// the fix-up after the level leaves the threads as read.
TEST_F(EAProcessorTest, TheActorsDetailedStateCarriesItsThreads)
{
    SetPrograms({{5, {Sleep(2.0f), new EAIPause}}});
    Enter({0});
    Frame(0.5f);
    const Bytes bytes = WriteGameChunk([&](Archive& ar) { m_actor->SerializeDetailed(ar); });
    // Writing leaves the original actor's flag unset; only reading sets it.
    EXPECT_FALSE(m_actor->m_bSerializeDetailed);

    Handle<Gesturer> read = BaseObject::Construct<Gesturer>();
    read->mSkel = 0;
    ASSERT_TRUE(ReadGameChunk(bytes, [&](Archive& ar) {
        read->SerializeDetailed(ar);
        read->Fixup(ar);
    }));
    EXPECT_TRUE(read->m_bSerializeDetailed);
    ASSERT_EQ(read->m_pEAProcessor->ThreadCount(), 1);
    const EAThread& thread = read->m_pEAProcessor->Thread(0);
    EXPECT_EQ(thread.m_nPC, 0u);
    // 0.5 s of the 2 s sleep had passed when written.
    EXPECT_EQ(static_cast<EAISleep::EAIISleep*>(thread.m_apData[0])->m_fRemaining, 1.5f);
    // The read thread runs on where it stood.
    read->m_pEAProcessor->Animate(1.5f, read->MakeEAContext());
    // The 1.5 s frame finishes the sleep, moving on to the Pause at 1.
    EXPECT_EQ(read->m_pEAProcessor->Thread(0).m_nPC, 1u);
    read->Destroy();
}

#pragma once
// The extra-animation processor of an actor: one thread per program the actor's current
// animation state lists, each stepping through its program's instructions every frame (idle
// gestures and fidgets played as overlays, with sleeps, loops and branches). The actor owns the
// processor and calls it on state changes, every update, when it is destroyed and with its
// detailed state. The processor sits with the animation system; what it needs of the actor beyond
// the animated object (its attributes) comes in the context the actor makes for each call.

#include "Common/anim/AnimObject.h"
#include "Common/anim/ExtraAnim.h"
#include "Common/base/Array.h"
#include "Common/base/Attributes.h"

class AnimState;

// The actor a program runs for, made for each call into the processor.
class EAContext
{
public:
    void Init(Handle<AnimObject> hActor, const Attributes& attribs);

    Handle<AnimObject> m_hActor;
    Attributes m_Attribs; // the actor's current attributes
};

// One running program.
class EAThread
{
public:
    // The most instructions a thread runs in one frame without resting: a program that loops
    // without waiting ends there.
    static constexpr int kMaxInstructionsPerFrame = 100;

    EAThread() = default;
    ~EAThread() { Free(); }
    EAThread(const EAThread&) = delete;
    EAThread& operator=(const EAThread&) = delete;

    // Starts program nProgram from its first instruction with nSlots empty data slots.
    bool Start(s16 nProgram, int nSlots);
    // Runs the thread for one frame; false when it has ended.
    bool Animate(f32 dt, const EAContext& ctx);
    // Lets every instruction's data go (overlays fade).
    void Terminate();
    // Flags, program, PC, then the data slots by class ID (0xFFFFFFFF empty).
    void Serialize(Archive& ar);

    Flags8 m_Flags{0}; // stored only
    s16 m_nProgram = -1;
    u32 m_nPC = 0;
    OneAllocArray<EAI::EAII*, MemAllocator, ArrayHelpers::OwnedPointers<EAI::EAII>> m_apData;

private:
    // Frees the data without terminating it.
    void Free();
    // The thread's program; null when its index is outside the actor's skeleton.
    const EAProgram* Program(const EAContext& ctx) const;
    void SerializeSlot(Archive& ar, EAI::EAII*& pData);
};

class EAProcessor
{
public:
    EAProcessor() = default;
    ~EAProcessor() { m_apThreads.Free(); }
    EAProcessor(const EAProcessor&) = delete;
    EAProcessor& operator=(const EAProcessor&) = delete;

    // Ends the threads of programs the new state does not list and starts those of its programs
    // that do not run yet, ordered by program priority (equal priorities keep their order).
    void OnStateChange(const AnimState& state, const EAContext& ctx);
    // Runs every thread for one frame; the threads that end are removed.
    void Animate(f32 dt, const EAContext& ctx);
    // Ends every thread.
    void Terminate(const EAContext& ctx);
    void Fixup(Archive&) {}
    // Thread count, then each thread; reading makes or deletes threads to fit the count.
    void Serialize(Archive& ar);

    int ThreadCount() const { return m_apThreads.Count(); }
    const EAThread& Thread(int i) const { return *m_apThreads[i]; }

private:
    // Terminates thread i, deletes it and closes the gap.
    void Remove(int i);
    // The thread running program nProgram, or -1.
    int Find(s16 nProgram) const;
    // Orders the threads by ascending priority of their programs, keeping equal ones in order.
    void Sort(const EAContext& ctx);

    ReAllocPtrArray<EAThread> m_apThreads;
};

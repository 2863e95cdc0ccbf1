/*
 * Runs the extra-animation threads of one actor. The processor keeps its threads in ascending
 * order of program priority. OnStateChange removes the threads whose program the new state no
 * longer lists and starts the missing ones, Animate steps each thread once per frame and drops
 * those that end, and Terminate ends them all. A thread holds only a program index, a PC and one
 * data slot per instruction, and each step looks the program up again through the context, so an
 * index that falls outside the actor's skeleton ends the thread.
 */
#include "Common/anim/EAProcessor.h"

#include "Common/anim/AnimState.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"

namespace
{
// The programs of the actor's skeleton; null when it has none that is valid.
const OneAllocPtrArray<EAProgram>* Programs(const EAContext& ctx)
{
    if (!ctx.m_hActor.IsValid() || !Skeletons.Valid(ctx.m_hActor->GetSkeletonIdx()))
        return nullptr;
    return &Skeletons[ctx.m_hActor->GetSkeletonIdx()].m_apEAPrograms;
}

const EAProgram* ProgramAt(const EAContext& ctx, s16 nProgram)
{
    const OneAllocPtrArray<EAProgram>* pPrograms = Programs(ctx);
    // Negative indices are refused along with those past the end; a thread that was never started
    // holds -1.
    if (!pPrograms || nProgram < 0 || nProgram >= pPrograms->Count())
        return nullptr;
    return (*pPrograms)[nProgram];
}

// A program outside the skeleton's list counts as priority -1.
int Priority(const EAContext& ctx, s16 nProgram)
{
    const EAProgram* pProgram = ProgramAt(ctx, nProgram);
    return pProgram ? int(pProgram->m_nPriority) : -1;
}

constexpr u32 kEmptySlot = 0xFFFFFFFF;
} // namespace

void EAContext::Init(Handle<AnimObject> hActor, const Attributes& attribs)
{
    m_hActor = hActor;
    m_Attribs = attribs;
}

// ---- EAThread ----

bool EAThread::Start(s16 nProgram, int nSlots)
{
    // The slots start empty; each instruction makes its own data the first time it runs.
    m_Flags = Flags8(0);
    m_nProgram = nProgram;
    m_nPC = 0;
    return m_apData.Allocate(nSlots);
}

void EAThread::Free()
{
    m_apData.Free();
}

const EAProgram* EAThread::Program(const EAContext& ctx) const
{
    return ProgramAt(ctx, m_nProgram);
}

void EAThread::Terminate()
{
    for (int i = 0; i < m_apData.Count(); ++i)
        if (m_apData[i])
            m_apData[i]->Terminate();
}

bool EAThread::Animate(f32 dt, const EAContext& ctx)
{
    const EAProgram* pProgram = Program(ctx);
    // Slot i belongs to instruction i. If the program's instruction count no longer matches the
    // slot count, the thread ends rather than index past its slots.
    if (!pProgram || m_apData.Count() != pProgram->m_apInstructions.Count())
        return false;
    for (int i = 0; i < m_apData.Count(); ++i)
        if (m_apData[i])
            m_apData[i]->Animate(dt);
    // fTime is the part of the frame still unspent. A sleep takes from it, and whatever is left
    // passes to the instructions after it in the same frame.
    f32 fTime = dt;
    for (int n = 0; n < kMaxInstructionsPerFrame; ++n)
    {
        // A PC past the end, an empty instruction slot or data of another instruction: the
        // program is over.
        if (m_nPC >= u32(m_apData.Count()))
            return false;
        const EAI* pInstruction = pProgram->m_apInstructions[int(m_nPC)];
        EAI::EAII*& pData = m_apData[int(m_nPC)];
        if (!pInstruction || (pData && pData->GetClassID() != pInstruction->GetClassID()))
            return false;
        // False means the instruction waits, so the thread rests until the next frame with its PC
        // unchanged and stays alive. True means the PC has moved and the next instruction runs
        // now, so a program that never waits uses up the per-frame limit and ends.
        if (!pInstruction->Execute(fTime, pData, *this, ctx))
            return true;
    }
    return false;
}

void EAThread::SerializeSlot(Archive& ar, EAI::EAII*& pData)
{
    // The class ID written here decides, on reading, which data class is made for the slot.
    u32 dwClassID = pData ? pData->GetClassID() : kEmptySlot;
    ar.Serialize(dwClassID);
    if (ar.IsLoading())
    {
        delete pData;
        pData = dwClassID == kEmptySlot ? nullptr : EAI::EAII::Create(dwClassID);
    }
    if (pData)
        pData->Serialize(ar);
}

void EAThread::Serialize(Archive& ar)
{
    m_Flags.Serialize(ar);
    ar.Serialize(m_nProgram);
    ar.Serialize(m_nPC);
    // The stored state replaces what a reused thread held.
    if (ar.IsLoading())
        Free();
    // The oldest record kept a word and a handle in place of the data; both are passed over
    // (the handle is skipped, not bound, so nothing is written back into it later).
    if (ar.IsLoading() && ar.Version() == 0)
    {
        u32 dwDropped = 0;
        ar.Serialize(dwDropped);
        ar.SkipHandle();
        return;
    }
    u32 dwSlots = u32(m_apData.Count());
    ar.Serialize(dwSlots);
    // Each stored slot takes at least its four-byte class ID, which bounds the count against the
    // archive before anything is allocated.
    if (ar.IsLoading() && (!ar.CheckCount(dwSlots, 4) || !m_apData.Allocate(int(dwSlots))))
    {
        ar.Fail();
        return;
    }
    for (int i = 0; i < m_apData.Count(); ++i)
        SerializeSlot(ar, m_apData[i]);
}

// ---- EAProcessor ----

void EAProcessor::Remove(int i)
{
    m_apThreads[i]->Terminate();
    delete m_apThreads[i];
    const int nLast = m_apThreads.Count() - 1;
    for (int j = i; j < nLast; ++j)
        m_apThreads[j] = m_apThreads[j + 1];
    // The last entry still points at the thread that moved down to nLast - 1. It is cleared so
    // that the array holds each thread once when it shrinks.
    m_apThreads[nLast] = nullptr;
    m_apThreads.Resize(nLast);
}

int EAProcessor::Find(s16 nProgram) const
{
    for (int i = 0; i < m_apThreads.Count(); ++i)
        if (m_apThreads[i]->m_nProgram == nProgram)
            return i;
    return -1;
}

void EAProcessor::Sort(const EAContext& ctx)
{
    // Insertion: equal priorities keep their order, so runs repeat exactly.
    for (int i = 1; i < m_apThreads.Count(); ++i)
    {
        EAThread* pThread = m_apThreads[i];
        const int nPriority = Priority(ctx, pThread->m_nProgram);
        int j = i;
        // Only a strictly higher priority shifts, so priorities 2, 1a, 1b become 1a, 1b, 2. The
        // two equal ones keep their order.
        for (; j > 0 && Priority(ctx, m_apThreads[j - 1]->m_nProgram) > nPriority; --j)
            m_apThreads[j] = m_apThreads[j - 1];
        m_apThreads[j] = pThread;
    }
}

void EAProcessor::OnStateChange(const AnimState& state, const EAContext& ctx)
{
    const auto Listed = [&state](s16 nProgram) {
        for (int k = 0; k < state.m_aEAPrograms.Count(); ++k)
            if (s32(state.m_aEAPrograms[k]) == nProgram)
                return true;
        return false;
    };
    for (int i = 0; i < m_apThreads.Count();)
        if (Listed(m_apThreads[i]->m_nProgram))
            ++i;
        else
            Remove(i);

    const OneAllocPtrArray<EAProgram>* pPrograms = Programs(ctx);
    // Without a valid skeleton the count is 0 and every listed program is passed over, so
    // pPrograms is never read while null.
    const u32 nPrograms = pPrograms ? u32(pPrograms->Count()) : 0;
    bool bAdded = false;
    for (int k = 0; k < state.m_aEAPrograms.Count(); ++k)
    {
        const u16 p = state.m_aEAPrograms[k];
        // Indices past the skeleton's list are ignored. A program the state lists twice gets one
        // thread, because Find sees the first one by then.
        if (p >= nPrograms || Find(s16(p)) >= 0)
            continue;
        const EAProgram* pProgram = (*pPrograms)[p];
        EAThread** ppThread = m_apThreads.Append();
        if (!ppThread)
            break;
        *ppThread = new EAThread;
        if (!(*ppThread)->Start(s16(p), pProgram ? pProgram->m_apInstructions.Count() : 0))
        {
            m_apThreads.Resize(m_apThreads.Count() - 1);
            break;
        }
        bAdded = true;
    }
    if (bAdded)
        Sort(ctx);
}

void EAProcessor::Animate(f32 dt, const EAContext& ctx)
{
    for (int i = 0; i < m_apThreads.Count();)
        if (m_apThreads[i]->Animate(dt, ctx))
            ++i;
        else
            Remove(i);
}

void EAProcessor::Terminate(const EAContext&)
{
    for (int i = 0; i < m_apThreads.Count(); ++i)
        m_apThreads[i]->Terminate();
    m_apThreads.Clear();
}

void EAProcessor::Serialize(Archive& ar)
{
    u32 dwCount = u32(m_apThreads.Count());
    ar.Serialize(dwCount);
    if (ar.IsLoading())
    {
        // A stored thread is at least its flags, program and PC.
        const int nOld = m_apThreads.Count();
        if (!ar.CheckCount(dwCount, 7) || !m_apThreads.Resize(int(dwCount)))
        {
            ar.Fail();
            return;
        }
        // Only the entries the resize added get new threads. The existing ones are read over in
        // place, and EAThread::Serialize frees their old slots first.
        for (int i = nOld; i < m_apThreads.Count(); ++i)
            m_apThreads[i] = new EAThread;
    }
    for (int i = 0; i < m_apThreads.Count(); ++i)
        m_apThreads[i]->Serialize(ar);
}

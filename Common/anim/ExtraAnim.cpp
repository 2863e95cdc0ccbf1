/*
 * Defines the instructions of extra-animation programs, how they are stored and how each one runs
 * on a thread. An instruction is a shared, read-only record. What changes while it runs (a loop
 * counter, a sleep's time left, the overlays it started) lives in a data object made on first
 * execution in the thread's slot for that instruction, and only the anim, sleep and loop
 * instructions have such data. Execute moves the thread's PC and returns true to run on in the
 * same frame, or false to rest until the next frame. An anim instruction picks an overlay by the
 * actor's attributes and asks the actor to start it.
 */
#include "Common/anim/ExtraAnim.h"

#include "Common/anim/AnimObjectRequester.h"
#include "Common/anim/EAProcessor.h"
#include "Common/anim/MotionRecords.h"
#include "Common/anim/RecordList.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/object/Name.h"
#include "Common/object/Var.h"
#include "Common/object/VarTypes.h"

// EAI::EAII::Create switches on the IDs given here to make the data of the anim, sleep and loop
// instructions: 15001, 15003 and 15005.
VEK_DEFINE_ABSTRACT_CLASS(EAI, BaseDataChunk, "EA Instruction")
VEK_DEFINE_CLASS(EAINoOp, EAI, 15000, "EAI No Op")
VEK_DEFINE_CLASS(EAIAnim, EAI, 15001, "EAI Anim")
VEK_DEFINE_CLASS(EAIGoto, EAI, 15002, "EAI Goto")
VEK_DEFINE_CLASS(EAISleep, EAI, 15003, "EAI Sleep")
VEK_DEFINE_CLASS(EAIPause, EAI, 15004, "EAI Pause")
VEK_DEFINE_CLASS(EAILoop, EAI, 15005, "EAI Loop")
VEK_DEFINE_CLASS(EAIBranch, EAI, 15006, "EAI Branch")

EAI* EAI::CreateStored(u32 dwClassID)
{
    // EAProgram::Serialize uses this to make each stored instruction from its class ID. An unknown
    // ID is reported and gives null.
    EAI* pInstruction = MakeRegisteredRecord<EAI>(dwClassID);
    if (!pInstruction)
        ErrorDialog("Invalid ClassID in ReAllocPtrArray::Serialize", __FILE__, __LINE__);
    return pInstruction;
}

void EAI::Serialize(Archive& ar)
{
    // A version byte heads every instruction. It is written as 0, and the value read is dropped.
    u8 nVersion = 0;
    ar.Serialize(nVersion);
}

void EAAnim::Serialize(Archive& ar)
{
    m_Flags.Serialize(ar);
    ar.Serialize(m_fBlendInTime);
    ar.Serialize(m_fBlendOutTime);
    ar.Serialize(m_fWeight);
    ar.Serialize(m_fSpeed);
    ar.Serialize(m_nPriority);
    u32 dwCount = u32(m_aAttribAnims.Count());
    ar.Serialize(dwCount);
    // An attribute choice is at least a one-word attribute record and the animation.
    if (ar.IsLoading() && (!ar.CheckCount(dwCount, 8) || !m_aAttribAnims.Allocate(int(dwCount))))
    {
        ar.Fail();
        return;
    }
    for (int i = 0; i < m_aAttribAnims.Count(); ++i)
    {
        m_aAttribAnims[i].m_RequiredAttribs.Serialize(ar);
        ar.Serialize(m_aAttribAnims[i].m_nAnim);
    }
}

bool EAAnim::CopyFrom(const EAAnim& other)
{
    m_Flags = other.m_Flags;
    m_nPriority = other.m_nPriority;
    m_fBlendInTime = other.m_fBlendInTime;
    m_fBlendOutTime = other.m_fBlendOutTime;
    m_fWeight = other.m_fWeight;
    m_fSpeed = other.m_fSpeed;
    // If allocation fails, the scalar fields above are already copied and false is returned.
    if (!m_aAttribAnims.Allocate(other.m_aAttribAnims.Count()))
        return false;
    for (int i = 0; i < other.m_aAttribAnims.Count(); ++i)
        m_aAttribAnims[i] = other.m_aAttribAnims[i];
    return true;
}

void EAIAnim::Serialize(Archive& ar)
{
    EAI::Serialize(ar);
    m_Flags.Serialize(ar);
    m_aAnims.Serialize(ar);
}

EAI* EAIAnim::Clone() const
{
    EAIAnim* pCopy = new EAIAnim;
    if (!pCopy)
        return nullptr;
    pCopy->m_Flags = m_Flags;
    // A failed allocation or a failed copy of any entry deletes the half-made copy and gives null.
    bool bCopied = pCopy->m_aAnims.Allocate(m_aAnims.Count());
    for (int i = 0; bCopied && i < m_aAnims.Count(); ++i)
        bCopied = pCopy->m_aAnims[i].CopyFrom(m_aAnims[i]);
    if (!bCopied)
    {
        delete pCopy;
        return nullptr;
    }
    return pCopy;
}

void EAIGoto::Serialize(Archive& ar)
{
    EAI::Serialize(ar);
    ar.Serialize(m_nTarget);
}

void EAISleep::Serialize(Archive& ar)
{
    EAI::Serialize(ar);
    // Older records hold only the first duration, so the flags and the second duration keep
    // whatever values they had.
    const bool bModes = ar.Version() >= kModeVersion;
    if (bModes)
        m_Flags.Serialize(ar);
    ar.Serialize(m_fDurationA);
    if (bModes)
        ar.Serialize(m_fDurationB);
}

void EAILoop::Serialize(Archive& ar)
{
    EAI::Serialize(ar);
    ar.Serialize(m_nCount);
    ar.Serialize(m_nTarget);
}

EAIBranch::~EAIBranch()
{
    // The branch owns its condition, which is why Clone copies the condition instead of sharing
    // the pointer.
    delete m_pCondition;
}

void EAIBranch::Serialize(Archive& ar)
{
    EAI::Serialize(ar);
    ar.Serialize(m_nTarget);
    SerializeVar(m_pCondition, ar);
}

EAI* EAIBranch::Clone() const
{
    EAIBranch* pCopy = new EAIBranch;
    if (!pCopy)
        return nullptr;
    pCopy->m_nTarget = m_nTarget;
    pCopy->m_pCondition = m_pCondition ? m_pCondition->Clone() : nullptr;
    return pCopy;
}

void EAProgram::Serialize(Archive& ar)
{
    Name().Serialize(ar);
    ar.Serialize(m_nPriority);
    SerializeRecordList(ar, m_apInstructions, &EAI::CreateStored);
}

// ---- Running the instructions ----

RandomNumberGenerator EAIAnim::sm_Random;
RandomNumberGenerator EAISleep::sm_Random;

bool EvaluateVar(Var* pVar, Handle<BaseObject> hObject)
{
    // A branch with no condition never jumps.
    return pVar && VarBool(hObject, Handle<ControlledObject>(), pVar).IsTrue();
}

EAI::EAII* EAI::EAII::Create(u32 dwClassID)
{
    // Only these three instructions keep data. Any other ID asserts and gives null.
    switch (dwClassID)
    {
    case 15001:
        return new EAIAnim::EAIIAnim;
    case 15003:
        return new EAISleep::EAIISleep;
    case 15005:
        return new EAILoop::EAIILoop;
    default:
        AssertDialog("0", __FILE__, __LINE__);
        return nullptr;
    }
}

EAI::EAII* EAI::Data(EAII*& pData) const
{
    // The data is made from the instruction's own class ID, which EAThread::Animate checks against
    // the slot on every step.
    if (!pData)
        pData = EAII::Create(GetClassID());
    return pData;
}

void EAI::Next(EAThread& thread)
{
    ++thread.m_nPC;
}

bool EAINoOp::Execute(f32&, EAII*&, EAThread& thread, const EAContext&) const
{
    Next(thread);
    return true;
}

bool EAIGoto::Execute(f32&, EAII*&, EAThread& thread, const EAContext&) const
{
    // Returns true, so the target runs in the same frame.
    thread.m_nPC = m_nTarget;
    return true;
}

bool EAIBranch::Execute(f32&, EAII*&, EAThread& thread, const EAContext& ctx) const
{
    if (EvaluateVar(m_pCondition, ctx.m_hActor))
        thread.m_nPC = m_nTarget;
    else
        Next(thread);
    return true;
}

u32 EAILoop::EAIILoop::GetClassID() const
{
    return EAILoop::StaticClass.m_dwID;
}

void EAILoop::EAIILoop::Serialize(Archive& ar)
{
    ar.Serialize(m_nCounter);
}

bool EAILoop::Execute(f32&, EAII*& pData, EAThread& thread, const EAContext&) const
{
    auto* pLoop = static_cast<EAIILoop*>(Data(pData));
    if (!pLoop)
        return false;
    // A negative counter marks a loop that has not been entered. It is loaded with m_nCount and
    // then counted down on each pass. With m_nCount 2 the loop jumps back twice and falls through
    // on the third pass, leaving -1, so the next time the loop is reached it counts from 2 again.
    // A count of 0 never jumps.
    if (pLoop->m_nCounter < 0)
        pLoop->m_nCounter = m_nCount;
    if (--pLoop->m_nCounter < 0)
        Next(thread);
    else
        thread.m_nPC = m_nTarget;
    return true;
}

u32 EAISleep::EAIISleep::GetClassID() const
{
    return EAISleep::StaticClass.m_dwID;
}

void EAISleep::EAIISleep::Serialize(Archive& ar)
{
    ar.Serialize(m_fRemaining);
}

f32 EAISleep::ChooseDuration() const
{
    // The low four bits choose the mode: 0 and 1 take one duration each, 2 takes their mean, 3
    // takes a random point between them, and any other mode sleeps for 0.
    switch (m_Flags.TestFlags(0xF))
    {
    case 0:
        return m_fDurationA;
    case 1:
        return m_fDurationB;
    case 2:
        return 0.5f * (m_fDurationA + m_fDurationB);
    case 3:
    {
        // For example, A 1, B 3 and a draw of 0.25 give 1.5. The result is never below A.
        const f32 fDrawn = f32(m_fDurationA + (m_fDurationB - m_fDurationA) * sm_Random.GenerateDouble());
        return m_fDurationA > fDrawn ? m_fDurationA : fDrawn;
    }
    default:
        return 0.0f;
    }
}

bool EAISleep::Execute(f32& fTime, EAII*& pData, EAThread& thread, const EAContext&) const
{
    auto* pSleep = static_cast<EAIISleep*>(Data(pData));
    if (!pSleep)
        return false;
    // A negative remainder marks a sleep that has not begun, so a duration is chosen once each
    // time the sleep is entered.
    if (pSleep->m_fRemaining < 0.0f)
        pSleep->m_fRemaining = ChooseDuration();
    // With 0.8 s left and 0.5 s to spend, the thread rests with 0.3 s to go. With 0.3 s left, the
    // sleep ends and 0.2 s passes to the instructions after it.
    if (pSleep->m_fRemaining > fTime)
    {
        pSleep->m_fRemaining -= fTime;
        fTime = 0.0f;
        return false;
    }
    fTime -= pSleep->m_fRemaining;
    pSleep->m_fRemaining = -1.0f;
    Next(thread);
    return true;
}

u32 EAIAnim::EAIIAnim::GetClassID() const
{
    return EAIAnim::StaticClass.m_dwID;
}

void EAIAnim::EAIIAnim::Serialize(Archive& ar)
{
    m_hCurrent.Serialize(ar);
    u32 dwCount = u32(m_ahStarted.Count());
    ar.Serialize(dwCount);
    // A stored handle is at least its class ID and GUID.
    if (ar.IsLoading() && (!ar.CheckCount(dwCount, 4) || !m_ahStarted.Resize(int(dwCount))))
    {
        ar.Fail();
        return;
    }
    for (int i = 0; i < m_ahStarted.Count(); ++i)
        m_ahStarted[i].Serialize(ar);
    ar.Serialize(m_nIndex);
}

void EAIAnim::EAIIAnim::Terminate()
{
    // Each overlay this instruction still has playing is asked to blend out with -1, and its
    // handle is dropped.
    if (m_hCurrent.Validate())
        m_hCurrent->BlendOut(-1.0f);
    m_hCurrent = Handle<OverlayAnimController>();
    for (int i = 0; i < m_ahStarted.Count(); ++i)
        if (m_ahStarted[i].Validate())
            m_ahStarted[i]->BlendOut(-1.0f);
    m_ahStarted.Clear();
}

void EAIAnim::EAIIAnim::Animate(f32)
{
    // Compacts the list in order, dropping the overlays that no longer validate.
    int nKept = 0;
    for (int i = 0; i < m_ahStarted.Count(); ++i)
        if (m_ahStarted[i].Validate())
            m_ahStarted[nKept++] = m_ahStarted[i];
    m_ahStarted.Resize(nKept);
}

s32 EAIAnim::Select(s32& nIndex) const
{
    const u32 n = u32(m_aAnims.Count());
    // Mode 0 always picks the first animation and resets the index. Mode 1 picks at random and
    // leaves the index alone. Mode 2 draws again until the pick differs from the last one, when
    // there is more than one. Modes 3 and 4 step forward and back, wrapping around.
    switch (m_Flags.TestFlags(SelectionMask))
    {
    case 0:
        nIndex = 0;
        return 0;
    case 1:
        return s32(sm_Random.UInt32Range(0, n));
    case 2:
    {
        s32 nChoice = s32(sm_Random.UInt32Range(0, n));
        while (n > 1 && nChoice == nIndex)
            nChoice = s32(sm_Random.UInt32Range(0, n));
        nIndex = nChoice;
        return nChoice;
    }
    case 3:
        // With three animations, index 2 steps to 0 in mode 3, and index 0 steps to 2 in mode 4.
        nIndex = nIndex + 1 >= s32(n) ? 0 : nIndex + 1;
        return nIndex;
    case 4:
        nIndex = nIndex - 1 < 0 ? s32(n) - 1 : nIndex - 1;
        return nIndex;
    default:
        return -1;
    }
}

bool EAIAnim::Execute(f32&, EAII*& pData, EAThread& thread, const EAContext& ctx) const
{
    auto* pAnim = static_cast<EAIIAnim*>(Data(pData));
    if (!pAnim)
        return false;
    // While the overlay being waited on still validates, the thread rests. Once it no longer does,
    // the instruction is done.
    if (pAnim->m_hCurrent.IsValid())
    {
        if (pAnim->m_hCurrent.Validate())
            return false;
        Next(thread);
        return true;
    }
    const s32 i = Select(pAnim->m_nIndex);
    if (i < 0 || i >= m_aAnims.Count())
        return true;
    Handle<OverlayAnimController> hOverlay = m_aAnims[i].Play(ctx);
    if (!hOverlay.IsValid())
        return true;
    // When waiting, the handle is kept here and the thread rests. Otherwise the overlay goes on
    // the started list, where Terminate can still blend it out, and the program moves on at once.
    if (m_Flags.TestFlags(WaitForOverlay))
    {
        pAnim->m_hCurrent = hOverlay;
        return false;
    }
    Handle<OverlayAnimController>* pStarted = pAnim->m_ahStarted.Append();
    if (pStarted)
        *pStarted = hOverlay;
    Next(thread);
    return true;
}

Handle<OverlayAnimController> EAAnim::Play(const EAContext& ctx) const
{
    AnimObject* pActor = ctx.m_hActor.Ptr();
    // The search runs from the last choice, so a later entry whose required attributes match wins
    // over an earlier one. If none matches, nothing plays.
    int nChoice = m_aAttribAnims.Count() - 1;
    while (nChoice >= 0 && !ctx.m_Attribs.TestAndEqual(m_aAttribAnims[nChoice].m_RequiredAttribs))
        --nChoice;
    if (!pActor || nChoice < 0)
        return Handle<OverlayAnimController>();
    OverlayAnimRequester r;
    r.m_nAnim = s16(m_aAttribAnims[nChoice].m_nAnim);
    r.m_fSpeed = m_fSpeed;
    r.m_fWeight = m_fWeight;
    r.m_fBlendIn = m_fBlendInTime;
    r.m_fBlendOut = m_fBlendOutTime;
    r.m_nPriority = m_nPriority;
    const bool bMirror = m_Flags.TestFlags(Mirror) != 0;
    const bool bActorMirrored = pActor->mMajorAnim.mFlags.TestFlag(AnimContext::Mirrored);
    // With MirrorAbsolute set, the Mirror flag is used as it stands. Otherwise Mirror flips the
    // actor's own mirroring, so a mirrored actor with Mirror set plays unmirrored.
    r.m_bMirror = m_Flags.TestFlags(MirrorAbsolute) ? bMirror : bActorMirrored != bMirror;
    r.m_bAdditive = m_Flags.TestFlags(Additive) != 0;
    // The actor answers with the controller it started (an additive one is an overlay too).
    Handle<OverlayAnimController> hOverlay;
    hOverlay = pActor->RequestOverlay(r);
    return hOverlay;
}

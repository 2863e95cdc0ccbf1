#include "Common/anim/ExtraAnim.h"

#include "Common/anim/MotionRecords.h"
#include "Common/anim/RecordList.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/object/Name.h"
#include "Common/object/Var.h"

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
    EAI* pInstruction = MakeRegisteredRecord<EAI>(dwClassID);
    if (!pInstruction)
        ErrorDialog("Invalid ClassID in ReAllocPtrArray::Serialize", __FILE__, __LINE__);
    return pInstruction;
}

void EAI::Serialize(Archive& ar)
{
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

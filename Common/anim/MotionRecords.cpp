#include "Common/anim/MotionRecords.h"

#include "Common/anim/AnimState.h"
#include "Common/anim/RecordList.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/object/Var.h"

VEK_DEFINE_ABSTRACT_CLASS(MovementMode, BaseDataChunk, "MovementMode")

namespace
{
constexpr u32 kNoVar = 0xFFFFFFFF;

// A new record of a registered class within the family's IDs.
template <class T>
T* MakeInRange(u32 dwClassID, u32 dwFirst, u32 dwLast)
{
    return dwClassID >= dwFirst && dwClassID <= dwLast ? MakeRegisteredRecord<T>(dwClassID) : nullptr;
}

// What the actor library installed; a function's static, so that an installer running among the
// static initialisers finds it made.
ActorRecordMakers& InstalledMakers()
{
    static ActorRecordMakers s_Makers;
    return s_Makers;
}
}

void ActorRecordMakers::InstallComponentMaker(Maker pfn)
{
    InstalledMakers().m_pfnComponent = pfn;
}

void ActorRecordMakers::InstallInterruptionMaker(Maker pfn)
{
    InstalledMakers().m_pfnInterruption = pfn;
}

BaseDataChunk* ActorRecordMakers::MakeComponent(u32 dwClassID)
{
    if (const Maker pfn = InstalledMakers().m_pfnComponent)
        return pfn(dwClassID);
    ErrorDialog("Invalid ClassID in Component::CreateComponent", __FILE__, __LINE__);
    return nullptr;
}

BaseDataChunk* ActorRecordMakers::MakeInterruption(u32 dwClassID)
{
    if (const Maker pfn = InstalledMakers().m_pfnInterruption)
        return pfn(dwClassID);
    ErrorDialog("Invalid ClassID in ReAllocPtrArray::Serialize", __FILE__, __LINE__);
    return nullptr;
}

MovementMode* MovementMode::CreateMovementMode(u32 dwClassID)
{
    MovementMode* pMode = MakeInRange<MovementMode>(dwClassID, kFirstClassID, kLastClassID);
    if (!pMode)
        ErrorDialog("Invalid ClassID in MovementMode::CreateMovementMode", __FILE__, __LINE__);
    return pMode;
}

void MovementMode::ConvertFromState(bool, s8) {}

void MMInfo::Serialize(Archive& ar)
{
    ErrorDialog("MMInfo::Serialize: movement-mode tuning cannot be read", __FILE__, __LINE__);
    ar.Fail();
}

MovementMode* ConvertAnimStateToMovementMode(const AnimState& rState)
{
    if (rState.m_nMovementType == 0)
        return nullptr;
    MovementMode* pMode = MakeInRange<MovementMode>(MovementMode::kStickClassID, MovementMode::kStickClassID,
                                                       MovementMode::kStickClassID);
    if (pMode)
        pMode->ConvertFromState(rState.m_Flags.TestFlag(AnimState::OldMovementB), rState.m_MapZone.m_iMap);
    return pMode;
}

void SerializeVar(Var*& pVar, Archive& ar)
{
    u32 dwClassID = pVar ? pVar->DynamicClass()->m_dwID : kNoVar;
    ar.Serialize(dwClassID);
    if (ar.IsLoading())
    {
        delete pVar;
        pVar = nullptr;
        if (dwClassID == kNoVar || ar.IsFailed())
            return;
        if (!(pVar = Var::Create(dwClassID)))
        {
            ErrorDialog("Invalid ClassID in SerializeVar", __FILE__, __LINE__);
            ar.Fail();
            return;
        }
    }
    if (pVar)
        pVar->Serialize(ar);
}

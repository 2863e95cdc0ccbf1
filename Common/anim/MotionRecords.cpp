/*
 * Makes the actor's state-machine records from stored class IDs and reads or writes their records.
 * Component and interruption creation goes through functions the motion code installs, held in one
 * function-local static; without them each request is reported and gives null. Movement modes and
 * tuning items come from the registered class table through MakeRecordOf, which also checks that
 * the class is of the expected family. Old state records are turned into an Upright mode, and
 * script conditions are stored as a class ID followed by the value's own record.
 */
#include "Common/anim/MotionRecords.h"

#include "Common/anim/AnimState.h"
#include "Common/anim/RecordList.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/object/Name.h"
#include "Common/object/Var.h"

VEK_DEFINE_ABSTRACT_CLASS(MovementMode, BaseDataChunk, "Movement Mode")
VEK_DEFINE_ABSTRACT_CLASS(MMItem, BaseDataChunk, "MMItem Abstract Base")

namespace
{
// Class ID written in place of a value when SerializeVar has none.
constexpr u32 kNoVar = 0xFFFFFFFF;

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

void ActorRecordMakers::InstallComponentMapUser(MapUser pfn)
{
    InstalledMakers().m_pfnComponentMap = pfn;
}

int ActorRecordMakers::ComponentMap(const BaseDataChunk& component)
{
    const MapUser pfn = InstalledMakers().m_pfnComponentMap;
    // With no installed answer, a component counts as naming no controller map.
    return pfn ? pfn(component) : -1;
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

namespace
{
// A new record of the registered class of that ID; null after the report when the ID names no
// class that can be made, or a class that is not a T.
template <class T>
T* MakeRecordOf(u32 dwClassID, const char* pszUnknown, const char* pszOtherKind)
{
    const Class* pClass = Class::Find(dwClassID);
    // An unknown ID and a class without a factory (an abstract class) share one report; a class of
    // another family gets the assertion report below.
    if (!pClass || !pClass->m_pfnFactory)
    {
        ErrorDialog(pszUnknown, __FILE__, __LINE__);
        return nullptr;
    }
    // The family check runs before the factory, so a wrong-kind ID creates nothing.
    if (!pClass->IsA(CLASSOF(T)))
    {
        AssertDialog(pszOtherKind, __FILE__, __LINE__);
        return nullptr;
    }
    return static_cast<T*>(pClass->m_pfnFactory());
}

MMItem* CreateMMItem(u32 dwClassID)
{
    return MakeRecordOf<MMItem>(dwClassID, "Invalid ClassID in ReAllocPtrArray::Serialize",
                                "pObject->IsA(CLASSOF(MMItem))");
}
}

MovementMode* MovementMode::CreateMovementMode(u32 dwClassID)
{
    return MakeRecordOf<MovementMode>(dwClassID, "Invalid ClassID in MovementMode::CreateMovementMode",
                                      "pObject->IsA(CLASSOF(MovementMode))");
}

void MovementMode::Serialize(Archive& ar)
{
    u8 nVersion = 0;
    ar.Serialize(nVersion);
    m_Flags.Serialize(ar);
}

void MovementMode::ConvertFromState(bool, s8) {}

const MMItem* MovementMode::GetMMItem(int iSkeleton) const
{
    if (!Skeletons.Valid(iSkeleton) || !Skeletons[iSkeleton].m_pMMInfo)
        return nullptr;
    // With the default index of -1, Item returns null, so a mode without a tuning item gets null
    // here.
    return Skeletons[iSkeleton].m_pMMInfo->Item(s16(GetMMItemIdx()));
}

void MMItem::Serialize(Archive& ar)
{
    Name().Serialize(ar);
}

RecordListFailure MMInfo::Serialize(Archive& ar)
{
    // CreateMMItem is the maker for each stored slot, so an unknown or wrong-kind ID fails in the
    // way MakeRecordOf reports it.
    return SerializeRecordList(ar, m_apItems, &CreateMMItem);
}

MovementMode* ConvertAnimStateToMovementMode(const AnimState& rState)
{
    if (rState.m_nMovementType == 0)
        return nullptr;
    // When the Upright class cannot be made this stays null and is returned as no mode.
    MovementMode* pMode = MakeRegisteredRecord<MovementMode>(MovementMode::kUprightClassID);
    if (pMode)
        pMode->ConvertFromState(rState.m_Flags.TestFlag(AnimState::OldMovementB), rState.m_MapZone.m_iMap);
    return pMode;
}

void SerializeVar(Var*& pVar, Archive& ar)
{
    // When writing, the value's own class ID is written; when reading, this starting value is
    // overwritten by the stored one.
    u32 dwClassID = pVar ? pVar->DynamicClass()->m_dwID : kNoVar;
    ar.Serialize(dwClassID);
    if (ar.IsLoading())
    {
        // The old value is freed first, so any failed or empty read leaves pVar null rather than
        // stale.
        delete pVar;
        pVar = nullptr;
        // Nothing is created once the archive has failed, because the ID just read cannot be
        // relied on.
        if (dwClassID == kNoVar || ar.IsFailed())
            return;
        if (!(pVar = Var::Create(dwClassID)))
        {
            ErrorDialog("Invalid ClassID in SerializeVar", __FILE__, __LINE__);
            // The archive is marked failed so later reads see the failure.
            ar.Fail();
            return;
        }
    }
    // Writing a null value stores only the kNoVar ID and no record.
    if (pVar)
        pVar->Serialize(ar);
}

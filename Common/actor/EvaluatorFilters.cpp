// The filters components hand the scene's queries: which objects a ray or box query may meet.

#include <optional>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorEventData.h"
#include "Common/actor/Evaluator.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/base/Diagnostics.h"
#include "Common/scene/VolumeBox.h"
#include "Common/water/WaterVolumeBox.h"

namespace
{
// Object variables read: 0 health, 20 flags, 22 allegiance.
constexpr int kVarHealth = 0;
constexpr int kVarFlags = 20;
constexpr int kVarAllegiance = 22;
constexpr u32 kFoe = 0x20;
constexpr u32 kNonTraversable = 0x40;
// Carriers followed at most when an attached object answers as its parent.
constexpr int kMaxCarriers = 16;

bool IsActor(const Handle<BaseObject>& h)
{
    return h->IsA(CLASSOF(Actor));
}

// A volume box flagged as a float volume (water boxes too may carry the flag).
bool IsFloatVolume(const Handle<BaseObject>& h)
{
    return h->IsA(CLASSOF(VolumeBox)) && static_cast<const VolumeBox&>(*h).m_Flags.TestFlags(VolumeBox::FLOAT_VOLUME);
}

// The object carrying an attached object; null for one that is not attached.
Handle<BaseObject> Carrier(const Handle<BaseObject>& h)
{
    if (!h->mFlags.TestFlags(ControlledObject::HAS_PARENT))
        return Handle<BaseObject>();
    return Handle<BaseObject>(dynamic_cast<BaseObject*>(h->GetParent().Ptr()));
}

bool HasFlag(const Handle<BaseObject>& h, u32 dwFlag)
{
    Flags flags(0);
    return h->HasVar(kVarFlags) && h->GetVarFlags(kVarFlags, flags) && flags.TestFlags(dwFlag);
}

// The answer decide gives for the object or, while it gives none, for the object's carrier, its
// carrier's carrier and so on; bDefault at the end of the chain.
template <class Decide>
bool ThroughCarriers(Handle<BaseObject> h, bool bDefault, Decide decide)
{
    for (int n = 0; h.IsValid() && n < kMaxCarriers; ++n, h = Carrier(h))
        if (const std::optional<bool> answer = decide(h))
            return *answer;
    return bDefault;
}

// Whether the object is the one a nominating data event (kind 11) of the chain holds.
bool IsNominated(ActorEventData* pData, const Handle<BaseObject>& h)
{
    for (ActorEventData* p = pData ? pData->FindFirstData(ActorEventData::DATA_ID_NOMINATED) : nullptr; p;
         p = p->FindNextData(ActorEventData::DATA_ID_NOMINATED))
    {
        const AEData* pNominated = p->m_pAEData;
        if (!pNominated || pNominated->GetDataID() != AEData::DATA_HANDLE)
            AssertDialog("pNominated->GetDataID() == AEData::DATA_HANDLE", __FILE__, __LINE__);
        else if (static_cast<const AEDataHandle*>(pNominated)->m_hObject.Ptr() == h.Ptr())
            return true;
    }
    return false;
}

const Handle<Actor>& ActorOf(void* pData)
{
    static const Handle<Actor> s_None;
    return pData ? *static_cast<const Handle<Actor>*>(pData) : s_None;
}
} // namespace

bool NoActorChildrenCB(Handle<BaseObject> hObject, void* pData)
{
    const Handle<Actor>& hActor = ActorOf(pData);
    if (hActor.IsNull())
        return true;
    int n = 0;
    for (Handle<BaseObject> h = hObject; h.IsValid() && n < kMaxCarriers; h = Carrier(h), ++n)
        if (h.Ptr() == hActor.Ptr())
            return false;
    return true;
}

bool NoNonTraversableCB(Handle<BaseObject> hObject, void*)
{
    return ThroughCarriers(hObject, true, [](const Handle<BaseObject>& h) -> std::optional<bool> {
        if (HasFlag(h, kNonTraversable))
            return false;
        if (IsActor(h))
            return true;
        return std::nullopt;
    });
}

bool OnlyFoesCB(Handle<BaseObject> hObject, void* pData)
{
    if (!HasFlag(hObject, kFoe))
        return true;
    if (!IsActor(hObject))
        return false;
    const Handle<Actor>& hActor = ActorOf(pData);
    int nMine = 0, nTheirs = 0;
    f32 fHealth = 0.0f;
    const bool bAllegiances = hActor.IsValid() && hActor->GetVarInt(kVarAllegiance, nMine) &&
                              hObject->GetVarInt(kVarAllegiance, nTheirs);
    const bool bAlive = hObject->GetVarFloat(kVarHealth, fHealth) && fHealth > 0.0f;
    return !(bAllegiances && nMine != nTheirs && bAlive);
}

bool NoFoesCB(Handle<BaseObject> hObject, void* pData)
{
    return ThroughCarriers(hObject, true, [pData](const Handle<BaseObject>& h) -> std::optional<bool> {
        if (!OnlyFoesCB(h, pData))
            return false;
        if (IsActor(h))
            return true;
        return std::nullopt;
    });
}

bool NoNominatedCB(Handle<BaseObject> hObject, void* pData)
{
    const auto* pCLC = static_cast<const ComponentListContext*>(pData);
    if (!VEK_ASSERT(pCLC))
        return false;
    return ThroughCarriers(hObject, false, [pCLC](const Handle<BaseObject>& h) -> std::optional<bool> {
        if (IsNominated(pCLC->m_pData, h))
            return true;
        // Other actors and objects that are not carried are not the nominated one.
        if (IsActor(h) || Carrier(h).IsNull())
            return false;
        return std::nullopt;
    });
}

bool OnlyWaterVBoxesCB(Handle<BaseObject> hObject, void* pData)
{
    return hObject->IsA(CLASSOF(WaterVolumeBox)) && NoActorChildrenCB(hObject, pData);
}

bool OnlyFloatVBoxesCB(Handle<BaseObject> hObject, void* pData)
{
    return IsFloatVolume(hObject) && NoActorChildrenCB(hObject, pData);
}

bool NoFloatVBoxesCB(Handle<BaseObject> hObject, void* pData)
{
    return !IsFloatVolume(hObject) && NoActorChildrenCB(hObject, pData);
}

bool FuserCB(Handle<BaseObject> hObject, void* pData)
{
    const auto* pFuser = static_cast<const FuserData*>(pData);
    if (!pFuser)
        return true;
    const u32 f = pFuser->m_dwFlags;
    return (!(f & FuserData::NO_ACTOR_CHILDREN) || NoActorChildrenCB(hObject, pFuser->m_phActor)) &&
           (!(f & FuserData::NO_NON_TRAVERSABLE) || NoNonTraversableCB(hObject, nullptr)) &&
           (!(f & FuserData::NO_FOES) || NoFoesCB(hObject, pFuser->m_phActor)) &&
           (!(f & FuserData::NO_NOMINATED) || NoNominatedCB(hObject, pFuser->m_pCLC));
}

void SetUpAnchorRay(RayCollisionContext& ray, FuserData& fuser, u32 dwFuserFlags, ComponentListContext& clc)
{
    constexpr u32 kSeeThrough = 0x20;
    fuser.m_dwFlags = dwFuserFlags;
    fuser.m_phActor = &clc.GetTLC()->m_hActor;
    fuser.m_pCLC = &clc;
    ray.m_dwFlags |= ActorAnchor::kLinkQueryFlags;
    ray.m_dwRejected |= kSeeThrough;
    ray.m_pfnCallback = FuserCB;
    ray.m_pCallbackData = &fuser;
}

/*
 * Gathers and orders the opponents of an evaluating actor. CalcOpponents asks the actor's scene
 * for the entities in a cube around the evaluation's source point, and the scene hands each one to
 * OpponentCB together with an OpponentSearch. The callback keeps those whose reference point lies
 * strictly within the radius of the anchor, and records their distance, yaw, foe mark and lock-on
 * mark. The list is then stable-sorted by distance and the context is flagged, so later components
 * in the same evaluation reuse it. LinkNominated and UnlinkNominated push and pop a
 * nominated-object data event on the context's data chain.
 */
#include "Common/actor/Opponents.h"

#include <algorithm>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorEventData.h"
#include "Common/actor/LockonController.h"
#include "Common/anim/Skeleton.h"
#include "Common/object/SceneBase.h"

namespace
{
// One gathering of opponents: what OpponentCB compares each object with.
struct OpponentSearch
{
    Handle<Actor> m_hActor;
    Vector3 m_vCentre; // the actor's current anchor
    // Already scaled by the transition list's scale; OpponentCB compares against it squared.
    f32 m_fRadius;
    // Not owned: the list context's array, appended to in the scene's visiting order.
    ReAllocArray<Opponent>* m_paOpponents;
    Handle<Entity> m_hLockonTarget; // null when the actor is not locked on
};

// The point an opponent is aimed at: the reference point its skeleton's settings name for an
// actor with a skeleton, the centre of its bounds otherwise.
Vector3 ReferencePoint(Entity& entity)
{
    if (entity.IsA(CLASSOF(Actor)))
        if (const Skeleton* pSkeleton = static_cast<Actor&>(entity).GetSkeleton())
        {
            // A skeleton without settings falls back to default-constructed settings.
            const SkeletonSettings settings = pSkeleton->m_pSettings ? *pSkeleton->m_pSettings : SkeletonSettings();
            // The upper 16 bits of m_dwTargetRefPoint select the reference point.
            return entity.GetRefPoint(s16(settings.m_dwTargetRefPoint >> 16));
        }
    return entity.m_Bounds.Center();
}

const SkeletonSettings& SettingsOf(int iSkeleton)
{
    // Shared defaults serve an index that Skeletons rejects or a skeleton without settings, so the
    // returned reference always refers to a live object.
    static const SkeletonSettings s_Defaults;
    return Skeletons.Valid(iSkeleton) && Skeletons[iSkeleton].m_pSettings ? *Skeletons[iSkeleton].m_pSettings
                                                                           : s_Defaults;
}

Handle<Entity> LockonTargetOf(const TransListContext& tlc)
{
    if (!tlc.m_bHasLockon || tlc.m_hActor.IsNull())
        return Handle<Entity>();
    const Handle<LockonController> hLockon = tlc.m_hActor->GetLockonController();
    return hLockon.IsValid() ? hLockon->GetTarget() : Handle<Entity>();
}
} // namespace

bool CalcOpponents(ComponentListContext& clc)
{
    TransListContext* pTLC = clc.GetTLC();
    if (!pTLC)
        return false;
    // The gathering runs once per evaluation: either the flag or a non-empty list stops a second
    // scene walk, and an empty gathering still sets the flag.
    if (!(pTLC->m_dwFlags & TransListContext::OPPONENTS_GATHERED) && pTLC->m_aOpponents.Count() == 0)
    {
        // Example: an opponent range of 100 at scale 1.5 gives r = 150, a 300-wide cube around the
        // source point and a radius of 150 about the anchor.
        const f32 r = SettingsOf(pTLC->m_iSkeleton).m_fOpponentRange * pTLC->m_fScale;
        // The distance centre is the current anchor when there is one, else the evaluation's start
        // position; the cube below is centred on m_FromCP.Pos instead.
        OpponentSearch search{pTLC->m_hActor,
                              clc.m_pCAEAnchor ? clc.m_pCAEAnchor->m_Pos.m_vWorld : clc.m_FromBP.Pos, r,
                              &pTLC->m_aOpponents, LockonTargetOf(*pTLC)};
        const Vector3 vHalf(r, r, r);
        const AxisAlignedBoundingBox box{clc.m_FromCP.Pos - vHalf, clc.m_FromCP.Pos + vHalf};
        // Without a valid actor or scene no entity is visited, the list stays empty and the call
        // answers false.
        const Handle<SceneBase> hScene = pTLC->m_hActor.IsValid() ? pTLC->m_hActor->GetScene() : Handle<SceneBase>();
        if (hScene.IsValid())
            hScene->ContainObjects(CLASSOF(Entity), OpponentCB, &search, &box);
        // Sorted before the flag is set, so every later reader sees the nearest opponent first.
        SortOpponents(pTLC->m_aOpponents);
        pTLC->m_dwFlags |= TransListContext::OPPONENTS_GATHERED;
    }
    return pTLC->m_aOpponents.Count() > 0;
}

Handle<BaseTarget> OpponentCB(Handle<BaseTarget> hObject, const AxisAlignedBoundingBox*, void* pData)
{
    auto& search = *static_cast<OpponentSearch*>(pData);
    Handle<Entity> hEntity;
    hEntity = hObject;
    // The actor itself and any object that NoActorChildrenCB rejects for it are skipped.
    if (hEntity.IsNull() || !NoActorChildrenCB(Handle<BaseObject>(hEntity), &search.m_hActor))
        return Handle<BaseTarget>();
    const Vector3 d = ReferencePoint(*hEntity) - search.m_vCentre;
    const f32 fDistSq = d.DotProduct(d);
    // Written as a negated less-than so that a NaN distance is also rejected; an entity exactly on
    // the radius is out.
    if (!(fDistSq < search.m_fRadius * search.m_fRadius))
        return Handle<BaseTarget>();
    // A failed Append drops this opponent, and the walk still goes on.
    if (Opponent* p = search.m_paOpponents->Append())
    {
        p->m_hObject = hEntity;
        p->m_iIndex = -1;
        // An opponent at the anchor itself gets distance 0 without a call to vek_sqrt.
        p->m_fDistance = fDistSq > 0.0f ? vek_sqrt(fDistSq) : 0.0f;
        // The yaw of the direction from the anchor to the opponent's reference point.
        p->m_fYaw = d.Yaw();
        p->m_bFoe = OnlyFoesCB(Handle<BaseObject>(hEntity), &search.m_hActor) ? 0 : 1;
        // Compared with the lock-on target captured once, when the search began.
        p->m_bLockonTarget = hEntity == search.m_hLockonTarget ? 1 : 0;
    }
    return Handle<BaseTarget>();
}

int OpponentArraySortCB(const void* pA, const void* pB)
{
    const f32 a = static_cast<const Opponent*>(pA)->m_fDistance;
    const f32 b = static_cast<const Opponent*>(pB)->m_fDistance;
    // Equal distances give 0, so under the stable sort below such opponents keep their visiting
    // order.
    return a < b ? -1 : a > b ? 1 : 0;
}

void SortOpponents(ReAllocArray<Opponent>& aOpponents)
{
    Opponent* p = aOpponents.Elements();
    std::stable_sort(p, p + aOpponents.Count(),
                     [](const Opponent& a, const Opponent& b) { return OpponentArraySortCB(&a, &b) < 0; });
}

ActorEventData* LinkNominated(ComponentListContext& clc, Handle<BaseObject> hObject)
{
    // The cast relies on CreateActorEvent returning a data event for kData.
    auto* pData = static_cast<ActorEventData*>(ActorEvent::CreateActorEvent(ActorEventClassID::kData));
    pData->Init(ActorEventData::DATA_ID_NOMINATED);
    // The object is stored only when Init gave the event a handle item.
    if (auto* pItem = static_cast<AEDataHandle*>(pData->m_pAEData))
        pItem->m_hObject = hObject;
    // Pushed at the head, so the newest nomination is the first one a later component finds.
    pData->m_pNext = clc.m_pData;
    clc.m_pData = pData;
    return pData;
}

void UnlinkNominated(ComponentListContext& clc, ActorEventData* pData)
{
    // Unlinked from the chain headed by clc.m_pData before it is deleted; pData must not be used
    // after this call.
    pData->RemoveData(clc.m_pData);
    delete pData;
}

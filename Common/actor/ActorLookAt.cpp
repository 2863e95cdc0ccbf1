// The head's passive look-at: whenever the actor starts a transition, what it should look at is
// chosen (the lock-on's aim, or the nearest visible object worth a look in a box ahead of the
// head) and its look-at controller is made, re-aimed or blended out.

#include <cmath>

#include "Common/actor/Actor.h"
#include "Common/actor/Evaluator.h"
#include "Common/actor/LockonController.h"
#include "Common/anim/AnimObjectRequester.h"
#include "Common/anim/AnimState.h"
#include "Common/anim/PACInfo.h"
#include "Common/anim/PACWithTarget.h"
#include "Common/anim/Skeleton.h"
#include "Common/effects/ContainContext.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/scene/Scene.h"

namespace
{
// AnimState flag: the state lets the head look around by itself.
constexpr u16 kStatePassiveLookAt = 0x2;
// Object variable 20, read as flags: 0x2 worth a look, 0x1 never looked at.
constexpr int kVarFlags = 20;
constexpr u32 kLookWorthy = 0x2;
constexpr u32 kNeverLooked = 0x1;
constexpr u32 kSearchFlags = 0x5;

// One search, on the stack. The looking actor's handle comes first: the actor filters take the
// record as their data.
struct LookSearch
{
    Handle<Actor> m_hActor;
    Vector3 m_vEye;
    Vector3 m_vHeading;
    f32 m_fLargestAngle;
    Handle<BaseObject> m_hBest;
    f32 m_fBestDistSq;
};

struct LineOfSight
{
    Handle<Actor> m_hActor; // first, for NoActorChildrenCB
    Handle<BaseObject> m_hCandidate;
};

// No actor blocks the line of sight, nor the candidate, the looking actor or what it carries.
bool PassiveLineOfSightCB(Handle<BaseObject> hObject, void* pData)
{
    auto& sight = *static_cast<LineOfSight*>(pData);
    if (hObject->IsA(CLASSOF(Actor)) || hObject == sight.m_hCandidate)
        return false;
    return NoActorChildrenCB(hObject, &sight.m_hActor);
}

bool WorthALook(const Handle<BaseObject>& hObject)
{
    Flags flags(0);
    return hObject->HasVar(kVarFlags) && hObject->GetVarFlags(kVarFlags, flags) && flags.TestFlags(kLookWorthy) &&
           !flags.TestFlags(kNeverLooked);
}

// The point looked at: reference point 0, or the bounds' centre when that point is the root
// itself (bone 0, no offset).
Vector3 LookPoint(Entity& entity)
{
    if (const Skeleton* pSkeleton = Skeletons.Valid(entity.GetSkeletonIdx()) ? &Skeletons[entity.GetSkeletonIdx()]
                                                                               : nullptr)
    {
        Vector3 vOffset;
        if (pSkeleton->GetRefPoint(0, vOffset) == 0 && vOffset.x == 0.0f && vOffset.y == 0.0f && vOffset.z == 0.0f)
            return entity.m_Bounds.Center();
    }
    return entity.GetRefPoint(0);
}

// Offered every object in the search box; collects nothing (always false).
bool PassiveLookAtCB(Handle<BaseObject> hObject, void* pData)
{
    auto& search = *static_cast<LookSearch*>(pData);
    auto* pEntity = dynamic_cast<Entity*>(hObject.Ptr());
    if (!pEntity || !NoActorChildrenCB(hObject, &search.m_hActor) || !WorthALook(hObject))
        return false;
    const Vector3 d = LookPoint(*pEntity) - search.m_vEye;
    const f32 fDistSq = d.DotProduct(d);
    if (!(fDistSq < search.m_fBestDistSq) || !(search.m_vHeading.AngleWith(d) < search.m_fLargestAngle))
        return false;
    auto* pScene = dynamic_cast<Scene*>(search.m_hActor->GetScene().Ptr());
    if (!pScene)
        return false;
    LineOfSight sight{search.m_hActor, hObject};
    RayCollisionContext ray;
    ray.m_Ray.Start = search.m_vEye;
    ray.m_Ray.Delta = d;
    ray.m_dwFlags = CollisionContext::ANY_HIT;
    ray.m_pfnCallback = PassiveLineOfSightCB;
    ray.m_pCallbackData = &sight;
    ray.SetupContext(true);
    if (!pScene->Collide(ray, Handle<BaseObject>(search.m_hActor.Ptr())))
    {
        search.m_hBest = hObject;
        search.m_fBestDistSq = fDistSq;
    }
    return false;
}

// The nearest visible object worth a look within twice the range ahead of the head.
Handle<BaseObject> SearchLookTarget(Actor& actor, const PACLookAtInfo& info)
{
    const Matrix3* pHead = actor.BuiltBoneMatrix(info.m_nReferenceBone);
    auto* pScene = dynamic_cast<Scene*>(actor.GetScene().Ptr());
    if (!pHead || !pScene)
        return Handle<BaseObject>();
    const f32 r = info.m_fPassiveRange;
    Matrix3 frame = *pHead;
    frame.SetScale(1.0f);

    LookSearch search;
    search.m_hActor = Handle<Actor>(&actor);
    search.m_vEye = actor.GetRefPoint(0);
    search.m_vHeading = frame.GetRotation().GetHeadingDirection();
    search.m_fLargestAngle = info.m_fYawLimit;
    search.m_fBestDistSq = (2.0f * r) * (2.0f * r);

    ContainContext box;
    box.Reset();
    frame.TranslateY(-r);
    box.m_Box.m = frame;
    box.m_Box.size = Vector3(r, r, r);
    box.m_dwFlags = kSearchFlags;
    box.m_pfnCallback = PassiveLookAtCB;
    box.m_pCallbackData = &search;
    box.m_bAskFilterOfAll = true; // the filter is the search: it weighs every object it is offered
    pScene->Contain(box, Handle<BaseObject>(&actor));
    return search.m_hBest;
}
}

void Actor::UpdatePassiveLookAt()
{
    const AnimState* pState = GetCurrAnimState();
    const Skeleton* pSkeleton = GetSkeleton();
    const auto* pInfo = pSkeleton ? static_cast<const PACLookAtInfo*>(
                                        pSkeleton->GetPACInfo(PACLookAtInfo::StaticClass.m_dwID))
                                  : nullptr;
    if (m_iTimebarRefCount != 0 || !pState || !pInfo || !pState->m_Flags.TestFlags(kStatePassiveLookAt))
        return;

    Handle<BaseObject> hTarget;
    bool bLand = false;
    Vector3 vPoint = Vector3::Zero;
    const Handle<LockonController> hLockon = GetLockonController();
    const Class* pPlayerLockon = Class::Find(LockonController::kPlayerLockonClassID);
    if (hLockon.IsValid() && pPlayerLockon && hLockon->IsA(pPlayerLockon))
    {
        Handle<Entity> hEntity;
        Pose aim = Pose::I;
        hLockon->GetEffectTarget(bLand, hEntity, aim);
        vPoint = aim.Pos;
        if (!bLand && hEntity.IsValid() && hEntity.Ptr() != this)
            hTarget = Handle<BaseObject>(hEntity.Ptr());
    }
    else if (hLockon.IsValid())
        hTarget = Handle<BaseObject>(hLockon->GetTarget().Ptr());
    else if (!(pInfo->m_PassiveFlags & PACLookAtInfo::NoPassive))
        hTarget = SearchLookTarget(*this, *pInfo);

    const Handle<BaseController> hController = GetController(PACLookAt::StaticClass.m_dwID);
    auto* pLookAt = static_cast<PACLookAt*>(hController.Ptr());
    const Handle<ControlledObject> hLookTarget(dynamic_cast<ControlledObject*>(hTarget.Ptr()));
    if (!hTarget.IsValid() && !bLand)
    {
        if (pLookAt && !pLookAt->IsFading())
            pLookAt->BlendOut(-1.0f);
    }
    else if (pLookAt)
        pLookAt->SetTarget(hLookTarget, 0, vPoint);
    else
    {
        ProceduralAnimRequester r;
        r.m_nKind = ProceduralAnimRequester::kLookAt;
        r.m_fBlendIn = pInfo->m_fPassiveBlendIn;
        r.m_fBlendOut = pInfo->m_fPassiveBlendOut;
        r.m_fDuration = -1.0f;
        r.m_hTarget = hLookTarget;
        r.m_nRefPoint = 0;
        r.m_vOffset = vPoint;
        Request(r);
    }
}

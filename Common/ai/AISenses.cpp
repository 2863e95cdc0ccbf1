// The senses' scans, target choice, sight and flocking; their messages are in
// AISensesMessages.cpp.

#include "Common/ai/AISenses.h"

#include <algorithm>
#include <cmath>

#include "Common/actor/Actor.h"
#include "Common/ai/AIController.h"
#include "Common/ai/AITaskFight.h"
#include "Common/ai/AIUtils.h"
#include "Common/ai/GroupControllers.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/math/MathFunctions.h"
#include "Common/scene/Entity.h"
#include "Common/scene/Scene.h"

namespace
{
// The code treats bearings as lying from 0 to kTwoPi, so this value closes the right-hand side of
// the view cone and of the flocking weight.
constexpr f32 kTwoPi = 2.0f * VEK_PI;
// How far a cosine of two unit vectors may pass 1 by rounding alone.
constexpr f32 kCosineRounding = 1e-5f;

bool IsDeadActor(const Entity& entity)
{
    // An entity that is not an actor is never counted as dead here.
    return entity.IsA(CLASSOF(Actor)) && static_cast<const Actor&>(entity).IsDead();
}

bool Active(const Entity& entity)
{
    // An entity takes part in scans and target choice only while its IN_ANIM_LIST flag is set.
    return entity.mFlags.TestFlags(ControlledObject::IN_ANIM_LIST) != 0;
}
}

bool AISenses::IsPlainActor(const Entity& entity)
{
    return entity.DynamicClass()->m_dwID == CLASS_ACTOR;
}

// m_fTimeSinceScan starts at 1, already above kScanInterval's 0.5, so the first Animate scans at
// once.
AISenses::AISenses() : m_fTimeSinceScan(1.0f), m_fTargetPull(0.0f)
{
}

void AISenses::Init(Handle<Actor> owner, Handle<AIController> controller)
{
    m_hOwner = owner;
    m_hController = controller;
}

void AISenses::Destroy()
{
    m_hOwner.SetHandle(nullptr);
    m_hController.SetHandle(nullptr);
    m_hTarget.SetHandle(nullptr);
    m_aKnownObjects.Clear();
}

void AISenses::Serialize(Archive& ar)
{
    // Handles are read into empty slots.
    if (ar.IsLoading())
        Destroy();
    // Loading reads in the order written: time, owner, controller, target.
    ar.Serialize(m_fTimeSinceScan);
    m_hOwner.Serialize(ar, {"its senses' owner"});
    m_hController.Serialize(ar, {"its senses' controller"});
    m_hTarget.Serialize(ar, {"its senses' target"});
    // The pull is not stored, so a loaded target has pull 0 until a scan recomputes it.
    if (ar.IsLoading())
        m_fTargetPull = 0.0f;
}

void AISenses::Animate(float dt)
{
    // Init may have been given a null owner; it is taken from the controller lazily here.
    if (m_hOwner.IsNull() && m_hController.IsValid())
        m_hOwner = HandleAs<Actor>(m_hController->GetOwner());
    // Without an owner nothing runs, not even the frame's reports.
    if (!VEK_ASSERT(m_hOwner.IsValid()))
        return;
    m_fTimeSinceScan += dt;
    bool bChanged = false;
    // The test is strict: from zero with dt 0.5 the first frame reaches exactly 0.5 and waits; the
    // second frame scans.
    if (m_fTimeSinceScan > kScanInterval)
    {
        Scan();
        DetermineCurrentTarget(bChanged);
        m_fTimeSinceScan = 0.0f;
    }
    // bChanged is true only on a frame whose scan changed the target, so MSG_TARGET_CHANGED goes
    // out on that frame alone.
    SendOutMessages(bChanged);
}

KnownObjectInfo* AISenses::GetEntityKnowledgeInfo(Handle<Entity> entity)
{
    // Linear search by handle equality; the returned pointer points into the array and is only
    // good until the array is resized.
    for (int i = 0; i < m_aKnownObjects.Count(); ++i)
        if (m_aKnownObjects[i].m_hEntity == entity)
            return &m_aKnownObjects[i];
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Scans

void AISenses::Scan()
{
    const Actor& owner = *m_hOwner;
    const AxisAlignedBoundingBox& bounds = owner.m_Bounds;
    const Vector3 vExtent = bounds.m_vecMax - bounds.m_vecMin;
    // The reach is the wider horizontal extent times 100: an owner 30 by 50 gives 5000, one 20 by
    // 30 gives 3000, raised to 4000; the box is then 2r across and 0.25r tall.
    f32 r = kScanReachFactor * std::max(vExtent.x, vExtent.y);
    if (r <= kMinScanReach)
        r = kMinScanReach;
    const Vector3 vHalf(r, r, kScanHeightFactor * r);
    const Vector3 vCentre = bounds.Center();
    const AxisAlignedBoundingBox box{vCentre - vHalf, vCentre + vHalf};
    const Handle<SceneBase> hScene = owner.GetScene();
    if (hScene.IsValid())
        hScene->ContainObjects(CLASSOF(Entity), &ContainCallBack, this, &box);
}

Handle<BaseTarget> AISenses::ContainCallBack(Handle<BaseTarget> object, const AxisAlignedBoundingBox*, void* senses)
{
    AISenses& self = *static_cast<AISenses*>(senses);
    const Handle<Entity> hEntity = HandleAs<Entity>(object);
    const Handle<BaseObject> hOwner(self.m_hOwner);
    // Missing entities, the owner itself, inactive entities and dead actors are passed over.
    if (!Present(hEntity) || hEntity.Ptr() == static_cast<Entity*>(self.m_hOwner.Ptr()) || !Active(*hEntity) ||
        IsDeadActor(*hEntity))
        return Handle<BaseTarget>();
    const Handle<BaseObject> hObject(hEntity);
    // Both distances are between centres; an entity exactly at either range's limit is left out.
    if (CalcDist(hOwner, AIUtils_Ref_Centre, hObject, AIUtils_Ref_Centre, AIUtils_Dim_Vert) >=
            GetSensesVertRange(self.m_hOwner) ||
        CalcDist(hOwner, AIUtils_Ref_Centre, hObject, AIUtils_Ref_Centre, AIUtils_Dim_Horiz) >=
            GetSensesHorizRange(self.m_hOwner))
        return Handle<BaseTarget>();
    // A known entity loses NEW when met again; a new one is recorded with NEW alone.
    const bool bVisible = self.CanSeeObject(hEntity);
    KnownObjectInfo* pRecord = self.GetEntityKnowledgeInfo(hEntity);
    if (pRecord)
        pRecord->m_wFlags &= u16(~KnownObjectInfo::NEW);
    else if ((pRecord = self.m_aKnownObjects.Append()) != nullptr)
    {
        pRecord->m_wFlags = KnownObjectInfo::NEW;
        pRecord->m_hEntity = hEntity;
    }
    if (pRecord)
        pRecord->m_wFlags = u16((pRecord->m_wFlags & ~KnownObjectInfo::VISIBLE) | (bVisible ? KnownObjectInfo::VISIBLE : 0));
    return Handle<BaseTarget>();
}

Vector3 AISenses::EyePosition(Actor& actor)
{
    const int iSkeleton = actor.GetSkeletonIdx();
    // The look-at bone is used only when the skeleton index is in range and the actor has built
    // matrices.
    const Matrix3* pEye = iSkeleton >= 0 && iSkeleton < Skeletons.Count() && actor.Matrices()
                              ? actor.BuiltBoneMatrix(Skeletons[iSkeleton].nLookAtBone)
                              : nullptr;
    return pEye ? pEye->GetTranslation() : actor.Center();
}

bool AISenses::CanSeeObject(Handle<Entity> entity)
{
    if (!Present(entity) || !Present(m_hOwner))
        return false;
    const f32 b = CalcBearingToObject(Handle<BaseObject>(m_hOwner), Handle<BaseObject>(entity));
    const f32 fHalfAngle = 0.5f * GetSensesAngle(m_hOwner);
    // The cone is centred on bearing 0 and wraps at kTwoPi: a senses angle of π/2 gives a
    // half-angle of π/4, so bearings from 0 to π/4 and above 7π/4 up to kTwoPi pass.
    const bool bInCone = (b >= 0.0f && b <= fHalfAngle) || (b > kTwoPi - fHalfAngle && b <= kTwoPi);
    // A lock-on lets the entity count outside the cone, but the sight lines below are still
    // tested.
    if (!bInCone && !LockedOnToTarget(m_hOwner, entity))
        return false;
    auto* pScene = dynamic_cast<Scene*>(entity->GetScene().Ptr());
    // An entity that is not in a Scene has no geometry to test against and counts as seen.
    if (!pScene)
        return true;
    const Vector3 vEye = EyePosition(*m_hOwner);
    const Handle<BaseObject> hFrom(entity);
    if (!pScene->SegmentHitsScene(vEye, entity->Center(), hFrom))
        return true;
    // An actor whose centre is hidden is still seen when its eyes are.
    return entity->IsA(CLASSOF(Actor)) &&
           !pScene->SegmentHitsScene(vEye, EyePosition(static_cast<Actor&>(*entity)), hFrom);
}

// ---------------------------------------------------------------------------------------------
// The target

bool AISenses::Opposed(Entity& entity) const
{
    int iOwnSide = 0, iSide = 0;
    // Both sides must be found; if either allegiance is unknown the entity is not opposed.
    return GetAllegiance(Handle<ControlledObject>(m_hOwner), &iOwnSide) &&
           GetAllegiance(Handle<ControlledObject>(&entity), &iSide) && iOwnSide != iSide;
}

f32 AISenses::CalcPull(Handle<Actor> actor)
{
    // Attraction starts at 1: with a horizontal range of 1000, a nearest distance of 400 and
    // attraction 2, the pull is 2 × 600 = 1200.
    f32 fAttraction = 1.0f;
    GetAttraction(Handle<ControlledObject>(actor), &fAttraction);
    return fAttraction * (GetSensesHorizRange(m_hOwner) - CalcNearestDist(m_hOwner, actor, AIUtils_Dim_Horiz));
}

bool AISenses::TakeOrderedOpponent(bool& changed)
{
    const AITask* pTask = m_hController.IsValid() ? m_hController->m_pTask : nullptr;
    // Only a fight task whose origin is not the owner overrides the choice; a fight the owner
    // started leaves the choice to the scan.
    if (!pTask || pTask->GetClassID() != AITask::CLASS_AITASK_FIGHT ||
        pTask->m_hTaskOrigin.Ptr() == static_cast<ControlledObject*>(m_hOwner.Ptr()))
        return false;
    const Handle<Entity> hTarget = static_cast<const AITaskFight*>(pTask)->GetOpponent();
    // Changed is set when there was no target or the opponent differs; the pull is recomputed only
    // for a valid opponent.
    if (m_hTarget.IsNull() || !(hTarget == m_hTarget))
        changed = true;
    m_hTarget = hTarget;
    if (VEK_ASSERT(hTarget.IsValid()))
        m_fTargetPull = CalcPull(HandleAs<Actor>(hTarget));
    return true;
}

void AISenses::DetermineCurrentTarget(bool& changed)
{
    if (TakeOrderedOpponent(changed))
        return;
    // i advances only when the record stays: a removed record is overwritten by the last one,
    // which is examined next at the same index, so the list's order is not kept.
    for (int i = 0; i < m_aKnownObjects.Count();)
    {
        const Handle<Entity> hEntity = m_aKnownObjects[i].m_hEntity;
        if (!Present(hEntity) || !Active(*hEntity) || IsDeadActor(*hEntity))
        {
            const int iLast = m_aKnownObjects.Count() - 1;
            if (i != iLast)
                m_aKnownObjects[i] = m_aKnownObjects[iLast];
            m_aKnownObjects.Resize(iLast);
            continue;
        }
        // Only plain actors on another side compete for the target.
        if (IsPlainActor(*hEntity) && Opposed(*hEntity))
        {
            VEK_ASSERT(!m_hController.IsNull());
            const f32 p = CalcPull(HandleAs<Actor>(hEntity));
            const bool bIsTarget = hEntity == m_hTarget;
            // Meeting the current target refreshes its pull, but it never counts as a challenger
            // to itself.
            if (bIsTarget)
                m_fTargetPull = p;
            // A challenger must strictly exceed the stored pull, so two actors both at 300 leave
            // the current target in place.
            if (m_hTarget.IsNull() || (!bIsTarget && p > m_fTargetPull))
            {
                m_hTarget = hEntity;
                m_fTargetPull = p;
                changed = true;
            }
        }
        ++i;
    }
}

// ---------------------------------------------------------------------------------------------
// Flocking

void AISenses::CalcFlockingVector(Vector3& sum)
{
    if (!Present(m_hOwner))
        return;
    const Actor& owner = *m_hOwner;
    const auto hMember = HandleAs<GroupMemberController>(owner.GetController(CLASS_GROUP_MEMBER_CONTROLLER));
    const Handle<ControlledObject> hLeader = hMember.IsValid() ? hMember->GetLeader() : Handle<ControlledObject>();
    const f32 R = GetFightRange(m_hOwner);
    int n = 0;
    for (int i = 0; i < m_aKnownObjects.Count(); ++i)
    {
        const Handle<Entity> hEntity = m_aKnownObjects[i].m_hEntity;
        // The party leader and every entity that is not a plain actor are skipped.
        if (!Present(hEntity) || !IsPlainActor(*hEntity) || hLeader.Ptr() == static_cast<ControlledObject*>(hEntity.Ptr()))
            continue;
        const Vector3 d = hEntity->Center() - owner.Center();
        const f32 fDist = d.Length();
        // Only actors strictly inside the fight range count.
        if (fDist >= R)
            continue;
        const f32 b = CalcBearingToObject(Handle<BaseObject>(m_hOwner), Handle<BaseObject>(hEntity));
        // Only actors ahead count: a bearing below π/2 or above 3π/2.
        if (!(b < VEK_HALF_PI || b > 3.0f * VEK_HALF_PI))
            continue;
        // n counts every actor ahead, including those that add nothing below, so they still lower
        // the average.
        ++n;
        // The ranges passed give weight 1 straight ahead (bearing 0 or kTwoPi) and 0 at π/2 and
        // 3π/2.
        const f32 w = b < VEK_HALF_PI ? MapRange(b, 0.0f, VEK_HALF_PI, 1.0f, 0.0f)
                                      : MapRange(b, 3.0f * VEK_HALF_PI, kTwoPi, 0.0f, 1.0f);
        // An actor at the owner's very centre gives no direction.
        if (!(fDist > 0.0f))
            continue;
        // The unit direction from the owner to the neighbour.
        const Vector3 u = d * (1.0f / fDist);
        const Vector3 v = static_cast<const Actor&>(*hEntity).m_vVelocity - owner.m_vVelocity;
        const f32 fSpeed = v.Length();
        if (!(fSpeed > 0.0f))
        {
            sum = sum + u * (R * w);
            continue;
        }
        // The cosine of two unit vectors passes 1 by a rounding when they are parallel: that is
        // the parallel's angle; only a cosine further out (or none) is reported.
        const f32 c = owner.m_qDirection.GetHeadingDirection().GetNormalised().DotProduct(v * (1.0f / fSpeed));
        if (!(std::fabs(c) <= 1.0f + kCosineRounding))
        {
            AssertDialog("vek_fabs(x)<=1.f", __FILE__, __LINE__);
            continue;
        }
        // The clamp keeps acos defined for cosines that pass 1 only within the rounding allowance.
        const f32 fAlpha = std::acos(std::clamp(c, -1.0f, 1.0f));
        // Only relative motion more than a right angle off the owner's heading adds; at α = π, the
        // far end of the range passed, the factor is 1 and the term is R*w.
        if (fAlpha > VEK_HALF_PI)
            sum = sum + u * (R * MapRange(fAlpha, VEK_HALF_PI, VEK_PI, 0.0f, 1.0f) * w);
    }
    // With no actor ahead, sum is left exactly as the caller gave it.
    if (n > 0)
        sum = sum * (1.0f / f32(n));
}

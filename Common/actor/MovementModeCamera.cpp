// The follow camera's rules of the movement modes: the lean every mode applies, the yaw of the
// modes that steer about the vertical axis, the pitch that follows the terrain ahead (Upright) or
// the flight path (Ballistic), and the terrain search behind it.

#include <algorithm>
#include <cmath>

#include "Common/actor/Actor.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/Evaluator.h"
#include "Common/actor/MovementMode.h"
#include "Common/effects/ContainContext.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/math/MathFunctions.h"
#include "Common/scene/Scene.h"

namespace
{
// The caller's defaults of the tuning values, used when no item applies.
constexpr f32 kDefaultDamping = 0.9f;
constexpr f32 kDefaultPitchRate = VEK_PI;
constexpr f32 kDefaultPitchMin = 1.5533431f;  // 89 degrees
constexpr f32 kDefaultPitchMax = -1.5533431f; // -89 degrees
constexpr f32 kDefaultLockonMin = -1.5533431f;
constexpr f32 kDefaultLockonMax = 1.5533431f;
constexpr f32 kDefaultPitchMid = 0.0f;
constexpr f32 kDefaultSearch = 100.0f; // distance, raise, drop and centre height
constexpr f32 kDefaultSearchWidth = 25.0f;
// Surfaces of this material bit do not stop the terrain search.
constexpr u32 kSearchRejectedMaterial = 0x20;

Quat Rz(f32 a)
{
    Quat q = Quat::I;
    q.Rotate(Z_AXIS, a);
    return q;
}

f32 Blended(const MovementMode& mode, const Actor& actor, MMItemAccessor pfn, const Class* pClass, f32 fDefault)
{
    return GetMMInfoBlendedFloat(mode, actor, pfn, pClass, fDefault);
}

// A value limited: below lo it becomes lo, otherwise above hi it becomes hi.
f32 Limit(f32 v, f32 lo, f32 hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The actor's yaw for the camera rules, of its root's rotation: the turn about the vertical (the
// twist about Z). The Euler yaw would do for an upright root, but it jumps by pi as the
// rotation's pitch passes straight up or down, and a root that stands turned on its side does
// that under the smallest change, such as a flight's pitched base: the camera would swing round
// to the front. The twist has no such jump (it is undefined only for a root upside down).
f32 ActorYaw(const Quat& qRoot)
{
    return NormaliseAngle(2.0f * std::atan2(qRoot.z, qRoot.w));
}

// The yaw part of the Z-axis camera rule, after the lean: true when the actor is locked on.
bool ZAxisCameraYaw(const MovementMode& mode, Actor& actor, Quat& qResult)
{
    const Pose root = actor.RootPose();
    const f32 fActorYaw = ActorYaw(root.Qrot);
    Vector3 vTarget;
    if (!actor.GetLockonTarget(vTarget))
    {
        qResult = Rz(NormaliseAngle(actor.m_qDirection.GetEuler(Z_AXIS) - fActorYaw)) * qResult;
        return false;
    }
    const Vector3 d = vTarget - root.Pos;
    qResult = Rz(NormaliseAngle(d.Yaw() - fActorYaw)) * qResult;
    const f32 lo = Blended(mode, actor, GetPitchLockonMinCB, CLASSOF(MMItemAxis), kDefaultLockonMin);
    const f32 hi = Blended(mode, actor, GetPitchLockonMaxCB, CLASSOF(MMItemAxis), kDefaultLockonMax);
    qResult = WithPitch(qResult, Limit(d.Pitch(), lo, hi));
    return true;
}

// The Z-axis rule with its pitch: unless locked on, the camera's pitch damped toward the target
// the mode gives.
template <class TargetPitch>
bool ZAxisCameraWithPitch(const MovementMode& mode, const Handle<AnimObject>& hActor, f32 fDT, const Quat& qCurrent,
                          Quat& qResult, TargetPitch targetPitch)
{
    Actor* pActor = ModeActor(hActor);
    if (!pActor)
        return false;
    LeanCameraDir(*pActor, qResult);
    if (ZAxisCameraYaw(mode, *pActor, qResult))
        return true;
    const f32 fCurrent = qCurrent.GetEuler(X_AXIS);
    qResult = WithPitch(qResult, DampedPitch(mode, *pActor, fCurrent, targetPitch(*pActor), fDT));
    return true;
}
}

Quat WithPitch(const Quat& q, f32 fPitch)
{
    Vector3 e = q.GetEuler();
    e.x = fPitch;
    return Quat().FromEuler(e);
}

f32 DampedPitch(const MovementMode& mode, const Actor& actor, f32 fCurrent, f32 fTarget, f32 fDT)
{
    const f32 fDamp = Blended(mode, actor, GetPitchDampingCB, CLASSOF(MMItemAxis), kDefaultDamping);
    const f32 fRate = Blended(mode, actor, GetPitchRateCB, CLASSOF(MMItemAxis), kDefaultPitchRate);
    const f32 p = fCurrent * (1.0f - fDamp) + fTarget * fDamp;
    return Limit(p, fCurrent - fRate * fDT, fCurrent + fRate * fDT);
}

bool LeanCameraDir(const Actor& actor, Quat& qResult)
{
    const auto* pLean = static_cast<const ActorEventMotionLean*>(actor.FirstMotion(ActorEventClassID::kLean));
    if (!pLean || !pLean->m_LeanFlags.TestFlags(ActorEventMotionLean::CAMERA_FOLLOWS))
        return false;
    Quat qLean = pLean->m_qLean;
    if (const ActorEventAction* pBlend =
            actor.StartedAction(ActorEventClassID::kMidblend, ActorEventClassID::kTransition))
        qLean = qLean.SlerpNear(pLean->m_qLeanStart, pBlend->GetT());
    qResult = qResult * qLean;
    return true;
}

bool MovementModeNone::GetCameraDir(const Handle<AnimObject>& hActor, f32, const Vector3&, const Quat&,
                                    Quat& qResult) const
{
    const Actor* pActor = ModeActor(hActor);
    return pActor && LeanCameraDir(*pActor, qResult);
}

bool MovementModeZAxis::GetCameraDir(const Handle<AnimObject>& hActor, f32, const Vector3&, const Quat&,
                                     Quat& qResult) const
{
    Actor* pActor = ModeActor(hActor);
    if (!pActor)
        return false;
    LeanCameraDir(*pActor, qResult);
    ZAxisCameraYaw(*this, *pActor, qResult);
    return true;
}

bool MovementModeUpright::GetCameraDir(const Handle<AnimObject>& hActor, f32 fDT, const Vector3&, const Quat& qCurrent,
                                       Quat& qResult) const
{
    return ZAxisCameraWithPitch(*this, hActor, fDT, qCurrent, qResult,
                                [this, fDT](Actor& actor) { return CalcPitch(actor, fDT); });
}

bool MovementModeBallistic::GetCameraDir(const Handle<AnimObject>& hActor, f32 fDT, const Vector3&,
                                         const Quat& qCurrent, Quat& qResult) const
{
    return ZAxisCameraWithPitch(*this, hActor, fDT, qCurrent, qResult, [this](Actor& actor) {
        const auto* pFlight =
            static_cast<const ActorEventMotionBallistic*>(actor.FirstMotion(ActorEventClassID::kBallistic));
        if (!pFlight)
            return 0.0f;
        const f32 lo = Blended(*this, actor, GetPitchMinCB, CLASSOF(MMItemAxis), kDefaultPitchMin);
        const f32 hi = Blended(*this, actor, GetPitchMaxCB, CLASSOF(MMItemAxis), kDefaultPitchMax);
        return Limit(pFlight->CalcBallisticVel(pFlight->m_fElapsed).Pitch(), lo, hi);
    });
}

bool MovementModeClimbing::GetCameraDir(const Handle<AnimObject>& hActor, f32, const Vector3&, const Quat&,
                                        Quat& qResult) const
{
    Actor* pActor = ModeActor(hActor);
    if (!pActor)
        return false;
    LeanCameraDir(*pActor, qResult);
    const Pose root = pActor->RootPose();
    Vector3 vTarget;
    if (!pActor->GetLockonTarget(vTarget))
        return false;
    qResult = Rz(NormaliseAngle((vTarget - root.Pos).Yaw() - ActorYaw(root.Qrot))) * qResult;
    return true;
}

bool MovementModeFreeform::GetCameraDir(const Handle<AnimObject>& hActor, f32, const Vector3&, const Quat&,
                                        Quat& qResult) const
{
    Actor* pActor = ModeActor(hActor);
    if (!pActor)
        return false;
    LeanCameraDir(*pActor, qResult);
    qResult = qResult * (pActor->RootPose().Qrot.GetConjugate() * pActor->m_qDirection);
    return true;
}

f32 MovementModeUpright::CalcPitch(Actor& actor, f32) const
{
    const Vector3 h = actor.m_qDirection.GetHeadingDirection();
    const MMItem* pItem = GetMMItem(actor.mSkel);
    const bool bInverted = pItem && pItem->DynamicClass()->IsA(CLASSOF(MMItemUpright)) &&
                           static_cast<const MMItemUpright*>(pItem)->m_Flags.TestFlags(MMItemUpright::INVERTED_SEARCH);
    const f32 fDist = Blended(*this, actor, GetSearchDistCB, CLASSOF(MMItemUpright), kDefaultSearch);
    const f32 fRaise = Blended(*this, actor, GetSearchRaiseCB, CLASSOF(MMItemUpright), kDefaultSearch);
    const f32 fCentre = Blended(*this, actor, GetCenterHeightCB, CLASSOF(MMItemUpright), kDefaultSearch);
    const f32 fPitchMin = Blended(*this, actor, GetPitchMinCB, CLASSOF(MMItemAxis), kDefaultPitchMin);

    Handle<Actor> hSelf(&actor);
    FuserData filter;
    filter.m_dwFlags = FuserData::NO_ACTOR_CHILDREN | FuserData::NO_NON_TRAVERSABLE;
    filter.m_phActor = &hSelf;

    const Vector3 vStart = actor.RootPose().Pos;
    const Vector3 vDelta = h * fDist + (bInverted ? Vector3(0.0f, 0.0f, fCentre - fRaise)
                                                  : Vector3(0.0f, 0.0f, fRaise - fCentre));
    Scene* pScene = dynamic_cast<Scene*>(actor.GetScene().Ptr());
    if (!pScene)
        return fPitchMin;
    RayCollisionContext ray;
    ray.m_Ray.Start = vStart;
    ray.m_Ray.Delta = vDelta;
    ray.m_dwFlags = CollisionContext::ANY_HIT;
    ray.m_dwRejected |= kSearchRejectedMaterial;
    ray.m_pfnCallback = FuserCB;
    ray.m_pCallbackData = &filter;
    ray.SetupContext(true);
    if (pScene->Collide(ray, Handle<BaseObject>(&actor)))
        return fPitchMin;

    const f32 fDrop = Blended(*this, actor, GetSearchDropCB, CLASSOF(MMItemUpright), kDefaultSearch);
    const f32 fWidth = Blended(*this, actor, GetSearchWidthCB, CLASSOF(MMItemUpright), kDefaultSearchWidth);
    const f32 fMid = Blended(*this, actor, GetPitchMidCB, CLASSOF(MMItemUpright), kDefaultPitchMid);
    const f32 fTotal = fDrop + fRaise;
    const Vector3 vEnd = vStart + vDelta;

    ContainContext box;
    box.Reset();
    Quat qBox = actor.m_qDirection;
    qBox.Rotate(Z_AXIS, VEK_PI / 4.0f);
    if (!bInverted)
        qBox.Rotate(X_AXIS, VEK_PI);
    box.m_Box.m = Matrix3::I;
    box.m_Box.m.SetRotation(qBox);
    box.m_Box.m.SetTranslation(vEnd + Vector3(0.0f, 0.0f, bInverted ? fTotal / 2.0f : -fTotal / 2.0f));
    box.m_Box.size = Vector3(fWidth, fWidth, fTotal / 2.0f);
    box.m_dwFlags = CollisionContext::ANY_HIT;
    box.m_dwRejected |= kSearchRejectedMaterial;
    box.m_pfnCallback = FuserCB;
    box.m_pCallbackData = &filter;

    Scene::ContainSearchContext search;
    search.m_dwRootID = u32(actor.SceneRootID());
    const int n = int(fTotal);
    search.m_nLimit[2] = n >= 2 ? int(std::floor(std::log2(f32(n)))) : 0;
    search.m_nDepthAxis = 2;
    search.m_bHitTest = 1;
    f32 fRatio = 1.0f;
    if (pScene->ContainSearch(search, box) && fTotal > 0.0f)
        fRatio = std::clamp((box.m_Box.m.GetTranslation() - vEnd).Length() / fTotal, 0.0f, 1.0f);

    const f32 fSplit = fRaise / (fRaise + fDrop);
    if (fRatio > fSplit)
    {
        const f32 fPitchMax = Blended(*this, actor, GetPitchMaxCB, CLASSOF(MMItemAxis), kDefaultPitchMax);
        return fMid + (fRatio - fSplit) / (1.0f - fSplit) * (fPitchMax - fMid);
    }
    return fPitchMin + fRatio / fSplit * (fMid - fPitchMin);
}

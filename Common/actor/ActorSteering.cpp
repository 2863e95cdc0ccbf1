// The actor's control, lock-on and steering queries: who drives it, what it is locked on, where
// its contacts are, what its state's movement mode says about the desired and the camera
// direction, and what its head looks at when nothing else directs it. Lock-on, player and AI
// controllers belong to the libraries above; until their classes register, an actor has none of
// them and the queries answer accordingly.

#include "Common/actor/Actor.h"
#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/ActorServices.h"
#include "Common/actor/LockonController.h"
#include "Common/actor/MovementMode.h"
#include "Common/anim/AnimState.h"
#include "Common/anim/Skeleton.h"
#include "Common/scene/Camera.h"
#include "Common/scene/Scene.h"

namespace
{
// Used as the scene search callback. It hands back the object itself for an actor that holds a
// player controller, and a null handle for anything else. The box and user pointer are not read.
Handle<BaseTarget> PlayerActorCB(Handle<BaseTarget> hObject, const AxisAlignedBoundingBox*, void*)
{
    auto* pActor = dynamic_cast<Actor*>(hObject.Ptr());
    if (pActor && pActor->GetController(Actor::kPlayerControllerClassID).IsValid())
        return hObject;
    return Handle<BaseTarget>();
}

// The actor's controller of the registered class; null when the class is not registered or the
// actor has none.
Handle<BaseController> ControllerOfClass(const Actor& actor, u32 dwClassID)
{
    // Class::Find gives null for an unregistered class, so an actor reports no controller of it
    // and no search by class is attempted.
    const Class* pClass = Class::Find(dwClassID);
    return pClass ? actor.GetControllerIsA(pClass) : Handle<BaseController>();
}

// Makes a controller of the class and attaches it at priority 0 unless the actor has one.
void EnsureController(Actor& actor, u32 dwClassID)
{
    // An existing controller of the class is kept, so repeated calls create at most one.
    if (actor.GetController(dwClassID).IsValid())
        return;
    // Creation may fail for a class nobody registered; the actor is then simply left without that
    // controller.
    const Handle<BaseController> hController = BaseController::Create(dwClassID);
    if (hController.IsValid())
        hController->SetOwner(Handle<ControlledObject>(&actor), 0);
}

void DestroyController(Actor& actor, u32 dwClassID)
{
    const Handle<BaseController> hController = actor.GetController(dwClassID);
    if (hController.IsValid())
        hController->Destroy();
}
}

// ---------------------------------------------------------------------------------------------
// Control and lock-on

Handle<Actor> Actor::FindPlayerActor()
{
    const Handle<SceneBase> hScene = ActorServices::Get().GameScene();
    if (!hScene.IsValid())
        return Handle<Actor>();
    // The scene's actors are searched with the callback above. The result goes back through
    // dynamic_cast, so a null or non-actor result becomes a null actor handle.
    const Handle<BaseTarget> hFound = hScene->ContainObjects(CLASSOF(Actor), PlayerActorCB, nullptr, nullptr);
    return Handle<Actor>(dynamic_cast<Actor*>(hFound.Ptr()));
}

void Actor::SetPlayerController(bool bPlayer)
{
    // The player and AI controllers are swapped. The wanted one is ensured first and the other
    // destroyed after it, so each call leaves at most one of the pair.
    if (bPlayer)
    {
        EnsureController(*this, kPlayerControllerClassID);
        DestroyController(*this, kAIControllerClassID);
        return;
    }
    DestroyController(*this, kPlayerControllerClassID);
    EnsureController(*this, kAIControllerClassID);
}

Handle<LockonController> Actor::GetLockonController() const
{
    // The player lock-on class is tried before the general one, and the first valid match wins.
    // The IsA check is what makes the static_cast below sound, since a controller found by class
    // ID might not derive from LockonController.
    for (const u32 dwClassID : {LockonController::kPlayerLockonClassID, LockonController::kLockonClassID})
    {
        const Handle<BaseController> hController = ControllerOfClass(*this, dwClassID);
        if (hController.IsValid() && hController->IsA(CLASSOF(LockonController)))
            return Handle<LockonController>(static_cast<LockonController*>(hController.Ptr()));
    }
    return Handle<LockonController>();
}

bool Actor::IsLockon() const
{
    return GetLockonController().IsValid();
}

bool Actor::GetLockonTarget(Vector3& vOut)
{
    const Handle<LockonController> hLockon = GetLockonController();
    if (!hLockon.IsValid())
        return false;
    // Both a lock-on controller and its manipulate controller are needed. The heading is asked for
    // relative to the active anchor's position, and only its position is handed back.
    const Handle<ManipulateController> hManipulate = hLockon->GetManipulate();
    if (!hManipulate.IsValid())
        return false;
    ManipulateHeadingInfo info;
    hManipulate->GetHeading(info, GetActiveAnchorPos());
    vOut = info.m_vPos;
    return true;
}

bool Actor::IsLookat() const
{
    if (!IsLockon())
        return false;
    const Handle<Camera> hCamera = FollowingCamera();
    // A lookat is a lock-on while the following camera is in lock-on mode. Without a following
    // camera the answer is false.
    return hCamera.IsValid() && hCamera->m_nMode == Camera::MODE_LOCK_ON;
}

const Vector3& Actor::GetActiveAnchorPos() const
{
    // Without an active anchor the base pose position stands in.
    return m_pActiveAnchor ? m_pActiveAnchor->m_Pos.m_vWorld : m_BasePose.Pos;
}

const Vector3& Actor::GetNextAnchorPos() const
{
    // The fallbacks chain: next anchor, then active anchor, then base pose position.
    return m_pNextAnchor ? m_pNextAnchor->m_Pos.m_vWorld : GetActiveAnchorPos();
}

// ---------------------------------------------------------------------------------------------
// Movement mode

const MovementMode* Actor::GetCurrMovementMode() const
{
    const AnimState* pState = GetCurrAnimState();
    return pState ? pState->m_pMovementMode : nullptr;
}

u32 Actor::GetCurrMovementModeClassID() const
{
    const MovementMode* pMode = GetCurrMovementMode();
    // Gives 0 when there is no current state or the state has no movement mode.
    return pMode ? pMode->DynamicClass()->m_dwID : 0;
}

void Actor::UpdateDesiredDirection(InputState& input, Quat& qDesired)
{
    const MovementMode* pMode = GetCurrMovementMode();
    // The movement mode is asked only when GetAnimState() is at least 1. Otherwise qDesired is
    // left as the caller passed it.
    if (pMode && GetAnimState() >= 1)
        pMode->UpdateDesiredDirection(Handle<AnimObject>(this), input, qDesired);
}

bool Actor::GetTorsoTwist(f32& fHeading, f32& fTwist)
{
    const MovementMode* pMode = GetCurrMovementMode();
    // Gives false, with the outputs untouched, when the current state has no movement mode.
    return pMode && pMode->GetTorsoTwist(Handle<AnimObject>(this), fHeading, fTwist);
}

bool Actor::GetCameraDir(f32 fDT, const Vector3& vTarget, const Quat& qCurrent, Quat& qOut)
{
    const MovementMode* pMode = GetCurrMovementMode();
    return pMode && pMode->GetCameraDir(Handle<AnimObject>(this), fDT, vTarget, qCurrent, qOut);
}

// ---------------------------------------------------------------------------------------------
// What the movement modes read

Pose Actor::RootPose() const
{
    // Bone 0's built matrix is used with its scale removed, so the pose carries only position and
    // rotation. The base pose stands in when that matrix is not built.
    const Matrix3* pRoot = BuiltBoneMatrix(0);
    if (!pRoot)
        return m_BasePose;
    Matrix3 m = *pRoot;
    m.RemoveScale();
    return m.GetTransform();
}

const ActorEventActionTransition* Actor::RunningTransition() const
{
    // The transition-class started action is cast to a transition. A null result stays null.
    return static_cast<const ActorEventActionTransition*>(
        StartedAction(ActorEventClassID::kTransition, ActorEventClassID::kTransition));
}

ActorEventMotion* Actor::FirstMotion(u32 dwClassID) const
{
    // Finds the first motion of the class with any signature; null when the actor has no motion
    // chain.
    return m_pMotion ? m_pMotion->FindFirstMotion(dwClassID, ActorEventMotion::kAnySignature) : nullptr;
}

const ControllerMap* Actor::GetControllerMap(int iMap) const
{
    const Skeleton* pSkeleton = GetSkeleton();
    // No skeleton, or an index outside the skeleton's controller maps, gives null.
    if (!pSkeleton || iMap < 0 || iMap >= pSkeleton->m_aControllerMaps.Count())
        return nullptr;
    return &pSkeleton->m_aControllerMaps[iMap];
}

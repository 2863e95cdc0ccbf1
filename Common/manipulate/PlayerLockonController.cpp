// The player's lock-on: the step (aim and release), the aim's start and its ray, the choice and
// its effect, the eye's chain and the record. The markers are in PlayerLockonMarkers.cpp.

#include "Common/manipulate/PlayerLockonController.h"

#include <algorithm>
#include <cmath>

#include "Common/actor/Actor.h"
#include "Common/actor/Evaluator.h"
#include "Common/anim/DOFcompositor.h"
#include "Common/anim/PACWithTarget.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Diagnostics.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/input/InputDevice.h"
#include "Common/input/InputManager.h"
#include "Common/manipulate/ManipulateObjectController.h"
#include "Common/math/MathFunctions.h"
#include "Common/object/SceneBase.h"
#include "Common/scene/Camera.h"
#include "Common/scene/Scene.h"

// Registered as a subclass of TargetLockonController, so that class's messages and record are the
// base of its own.
VEK_DEFINE_CLASS(PlayerLockonController, TargetLockonController, CLASS_PLAYER_LOCKON_CONTROLLER,
                 "PlayerLockonController")

LockonTuning PlayerLockonController::sm_Tuning;

namespace
{
// The ray's query: faces receive their owner's handle and root ID.
constexpr u32 kAimQuery = CollisionContext::OWNER_HANDLE | CollisionContext::ROOT_ID;

// The stick's axis bent by the exponent, keeping its sign.
f32 Bend(f32 axis, f32 exponent)
{
    // Example: axis -0.5 with exponent 2 gives 0.25, returned as -0.25.
    const f32 bent = std::pow(std::fabs(axis), exponent);
    return axis < 0.0f ? -bent : bent;
}

f32 ClampPitch(f32 pitch)
{
    const LockonTuning& t = PlayerLockonController::sm_Tuning;
    return std::clamp(pitch, t.m_fMinPitch, t.m_fMaxPitch);
}

// An object the player may lock onto: flagged lockable and, when animated, one the character can
// manipulate.
// An actor whose skeleton was refused as the project loaded has no eye to aim from (its objects
// build nothing): it does not aim or lock on.
bool HasRefusedSkeleton(const Actor& actor)
{
    // A skeleton index that is not valid counts as not refused.
    return Skeletons.Valid(actor.mSkel) && Skeletons[actor.mSkel].m_bRefused;
}

bool IsLockable(BaseObject& object, const Handle<Actor>& actor)
{
    // An object without the flags variable, or without kLockable in it, is never lockable. A
    // lockable object that is not animated always passes.
    Flags flags(0);
    if (!object.GetVarFlags(PlayerLockonController::kObjectFlagsVar, flags) ||
        !flags.TestFlags(PlayerLockonController::kLockable))
        return false;
    return !object.IsA(CLASSOF(AnimObject)) ||
           static_cast<AnimObject&>(object).CanManipulate(Handle<AnimObject>(actor));
}
}

void PlayerLockonController::Init(Handle<Actor> actor)
{
    // Joins with no target entity and the land lock off. CreateLandLock runs after the flag is
    // cleared.
    TargetLockonController::Init(actor, Handle<Entity>());
    m_bLandLock = 0;
    CreateLandLock();
}

void PlayerLockonController::GetEffectTarget(bool& bLand, Handle<Entity>& hEntity, Pose& pose)
{
    bLand = m_bLandLock != 0;
    hEntity = m_hTarget;
    pose = m_LandPose;
}

Actor* PlayerLockonController::OwnerActor() const
{
    const Handle<ControlledObject> owner = GetOwner();
    return owner.IsValid() && owner->IsA(CLASSOF(Actor)) ? static_cast<Actor*>(owner.Ptr()) : nullptr;
}

Camera* PlayerLockonController::ActiveCamera() const
{
    const Handle<SceneBase> scene = GetScene();
    if (scene.IsNull() || !scene->IsA(CLASSOF(Scene)))
        return nullptr;
    const Handle<Camera> camera = static_cast<Scene&>(*scene).GetActiveCamera();
    // Null when the scene is not a Scene, when there is no active camera, or when the camera is
    // destroyed.
    return camera.IsValid() && !camera->IsDestroyed() ? camera.Ptr() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// The step

void PlayerLockonController::PostAnimate(float dt)
{
    Actor* owner = OwnerActor();
    // Only a player-controlled actor with a usable skeleton steps. A current manipulate-object
    // controller on the owner suspends the step.
    if (!owner || owner->GetController(CLASS_PLAYER_CONTROLLER).IsNull() || HasRefusedSkeleton(*owner))
        return;
    const Handle<BaseController> manip = owner->GetController(CLASS_MANIPULATE_OBJECT_CONTROLLER);
    if (manip.IsValid() && static_cast<ManipulateObjectController&>(*manip).IsCurrent())
        return;
    const Handle<BaseController> self = KeepAlive();
    Camera* camera = ActiveCamera();
    InputDevice* device = InputManager::sm_pCurrentDevice;
    const bool bHeld = device && device->m_commandButtons.TestFlags(1u << kLockonBit);
    bool bPressed = false;
    if (device)
    {
        History& history = device->m_ButtonHistory;
        // The press is consumed, so no other reader of the history sees it again.
        const int press = history.Test(kLockonBit, dt, History::EVENT_PRESSED, -1, true);
        if (press >= 0)
        {
            history.m_aHistory[press].m_ControlFlags.SetFlags(History::EVENT_CONSUMED);
            // A press counts only when the command is up again: a tap within the step.
            bPressed = !bHeld;
        }
    }
    if (bHeld || bPressed)
        Aim(dt, camera);
    // A press counts only with the command up, so a tap both aims and lets go.
    if (!bHeld && !Release(camera))
        return;
    AnimateLandLock(dt);
}

void PlayerLockonController::Aim(float dt, Camera* camera)
{
    m_bAimed = 1;
    const InputDevice* device = InputManager::sm_pCurrentDevice;
    if (device && !device->m_commandButtons.TestFlags(1u << kDeadStickBit))
    {
        const Vector3& stick = device->m_Axis[InputDevice::AXIS_MAIN].m_vFilteredAxis;
        // Example: dt 0.1, bent x 0.5 and a yaw rate of 2 add 0.1 to the yaw. The pitch moves
        // against the stick's y and is clamped.
        const f32 x = Bend(stick.x, sm_Tuning.m_fNonLinearity);
        const f32 y = Bend(stick.y, sm_Tuning.m_fNonLinearity);
        m_fYaw = NormaliseAngle(m_fYaw + dt * x * sm_Tuning.m_fMaxYawRate);
        m_fPitch = ClampPitch(m_fPitch - dt * y * sm_Tuning.m_fMaxPitchRate);
    }
    if (!camera)
        return;
    // On the first aiming step, the ray starts from the owner's pose and the camera blends in.
    // Targets are searched only after the blend ends.
    if (camera->m_nMode != Camera::MODE_LOCK_ON)
    {
        ChooseInitialRay();
        camera->SetMode(Camera::MODE_LOCK_ON, sm_Tuning.m_fCameraBlendInTime);
    }
    else if (!camera->TestFlags(Camera::BLENDING))
    {
        // Aiming drops any lock.
        SetManipulate(Handle<ManipulateController>(), false);
        FindLockOnTarget();
    }
}

bool PlayerLockonController::Release(Camera* camera)
{
    const bool bInAim = camera && camera->m_nMode == Camera::MODE_LOCK_ON;
    const bool bWasBlending = bInAim && camera->TestFlags(Camera::BLENDING);
    // The camera always blends back to follow on release.
    if (bInAim)
        camera->SetMode(Camera::MODE_FOLLOW, sm_Tuning.m_fCameraBlendOutTime);
    if (const Handle<ManipulateController> lock = GetManipulate(); lock.IsValid())
    {
        // Kept when a choice was made; a tap shorter than the blend-in lets go.
        if (!bWasBlending && (m_hTarget.IsValid() || m_bLandLock))
            return true;
        UnlockMessage(lock);
        Destroy();
        return false;
    }
    // The initial ray is chosen here only when no aiming step ran.
    if (!m_bAimed)
    {
        ChooseInitialRay();
        if (camera)
            camera->SetMode(Camera::MODE_FOLLOW, sm_Tuning.m_fCameraBlendOutTime);
    }
    FindLockOnTarget();
    if (m_hTarget.IsValid())
    {
        RequestManipulate(Handle<BaseObject>(m_hTarget));
        // The target is kept only if the request produced a manipulation.
        if (GetManipulate().IsValid())
            return true;
    }
    else if (m_bLandLock)
    {
        // Any current manipulation is cleared before the landscape controller takes its place.
        SetManipulate(Handle<ManipulateController>(), true);
        Handle<ManipulateLandscapeController> land;
        land = Create(CLASS_MANIPULATE_LANDSCAPE_CONTROLLER);
        Actor* owner = OwnerActor();
        if (land.IsValid() && owner)
        {
            land->Init(Handle<Actor>(owner), m_LandPose);
            m_hManipulate = land;
            return true;
        }
    }
    // Nothing was chosen or made, so the controller ends and the step stops.
    Destroy();
    return false;
}

// ---------------------------------------------------------------------------------------------
// The aim

void PlayerLockonController::ChooseInitialRay()
{
    Actor* owner = OwnerActor();
    if (!owner)
        return;
    // Rebuilt, so that the eye's chain and the aim's origin are those of the pose now.
    owner->mGeneralFlags.ClearFlags(AnimObject::GF_MATRICES_VALID);
    owner->Matrices();
    Vector3 point;
    bool bPoint = false;
    // The aim goes to the current lock's point: the land pose, or the target's bounds centre.
    // Failing that, it goes to the look-at controller's target. Failing that, it follows the
    // owner's reference rotation.
    if (GetManipulate().IsValid() && (m_bLandLock || m_hTarget.IsValid()))
    {
        point = m_bLandLock ? m_LandPose.Pos : m_hTarget->m_Bounds.Center();
        bPoint = true;
    }
    else if (const Handle<BaseController> look = owner->GetController(CLASS_PAC_LOOK_AT); look.IsValid())
        bPoint = static_cast<PACWithTarget&>(*look).GetTarget(point);
    if (bPoint)
    {
        // The direction is measured from m_vAimOrigin, which CompositeMatrices sets from the eye
        // chain.
        const Vector3 toward = point - m_vAimOrigin;
        m_fYaw = toward.Yaw();
        m_fPitch = toward.Pitch();
    }
    else
    {
        const Vector3 euler = owner->GetRefPose(0).Qrot.GetEuler();
        m_fYaw = euler.z;
        m_fPitch = euler.x;
    }
    m_fYaw = NormaliseAngle(m_fYaw);
    m_fPitch = ClampPitch(m_fPitch);
}

void PlayerLockonController::FindLockOnTarget()
{
    const Handle<Actor> owner(OwnerActor());
    const Handle<SceneBase> scene = owner.IsValid() ? owner->GetScene() : Handle<SceneBase>();
    if (owner.IsNull() || scene.IsNull())
    {
        SetTarget(Handle<Entity>(), kNoRoot);
        return;
    }
    RayCollisionContext ray;
    ray.m_Ray.Start = m_vAimOrigin;
    // The ray reaches sm_Tuning.m_fMaxDistance from the aim origin along the current pitch and
    // yaw. The owner is passed to Collide and to the callback.
    ray.m_Ray.Delta.FromPolar(m_fPitch, m_fYaw, sm_Tuning.m_fMaxDistance);
    ray.SetupContext(true);
    ray.m_dwFlags |= kAimQuery;
    ray.m_pfnCallback = NoActorChildrenCB;
    // The callback data points at the local handle, which lives only through Collide.
    ray.m_pCallbackData = const_cast<Handle<Actor>*>(&owner);
    if (!scene->Collide(ray, Handle<BaseObject>(owner)))
    {
        SetTarget(Handle<Entity>(), kNoRoot);
        return;
    }
    const Handle<BaseObject> hit = ray.m_HitFace.m_hObject;
    // A face with no object is landscape. Its land pose sits at the hit point, turned so that +Z
    // lies along the hit normal, and its root ID shows the land lock.
    if (hit.IsNull())
    {
        ray.CalcHitPoint();
        ray.CalcHitNormal();
        m_LandPose.Pos = ray.m_vHitPoint;
        m_LandPose.Qrot.FromVectorVector(Vector3(0.0f, 0.0f, 1.0f), ray.m_vHitNormal);
        SetTarget(Handle<Entity>(), ray.m_HitFace.m_dwRootID);
        return;
    }
    Handle<Entity> entity;
    entity = hit;
    // A hit object that is not a lockable Entity clears the target rather than keeping the last
    // one.
    if (entity.IsValid() && IsLockable(*entity, owner))
        SetTarget(entity, ray.m_HitFace.m_dwRootID);
    else
        SetTarget(Handle<Entity>(), kNoRoot);
}

void PlayerLockonController::SetTarget(Handle<Entity> entity, u32 rootID)
{
    m_hTarget.Validate();
    if (m_hTarget.IsValid())
    {
        // The same entity again changes nothing, and its effect is not replayed.
        if (m_hTarget == entity)
            return;
        TargetEffect(false);
    }
    else if (rootID == kNoRoot && m_bLandLock)
        HideLandLock();
    m_hTarget = entity;
    if (entity.IsValid())
    {
        if (m_bLandLock)
            HideLandLock();
        TargetEffect(true);
    }
    else if (rootID != kNoRoot)
        ShowLandLock(rootID);
}

void PlayerLockonController::TargetEffect(bool bOn)
{
    if (m_hTarget.IsNull() || m_hTarget->IsDestroyed())
        return;
    const Handle<ControlledObject> owner = GetOwner();
    Entity& target = *m_hTarget;
    if (bOn)
    {
        // GF_LOCKON_EFFECT makes the on and off messages go once per change. The entity marker is
        // shown on every on call.
        if (!target.mGeneralFlags.TestFlags(GF_LOCKON_EFFECT))
        {
            target.mGeneralFlags.SetFlags(GF_LOCKON_EFFECT);
            target.MessagePost(owner, MSG_EFFECT_ON, nullptr, false, 0.0f);
        }
        ShowEntityLock();
        return;
    }
    if (target.mGeneralFlags.TestFlags(GF_LOCKON_EFFECT))
    {
        target.MessagePost(owner, MSG_EFFECT_OFF, nullptr, false, 0.0f);
        target.mGeneralFlags.ClearFlags(GF_LOCKON_EFFECT);
    }
    // The marker is removed only if shown, and the shown flag is cleared either way.
    if (m_bEntityMarkerShown && m_hEntityMarker.IsValid())
        m_hEntityMarker->RemoveFromScene(false);
    m_bEntityMarkerShown = 0;
}

// ---------------------------------------------------------------------------------------------
// The eye

void PlayerLockonController::CompositeDOF(DOFcompositor& dof)
{
    const Actor* owner = OwnerActor();
    if (!owner || !Skeletons.Valid(owner->mSkel))
        return;
    const Skeleton& skeleton = Skeletons[owner->mSkel];
    const int b = skeleton.nLookAtBone;
    // The scratch holds the bones up to the look-at bone, which must be one of the skeleton's.
    Pose scratch[AnimObject::kMaxBones];
    // The error is reported once per controller, and the eye chain is left as it was.
    if (b >= skeleton.Bones.Count() || b >= AnimObject::kMaxBones)
    {
        if (!m_bBadLookAtReported)
            ErrorDialog("PlayerLockonController: the skeleton's look-at bone is not one of its bones; the eye is not "
                        "followed",
                        __FILE__, __LINE__);
        m_bBadLookAtReported = true;
        return;
    }
    const int boneSet = owner->GetBoneSet();
    const BoneSet* set = boneSet >= 0 ? &skeleton.BoneSets[boneSet] : nullptr;
    // Index 0 is not filled. Bones 1 to b take the bone set's pose, or identity when there is no
    // set or no such pose.
    for (int i = 1; i <= b; ++i)
        scratch[i] = set && i < set->Poses.Count() ? set->Poses[i] : Pose::I;
    for (int k = 0; k < dof.m_nDOFs; ++k)
    {
        const DOFdescriptor& d = dof.m_pDOFs[k];
        // DOFs aimed beyond the look-at bone, or without a value, are ignored. The rest override
        // position or rotation.
        if (int(d.m_nTarget) > b || !d.m_pValue)
            continue;
        if (d.m_nType == DOFKind::kPosition)
            scratch[d.m_nTarget].Pos = *static_cast<const Vector3*>(d.m_pValue);
        else if (d.m_nType == DOFKind::kRotation)
            scratch[d.m_nTarget].Qrot = *static_cast<const Quat*>(d.m_pValue);
    }
    m_aLookAtChain.Clear();
    // Up the parents; a parent that does not come before its bone ends the chain, as it hangs the
    // bone from the root.
    for (int i = b; i > 0; i = skeleton.Bones[i].Parent < i ? skeleton.Bones[i].Parent : 0)
        if (Pose* link = m_aLookAtChain.Append())
            *link = scratch[i];
}

void PlayerLockonController::CompositeMatrices(Matrix3* pMatrices, int index)
{
    const Actor* owner = OwnerActor();
    // Only the pass with index 1 sets the aim origin. It starts from the first matrix, applies
    // each link from the root side, then applies the skeleton's look-at offset.
    if (index != 1 || !pMatrices || !owner || !Skeletons.Valid(owner->mSkel))
        return;
    Matrix3 m = pMatrices[0];
    for (int i = m_aLookAtChain.Count() - 1; i >= 0; --i)
    {
        m.Translate(m_aLookAtChain[i].Pos);
        m.Rotate(m_aLookAtChain[i].Qrot);
    }
    m_vAimOrigin = m.TransformPoint(Skeletons[owner->mSkel].vLookAtOffset);
}

// ---------------------------------------------------------------------------------------------
// Messages, the end, the record

bool PlayerLockonController::MessageProc(const VarMessage& msg, Var*& result)
{
    if (u32(msg.m_nID) != MSG_RETARGET)
        return TargetLockonController::MessageProc(msg, result);
    // The message is handled even with no object. An object that is not an Entity clears the
    // target, but its manipulation is still requested.
    if (const Handle<BaseObject> object = RetargetObject(msg); object.IsValid())
    {
        Handle<Entity> entity;
        entity = object;
        SetTarget(entity, entity.IsValid() ? u32(object->SceneRootID()) : kNoRoot);
        RequestManipulate(object);
    }
    return true;
}

void PlayerLockonController::Destroy()
{
    const Handle<BaseController> self = KeepAlive();
    // The target is cleared first, so its effect goes off while the owner is still known.
    SetTarget(Handle<Entity>(), kNoRoot);
    for (Handle<Light>* marker : {&m_hLandMarker, &m_hEntityMarker})
    {
        if (marker->IsValid() && !(*marker)->IsDestroyed())
            (*marker)->Destroy();
        marker->SetHandle(nullptr);
    }
    // The particles run out and the emitter goes; one never put in a scene would never run out.
    if (m_hEmitter.IsValid() && !m_hEmitter->IsDestroyed())
    {
        if (m_hEmitter->GetScene().IsValid())
            m_hEmitter->Stop(true);
        else
            m_hEmitter->Destroy();
    }
    m_hEmitter.SetHandle(nullptr);
    // The base is destroyed before the manipulation is cleared.
    BaseController::Destroy();
    SetManipulate(Handle<ManipulateController>(), true);
}

void PlayerLockonController::Serialize(Archive& ar)
{
    TargetLockonController::Serialize(ar);
    const u16 version = ar.Version();
    // Older records carry a byte that is read and discarded.
    if (ar.IsLoading() && version < kFirstNoSkippedByte)
    {
        u8 skipped = 0;
        ar.Serialize(skipped);
    }
    if (version >= kFirstHandleRecord)
    {
        ar.Serialize(m_bLandLock);
        // The handle is cleared before loading, so the record is read into an empty handle.
        if (ar.IsLoading())
            m_hTarget.SetHandle(nullptr);
        m_hTarget.Serialize(ar);
        m_LandPose.Pos.Serialize(ar);
        m_LandPose.Qrot.Serialize(ar);
        ar.Serialize(m_fYaw);
        ar.Serialize(m_fPitch);
    }
    if (version >= kFirstAimRecord)
    {
        m_vAimOrigin.Serialize(ar);
        ar.Serialize(m_bAimed);
    }
    // Runs after both saving and loading, with m_bLandLock as recorded.
    CreateLandLock();
}

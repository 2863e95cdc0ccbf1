#include "Common/player/CameraUpdate.h"

#include <algorithm>
#include <cmath>

#include "Common/actor/Actor.h"
#include "Common/anim/Skeleton.h"
#include "Common/effects/ContainContext.h"
#include "Common/player/CameraDrivenModes.h"
#include "Common/player/CameraFly.h"
#include "Common/player/CameraFollow.h"
#include "Common/player/FollowedActor.h"
#include "Common/render/Transformer.h"
#include "Common/scene/Scene.h"

namespace
{
// The movement mode in which the target steers freely, and the camera may roll with it.
constexpr u32 kFreeFormMovementMode = 10002;
// Nearer than this to the eye, a target does not start the clipping of a blend into following.
constexpr f32 kMinTargetDepth = 1.0f;
// The deepest the search for the nearest slab halves (zooms beyond 2^64 units).
constexpr f32 kMaxSlabLevels = 64.0f;

const CameraUpdate s_Driver;
[[maybe_unused]] const bool s_bInstalled = (Camera::InstallDriver(&s_Driver), true);

// The mode's step into the current pose.
void ModeStep(Camera& camera, f32 dt)
{
    switch (camera.m_nMode)
    {
    case Camera::MODE_ANIMATION:
        CameraDrivenModes::ProcessAnimation(camera, dt);
        break;
    case Camera::MODE_LOCK_ON:
        CameraDrivenModes::LookAt(camera, dt);
        break;
    case Camera::MODE_ANIM_TARGET:
        CameraDrivenModes::AnimTarget(camera, dt);
        break;
    case Camera::MODE_OBJECT:
        CameraDrivenModes::ObjTarget(camera, dt);
        break;
    case Camera::MODE_OBJECT_FROM_EYE:
        CameraDrivenModes::ObjTargetFromEye(camera, dt);
        break;
    case Camera::MODE_OBJECT_EYE_ANIM:
        CameraDrivenModes::ObjTargetEyeAnim(camera, dt);
        break;
    case Camera::MODE_FOLLOW:
        CameraFollow::FollowTarget(camera, dt, false);
        break;
    case Camera::MODE_FIXED_POSE:
        camera.m_CurPose = camera.m_Parms.m_FixedPose;
        break;
    case Camera::MODE_FOLLOW_EXTENDED:
        CameraFollow::FollowTarget(camera, dt, true);
        break;
    default:
        break;
    }
}

void AdvanceBlend(Camera& camera, f32 dt)
{
    if (!camera.TestFlags(Camera::BLENDING))
        return;
    camera.m_fBlendAccum += dt;
    const f32 t = camera.m_fBlendAccum / camera.m_fBlendTime;
    if (t < 1.0f)
    {
        camera.m_fBlend = EaseTime(t, Camera::sm_Tuning.m_fBlendEaseIn, Camera::sm_Tuning.m_fBlendEaseOut);
        return;
    }
    camera.ClearFlags(Camera::BLENDING | Camera::BLEND_NOT_FOLLOW);
    camera.m_fBlend = 1.0f;
}

// The scene the camera is filed in, when it is a scene.
Scene* SceneOf(const BaseObject& object)
{
    const Handle<SceneBase> scene = object.GetScene();
    return scene.IsValid() && scene->IsA(CLASSOF(Scene)) ? static_cast<Scene*>(scene.Ptr()) : nullptr;
}

// The roll the camera's controllers leave of the final roll.
f32 ControllersRoll(Camera& camera, f32 roll)
{
    DOFdescriptor request{&roll, 0, DOFKind::kCameraRoll};
    DOFcompositor dof{Flags(0), &request, 1, 0.0f, 1.0f};
    camera.BaseObject::CompositeDOF(dof);
    return roll;
}

// Files the camera where its main target is, reached from there through the portals toward the
// eye; without a main target in a scene, where its eye moved from its previous place. The frame is
// drawn from the camera's room, so it must be the eye's: where the line to the eye passes beside a
// doorway's edge, through the wall, while the eye lies beyond the doorway (the world test keeps
// clear the line from the look-at point, not the one from the target), the camera goes on into the
// room across the doorway whose region holds the eye.
void FileInScene(Camera& camera, const Vector3& previousEye)
{
    Scene* scene = SceneOf(camera);
    if (!scene || !camera.m_pSceneGraphNode)
        return;
    const Handle<BaseObject> self(&camera);
    BaseObject* target = camera.MainTarget();
    if (target && target->GetScene().Ptr() == scene)
    {
        scene->SGAddBaseObject(self, Scene::ObjectRootID(*target));
        scene->SGMoveBaseObject(self, target->Center(), camera.SceneRootID());
    }
    else
        scene->SGMoveBaseObject(self, previousEye, camera.SceneRootID());
    const u32 root = u32(camera.SceneRootID());
    const u32 eyeRoot = scene->RootHolding(root, camera.m_aMatrices[1].GetTranslation());
    if (eyeRoot != root)
        scene->SGAddBaseObject(self, eyeRoot);
}
}

void CameraUpdate::Animate(Camera& camera, f32 dt) const
{
    CameraFly::Update(dt);
    if (!Skeletons.Valid(camera.mSkel) || Skeletons[camera.mSkel].m_dwClassID != Camera::kSkeletonClassID)
        return;
    const Scene* scene = SceneOf(camera);
    if (scene && scene->m_bRenderNext)
        camera.SetFlags(Camera::RENDER_NEXT);
    else
        camera.ClearFlags(Camera::RENDER_NEXT);
    BaseObject* target = camera.MainTarget();
    if (target && target->IsA(CLASSOF(Actor)))
    {
        if (FollowedActor::Get().MovementModeClassID(*static_cast<Actor*>(target)) == kFreeFormMovementMode)
            camera.ClearFlags(Camera::NO_ROLL);
        else
            camera.SetFlags(Camera::NO_ROLL);
    }
    ModeStep(camera, dt);
    AdvanceBlend(camera, dt);
    camera.RecomputeMatrices();
    if (camera.m_nMode == Camera::MODE_FOLLOW)
        camera.m_fClippedZoom =
            std::min(camera.m_fClippedZoom + dt * Camera::sm_Tuning.m_fZoomRecoverSpeed, camera.m_CurPose.m_fZoom);
}

CameraPose CameraUpdate::BlendPoses(const CameraPose& captured, const CameraPose& current, f32 b)
{
    CameraPose blend;
    const Quat& qC = captured.m_TargetPose.Qrot;
    const Quat& qN = current.m_TargetPose.Qrot;
    blend.m_TargetPose.Qrot = qC.SlerpNear(qN, b);
    blend.m_fZoom = captured.m_fZoom + b * (current.m_fZoom - captured.m_fZoom);
    blend.m_fRoll = NormaliseAngle(captured.m_fRoll + b * ShortTurn(current.m_fRoll - captured.m_fRoll));
    blend.m_fFOV = captured.m_fFOV + b * (current.m_fFOV - captured.m_fFOV);
    // The midpoint of the line from the look-at point to the eye moves in a line.
    const Vector3 midC = captured.m_TargetPose.Pos - qC.GetHeadingDirection() * (0.5f * captured.m_fZoom);
    const Vector3 midN = current.m_TargetPose.Pos - qN.GetHeadingDirection() * (0.5f * current.m_fZoom);
    const Vector3 mid = midC + (midN - midC) * b;
    blend.m_TargetPose.Pos = mid + blend.m_TargetPose.Qrot.GetHeadingDirection() * (0.5f * blend.m_fZoom);
    return blend;
}

void CameraUpdate::CalculateMatrices(Camera& camera) const
{
    CameraPose& finalPose = camera.m_FinalPose;
    finalPose = camera.m_fBlend >= 1.0f ? camera.m_CurPose : BlendPoses(camera.m_CapturedPose, camera.m_CurPose, camera.m_fBlend);
    if (camera.TestFlags(Camera::NO_ROLL))
    {
        Vector3 euler = finalPose.m_TargetPose.Qrot.GetEuler();
        euler.y = 0.0f;
        finalPose.m_TargetPose.Qrot.FromEuler(euler);
    }

    Matrix3* m = camera.m_aMatrices;
    m[0] = Matrix3::I;
    m[0].SetRotation(finalPose.m_TargetPose.Qrot);
    m[0].SetTranslation(finalPose.m_TargetPose.Pos);
    const Vector3 previousEye = m[1].GetTranslation();
    m[1] = m[0];
    m[1].TranslateY(finalPose.m_fZoom);
    m[1].Rotate(Y_AXIS, ControllersRoll(camera, finalPose.m_fRoll));

    if (camera.TestFlags(Camera::WORLD_TESTS) && camera.TestFlags(Camera::RENDER_NEXT) &&
        camera.m_nMode == Camera::MODE_FOLLOW)
        ClipToWorld(camera);
    camera.AddToScene(Handle<SceneBase>(), 0);
    FileInScene(camera, previousEye);
    camera.UpdateInventory();
    camera.mGeneralFlags.SetFlags(AnimObject::GF_MATRICES_VALID);
}

void CameraUpdate::ClipToWorld(Camera& camera)
{
    Scene* scene = SceneOf(camera);
    if (!scene)
        return;
    const CameraPose& finalPose = camera.m_FinalPose;
    const Vector3 heading = finalPose.m_TargetPose.Qrot.GetHeadingDirection();
    Vector3 lookAt = finalPose.m_TargetPose.Pos;
    f32 zoom = finalPose.m_fZoom;

    // Blending into the follow mode from elsewhere, the search starts at the main target's depth
    // on the view line.
    BaseObject* target = camera.MainTarget();
    if (camera.TestFlags(Camera::BLENDING) && camera.TestFlags(Camera::BLEND_NOT_FOLLOW) && target)
    {
        const Vector3 eye = lookAt - heading * zoom;
        const f32 depth = heading.DotProduct(target->Center() - eye);
        if (depth < kMinTargetDepth)
            return;
        lookAt = eye + heading * depth;
        zoom = depth;
    }

    // A box the size of the near plane's cross-section, from the look-at point to the eye.
    ContainContext ctx;
    ctx.Reset();
    ctx.m_dwFlags = CollisionContext::ANY_HIT;
    const f32 halfWidth = camera.m_fNearPlane * std::tan(0.5f * finalPose.m_fFOV);
    ctx.m_Box.m = camera.m_aMatrices[1];
    ctx.m_Box.m.SetTranslation(lookAt - heading * (0.5f * zoom));
    ctx.m_Box.size = Vector3(halfWidth, 0.5f * zoom, halfWidth / Transformer::windowAspect);
    Handle<BaseObject> followed(target);
    if (target && target->IsA(CLASSOF(Actor)))
    {
        ctx.m_pfnCallback = &CameraFollow::LazyTargetCollisionCB;
        ctx.m_pCallbackData = &followed;
    }

    // Slabs along the view line of one to two units.
    Scene::ContainSearchContext search;
    search.m_dwRootID = u32(camera.SceneRootID());
    search.m_nDepthAxis = Y_AXIS;
    const f32 whole = std::trunc(zoom);
    search.m_nLimit[Y_AXIS] = whole >= 2.0f ? int(std::min(std::floor(std::log2(whole)), kMaxSlabLevels)) : 0;
    search.m_bHitTest = 1;

    // The eye goes to the near side of the first slab that touches the world, the side toward the
    // look-at point: everything between it and the look-at point is free, so the eye stays in
    // front of the surface (the slab's far side would put it up to a slab's depth behind it, on
    // the other side of a wall).
    lookAt = finalPose.m_TargetPose.Pos;
    zoom = finalPose.m_fZoom;
    if (scene->ContainSearch(search, ctx))
        zoom = std::max(0.0f, (ctx.m_Box.m.GetTranslation() - lookAt).Length() - ctx.m_Box.size.y);
    camera.m_fClippedZoom = std::min(camera.m_fClippedZoom, zoom);
    camera.m_aMatrices[1].SetTranslation(lookAt - heading * camera.m_fClippedZoom);
}

#include "Common/player/CameraFollow.h"

#include "Common/actor/Actor.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/object/SceneBase.h"
#include "Common/player/CameraAnimConvention.h"
#include "Common/player/FollowedActor.h"

namespace
{
// The query flag the lazy look-at point's ray carries.
constexpr u32 kLazyRayFlags = 0x20;
// How far toward a wall the look-at point may trail.
constexpr f32 kWallMargin = 0.99f;

// Moves a toward b by t (the roll the short way round).
void MoveToward(CameraPose& a, const CameraPose& b, f32 t)
{
    a.m_TargetPose.Pos = a.m_TargetPose.Pos + (b.m_TargetPose.Pos - a.m_TargetPose.Pos) * t;
    a.m_TargetPose.Qrot = a.m_TargetPose.Qrot.SlerpNear(b.m_TargetPose.Qrot, t);
    a.m_fZoom += t * (b.m_fZoom - a.m_fZoom);
    a.m_fRoll += t * ShortTurn(b.m_fRoll - a.m_fRoll);
    a.m_fFOV += t * (b.m_fFOV - a.m_fFOV);
}

// The camera information of the actor's animation context (its time blocked) with its blend.
bool CameraInfo(Actor& actor, AnimContext ctx, const Pose& base, const f32* weights, CameraPose& info)
{
    ctx.mTime = FollowedActor::Get().BlockedTime(actor, ctx);
    return actor.GetCameraInfoBlended(ctx, base, info.m_TargetPose, info.m_fZoom, info.m_fRoll, info.m_fFOV, weights);
}

// During a running transition the information starts at the state left's and comes over to the
// current state's as the transition runs out.
void BlendTransition(Actor& actor, const Pose& base, CameraPose& info)
{
    FollowedActor::Transition transition;
    if (!FollowedActor::Get().RunningTransition(actor, transition))
        return;
    CameraPose left = info;
    if (CameraInfo(actor, transition.m_Context, base, transition.m_afBlend, left))
        MoveToward(info, left, transition.m_fT);
}

// The extended follow: from beside the main target (on the side chosen at its first step), the
// view aims at the second target's reference point.
void FrameSecondTarget(Camera& camera, Vector3& position, Quat& rotation)
{
    if (camera.TargetCount() < 2)
        return;
    const Handle<BaseObject> second = camera.Target(1);
    if (second.IsNull() || second->IsDestroyed() || !second->IsA(CLASSOF(AnimObject)))
        return;
    const Vector3 euler = rotation.GetEuler();
    const Vector3 point = static_cast<AnimObject*>(second.Ptr())->GetRefPoint(camera.m_Parms.m_nLookAtPoint);
    const f32 yaw = (point - position).Yaw();
    if (!camera.TestFlags(Camera::SIDE_CHOSEN))
    {
        if (NormaliseAngle(yaw - euler.z) >= 0.0f)
            camera.SetFlags(Camera::SIDE_MINUS);
        else
            camera.ClearFlags(Camera::SIDE_MINUS);
        camera.SetFlags(Camera::SIDE_CHOSEN);
    }
    const f32 angle = camera.TestFlags(Camera::SIDE_MINUS) ? yaw - VEK_HALF_PI : yaw + VEK_HALF_PI;
    Vector3 offset;
    offset.FromPolar(0.0f, angle, camera.m_Parms.m_fFollowExDistance);
    offset.z = camera.m_Parms.m_fFollowExHeightOffset;
    position = position + offset;
    const Vector3 view = point - position;
    rotation.FromEuler(Vector3(view.Pitch(), euler.y, view.Yaw()));
}
}

void CameraFollow::FollowTarget(Camera& camera, f32 dt, bool bExtended)
{
    BaseObject* target = camera.MainTarget();
    if (!target)
        return;
    if (!target->IsA(CLASSOF(Actor)))
    {
        camera.m_CurPose.m_TargetPose.Pos = target->Center();
        return;
    }
    Actor& actor = *static_cast<Actor*>(target);
    const FollowedActor& answers = FollowedActor::Get();
    if (actor.mMajorAnim.mAnim < 0)
        return;
    const Matrix3* bones = actor.Matrices();
    const f32* weights = answers.CurrBlend(actor);
    if (!bones || !weights)
        return;
    Matrix3 root = bones[0];
    root.RemoveScale();
    const Pose base = root.GetTransform();

    // Parts the animations do not give keep the camera's current pose.
    CameraPose info = camera.m_CurPose;
    info.m_TargetPose.Qrot = CameraAnimConvention::ToAnimation(info.m_TargetPose.Qrot);
    info.m_fZoom = -info.m_fZoom;
    // An animation refused as damaged gives nothing: the look-at point then starts at the
    // character, not where another mode left it (an aim's point may lie beyond a wall).
    if (actor.CameraAnimationLost(actor.mMajorAnim))
        info.m_TargetPose.Pos = actor.Center();
    CameraInfo(actor, actor.mMajorAnim, base, weights, info);
    BlendTransition(actor, base, info);
    Quat rotation = CameraAnimConvention::FromAnimation(info.m_TargetPose.Qrot);
    const f32 zoom = -info.m_fZoom;

    // The look-at point trails the character; right after a change of mode there is no trail
    // yet, and the character's own point starts it.
    Vector3 position = info.m_TargetPose.Pos;
    FollowData& history = camera.m_FollowData;
    LazyTarget(camera, dt, history.m_bValidPrev ? history.m_vTargetPrev : position, position);
    history.m_bValidPrev = 1;
    history.m_vTargetPrev = position;

    Quat direction = rotation;
    if (answers.GetCameraDir(actor, dt, position, Quat().FromEuler(Vector3(history.m_fPitchPrev, 0.0f, 0.0f)),
                             direction))
    {
        rotation = direction;
        history.m_fPitchPrev = direction.GetEuler(X_AXIS);
    }
    else
        history.m_fPitchPrev = 0.0f;

    if (bExtended)
        FrameSecondTarget(camera, position, rotation);

    CameraPose& out = camera.m_CurPose;
    out.m_TargetPose.Pos = position;
    if (!camera.TestFlags(Camera::KEEP_ROTATION))
        out.m_TargetPose.Qrot = rotation;
    out.m_fRoll = NormaliseAngle(info.m_fRoll);
    out.m_fZoom = bExtended ? camera.m_Parms.m_FixedPose.m_fZoom : zoom;
    out.m_fFOV = bExtended ? camera.m_Parms.m_FixedPose.m_fFOV : info.m_fFOV;
}

void CameraFollow::LazyTarget(Camera& camera, f32, const Vector3& previous, Vector3& point)
{
    const CameraTuning& tuning = Camera::sm_Tuning;
    Vector3 lazy = previous * tuning.m_fTargetDamping + point * (1.0f - tuning.m_fTargetDamping);
    const Vector3 trail = point - lazy;
    if (trail.Length() > tuning.m_fTargetLeash)
        lazy = point - trail.GetNormalised() * tuning.m_fTargetLeash;

    BaseObject* target = camera.MainTarget();
    const Handle<SceneBase> scene = target ? target->GetScene() : Handle<SceneBase>();
    if (camera.TestFlags(Camera::WORLD_TESTS) && scene.IsValid())
    {
        Handle<BaseObject> followed(target);
        RayCollisionContext ray;
        ray.m_Ray.Start = point;
        ray.m_Ray.Delta = lazy - point;
        ray.m_dwFlags |= kLazyRayFlags;
        ray.SetupContext(true);
        ray.m_pfnCallback = &LazyTargetCollisionCB;
        ray.m_pCallbackData = &followed;
        if (scene->Collide(ray, followed))
            lazy = point + (lazy - point) * (ray.m_fHitT * kWallMargin);
    }
    point = lazy;
}

bool CameraFollow::LazyTargetCollisionCB(Handle<BaseObject> object, void* data)
{
    const Handle<BaseObject>& followed = *static_cast<const Handle<BaseObject>*>(data);
    Flags flags(0);
    if (object->GetVarFlags(kObjectFlagsVar, flags) && flags.TestFlags(kCameraTransparent))
        return false;
    for (Handle<ControlledObject> o = object; o.IsValid(); o = o->GetParent())
        if (o == followed)
            return false;
    return true;
}

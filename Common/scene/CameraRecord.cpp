// The camera's stored record in levels and what loading does with it.

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/math/MathFunctions.h"
#include "Common/scene/Camera.h"
#include "Common/scene/Scene.h"

namespace
{
// Fields of old records that nothing uses any more.
void Skip(Archive& ar, u32 words)
{
    for (u32 i = 0; i < words; ++i)
    {
        u32 dwIgnored = 0;
        ar.Serialize(dwIgnored);
    }
}

// The modes whose step reads the fixed pose (the extended follow its zoom and field of view).
bool UsesFixedPose(int mode)
{
    return (mode >= Camera::MODE_FIXED_POSE && mode <= Camera::MODE_OBJECT_EYE_ANIM) ||
           mode == Camera::MODE_FOLLOW_EXTENDED;
}
}

void Camera::Serialize(Archive& ar)
{
    if (ar.IsLoading())
        RemoveAllTargets();
    const bool versioned = ar.Version() >= kFirstVersionedScene;
    if (!versioned)
        SerializeOldRecord(ar);
    else
        SerializeVersioned(ar);
    if (ar.IsLoading())
        Loaded(versioned);
}

void Camera::SerializeOldRecord(Archive& ar)
{
    BaseObject::Serialize(ar);
    m_BasePose.Pos.Serialize(ar);
    m_BasePose.Qrot.Serialize(ar);
    Flags::Serialize(ar);
    Skip(ar, 3 + 4 + 3 + 1); // a vector, a rotation, a vector and a word
    SerializeOldView(ar);
}

void Camera::SerializeOldView(Archive& ar)
{
    ar.Serialize(m_nMode);
    ar.Serialize(m_CurPose.m_fFOV);
    ar.Serialize(m_fNearPlane);
    ar.Serialize(m_fFarPlane);
    ar.Serialize(m_CurPose.m_fZoom);
    Skip(ar, 1);
}

void Camera::SerializeVersioned(Archive& ar)
{
    u32 dwVersion = kRecordVersion;
    ar.Serialize(dwVersion);
    if (dwVersion != 1 && dwVersion != 2)
    {
        ErrorDialog("Unknown Version in Camera::Serialize()", __FILE__, __LINE__);
        return;
    }
    AnimObject::Serialize(ar);
    Flags::Serialize(ar);
    if (dwVersion == 1)
    {
        Skip(ar, 1);
        SerializeOldView(ar);
        return;
    }
    // The camera's view is worked out from its targets, and its place among the rooms from the
    // first: it cannot do its job with a target that names no object.
    m_Parms.m_ahTarget.SerializeEach(ar, 1, [&ar](Handle<BaseObject>& target) {
        target.Serialize(ar, {"one of its targets", true});
    });
    ar.Serialize(m_nMode);
    m_CurPose.m_TargetPose.Pos.Serialize(ar);
    m_CurPose.m_TargetPose.Qrot.Serialize(ar);
    ar.Serialize(m_CurPose.m_fZoom);
    ar.Serialize(m_CurPose.m_fRoll);
    ar.Serialize(m_CurPose.m_fFOV);
    ar.Serialize(m_fNearPlane);
    ar.Serialize(m_fFarPlane);
}

bool Camera::NumbersInReach() const
{
    // Zoom, roll, field of view and far plane are lengths and angles that no coordinate bounds
    // (two points of a level may lie millions apart); the projection divides by the near plane's
    // distance, which lies in front of the eye. The world pulls a zoomed eye in towards its target
    // only from behind it: a negative zoom, the eye ahead of its target, stays within reach.
    const f32 view[] = {m_CurPose.m_fZoom, m_CurPose.m_fRoll, m_CurPose.m_fFOV, m_fFarPlane};
    return AnimObject::NumbersInReach() && InReach(m_CurPose.m_TargetPose) &&
           std::all_of(std::begin(view), std::end(view), [](f32 f) { return std::isfinite(f); }) &&
           InReach(std::min(m_CurPose.m_fZoom, 0.0f)) && InReach(m_fNearPlane) && m_fNearPlane > 0.0f;
}

void Camera::Loaded(bool versioned)
{
    m_CurPose.m_fRoll = NormaliseAngle(m_CurPose.m_fRoll);
    m_fClippedZoom = m_CurPose.m_fZoom;
    // The fixed pose is not stored: a camera whose mode works from it holds still where it was.
    if (UsesFixedPose(m_nMode))
        m_Parms.m_FixedPose = m_CurPose;
    ClearFlags(BLENDING | RENDER_NEXT | BLEND_NOT_FOLLOW);
    m_fBlend = 1.0f; // no blend runs
    RecomputeMatrices();
    if (!versioned)
    {
        ClearFlags(ACTIVE);
        return;
    }
    const Handle<Scene> scene = Scene::LoadingScene();
    if (scene.IsNull())
        return;
    if (TestFlags(ACTIVE) || scene->GetActiveCamera().IsNull())
        scene->SetActiveCamera(Handle<Camera>(this));
}

void Camera::Fixup(Archive& ar)
{
    ReAllocArray<Handle<BaseObject>>& targets = m_Parms.m_ahTarget;
    int kept = 0;
    for (int i = 0; i < targets.Count(); ++i)
    {
        if (targets[i].Validate())
            targets[kept++] = targets[i];
    }
    targets.Resize(kept);
    AnimObject::Fixup(ar);
}

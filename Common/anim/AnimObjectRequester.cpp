/*
 * Applies request records to an animated object. RequestAnimObject works through the flag word in
 * a fixed order: skeleton, mesh set, animation from start, animation at the current time, time,
 * scale, player control. It then calls Validate. RequestOverlay and RequestProcedural create a
 * controller bound to this object and return its handle, or a null handle when nothing could be
 * started.
 */
#include "Common/anim/AnimObjectRequester.h"

#include "Common/anim/AnimObject.h"
#include "Common/anim/OverlayAnimController.h"
#include "Common/anim/ProceduralAnimController.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Diagnostics.h"

// By default nothing is started; speed and weight are 1, blends are 0.1, and there is no mirroring
// and no additive mode.
OverlayAnimRequester::OverlayAnimRequester()
    : m_nAnim(-1), m_fSpeed(1.0f), m_fWeight(1.0f), m_fBlendIn(0.1f), m_fBlendOut(0.1f), m_nPriority(0),
      m_bMirror(0), m_bAdditive(0)
{
}

// m_nKind starts at kKinds, meaning no kind, so the caller must set it for CreatePAC to have a
// kind to build.
ProceduralAnimRequester::ProceduralAnimRequester()
    : m_nKind(kKinds), m_fSpeed(1.0f), m_fWeight(1.0f), m_fBlendIn(0.1f), m_fBlendOut(0.1f), m_fDuration(-1.0f),
      m_bMirror(0), m_nRefPoint(0), m_vOffset(Vector3::Zero)
{
}

// Each refused part is reported and skipped while the rest still apply, and the result is false if
// any part was refused. For example, an invalid skeleton together with Time still sets the time
// and returns false. The skeleton comes first, so the mesh set is checked against the new
// skeleton.
bool AnimObject::RequestAnimObject(const AnimObjectRequester& r)
{
    bool bAll = true;
    if (r.m_dwFlags & AnimObjectRequester::Skeleton)
    {
        if (!Skeletons.Valid(r.m_iSkeleton))
        {
            ErrorDialog("rAOI.m_iSkeleton<Skeletons.Count()", __FILE__, __LINE__);
            bAll = false;
        }
        else
        {
            mSkel = r.m_iSkeleton;
            // One matrix per bone of the new skeleton, made at the next build.
            ReleaseMatrices();
        }
    }
    if (r.m_dwFlags & AnimObjectRequester::MeshSet)
    {
        if (!Skeletons.Valid(mSkel) || r.m_iMeshSet >= Skeletons[mSkel].MeshSets.Count())
        {
            ErrorDialog("rAOI.m_iMeshSet<Skeletons[mSkel].MeshSets.Count()", __FILE__, __LINE__);
            bAll = false;
        }
        else
        {
            mMeshSet = r.m_iMeshSet;
            mGeneralFlags.ClearFlags(GF_MATRICES_VALID);
        }
    }
    const bool bQuiet = (r.m_dwFlags & AnimObjectRequester::Quiet) != 0;
    // Unlike Animation, AnimationFromStart is not checked against the skeleton's animation list
    // here.
    if (r.m_dwFlags & AnimObjectRequester::AnimationFromStart)
        PlayAnimation(AnimContext{0.0f, r.m_iAnimation, Flags16(0)}, true, bQuiet, false);
    if (r.m_dwFlags & AnimObjectRequester::Animation)
    {
        if (!Skeletons.Valid(mSkel) || r.m_iAnimation < 0 ||
            r.m_iAnimation >= Skeletons[mSkel].Animations.Count())
        {
            ErrorDialog("rAOI.m_iAnimation>=0 and rAOI.m_iAnimation<Skeletons[mSkel].Animations.Count()", __FILE__,
                        __LINE__);
            bAll = false;
        }
        else if (AnimationAt(r.m_iAnimation))
            PlayAnimation(AnimContext{mMajorAnim.mTime, r.m_iAnimation, Flags16(0)}, true, bQuiet, false);
    }
    // This comes after the animation steps, so the requested time is what mMajorAnim keeps.
    if (r.m_dwFlags & AnimObjectRequester::Time)
    {
        mMajorAnim.mTime = r.m_fTime;
        mGeneralFlags.ClearFlags(GF_MATRICES_VALID);
    }
    if (r.m_dwFlags & AnimObjectRequester::Scale)
        SetScale(r.m_fScale);
    if (r.m_dwFlags & AnimObjectRequester::PlayerControl)
        SetPlayerControl(r.m_bPlayerControl != 0);
    Validate();
    return bAll;
}

// Repeated calls are harmless: turning on creates a player controller only if none exists, and
// turning off destroys it only if present.
void AnimObject::SetPlayerControl(bool bOn)
{
    Handle<BaseController> player = GetController(CLASS_PLAYER_CONTROLLER);
    if (!bOn)
    {
        if (player.IsValid())
            player->Destroy();
        return;
    }
    if (player.IsValid())
        return;
    player = BaseController::Create(CLASS_PLAYER_CONTROLLER);
    if (player.IsValid())
        player->SetOwner(Handle<ControlledObject>(this), 0);
}

Handle<BaseController> AnimObject::RequestOverlay(const OverlayAnimRequester& r)
{
    // An index out of range, including -1, starts nothing and returns a null handle.
    if (!Skeletons.Valid(mSkel) || r.m_nAnim < 0 || r.m_nAnim >= Skeletons[mSkel].Animations.Count())
        return Handle<BaseController>();
    Handle<BaseController> h =
        BaseController::Create(r.m_bAdditive ? CLASS_ADDITIVE_ANIM_CONTROLLER : CLASS_OVERLAY_ANIM_CONTROLLER);
    // Both the additive and overlay classes are set up through OverlayAnimController::Init.
    if (h.IsValid())
        static_cast<OverlayAnimController&>(*h).Init(Handle<AnimObject>(this), r);
    return h;
}

Handle<BaseController> AnimObject::RequestProcedural(const ProceduralAnimRequester& r)
{
    Handle<ProceduralAnimController> pac = ProceduralAnimController::CreatePAC(r.m_nKind);
    if (pac.IsNull())
        return Handle<BaseController>();
    // A controller whose Init fails is destroyed, so no half-initialised controller stays around.
    if (!pac->Init(Handle<AnimObject>(this), r))
    {
        pac->Destroy();
        return Handle<BaseController>();
    }
    return pac;
}

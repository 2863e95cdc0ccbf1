/*
 * Plays one animation over an actor's pose with a weight that ramps in, holds and ramps out. Init
 * copies the requester's settings and starts time at minus the blend-in time, so the blend-in
 * happens in negative time and the clip starts at zero. Each Animate advances time by speed, fires
 * the owner's events for the elapsed span and derives the weight from where time stands against
 * zero and the end time. The controller destroys itself once the blend-out has passed. BlendOut
 * moves the end to the current time, and CompositeDOF samples the clip into the compositor at the
 * current weight.
 */
#include "Common/anim/OverlayAnimController.h"

#include "Common/anim/AnimObject.h"
#include "Common/anim/AnimObjectRequester.h"
#include "Common/anim/DOFcompositor.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"

VEK_DEFINE_CLASS(OverlayAnimController, BaseController, CLASS_OVERLAY_ANIM_CONTROLLER, "OverlayAnimController")

namespace
{
// The share of a ramp of the given length covered; a ramp of no length counts as not begun, so a
// zero blend time never divides by zero.
f32 RampShare(f32 covered, f32 length)
{
    return length > 0.0f ? covered / length : 0.0f;
}
}

// Animation -1 means none, so Sample does nothing before Init.
OverlayAnimController::OverlayAnimController() : m_Context{0.0f, -1, Flags16(0)}
{
}

void OverlayAnimController::Init(Handle<AnimObject> owner, const OverlayAnimRequester& r)
{
    if (!VEK_ASSERT(owner.IsValid()))
        return;
    m_fWeight = 0.0f;
    m_fTargetWeight = r.m_fWeight;
    m_fSpeed = r.m_fSpeed;
    m_fBlendInTime = r.m_fBlendIn;
    m_fBlendOutTime = r.m_fBlendOut;
    m_Context.mAnim = r.m_nAnim;
    // Example: a blend-in of 0.2 starts time at -0.2, so at speed 1 it reaches 0 and full weight
    // after 0.2 seconds.
    m_Context.mTime = -m_fBlendInTime;
    m_Context.mFlags = Flags16(r.m_bMirror ? u16(AnimContext::Mirrored) : u16(0));
    // The requester's priority bits are combined with the controller's default priority.
    SetOwner(Handle<ControlledObject>(owner), GetDefaultPriority() | r.m_nPriority);
    const Animation* pAnim = LockAnimation();
    if (!pAnim)
        WarningDialog("OverlayAnimController::Init: OverlayAnimRequester specifies invalid animation", __FILE__,
                      __LINE__);
    // With no valid animation the end time is 0, so the overlay fades out as soon as its blend-in
    // ends.
    m_fEndTime = pAnim ? pAnim->mDuration : 0.0f;
}

void OverlayAnimController::BlendOut(float t)
{
    m_fEndTime = m_Context.mTime;
    // A positive time replaces the blend-out time, zero destroys the controller at once, and a
    // negative time keeps the stored blend-out.
    if (t > 0.0f)
        m_fBlendOutTime = t;
    else if (t == 0.0f)
        Destroy();
}

void OverlayAnimController::Animate(float dt)
{
    const f32 previous = m_Context.mTime;
    // Blend times are measured in this scaled time, so at speed 2 each ramp takes half as long in
    // real time.
    m_Context.mTime = previous + dt * m_fSpeed;
    const Class* pEntity = Class::Find(CLASS_ENTITY);
    AnimObject* pOwner = OwnerObject();
    if (!pOwner || !pEntity || !pOwner->IsA(pEntity))
    {
        AssertDialog("hE.TypeValidate()", __FILE__, __LINE__);
        return;
    }
    pOwner->ProcessAnimEvents(m_Context.mAnim, previous, m_Context.mTime);
    // The owner's matrices are marked stale so they are rebuilt with the new pose.
    pOwner->mGeneralFlags.ClearFlags(AnimObject::GF_MATRICES_VALID);

    const f32 t = m_Context.mTime;
    m_fWeight = m_fTargetWeight;
    if (t < 0.0f)
        m_fWeight *= RampShare(t + m_fBlendInTime, m_fBlendInTime);
    else if (t >= m_fEndTime)
    {
        const f32 fadeEnd = m_fEndTime + m_fBlendOutTime;
        if (t > fadeEnd)
        {
            // Returns straight away so that no member is touched after destruction.
            Destroy();
            return;
        }
        // Example: end 1.0, blend-out 0.5 at t = 1.2 gives (1.5 - 1.2) / 0.5 = 0.6 of the target
        // weight; between 0 and the end the full target weight holds.
        m_fWeight *= RampShare(fadeEnd - t, m_fBlendOutTime);
    }
}

void OverlayAnimController::CompositeDOF(DOFcompositor& dof)
{
    Sample(dof);
}

void OverlayAnimController::Destroy()
{
    BaseController::Destroy();
}

void OverlayAnimController::Serialize(Archive& ar)
{
    BaseController::Serialize(ar);
    // Older archives carry only the base record, so the playback state stays as it was before
    // reading.
    if (ar.Version() < kStateVersion)
        return;
    m_Context.Serialize(ar);
    // Writing and reading use this same field order.
    for (f32* p : {&m_fWeight, &m_fTargetWeight, &m_fEndTime, &m_fSpeed, &m_fBlendInTime, &m_fBlendOutTime})
        ar.Serialize(*p);
}

AnimObject* OverlayAnimController::OwnerObject() const
{
    // Null when there is no owner or the owner is not an animated object.
    if (m_hOwner.IsNull() || !m_hOwner->IsA(CLASSOF(AnimObject)))
        return nullptr;
    return static_cast<AnimObject*>(m_hOwner.Ptr());
}

const Animation* OverlayAnimController::LockAnimation() const
{
    const AnimObject* pOwner = OwnerObject();
    if (!pOwner || !Skeletons.Valid(pOwner->GetSkeletonIdx()))
        return nullptr;
    const Skeleton& skel = Skeletons[pOwner->GetSkeletonIdx()];
    if (m_Context.mAnim < 0 || m_Context.mAnim >= skel.Animations.Count())
        return nullptr;
    const ResourceHandle& h = skel.Animations[m_Context.mAnim];
    Resource* p = h.IsValid() ? h->Lock() : nullptr;
    // A locked resource is used only if it is an Animation; any other kind gives null.
    return p && p->IsA(CLASSOF(Animation)) ? static_cast<const Animation*>(p) : nullptr;
}

void OverlayAnimController::Sample(DOFcompositor& dof) const
{
    // The negated test also skips a NaN weight.
    if (m_Context.mAnim < 0 || !(m_fWeight > 0.0f))
        return;
    dof.m_fTime = m_Context.mTime;
    dof.m_fWeight = m_fWeight;
    // The mirror bit is cleared first so a setting left by an earlier sampler does not carry over.
    dof.m_Flags.ClearFlags(DOFcompositor::Mirrored);
    if (m_Context.mFlags.TestFlags(AnimContext::Mirrored))
        dof.m_Flags.SetFlags(DOFcompositor::Mirrored);
    if (const Animation* pAnim = LockAnimation())
        pAnim->CompositeDOF(dof);
}

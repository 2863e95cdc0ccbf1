#pragma once
// OverlayAnimController: plays a second animation of the owner's skeleton over whatever the major
// animation and the earlier controllers composed, with its own clock, speed and weight, blending
// in and out, and removes itself once faded out. Started through AnimObject::RequestOverlay.

#include "Common/anim/Animation.h"
#include "Common/object/BaseController.h"

class AnimObject;
struct OverlayAnimRequester;

class OverlayAnimController : public BaseController
{
    VEK_DECLARE_CLASS(OverlayAnimController)

    // The archive version from which the clock, weights and times are stored.
    static constexpr u16 kStateVersion = 120;

    OverlayAnimController();

    // Fills the controller from the request, starting blend-in, and joins the owner at the class
    // default priority ORed with the request's bits. An animation that does not load is reported;
    // the controller then fades out at once.
    void Init(Handle<AnimObject> owner, const OverlayAnimRequester& r);
    // Starts the fade now: t > 0 replaces the blend-out time, 0 removes the controller at once,
    // t < 0 keeps the blend-out time.
    void BlendOut(float t);
    // Advances the clock, fires the overlay's events of the span played, invalidates the owner's
    // bones and works out the weight; removes the controller once the fade has ended.
    void Animate(float dt) override;
    // Samples the overlay over what the compositor holds; nothing without an animation or weight.
    void CompositeDOF(DOFcompositor& dof) override;
    void Destroy() override;
    // The base record, then from kStateVersion the clock and six floats.
    void Serialize(Archive& ar) override;

    AnimContext m_Context; // time negative while blending in; animation -1 none; bit 0 mirrored
    f32 m_fWeight = 0.0f;  // this frame's, worked out by Animate
    f32 m_fTargetWeight = 0.0f;
    f32 m_fEndTime = 0.0f; // where the fade starts: the duration, or the time of BlendOut
    f32 m_fSpeed = 0.0f;
    f32 m_fBlendInTime = 0.0f;
    f32 m_fBlendOutTime = 0.0f;

protected:
    // The owner when it is an animated object, else null.
    AnimObject* OwnerObject() const;
    // The overlay's animation in the owner's skeleton, loaded; null when there is none.
    const Animation* LockAnimation() const;
    // Sets the compositor's time, weight and mirror bit and samples the animation into it;
    // nothing without an animation or weight.
    void Sample(DOFcompositor& dof) const;
};

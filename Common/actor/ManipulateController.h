#pragma once
// ManipulateController: the abstract base of the controllers through which an actor manipulates
// an object or the landscape in synchronised animations. The actor asks the one its lock-on holds
// where to stand and what to play, and hands control to the current one when a transition ends
// in a state without animations of its own. The manipulation library implements them (an
// object's manipulation, class 2003, and a point of the landscape, class 2038).

#include "Common/math/Pose.h"
#include "Common/object/BaseController.h"

class Actor;
class ControlledObject;

// Where the actor should stand to manipulate, and which of its anchors may touch.
struct ManipulateHeadingInfo
{
    Vector3 m_vPos = Vector3::Zero;
    u32 m_dwAnchors = 0; // mask of the actor's anchor indices (bit i: anchor i); 0 none
};

// How the manipulation plays: the pose to blend to, the blend time and the animation.
struct ManipulateInfo
{
    Pose m_Pose = Pose::I;
    f32 m_fBlendTime = 0.0f;
    s16 m_nAnim = -1; // -1 none
};

class ManipulateController : public BaseController
{
    VEK_DECLARE_ABSTRACT_CLASS(ManipulateController)

    // Levels of this scene version and later store the base controller record first.
    static constexpr u16 kFirstBaseRecord = 118;

    // Joins the actor's chain at the class's default priority.
    void Init(Handle<Actor> actor);

    // Where the actor at vFrom should stand to manipulate.
    virtual void GetHeading(ManipulateHeadingInfo& info, const Vector3& vFrom) = 0;
    // The animation, pose and blend time of the manipulation.
    virtual void GetManipulateInfo(ManipulateInfo& info) = 0;
    // Marks it as the actor's current manipulation; with bReady the actor stands ready.
    virtual void SetCurrent(bool bReady) = 0;
    // Whether it is the actor's current manipulation.
    virtual bool IsCurrent() const = 0;
    // The actor's transition into the manipulation has ended: starts it.
    virtual void Manipulate() = 0;
    // The object manipulated; null for a manipulation of the landscape (only an object's
    // manipulation holds one).
    virtual Handle<ControlledObject> GetManipObject() const;

    // What the AI's manipulate task asks of the manipulation it obtained; only an object's
    // manipulation answers, the others ignore them. The anchors to report for an object without
    // a manipulation table:
    virtual void SetAnchorMask(u32) {}
    // Holds the start back once the actor has arrived, until a Start that does not only wait:
    virtual void Hold() {}
    // The AI's commitment: readies the actor's place and, unless bWaitOnly, asks to start.
    virtual void Start(bool bWaitOnly) {}

    // The base controller record, stored from scene version kFirstBaseRecord on.
    void Serialize(Archive& ar) override;
};

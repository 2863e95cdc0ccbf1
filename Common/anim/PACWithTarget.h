#pragma once
// PACWithTarget: the procedural animation controllers that turn part of a skeleton towards a
// target object: PACLookAt (the head follows the target) and PACPointAt (an arm points at it).
// Time-bar blocks give them their targets. So far a controller keeps its target, index and offset
// and is active exactly while it has a target; how it bends the skeleton comes with the animation
// system's procedural controllers.

#include "Common/math/Vector.h"
#include "Common/object/BaseController.h"
#include "Common/object/ControlledObject.h"

class PACWithTarget : public BaseController
{
    VEK_DECLARE_ABSTRACT_CLASS(PACWithTarget)

    PACWithTarget() : m_nIndex(0), m_vOffset(Vector3::Zero) {}

    // Gives the controller its target (null: none), a 16-bit index and an offset.
    void SetTarget(Handle<ControlledObject> target, s16 index, const Vector3& offset);
    bool IsActive() const { return m_hTarget.IsValid(); }

    Handle<ControlledObject> m_hTarget;
    s16 m_nIndex;
    Vector3 m_vOffset;
};

class PACLookAt : public PACWithTarget
{
    VEK_DECLARE_CLASS(PACLookAt)
};

class PACPointAt : public PACWithTarget
{
    VEK_DECLARE_CLASS(PACPointAt)
};

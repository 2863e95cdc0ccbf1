#include "Common/anim/PACWithTarget.h"

VEK_DEFINE_ABSTRACT_CLASS(PACWithTarget, BaseController, "PACWithTarget")
VEK_DEFINE_CLASS(PACLookAt, PACWithTarget, CLASS_PAC_LOOK_AT, "PACLookAt")
VEK_DEFINE_CLASS(PACPointAt, PACWithTarget, CLASS_PAC_POINT_AT, "PACPointAt")

void PACWithTarget::SetTarget(Handle<ControlledObject> target, s16 index, const Vector3& offset)
{
    m_hTarget = target;
    m_nIndex = index;
    m_vOffset = offset;
}

/*
 * Plays a menu object's in and out animation tracks together and scales its alpha by its own
 * factor. Animate advances both tracks each frame, and CompositeDOF lays the in track at full
 * weight and then the out track at m_fInOutBlend. Each setter changes one track's index or time,
 * or the blend, then clears the matrices flag and calls Validate.
 */
#include "Common/ui/MenuObject.h"

#include "Common/anim/DOFcompositor.h"
#include "Common/base/Diagnostics.h"

VEK_DEFINE_CLASS(MenuObject, Entity, CLASS_MENU_OBJECT, "Menu Object")

namespace
{
constexpr f32 kTurn = 6.2831855f;

// Composes one animation context at the weight.
void Composite(const Animation* pAnim, const AnimContext& context, f32 weight, DOFcompositor& dof)
{
    // An index that LoadedAnimation cannot resolve adds nothing, and the compositor's weight and
    // time are left as they were.
    if (!pAnim)
        return;
    dof.m_fWeight = weight;
    dof.m_fTime = context.mTime;
    // Only the mirrored flag reaches the compositor; no other context flag is passed on.
    dof.m_Flags = Flags(context.mFlags.TestFlags(AnimContext::Mirrored) ? u32(DOFcompositor::Mirrored) : 0u);
    pAnim->CompositeDOF(dof);
}
}

// The out track starts with index -1 at time 0 and blend 0, so only the in track counts until an
// icon section sets an out animation.
MenuObject::MenuObject() : m_fAlpha(1.0f), m_fInOutBlend(0.0f), m_OutAnim{0.0f, -1, Flags16(0)}
{
    Quat q = Quat::I;
    q.PreRotate(Y_AXIS, kTurn);
    m_BasePose.Qrot = q;
}

void MenuObject::Serialize(Archive&)
{
    ErrorDialog("Trying to Serialize a MenuObject", __FILE__, __LINE__);
}

void MenuObject::Animate(float dt)
{
    UpdateAnimContext(mMajorAnim, dt);
    UpdateAnimContext(m_OutAnim, dt);
}

void MenuObject::CompositeDOF(DOFcompositor& dof) const
{
    Composite(LoadedAnimation(mSkel, mMajorAnim.mAnim), mMajorAnim, 1.0f, dof);
    // Composed after the in track, at weight m_fInOutBlend, which SetInOutBlend keeps within 0..1.
    Composite(LoadedAnimation(mSkel, m_OutAnim.mAnim), m_OutAnim, m_fInOutBlend, dof);
    BaseObject::CompositeDOF(dof);
}

f32 MenuObject::CalculateAlpha()
{
    return Entity::CalculateAlpha() * m_fAlpha;
}

void MenuObject::PoseChanged()
{
    // The flag is cleared before Validate, so Validate sees the matrices as stale.
    mGeneralFlags.ClearFlags(GF_MATRICES_VALID);
    Validate();
}

void MenuObject::SetInAnimation(s16 index)
{
    mMajorAnim.mAnim = index;
    PoseChanged();
}

void MenuObject::SetInTime(f32 t)
{
    mMajorAnim.mTime = t;
    PoseChanged();
}

void MenuObject::SetOutAnimation(s16 index)
{
    m_OutAnim.mAnim = index;
    PoseChanged();
}

void MenuObject::SetOutTime(f32 t)
{
    m_OutAnim.mTime = t;
    PoseChanged();
}

void MenuObject::SetInOutBlend(f32 w)
{
    // Clamped to 0..1: for example 1.3 becomes 1 and -0.2 becomes 0.
    m_fInOutBlend = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
    PoseChanged();
}

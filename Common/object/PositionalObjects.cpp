/*
 * Implements the stored form and setters of the positional objects. Each record extends its
 * parent's, so a PRS or PRNUS record is the pose record followed by its scale. Each scale setter
 * stores its value and then calls Validate.
 */
#include "Common/object/PositionalObjects.h"

#include "Common/base/Archive.h"
#include "Common/math/MathFunctions.h"

VEK_DEFINE_ABSTRACT_CLASS(P_Object, BaseObject, "Object with Position")
VEK_DEFINE_ABSTRACT_CLASS(PR_Object, BaseObject, "Object with Position and Rotation")
VEK_DEFINE_ABSTRACT_CLASS(PRS_Object, PR_Object, "Object with Position, Rotation and Scale")
VEK_DEFINE_ABSTRACT_CLASS(PRNUS_Object, PR_Object, "Object with Position, Rotation and Non-Uniform Scale")

void P_Object::Serialize(Archive& ar)
{
    BaseObject::Serialize(ar);
    m_vPosition.Serialize(ar);
}

void P_Object::SetTransform(const Pose& pose, bool bNoAttach)
{
    // Only the position is kept; the rotation is dropped, so Transform later pairs it with the
    // identity rotation.
    m_vPosition = pose.Pos;
    BaseObject::SetTransform(pose, bNoAttach);
}

void PR_Object::Serialize(Archive& ar)
{
    BaseObject::Serialize(ar);
    m_Pose.Pos.Serialize(ar);
    m_Pose.Qrot.Serialize(ar);
}

void PR_Object::SetTransform(const Pose& pose, bool bNoAttach)
{
    m_Pose = pose;
    // Normalised after the copy, so the stored rotation has unit length once this call returns.
    m_Pose.Qrot.Normalise();
    BaseObject::SetTransform(pose, bNoAttach);
}

void PRS_Object::Serialize(Archive& ar)
{
    PR_Object::Serialize(ar);
    ar.Serialize(m_fScale);
}

bool PRS_Object::NumbersInReach() const
{
    // In reach only when both the pose numbers and the scale are; the && skips the scale check
    // when the pose fails.
    return PR_Object::NumbersInReach() && InReach(m_fScale);
}

void PRS_Object::SetScale(float s)
{
    m_fScale = s;
    // Validate runs after the store, so it sees the new scale.
    Validate();
}

void PRNUS_Object::Serialize(Archive& ar)
{
    PR_Object::Serialize(ar);
    m_vScale.Serialize(ar);
}

bool PRNUS_Object::NumbersInReach() const
{
    return PR_Object::NumbersInReach() && InReach(m_vScale);
}

void PRNUS_Object::SetXYZScale(const Vector3& s)
{
    m_vScale = s;
    Validate();
}

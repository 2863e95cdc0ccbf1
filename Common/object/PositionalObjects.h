#pragma once
// The positional scene objects: P_Object keeps a position, PR_Object a pose (position and
// rotation); PRS_Object and PRNUS_Object add a uniform and a per-axis scale to the pose. All are
// abstract: concrete classes compute their bounds.

#include "Common/object/BaseObject.h"

class P_Object : public BaseObject
{
    VEK_DECLARE_ABSTRACT_CLASS(P_Object)

    P_Object() : m_vPosition(Vector3::Zero) {}

    // The base record, then the position (3 x f32).
    void Serialize(Archive& ar) override;
    // The position with no rotation.
    Pose Transform() const override { return Pose(m_vPosition, Quat::I); }
    // Takes the pose's position (the rotation is ignored), then the base steps.
    void SetTransform(const Pose& pose, bool bNoAttach) override;

    virtual const Vector3& GetPosition() const { return m_vPosition; }
    // SetTransform with the position and no rotation.
    virtual void SetPosition(const Vector3& p) { SetTransform(Pose(p, Quat::I), false); }

    Vector3 m_vPosition;
};

class PR_Object : public BaseObject
{
    VEK_DECLARE_ABSTRACT_CLASS(PR_Object)

    PR_Object() : m_Pose(Pose::I) {}

    // The base record, then the position (3 x f32) and the rotation (x, y, z, w).
    void Serialize(Archive& ar) override;
    Pose Transform() const override { return m_Pose; }
    // Takes the pose with its rotation normalised, then the base steps.
    void SetTransform(const Pose& pose, bool bNoAttach) override;

    virtual const Pose& GetPose() const { return m_Pose; }

    Pose m_Pose;
};

class PRS_Object : public PR_Object
{
    VEK_DECLARE_ABSTRACT_CLASS(PRS_Object)

    PRS_Object() : m_fScale(0.0f) {}

    // The pose record, then the scale (f32).
    void Serialize(Archive& ar) override;
    bool NumbersInReach() const override;
    virtual f32 GetScale() const { return m_fScale; }
    // Stores the scale and validates the bounds.
    virtual void SetScale(float s);

    f32 m_fScale;
};

class PRNUS_Object : public PR_Object
{
    VEK_DECLARE_ABSTRACT_CLASS(PRNUS_Object)

    PRNUS_Object() : m_vScale(Vector3::Zero) {}

    // The pose record, then the scale (3 x f32).
    void Serialize(Archive& ar) override;
    bool NumbersInReach() const override;
    virtual Vector3 GetXYZScale() const { return m_vScale; }
    // Stores the scale and validates the bounds.
    virtual void SetXYZScale(const Vector3& s);

    Vector3 m_vScale;
};

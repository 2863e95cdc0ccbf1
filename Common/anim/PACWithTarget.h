#pragma once
// PACWithTarget: the procedural controllers that turn part of a skeleton towards a target: the
// look-at (head and neck follow the target within limits) and the point-at (an arm points at it).
// The target is an object (a point of an animated one) or, without one, a fixed world point; a
// controller whose target object is lost fades out by itself.

#include <vector>

#include "Common/anim/ProceduralAnimController.h"
#include "Common/math/MathFunctions.h"
#include "Common/math/Matrix.h"
#include "Common/math/Quat.h"
#include "Common/math/Vector.h"
#include "Common/object/ControlledObject.h"

class PACWithTarget : public ProceduralAnimController
{
    VEK_DECLARE_ABSTRACT_CLASS(PACWithTarget)

    // Where to aim now: the target object's point (also kept as the last position found), or the
    // fixed point without one. False, with the last position, when the target object is gone,
    // destroyed or the owner itself; the target is then dropped.
    bool GetTarget(Vector3& out);
    // Aims at target (null: at the point) without looking it up yet.
    void SetTarget(Handle<ControlledObject> target, s16 refPoint, const Vector3& point);
    // A lost target starts the fade (unless already fading).
    void PostAnimate(float dt) override;
    void Serialize(Archive& ar) override;

    Handle<ControlledObject> m_hTarget;
    // Of an animated target: 0 its look-at point, i > 0 reference point i-1, i < 0 anchor -1-i.
    s16 m_nRefPoint = 0;
    Vector3 m_vTarget = Vector3::Zero; // the fixed point, or the last target position found
    u8 m_bHasTarget = 1;

protected:
    bool PACInit(const ProceduralAnimRequester& r) override;
    // The turn from the bone's frame to the reference heading (q2) and on to the target (r),
    // measured in bone b's frame.
    void AimInBoneFrame(const Matrix3& m, const Matrix3& reference, Quat& q2, Quat& r) const;

    Matrix3 m_ReferenceMatrix = Matrix3::I;
};

class PACLookAt : public PACWithTarget
{
    VEK_DECLARE_CLASS(PACLookAt)

    void Animate(float dt) override;
    void Serialize(Archive& ar) override;

    struct LinkAngles
    {
        f32 fPitch, fYaw, fRoll;
    };
    std::vector<LinkAngles> m_aLinkAngles; // one per link, reached last frame
    f32 m_fElapsed = 1.0f; // a new look-at may turn a full second's worth at once
    s16 m_nReferenceBone = 0;
    f32 m_fYawLimit = 0.0f;
    f32 m_fPitchUpLimit = 0.0f;
    f32 m_fPitchDownLimit = 0.0f;
    f32 m_fTurnSpeed = 0.0f;

protected:
    bool PACInitInfo(const BasePACInfo* info) override;
    void PACCompositeMatricesPeek(Matrix3* pMatrices, int b) override;
    void PACCompositeMatricesLink(Matrix3* pMatrices, int b, int i) override;
};

class PACPointAt : public PACWithTarget
{
    VEK_DECLARE_CLASS(PACPointAt)

    void Animate(float dt) override;
    void Serialize(Archive& ar) override;
    // The bone whose matrix the limits are measured from: the parent of the chain's first bone,
    // the root bone when the first bone has none.
    int ReferenceBone() const;

    f32 m_fPitch = 0.0f; // reached last frame
    f32 m_fYaw = 0.0f;
    f32 m_fElapsed = 0.0f;
    f32 m_fPitchMin = 0.0f;
    f32 m_fPitchMax = 0.0f;
    f32 m_fYawMin = 0.0f;
    f32 m_fYawMax = 0.0f;
    f32 m_fTurnSpeed = 0.0f;

protected:
    bool PACInitInfo(const BasePACInfo* info) override;
    void PACCompositeMatricesPeek(Matrix3* pMatrices, int b) override;
    void PACCompositeMatricesLink(Matrix3* pMatrices, int b, int i) override;
};

/*
 * Implements three chain components that each edit the shared ComponentListContext and then pass
 * control to NextComponent. The direction modifier rewrites clc.m_qDirection from the current
 * anchor's surface normal and can zero chosen Euler angles. The direction-difference blend turns
 * the gap between the body's facing (m_FromCP.Qrot) and m_qDirection into the target state's two
 * blend weights, then resets the direction so the animation performs the turn; it restores the
 * direction if the rest of the chain rejects. The speed-up modifier steps m_pToASC->m_fSpeed
 * toward a target rate, which can come from a stick zone.
 */
#include "Common/actor/ComponentDirection.h"

#include <cmath>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/AnimStateContext.h"
#include "Common/actor/Evaluator.h"
#include "Common/input/InputState.h"
#include "Common/math/Color.h"
#include "Common/math/Matrix.h"

VEK_DEFINE_CLASS(ComponentDirection, Component, ComponentClassID::kDirection, "Direction Modifier")
VEK_DEFINE_CLASS(ComponentDirDiffBlend, Component, ComponentClassID::kDirDiffBlend, "Direction Difference Blend")
VEK_DEFINE_CLASS(ComponentAnimSpeedUp, Component, ComponentClassID::kAnimSpeedUp, "Anim Speedup Modifier")

namespace
{
// Project versions that change the records.
constexpr u16 kZeroedByMode = 33;
constexpr u16 kDiffFields = 35;
constexpr u16 kSpeedFields = 41;
// A surface steeper than this gives its pitch, not its yaw.
constexpr f32 kSteep = 1.5620697f;
// How far the debug line shows a direction laid into a surface.
constexpr f32 kDirectionLine = 100.0f;
// The least rate a speed-up scaling leaves.
constexpr f32 kLeastSpeed = 0.001f;

// Builds a rotation matrix from q and applies it to v; Evaluate uses it to express the wanted
// heading in the body's frame.
Vector3 Rotated(const Quat& q, const Vector3& v)
{
    Matrix3 m = Matrix3::I;
    m.SetRotation(q);
    return m.TransformVector(v);
}

Quat FromEuler(const Vector3& e)
{
    Quat q;
    q.FromEuler(e);
    return q;
}

// An Euler index of a record: only 0 to 2 name an angle.
bool IsEulerIndex(s8 i)
{
    return i >= 0 && i <= 2;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Direction modifier

void ComponentDirection::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    m_DirectionFlags.Serialize(ar);
    // Older records with bit 0 or 1 of the mode set also zero pitch and roll, matching how those
    // records behaved before the ZERO flags were stored.
    if (ar.IsLoading() && ar.Version() < kZeroedByMode && m_DirectionFlags.TestFlags(0x3))
        m_DirectionFlags.SetFlags(ZERO_PITCH | ZERO_ROLL);
}

EvalResult ComponentDirection::Evaluate(ComponentListContext& clc) const
{
    Vector3 e = Vector3::Zero;
    bool bChanged = false;
    const int iMode = m_DirectionFlags.TestFlags(MODE_MASK);
    if (iMode != MODE_NONE)
    {
        bChanged = true;
        const ActorAnchor* pCAE = clc.m_pCAEAnchor;
        // Without a current anchor, world up stands in for the surface normal.
        Vector3 n = pCAE ? pCAE->m_Normal.m_vWorld : Vector3(0.0f, 0.0f, 1.0f);
        // A two-sided surface is taken from the side the actor faces.
        if (pCAE && pCAE->m_Flags.TestFlag(ActorAnchor::TWO_SIDED) &&
            clc.m_FromCP.Qrot.GetHeadingDirection().AngleWithUnit(n) < 0.5f * VEK_PI)
            n = -n;
        // Modes 1 and 3 point against the normal; this can cancel the two-sided flip above.
        if (iMode == MODE_AGAINST_NORMAL || iMode == MODE_IN_PLANE_AGAINST)
            n = -n;
        if (iMode == MODE_IN_PLANE_AGAINST || iMode == MODE_IN_PLANE)
        {
            const Vector3 h = clc.m_qDirection.GetHeadingDirection();
            // Removes the heading's component along n, leaving it in the surface plane. For
            // example, on flat ground with n = (0,0,1), a heading tilted upward becomes level and
            // keeps its yaw.
            const Vector3 v = h - n * n.DotProduct(h);
            e = Vector3(v.Pitch(), 0.0f, v.Yaw());
            const Vector3 vFrom = clc.m_FromCP.Pos;
            RenderDebugLine(vFrom, vFrom + FromEuler(e).GetHeadingDirection() * kDirectionLine, StdColor::Yellow, nullptr);
        }
        else
        {
            // When the normal's pitch exceeds kSteep in magnitude, its horizontal part is too
            // small to give a meaningful yaw, so the current direction's yaw is kept instead.
            // Modes 2 and 5 and up also land here, with n not negated.
            e.x = n.Pitch();
            e.z = std::fabs(e.x) > kSteep ? clc.m_qDirection.GetEuler(Z_AXIS) : n.Yaw();
        }
    }
    if (m_DirectionFlags.TestFlags(ZERO_PITCH | ZERO_ROLL | ZERO_YAW))
    {
        // If no mode ran, this starts from the current angles, so only the zeroed ones change.
        if (!bChanged)
            e = clc.m_qDirection.GetEuler();
        bChanged = true;
        if (m_DirectionFlags.TestFlags(ZERO_PITCH))
            e.x = 0.0f;
        if (m_DirectionFlags.TestFlags(ZERO_ROLL))
            e.y = 0.0f;
        if (m_DirectionFlags.TestFlags(ZERO_YAW))
            e.z = 0.0f;
    }
    // The quaternion is left as it was unless something changed, so it is not needlessly passed
    // through Euler angles.
    if (bChanged)
        clc.m_qDirection.FromEuler(e);
    return NextComponent(clc);
}

// ---------------------------------------------------------------------------------------------
// Direction-difference blend

void ComponentDirDiffBlend::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    m_DiffFlags.Serialize(ar);
    // Older records stop here, and the kept axes and extents keep their defaults.
    if (ar.Version() < kDiffFields)
        return;
    ar.Serialize(m_iKeepAxisA);
    ar.Serialize(m_iKeepAxisB);
    ar.Serialize(m_fPitchExtent);
    ar.Serialize(m_fYawExtent);
}

const Quat* ComponentDirDiffBlend::BlendTurn(ComponentListContext& clc, int iSlot) const
{
    const Animation* pAnim = clc.TargetAnimation();
    // A null pointer results from no target animation or from a blend slot not loaded for this
    // skeleton.
    const Animation* pBlend = pAnim ? Actor::LoadedAnimation(clc.GetTLC()->m_iSkeleton, pAnim->BlendAnims[iSlot]) : nullptr;
    return pBlend ? &pBlend->mPoseDelta.Qrot : nullptr;
}

// Returns -1 when the blend turn or the next anchor event is missing; CalcBlendDiff then keeps the
// configured extent. This writes m_afBlendAdjusted, and that is only safe because CalcAnimBlends
// overwrites it afterwards. iAxis must be 0 or 1.
f32 ComponentDirDiffBlend::MeasuredExtent(ComponentListContext& clc, int iSlot, int iAxis, AXIS angle) const
{
    const Quat* pTurn = BlendTurn(clc, iSlot);
    AnimStateContext& to = *clc.m_pToASC;
    const AnchorEvent* pNAE = clc.TargetEvent(clc.m_iNAE);
    if (!pTurn || !pNAE)
        return -1.0f;
    const int iSkeleton = clc.GetTLC()->m_iSkeleton;
    to.m_afBlendAdjusted[iAxis] = 1.0f;
    to.m_afBlendAdjusted[1 - iAxis] = 0.0f;
    // Starts from the running state's time when midblending here, otherwise from the target's own
    // time, and measures up to the next anchor event.
    const f32 t0 = clc.IsMidblendHere() ? clc.m_pFromASC->m_pAC->mTime : to.m_pAC->mTime;
    const f32 t1 = pNAE->GetAnchorTime(0);
    f32 p = Actor::GetBlendedAnimPose(iSkeleton, to, t0).Qrot.GetEuler(angle) -
            Actor::GetBlendedAnimPose(iSkeleton, to, t1).Qrot.GetEuler(angle);
    // When the event lies at or before the start time, it is reached only after wrapping around,
    // so one full pass's turn is added, mirrored along with the animation.
    if (t1 <= t0)
        p += Actor::ApplyMirrorScale(*pTurn, to.IsAnimMirrored(), 1.0f).GetEuler(angle);
    return std::fabs(p);
}

Vector3 ComponentDirDiffBlend::CalcBlendDiff(ComponentListContext& clc) const
{
    Vector3 b(m_fPitchExtent, 0.0f, m_fYawExtent);
    if (!m_DiffFlags.TestFlags(EXTENTS_FROM_ANIM))
        return b;
    const bool bDiagonal = m_DiffFlags.TestFlags(DIAGONAL) != 0;
    // The yaw extent is read from slot 2 normally and from slot 0 in diagonal mode.
    const int iYawSlot = bDiagonal ? 0 : 2;
    // When the current and next anchor events match, the whole pass's turn is used as the extent
    // rather than a measured stretch.
    if (clc.m_iCAE == clc.m_iNAE)
    {
        if (const Quat* pTurn = BlendTurn(clc, 0))
            b.x = std::fabs(pTurn->GetEuler(X_AXIS));
        if (const Quat* pTurn = BlendTurn(clc, iYawSlot))
            b.z = std::fabs(pTurn->GetEuler(Z_AXIS));
        return b;
    }
    const f32 fPitch = MeasuredExtent(clc, 0, 0, X_AXIS);
    const f32 fYaw = MeasuredExtent(clc, iYawSlot, bDiagonal ? 0 : 1, Z_AXIS);
    if (fPitch >= 0.0f)
        b.x = fPitch;
    if (fYaw >= 0.0f)
        b.z = fYaw;
    return b;
}

void ComponentDirDiffBlend::CalcAnimBlends(const Vector3& a, const Vector3& b, ComponentListContext& clc) const
{
    // Each fraction is capped at 1, and an extent of 0 or less also gives 1, which avoids dividing
    // by zero. Example: a = (0.2,0,-0.6) and b = (0.4,0,0.8) give f0 = 0.5 and f1 = 0.75.
    f32 f0 = b.x > std::fabs(a.x) ? std::fabs(a.x / b.x) : 1.0f;
    f32 f1 = b.z > std::fabs(a.z) ? std::fabs(a.z / b.z) : 1.0f;
    f32 w0, w1;
    if (m_DiffFlags.TestFlags(DIAGONAL))
    {
        // Continuing the example: s = 0.625 and k = -0.125; since a.x >= 0 and a.z < 0, w0 = 0.625
        // and w1 = 0.125.
        const f32 s = 0.5f * (f0 + f1), k = 0.5f * (f0 - f1);
        if (a.x < 0.0f)
        {
            w0 = a.z < 0.0f ? -k : -s;
            w1 = a.z < 0.0f ? s : k;
        }
        else
        {
            w0 = a.z < 0.0f ? s : k;
            w1 = a.z < 0.0f ? -k : -s;
        }
    }
    else
    {
        // The fractions are scaled so their sum is at most 1. In the example, the sum 1.25 gives
        // f0 = 0.4 and f1 = 0.6, then w0 = 0.4 and w1 = 0.6.
        if (f0 + f1 > 1.0f)
        {
            const f32 sum = f0 + f1;
            f0 /= sum;
            f1 /= sum;
        }
        w0 = a.x > 0.0f ? f0 : -f0;
        w1 = a.z > 0.0f ? -f1 : f1;
    }
    AnimStateContext& to = *clc.m_pToASC;
    // The raw weights are kept in m_afBlend, and a copy goes to AdjustBlendWeights.
    to.m_afBlend[0] = to.m_afBlendAdjusted[0] = w0;
    to.m_afBlend[1] = to.m_afBlendAdjusted[1] = w1;
    AdjustBlendWeights(to.m_afBlendAdjusted);
}

void ComponentDirDiffBlend::AdjustDirection(ComponentListContext& clc) const
{
    if (!m_DiffFlags.TestFlags(NO_WEIGHTS))
    {
        // With no keep flags, the direction returns to the body's facing, because the blended
        // animation supplies the turn.
        if (!m_DiffFlags.TestFlags(KEEP_AXIS_A | KEEP_ROLL | KEEP_AXIS_B))
            clc.m_qDirection = clc.m_FromCP.Qrot;
        else
        {
            Vector3 s = clc.m_FromCP.Qrot.GetEuler();
            const Vector3 w = clc.m_qDirection.GetEuler();
            // Kept angles are copied from the wanted direction; an index outside 0 to 2 is
            // skipped.
            if (m_DiffFlags.TestFlags(KEEP_AXIS_A) && IsEulerIndex(m_iKeepAxisA))
                s[m_iKeepAxisA] = w[m_iKeepAxisA];
            if (m_DiffFlags.TestFlags(KEEP_AXIS_B) && IsEulerIndex(m_iKeepAxisB))
                s[m_iKeepAxisB] = w[m_iKeepAxisB];
            if (m_DiffFlags.TestFlags(KEEP_ROLL))
                s.y = w.y;
            clc.m_qDirection = FromEuler(s);
        }
    }
    // The part of the turn the running animation shows already is not applied twice.
    if (clc.IsMidblendHere())
        clc.m_qDirection =
            clc.m_qDirection *
            Actor::GetBlendedAnimPose(clc.GetTLC()->m_iSkeleton, *clc.m_pToASC, clc.m_pFromASC->m_pAC->mTime).Qrot.GetConjugate();
}

EvalResult ComponentDirDiffBlend::Evaluate(ComponentListContext& clc) const
{
    // The direction is saved so a rejection leaves it as the next alternative expects. The blend
    // weights written below are not restored.
    const Quat qSaved = clc.m_qDirection;
    if (!m_DiffFlags.TestFlags(NO_WEIGHTS))
    {
        // The wanted heading is placed in the body's frame; its pitch and yaw are negated to get
        // the turn back to the body.
        const Vector3 d = Rotated(clc.m_FromCP.Qrot.GetConjugate(), clc.m_qDirection.GetHeadingDirection());
        CalcAnimBlends(Vector3(-d.Pitch(), 0.0f, -d.Yaw()), CalcBlendDiff(clc), clc);
    }
    AdjustDirection(clc);
    const EvalResult r = NextComponent(clc);
    if (r == EVAL_REJECTED)
        clc.m_qDirection = qSaved;
    return r;
}

// ---------------------------------------------------------------------------------------------
// Speed-up modifier

void ComponentAnimSpeedUp::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    // Older records stop here; m_fMaxChange stays 0, so Evaluate passes straight through.
    if (ar.Version() < kSpeedFields)
        return;
    m_SpeedFlags.Serialize(ar);
    ar.Serialize(m_fSpeed);
    ar.Serialize(m_fMaxChange);
    ar.Serialize(m_fZoneSpeedMin);
    ar.Serialize(m_fZoneSpeedMax);
    m_MapZone.Serialize(ar);
}

bool ComponentAnimSpeedUp::ZoneSpeed(ComponentListContext& clc, f32& fSpeed) const
{
    const TransListContext& tlc = *clc.GetTLC();
    const Actor* pActor = tlc.m_hActor.Ptr();
    const ControllerMap* pMap = pActor ? pActor->GetControllerMap(m_MapZone.m_iMap) : nullptr;
    int iZone = m_MapZone.m_iZone;
    // A mirrored target uses the mirrored zone; a FlipZone result of 0 keeps the original zone.
    if (pMap && clc.m_pToASC->IsMirrored())
        if (const int iFlipped = pMap->FlipZone(iZone))
            iZone = iFlipped;
    // An actor without input has its stick outside every zone.
    if (!pMap || iZone == 0 || !tlc.m_pInput)
        return false;
    f32 x = 0.0f, y = 0.0f;
    // When the stick is outside the zone, it still counts if x is within ±1 and a NEAR flag claims
    // its y.
    if (!pMap->MapZone(*tlc.m_pInput, tlc.m_fLockonRotation, iZone, iZone, x, y))
    {
        if (x < -1.0f || x > 1.0f)
            return false;
        if (m_SpeedFlags.TestFlags(NEAR_ZONE_FULL) && y >= 0.5f)
            y = 1.0f;
        else if (m_SpeedFlags.TestFlags(NEAR_ZONE_EMPTY) && y <= 0.5f)
            y = 0.0f;
        else
            return false;
    }
    // Example: speeds of 1 to 2 with y = 0.25 give 1.25.
    fSpeed = m_fZoneSpeedMin + y * (m_fZoneSpeedMax - m_fZoneSpeedMin);
    return true;
}

EvalResult ComponentAnimSpeedUp::Evaluate(ComponentListContext& clc) const
{
    // Also passes through when m_fMaxChange is NaN, since the test is written as a negation.
    if (!(m_fMaxChange > 0.0f))
        return NextComponent(clc);
    const Actor* pActor = clc.GetTLC()->m_hActor.Ptr();
    const f32 fScalar = m_SpeedFlags.TestFlags(NO_SCALAR) || !pActor ? 1.0f : pActor->m_fAnimSpeedUpScalar;
    // The scalar scales the rate's distance from 1. Example: scalar 0.5 with speed 1.6 gives 1.3;
    // scalar 3 with speed 0.5 gives -0.5, which is raised to kLeastSpeed.
    const auto scaled = [fScalar](f32 x) {
        if (fScalar == 1.0f || x == 1.0f)
            return x;
        const f32 y = 1.0f + (x - 1.0f) * fScalar;
        return y > 0.0f ? y : kLeastSpeed;
    };
    f32 fTarget = scaled(m_fSpeed);
    f32 fZone = 0.0f;
    if (ZoneSpeed(clc, fZone))
        fTarget = scaled(fZone);
    f32& s = clc.m_pToASC->m_fSpeed;
    const f32 d = fTarget - s;
    // Example: a rate of 1.0, a target of 1.3 and a largest change of 0.1 give 1.1 on this
    // evaluation.
    s = std::fabs(d) > m_fMaxChange ? s + (d > 0.0f ? m_fMaxChange : -m_fMaxChange) : fTarget;
    return NextComponent(clc);
}

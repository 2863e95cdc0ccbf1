/*
 * Tilts the target direction for the cheap blend and copies blend state for the same blend. The
 * cheap blend places the current event's A vector in a frame at the current anchor, moved to the
 * next event's time. In each of two passes it turns that frame by a probe vector and casts a ray
 * between the untilted and turned landing points. The first hit sets the next anchor, tilts
 * m_qDirection about X by a share of m_fAngle, and runs the rest of the chain. The same blend
 * copies both weight slots from the from-state and, with KEEP_ANCHOR, starts the next anchor from
 * the active one.
 */
#include "Common/actor/ComponentCheapBlend.h"

#include <cmath>

#include "Common/actor/Actor.h"
#include "Common/actor/ActorAnchor.h"
#include "Common/actor/Evaluator.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/math/Color.h"
#include "Common/math/Matrix.h"
#include "Common/scene/Scene.h"

VEK_DEFINE_CLASS(ComponentCheapBlend, ComponentBlend, ComponentClassID::kCheapBlend, "Cheap Blend")
VEK_DEFINE_CLASS(ComponentSameBlend, ComponentBlend, ComponentClassID::kSameBlend, "Same Blend")

namespace
{
// Project versions of the cheap blend's record.
constexpr u16 kCheapFields = 112;
constexpr u16 kCheapWideFlags = 115;

constexpr f32 kBeyond = 0.01f;      // the rays reach this share past their ends
constexpr f32 kMovedAnchor = 0.001f; // a motion of at least this squared length moves a kept anchor

// How many probe axes the flags turn about.
int ProbeAxes(Flags16 flags)
{
    // Counts the set probe bits; PROBE_PITCH | PROBE_YAW gives 2.
    int n = 0;
    for (const u16 bit : {ComponentCheapBlend::PROBE_PITCH, ComponentCheapBlend::PROBE_ROLL, ComponentCheapBlend::PROBE_YAW})
        n += flags.TestFlags(bit) ? 1 : 0;
    return n;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Cheap blend

void ComponentCheapBlend::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    const u16 version = ar.Version();
    if (version >= kCheapFields && version < kCheapWideFlags)
    {
        // Between versions 112 and 114 only the low byte is stored, so saving drops the probe bits
        // and loading restores pitch alone; a stored 0x05 loads as 0x105.
        u8 flags = u8(m_CheapFlags.m_dwFlags);
        ar.Serialize(flags);
        if (ar.IsLoading())
            m_CheapFlags = Flags16(u16(flags | PROBE_PITCH));
    }
    else if (version >= kCheapWideFlags)
        m_CheapFlags.Serialize(ar);
    if (version >= kCheapFields)
        ar.Serialize(m_fAngle);
}

Ray ComponentCheapBlend::PassRay(int p, const Vector3& a, const Vector3& b) const
{
    Ray ray;
    // Pass 0 always casts from the probe landing b back toward a, and pass 1 does too under
    // RAYS_BACK; otherwise pass 1 starts just behind a and runs toward b. Each ray overshoots its
    // far end by kBeyond.
    if (p == 0 || m_CheapFlags.TestFlags(RAYS_BACK))
    {
        ray.Start = b;
        ray.Delta = (a - b) * (1.0f + kBeyond);
    }
    else
    {
        ray.Start = a - (b - a) * kBeyond;
        ray.Delta = (b - a) * (1.0f + kBeyond);
    }
    return ray;
}

EvalResult ComponentCheapBlend::Evaluate(ComponentListContext& clc) const
{
    const Animation* pAnim = clc.TargetAnimation();
    if (!pAnim || (clc.m_fCBFraction < 1.0f && clc.CalcCB() < 0))
        return EVAL_REJECTED;
    const AnchorEvent* pCAE = clc.TargetEvent(clc.m_iCAE);
    if (!pCAE || !clc.TargetEvent(clc.m_iNAE) || !clc.m_pCAEAnchor)
        return EVAL_REJECTED;
    TransListContext& tlc = *clc.GetTLC();
    const AnimStateContext& to = *clc.m_pToASC;
    // o is the event's A vector, mirrored with the animation and scaled by the fraction times the
    // list scale; a is where it lands in the untilted frame.
    const Vector3 o = Actor::ApplyMirrorScale(pCAE->m_vA, to.IsAnimMirrored(), clc.m_fCBFraction * tlc.m_fScale);
    const Pose frame(clc.m_pCAEAnchor->m_Pos.m_vWorld + clc.CalcCAEMotion(clc.CalcTimeNAE(false), false).Pos,
                     clc.m_qDirection);
    const Vector3 a = Matrix3::FromPose(frame).TransformPoint(o);

    FuserData fuser;
    RayCollisionContext ray;
    SetUpAnchorRay(ray, fuser,
                   FuserData::NO_ACTOR_CHILDREN | (m_CheapFlags.TestFlags(IGNORE_FOES) ? u32(FuserData::NO_FOES) : 0u), clc);

    // A mirrored animation authored for one side turns the other way about the sideways axes.
    const bool bSwap = m_CheapFlags.TestFlags(SWAP_PASSES) != 0;
    const bool bFlip = (to.IsAnimMirrored() && pAnim->TestFlags(Animation::AuthoredSideA | Animation::AuthoredSideB) != 0) != bSwap;
    const int nAxes = ProbeAxes(m_CheapFlags);
    // k keeps the probe vector at unit length when two or three axes are on: with three, each
    // component is 1/√3 ≈ 0.577. With one axis or a zero angle, each component is ±1.
    const f32 k = nAxes >= 2 && m_fAngle != 0.0f ? 1.0f / std::sqrt(f32(nAxes)) : 1.0f;
    for (int p = 0; p < 2; ++p)
    {
        // Pass 0 normally turns pitch positive and the sideways axes by bFlip, and pass 1 the
        // opposite; SWAP_PASSES exchanges which pass gets which signs.
        const int s = bSwap ? 1 - p : p;
        const f32 pitchSign = s == 1 ? -k : k;
        const f32 sideSign = (s == 1) != bFlip ? -k : k;
        const Vector3 e(m_CheapFlags.TestFlags(PROBE_PITCH) ? pitchSign : 0.0f,
                        m_CheapFlags.TestFlags(PROBE_ROLL) ? sideSign : 0.0f,
                        m_CheapFlags.TestFlags(PROBE_YAW) ? sideSign : 0.0f);
        Matrix3 probe = Matrix3::FromPose(frame);
        probe.Rotate(e);
        ray.m_Ray = PassRay(p, a, probe.TransformPoint(o));
        RenderDebugLine(ray.m_Ray, StdColor::Green, StdColor::White, nullptr);
        if (!tlc.Collide(ray))
            continue;
        // A refused hit rejects at once, without trying the other pass.
        if (ray.m_HitFace.m_hObject.IsValid() && !NoNonTraversableCB(ray.m_HitFace.m_hObject, nullptr))
            return EVAL_REJECTED;
        const f32 t = ray.m_fHitT;
        // f is the signed share of the tilt. Pass 1 uses t, and pass 0 uses t - 1, or 1 - t with
        // RAYS_BACK. Pass 0 hitting at t = 0.25 gives f = -0.75, so with m_fAngle 0.787 the
        // direction turns by +0.59 about X.
        f32 f = p == 1 ? t : m_CheapFlags.TestFlags(RAYS_BACK) ? 1.0f - t : t - 1.0f;
        if (bSwap)
            f = -f;
        // Saved so that a rejection further down leaves the direction as found for later
        // components; on acceptance the tilt stays.
        const Quat qSaved = clc.m_qDirection;
        clc.m_qDirection.Rotate(X_AXIS, -m_fAngle * f);
        clc.m_pNAEAnchor->Init(ray, Handle<Scene>(tlc.GetScene()));
        clc.m_dwCalcFlags |= ComponentListContext::VALID_NAE_ANCHOR;
        const EvalResult r = NextComponent(clc);
        if (r == EVAL_REJECTED)
            clc.m_qDirection = qSaved;
        return r;
    }
    return EVAL_REJECTED;
}

// ---------------------------------------------------------------------------------------------
// Same blend

void ComponentSameBlend::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    m_SameFlags.Serialize(ar);
}

EvalResult ComponentSameBlend::Evaluate(ComponentListContext& clc) const
{
    for (int i = 0; i < 2; ++i)
    {
        clc.m_pToASC->m_afBlend[i] = clc.m_pFromASC->m_afBlend[i];
        clc.m_pToASC->m_afBlendAdjusted[i] = clc.m_pFromASC->m_afBlendAdjusted[i];
    }
    const ActorAnchor* pActive = clc.GetTLC()->m_pActiveAnchor;
    // Without KEEP_ANCHOR or an active anchor, the next anchor is left untouched.
    if (m_SameFlags.TestFlags(KEEP_ANCHOR) && pActive)
    {
        clc.m_pNAEAnchor->Init(*pActive);
        clc.m_dwCalcFlags |= ComponentListContext::VALID_NAE_ANCHOR;
        const Vector3 m = clc.CalcCAEMotion(clc.CalcTimeNAE(false), false).Pos;
        // A motion shorter than about 0.0316 (squared length under kMovedAnchor) keeps the active
        // position.
        if (m.DotProduct(m) >= kMovedAnchor)
            clc.m_pNAEAnchor->m_Pos.SetWorld(clc.m_pNAEAnchor->m_Pos.m_vWorld + m);
    }
    return NextComponent(clc);
}

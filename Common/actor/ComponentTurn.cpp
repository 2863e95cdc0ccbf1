/*
 * Turns the direction that a new state starts with before the rest of the component chain runs,
 * and restores it when that chain rejects. The alignment rotates the direction so that a chosen
 * angle from the facing points at the realignment position of the interruption being answered. It
 * rejects when that position lies outside its opening. The arc cutbacks try the chain with yaw
 * turns and with shares of the segment time. One does this by evenly spaced steps, the other by a
 * listed table. All of them go through the shared TryArcCutback.
 */
#include "Common/actor/ComponentTurn.h"

#include <cmath>

#include "Common/actor/ActorCapturedPose.h"
#include "Common/actor/Evaluator.h"
#include "Common/actor/Interruption.h"
#include "Common/math/MathFunctions.h"

VEK_DEFINE_CLASS(ComponentAlignment, Component, ComponentClassID::kAlignment, "Alignment Modifier")
VEK_DEFINE_ABSTRACT_CLASS(ComponentArcCutbackBase, Component, "Arc Cutback Base")
VEK_DEFINE_CLASS(ComponentArcCutback, ComponentArcCutbackBase, ComponentClassID::kArcCutback, "Arc Cutback Modifier")
VEK_DEFINE_CLASS(ComponentArcCutbackArray, ComponentArcCutbackBase, ComponentClassID::kArcCutbackArray,
                 "Arc Cutback Array Modifier")

namespace
{
// Project versions that change the records.
constexpr u16 kAlignmentFlags = 95;
constexpr u16 kAlignmentAngle = 143;
// Arc cutback records carry their arc flags only from this version.
constexpr u16 kArcFlags = 25;
// Older alignments: the angle in quarter turns in the lowest two flag bits, four bits reserved.
constexpr u32 kOldAngleBits = 0x3;
// Cleared from loaded old flags and on writing old records, so that the packed angle lands in
// cleared bits.
constexpr u32 kOldReservedBits = 0xF;
constexpr f32 kTwoPi = 2.0f * VEK_PI;
// One stored item is four floats: the three Euler angles and the share.
constexpr u32 kItemBytes = 4 * sizeof(f32);
} // namespace

// ---------------------------------------------------------------------------------------------
// Alignment

void ComponentAlignment::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    // Older records have no angle field. The angle travels as whole quarter turns in the flags,
    // and the width is stored halved.
    const bool bOld = ar.Version() < kAlignmentAngle;
    u32 dwFlags = m_dwFlags.m_dwFlags;
    f32 fWidth = m_fWidth;
    if (bOld && ar.IsWriting())
    {
        // For example, an angle of π rounds to 2 quarter turns in the low bits, and a width of 2π
        // is written as π. Angles that are not quarter turns lose their remainder.
        dwFlags = (dwFlags & ~kOldReservedBits) | (u32(std::lround(m_fAngle / VEK_HALF_PI)) & kOldAngleBits);
        fWidth *= 0.5f;
    }
    if (ar.Version() >= kAlignmentFlags)
        ar.Serialize(dwFlags);
    if (!bOld)
        ar.Serialize(m_fAngle);
    ar.Serialize(fWidth);
    // Writing ends here and leaves the members untouched, since the packed values were only
    // copies.
    if (ar.IsWriting())
        return;
    m_dwFlags = Flags(dwFlags);
    m_fWidth = fWidth;
    if (!bOld)
        return;
    // Reading reverses the packing: bits 3 give 3π/2, and the stored half width is doubled.
    m_fAngle = f32(dwFlags & kOldAngleBits) * VEK_HALF_PI;
    m_dwFlags.ClearFlags(kOldReservedBits);
    m_fWidth *= 2.0f;
}

EvalResult ComponentAlignment::Evaluate(ComponentListContext& clc) const
{
    const TransListContext* pTLC = clc.GetTLC();
    // Only an interruption being answered supplies a target. Without one, or without a realignment
    // position, the component rejects.
    const InterruptionEvent* pEvent = pTLC && pTLC->m_pILC ? pTLC->m_pILC->m_pEvent : nullptr;
    Vector3 vPos;
    if (!pEvent || !pEvent->GetRealigmentPos(vPos))
        return EVAL_REJECTED;
    // a is the yaw from the source position to the target, and f is the yaw that the chosen angle
    // points along now. e is the turn needed between them, wrapped into one turn.
    const f32 a = (vPos - clc.m_FromCP.Pos).Yaw();
    const f32 f = NormaliseAngle(clc.m_qDirection.GetEuler(Z_AXIS) + m_fAngle);
    const f32 e = NormaliseAngle(std::fmod(a - f, kTwoPi));
    // The opening is centred on f. A width of π accepts |e| up to π/2, and the default 2π accepts
    // every position.
    if (std::fabs(e) > 0.5f * m_fWidth)
        return EVAL_REJECTED;
    // The direction is restored whatever the chain returns, so the turn only lasts while the rest
    // of the chain runs.
    const Quat qSaved = clc.m_qDirection;
    if (!m_dwFlags.TestFlags(TEST_ONLY))
    {
        // The direction at m_fAngle from the facing now points at the position.
        Vector3 euler = clc.m_qDirection.GetEuler();
        euler.yaw = NormaliseAngle(euler.yaw + e);
        clc.m_qDirection.FromEuler(euler);
    }
    const EvalResult r = NextComponent(clc);
    clc.m_qDirection = qSaved;
    return r;
}

// ---------------------------------------------------------------------------------------------
// Arc cutbacks

ComponentArcCutbackBase::ComponentArcCutbackBase()
{
    // Nested segments are opted out here; the base serialisation leaves this flag alone.
    m_Flags.ClearFlags(NESTED_SEGMENTS);
}

void ComponentArcCutbackBase::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    if (ar.Version() >= kArcFlags)
        m_ArcFlags.Serialize(ar);
}

EvalResult ComponentArcCutbackBase::TryArcCutback(const Vector3& vAngles, f32 fFraction, ComponentListContext& clc) const
{
    const Quat qSaved = clc.m_qDirection;
    const f32 fSavedFraction = clc.m_fCBFraction;
    // In a nested segment with FROM_TRANSITION the turn is applied to the transition's starting
    // direction instead of the current one.
    if (clc.m_pTC->m_iNestLevel != 0 && m_ArcFlags.TestFlags(FROM_TRANSITION))
        clc.m_qDirection = clc.m_pTC->m_qDirection;
    Quat qTurn;
    qTurn.FromEuler(vAngles);
    // Multiplying on the right applies the Euler turn in the current direction's own frame.
    clc.m_qDirection = clc.m_qDirection * qTurn;
    clc.m_fCBFraction *= fFraction;
    const EvalResult r = NextComponent(clc);
    // Only a rejection restores the values. An accepted result leaves the turned direction and the
    // shrunk share in the context for later components.
    if (r == EVAL_REJECTED)
    {
        clc.m_qDirection = qSaved;
        clc.m_fCBFraction = fSavedFraction;
    }
    return r;
}

void ComponentArcCutback::Serialize(Archive& ar)
{
    ComponentArcCutbackBase::Serialize(ar);
    m_CutbackFlags.Serialize(ar);
    m_vMaxAngles.Serialize(ar);
    ar.Serialize(m_nAngleSteps);
    ar.Serialize(m_fMinFraction);
    ar.Serialize(m_nFractionSteps);
}

EvalResult ComponentArcCutback::Evaluate(ComponentListContext& clc) const
{
    const TransListContext& tlc = *clc.GetTLC();
    const ActorCapturedPose* pCapture = tlc.m_pCapturedPose;
    // The body yaw comes from the captured root bone when a capture has bones, otherwise from the
    // wanted direction itself. In that case s is −1.
    const f32 fBody = pCapture && pCapture->m_nBones > 0 ? pCapture->m_pPoses[0].Qrot.GetEuler(Z_AXIS)
                                                           : tlc.m_qDirection.GetEuler(Z_AXIS);
    // The first turn tried is towards the actor's wanted direction.
    const f32 s = fBody < tlc.m_qDirection.GetEuler(Z_AXIS) ? 1.0f : -1.0f;
    const u32 dwTrans = clc.m_dwTransFlags;
    // NO_CUTBACK keeps the loop to i = 0, the whole segment. That also keeps the share formula
    // from dividing by zero steps.
    const int nFractions = (dwTrans & NO_CUTBACK) ? 0 : m_nFractionSteps;
    for (int i = 0; i <= nFractions && !OutOfSteps(clc); ++i)
    {
        // Shares step linearly from 1 down to m_fMinFraction. With 0.4 and 3 steps they are 1,
        // 0.8, 0.6 and 0.4.
        const f32 fFraction = i == 0 ? 1.0f : 1.0f + (m_fMinFraction - 1.0f) * f32(i) / f32(nFractions);
        EvalResult r = TryArcCutback(Vector3::Zero, fFraction, clc);
        if (r != EVAL_REJECTED)
            return r;
        if (dwTrans & NO_TURN)
            continue;
        // At each share the untouched direction comes first, then yaws alternating sides. With a
        // largest yaw of 0.6 and 3 steps the order is s·0.2, −s·0.2, s·0.4, −s·0.4, s·0.6, −s·0.6.
        // With zero steps no turns are tried.
        for (int j = 1; j <= m_nAngleSteps && !OutOfSteps(clc); ++j)
            for (const f32 fSide : {s, -s})
            {
                const f32 fYaw = fSide * m_vMaxAngles.z * f32(j) / f32(m_nAngleSteps);
                if ((r = TryArcCutback(Vector3(0.0f, 0.0f, fYaw), fFraction, clc)) != EVAL_REJECTED)
                    return r;
            }
    }
    return EVAL_REJECTED;
}

void ComponentArcCutbackArray::ArcCutbackItem::Serialize(Archive& ar)
{
    m_vAngles.Serialize(ar);
    ar.Serialize(m_fFraction);
}

void ComponentArcCutbackArray::Serialize(Archive& ar)
{
    ComponentArcCutbackBase::Serialize(ar);
    SerializeComponentArray(ar, m_aItems, kItemBytes, [](Archive& a, ArcCutbackItem& item) { item.Serialize(a); });
}

EvalResult ComponentArcCutbackArray::Evaluate(ComponentListContext& clc) const
{
    const u32 dwTrans = clc.m_dwTransFlags;
    const bool bNoCutback = (dwTrans & ComponentArcCutback::NO_CUTBACK) != 0;
    const bool bNoTurn = (dwTrans & ComponentArcCutback::NO_TURN) != 0;
    // With both searches forbidden, the component steps aside rather than trying only its
    // untouched items.
    if (bNoCutback && bNoTurn)
        return NextComponent(clc);
    for (int i = 0; i < m_aItems.Count(); ++i)
    {
        const ArcCutbackItem& item = m_aItems[i];
        const Vector3& v = item.m_vAngles;
        // A share below 1 counts as a cutback, and any nonzero angle counts as a turn. Skipped
        // items are not tried at all.
        if ((bNoCutback && item.m_fFraction < 1.0f) || (bNoTurn && std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z) > 0.0f))
            continue;
        const EvalResult r = TryArcCutback(v, item.m_fFraction, clc);
        if (r != EVAL_REJECTED)
            return r;
    }
    return EVAL_REJECTED;
}

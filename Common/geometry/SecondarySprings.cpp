/*
 * Creates spring types and springs by kind, moves their records, and applies springs to a
 * SecondaryState's positions, accumulators and weights. A spring keeps its type index in its flags
 * and looks up the shared stiffness through SecondaryRunning, so forces and constraints may only
 * run while a controller is current. ResolveForce and ResolveConstraint return true when they
 * changed the state. EXPTResolveConstraint returns true when it left the positions alone.
 */
#include "Common/geometry/SecondarySprings.h"

#include <cmath>

#include "Common/base/Archive.h"
#include "Common/geometry/SecondaryData.h"
#include "Common/geometry/SecondaryRunning.h"
#include "Common/geometry/SecondaryState.h"

SecondarySpringType* SecondarySpringType::Create(u8 kind)
{
    // Kind 0 makes a spanning type, 1 a converging type and 2 a separating type; any other kind
    // gives null.
    SecondarySpringType* pType = NewSecondaryElement<SecondarySpringType, SecondarySpringTypeSpanning,
                                                     SecondarySpringTypeConverging, SecondarySpringTypeSeparating>(kind);
    // The kind goes into the flags so that SerializeSecondaryKindFlags can compare the record's
    // kind bits against it.
    if (pType)
        pType->m_dwFlags = kind;
    return pType;
}

void SecondarySpringType::Serialize(Archive& ar)
{
    const u8 v = SecondaryData::sm_iVersion;
    if (!SerializeSecondaryKindFlags(ar, *this, KIND_MASK, "Secondary physics: a spring type's record names another kind"))
        return;
    if (v >= 14)
        Name::Serialize(ar);
    if (!ar.m_Flags.TestFlags(Archive::GameFormat))
        SecondaryPad(ar, (v < 14 ? 80 : 0) + 2);
    ar.Serialize(m_fStiffness);
}

void SecondarySpringTypeForce::Serialize(Archive& ar)
{
    SecondarySpringType::Serialize(ar);
    ar.Serialize(m_fCoefficient);
}

void SecondarySpringTypeSpanning::Serialize(Archive& ar)
{
    SecondarySpringTypeForce::Serialize(ar);
    if (!ar.m_Flags.TestFlags(Archive::GameFormat))
        SecondaryPad(ar, 4);
}

SecondarySpring* SecondarySpring::Create(u8 kind, u8 iType)
{
    SecondarySpring* pSpring =
        NewSecondaryElement<SecondarySpring, SecondarySpringSpanning, SecondarySpringConverging, SecondarySpringSeparating>(kind);
    // A spring's flags hold its type index, not its kind.
    if (pSpring)
        pSpring->m_dwFlags = u8(iType & TYPE_MASK);
    return pSpring;
}

bool SecondarySpring::ResolveForce(SecondaryState*)
{
    // The base spring applies no force and reports no change.
    return false;
}

bool SecondarySpring::ResolveConstraint(SecondaryState*)
{
    return false;
}

bool SecondarySpring::EXPTResolveConstraint(SecondaryState*, int)
{
    // The base spring counts as satisfied in every pass.
    return true;
}

f32 SecondarySpring::Stiffness() const
{
    // Reads the type through the current controller's data.
    return SecondaryRunning::Data().GetSpringType(GetTypeIndex())->m_fStiffness;
}

// The spring record stores its flag byte again after the type index that chose its class.
static void SerializeSpringFlags(Archive& ar, Flags8& flags)
{
    ar.Serialize(flags.m_dwFlags);
    flags.ClearFlags(0x80);
}

static bool ParticleFixed(u16 i)
{
    return SecondaryRunning::Data().GetParticle(i)->IsFixed();
}

void SecondarySpringTwoEnds::Serialize(Archive& ar)
{
    SerializeSpringFlags(ar, *this);
    // Two particle indices of 2 bytes each.
    ar.Serialize(m_iParticle, 2, 2);
    ar.Serialize(m_fRestLength);
}

bool SecondarySpringTwoEnds::IsFixed() const
{
    // A spring counts as fixed only when both of its ends are fixed.
    return ParticleFixed(m_iParticle[0]) && ParticleFixed(m_iParticle[1]);
}

bool SecondarySpringTwoEnds::FindIndex(u16 particle, int& slot) const
{
    for (int k = 0; k < 2; ++k)
        if (m_iParticle[k] == particle)
        {
            slot = k;
            return true;
        }
    return false;
}

// Pulls both ends towards the scaled rest length; a fixed end passes its share to the other.
bool SecondarySpringSpanning::ResolveForce(SecondaryState* pState)
{
    const u16 a = m_iParticle[0];
    const u16 b = m_iParticle[1];
    const Vector3 d = pState->m_pPosition[a] - pState->m_pPosition[b];
    const f32 len = d.Length();
    // Coincident ends give no direction, so no force is added.
    if (len == 0.0f)
        return false;
    // The magnitude is (length − rest × scale) × stiffness along the unit direction: with rest 1,
    // scale 2, length 3 and stiffness 10, that gives 10, pulling a towards b.
    const Vector3 f = d / len * ((len - GetRestLen() * SecondaryRunning::Scale()) * Stiffness());
    const bool bFixedA = ParticleFixed(a);
    const bool bFixedB = ParticleFixed(b);
    if (!bFixedA && !bFixedB)
    {
        pState->m_pAccum[a] -= f;
        pState->m_pAccum[b] += f;
    }
    else if (!bFixedB)
        pState->m_pAccum[b] += f * 2.0f;
    else if (!bFixedA)
        pState->m_pAccum[a] -= f * 2.0f;
    return true;
}

// Limits the stretch only: up to about 2 % over the rest length is left alone. Ends below the
// pass level, or fixed, are locked; the lower-level end moves less.
bool SecondarySpringSeparating::EXPTResolveConstraint(SecondaryState* pState, int level)
{
    const SecondaryData& data = SecondaryRunning::Data();
    const SecondaryParticle& pa = *data.GetParticle(m_iParticle[0]);
    const SecondaryParticle& pb = *data.GetParticle(m_iParticle[1]);
    // An end is locked if it is fixed or if its level is below the pass level.
    const bool bLockedA = pa.IsFixed() || pa.m_iLevel < level;
    const bool bLockedB = pb.IsFixed() || pb.m_iLevel < level;
    if (bLockedA && bLockedB)
        return true;
    Vector3& a = pState->m_pPosition[m_iParticle[0]];
    Vector3& b = pState->m_pPosition[m_iParticle[1]];
    const Vector3 d = a - b;
    const f32 r2 = m_fRestLength * m_fRestLength;
    // f is zero at the rest length and reaches 0.01 when the length is about 1.02 times the rest
    // length, so shorter distances are left alone.
    f32 f = 0.5f - r2 / (d.DotProduct(d) + r2);
    if (f <= 0.01f)
        return true;
    // Doubled, then split by w, a's share: at length 2, rest 1 and equal levels, f = 0.3, which
    // becomes 0.6, and each end moves 0.3 d, leaving a separation of 0.8.
    f *= 2.0f;
    f32 w = 0.5f;
    // A locked end gives its whole share to the other, and the lower-level end takes 0.45 instead
    // of 0.55.
    if (bLockedB)
        w = 1.0f;
    else if (bLockedA)
        w = 0.0f;
    else if (pa.m_iLevel < pb.m_iLevel)
        w = 0.45f;
    else if (pb.m_iLevel < pa.m_iLevel)
        w = 0.55f;
    if (!bLockedA)
        a -= d * (f * w);
    if (!bLockedB)
        b += d * (f * (1.0f - w));
    return false;
}

// The accumulating form: each free end adds its corrected position and its weight, the other
// end's mass times the stiffness (doubled when the other end is fixed).
bool SecondarySpringSeparating::ResolveConstraint(SecondaryState* pState)
{
    const SecondaryData& data = SecondaryRunning::Data();
    const u16 ia[2] = {m_iParticle[0], m_iParticle[1]};
    const bool abFixed[2] = {ParticleFixed(ia[0]), ParticleFixed(ia[1])};
    const Vector3 d = pState->m_pPosition[ia[0]] - pState->m_pPosition[ia[1]];
    const f32 len = d.Length();
    const f32 rest = m_fRestLength * SecondaryRunning::Scale();
    // Two ends at one place give no direction to correct along.
    if ((abFixed[0] && abFixed[1]) || std::fabs(len - rest) <= 0.001f || len == 0.0f)
        return false;
    // Each end's target puts it at the rest length if the other end stays put: at length 2 and
    // rest 1.5, c = −0.25 d, and a + c sits 1.5 from b.
    const Vector3 c = d * ((rest - len) / len);
    const f32 k = Stiffness();
    for (int e = 0; e < 2; ++e)
    {
        if (abFixed[e])
            continue;
        const int other = 1 - e;
        // Weighted by the other end's mesh mass times stiffness, doubled when the other end is
        // fixed.
        const f32 g = data.GetMesh(data.GetParticle(ia[other])->m_iMesh)->m_fMass * k * (abFixed[other] ? 2.0f : 1.0f);
        const Vector3 p = e == 0 ? pState->m_pPosition[ia[0]] + c : pState->m_pPosition[ia[1]] - c;
        // Sums the weighted target and its weight for the end, rather than moving it.
        pState->m_pAccum[ia[e]] += p * g;
        pState->m_pWeight[ia[e]] += g;
    }
    return true;
}

void SecondarySpringConverging::Serialize(Archive& ar)
{
    SerializeSpringFlags(ar, *this);
    ar.Serialize(m_iParticle);
}

bool SecondarySpringConverging::IsFixed() const
{
    return ParticleFixed(m_iParticle);
}

bool SecondarySpringConverging::FindIndex(u16 particle, int& slot) const
{
    // A converging spring has one particle, so the slot is always 0.
    slot = 0;
    return m_iParticle == particle;
}

// Pulls its particle towards its rest place on its bone.
bool SecondarySpringConverging::ResolveForce(SecondaryState* pState)
{
    // The offset from the particle to its rest position; at zero no force is added.
    const Vector3 d = SecondaryRunning::RestPosition(m_iParticle) - pState->m_pPosition[m_iParticle];
    if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f)
        return false;
    // The force is the stiffness times the offset, with neither scale nor mass applied.
    pState->m_pAccum[m_iParticle] += d * Stiffness();
    return true;
}

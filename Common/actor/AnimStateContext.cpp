/*
 * Holds one animation state's settings: state index, mirror flag, two blend weights with adjusted
 * copies, speed, next event index and an owned AnimContext. CopyFrom copies all but that context,
 * CreateAC replaces it, and SerializePtr saves or loads a whole context behind a presence byte.
 */
#include "Common/actor/AnimStateContext.h"

#include <cmath>
#include <iterator>

#include "Common/base/Archive.h"
#include "Common/math/MathFunctions.h"

void AnimStateContext::Init(int iState, bool bMirror, int iAxis, f32 fWeight)
{
    m_iState = iState;
    if (bMirror)
        m_Flags.SetFlags(Mirrored);
    else
        m_Flags.ClearFlags(Mirrored);
    m_afBlend[0] = m_afBlend[1] = m_afBlendAdjusted[0] = m_afBlendAdjusted[1] = 0.0f;
    // Any other axis leaves every weight at zero; Init(s, false, 1, 0.5f) gives m_afBlend {0,
    // 0.5f}.
    if (iAxis == 0 || iAxis == 1)
        m_afBlend[iAxis] = m_afBlendAdjusted[iAxis] = fWeight;
}

void AnimStateContext::CopyFrom(const AnimStateContext& other)
{
    m_Flags = other.m_Flags;
    m_iState = other.m_iState;
    for (int i = 0; i < 2; ++i)
    {
        m_afBlend[i] = other.m_afBlend[i];
        m_afBlendAdjusted[i] = other.m_afBlendAdjusted[i];
    }
    m_fSpeed = other.m_fSpeed;
    // m_pAC is left as it was, so each context keeps its own.
    m_iNextEvent = other.m_iNextEvent;
}

void AnimStateContext::CreateAC(const AnimContext& ac)
{
    delete m_pAC;
    m_pAC = new AnimContext{0.0f, -1, Flags16(0)};
    *m_pAC = ac;
}

bool AnimStateContext::NumbersInReach() const
{
    const f32 numbers[] = {m_afBlend[0], m_afBlend[1], m_afBlendAdjusted[0], m_afBlendAdjusted[1], m_fSpeed};
    // A context without an AnimContext passes the time check.
    return AllInReach(numbers, std::size(numbers)) && (!m_pAC || std::isfinite(m_pAC->mTime));
}

void AnimStateContext::SerializePtr(AnimStateContext*& pContext, Archive& ar)
{
    u8 bPresent = pContext != nullptr;
    ar.Serialize(bPresent);
    if (ar.IsLoading())
    {
        // Loading discards any context already held, even when the archive says none is present.
        delete pContext;
        pContext = bPresent ? new AnimStateContext : nullptr;
    }
    if (!pContext)
        return;
    AnimStateContext& c = *pContext;
    c.m_Flags.Serialize(ar);
    ar.Serialize(c.m_iState);
    // Weights go axis by axis; saving and loading share this order.
    ar.Serialize(c.m_afBlend[0]);
    ar.Serialize(c.m_afBlendAdjusted[0]);
    ar.Serialize(c.m_afBlend[1]);
    ar.Serialize(c.m_afBlendAdjusted[1]);
    ar.Serialize(c.m_fSpeed);
    ar.Serialize(c.m_iNextEvent);
    AnimContext::SerializePtr(c.m_pAC, ar);
}

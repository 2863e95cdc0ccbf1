// The numbers of an animation as read, checked before anything samples or times them. A time the
// animation's clock cannot reach (not finite, before its start or after its duration) breaks the
// spans and windows measured with it; a position, rotation or key beyond the reach of stored
// coordinates places bones and anchors out of reach; a rotation key off unit length scales and
// shears the bones it turns (a root rotation of 65536 threw the character a billion units away); a
// field of view outside (0, pi) makes no projection; keys out of time order give the samplers no
// segment to blend in.

#include <cmath>
#include <string>

#include "Common/anim/Animation.h"
#include "Common/math/MathFunctions.h"

namespace
{
// Whether t is a time of an animation of the duration.
bool WithinAnimation(f32 t, f32 fDuration)
{
    return std::isfinite(t) && 0.0f <= t && t <= fDuration;
}

// The number of the event, with its class, as the log names it.
std::string EventText(const Event& rEvent, int i)
{
    return "event " + std::to_string(i) + " (" + rEvent.DynamicClass()->m_pszDescription + ")";
}

// The times of the event that lie within the animation, and what of it is not in reach; why not,
// worded to follow the event's text, or empty.
std::string EventNumbersFault(const Event& rEvent, f32 fDuration)
{
    f32 afTimes[3] = {rEvent.m_fTime, rEvent.m_fTime, rEvent.m_fTime};
    bool bInReach = true;
    if (const BaseAnchorEvent* pWindow = dynamic_cast<const BaseAnchorEvent*>(&rEvent))
    {
        afTimes[1] = pWindow->m_fMidTime;
        afTimes[2] = pWindow->m_fEndTime;
    }
    if (const AnchorEvent* pAnchor = dynamic_cast<const AnchorEvent*>(&rEvent))
    {
        bInReach = InReach(pAnchor->m_vA) && InReach(pAnchor->m_vB);
        for (int i = 0; i < 4; ++i)
            bInReach = bInReach && InReach(pAnchor->m_avA[i]) && InReach(pAnchor->m_avB[i]);
    }
    else if (const TimeBlockEvent* pBlock = dynamic_cast<const TimeBlockEvent*>(&rEvent))
    {
        afTimes[1] = pBlock->m_fBlockEnd;
        afTimes[2] = pBlock->m_fSwitchTime;
    }
    else if (const CutbackEvent* pCutback = dynamic_cast<const CutbackEvent*>(&rEvent))
    {
        afTimes[1] = pCutback->m_fSecondTime;
        bInReach = std::isfinite(pCutback->m_fDuration);
    }
    else if (const WindowEvent* pWindowEvent = dynamic_cast<const WindowEvent*>(&rEvent))
        afTimes[1] = pWindowEvent->m_fSecondTime;
    else if (const DamageEvent* pDamage = dynamic_cast<const DamageEvent*>(&rEvent))
    {
        afTimes[1] = pDamage->m_fEndTime;
        bInReach = !std::isnan(pDamage->m_fAmount);
    }
    else if (const LinkControllerEvent* pLink = dynamic_cast<const LinkControllerEvent*>(&rEvent))
        bInReach = InReach(pLink->m_Offset);
    for (const f32 t : afTimes)
        if (!WithinAnimation(t, fDuration))
            return " has a time outside the animation";
    return bInReach ? std::string() : " has a number that is not finite or too far out";
}
}

std::string Animation::NumbersFault() const
{
    if (std::isnan(mDuration))
        return "its duration is not a number";
    if (!std::isfinite(mScale))
        return "its scale is not finite";
    if (!InReach(mPoseDelta))
        return "its pose delta is not finite or too far out";
    for (int i = 0; i < m_apEvent.Count(); ++i)
        if (const Event* pEvent = m_apEvent[i])
            if (const std::string why = EventNumbersFault(*pEvent, mDuration); !why.empty())
                return "its " + EventText(*pEvent, i) + why;
    for (int i = 0; i < nTrack; ++i)
        if (const char* why = pTracks[i].NumbersFault())
            return "its track " + std::to_string(i) + ' ' + why;
    return std::string();
}

namespace
{
// Whether the rotations of every key (its value, and a squad's controls) are rotations.
template <typename Key, typename... Rotations>
bool AllRotations(const Key* pKeys, u32 nKeys, Rotations... rotations)
{
    for (u32 k = 0; k < nKeys; ++k)
        if (!((pKeys[k].*rotations).IsRotation() && ...))
            return false;
    return true;
}
}

bool Track::RotationsOfUnitLength() const
{
    switch (m_nKeyType)
    {
    case KEY_QUAT_SLERP:
        return AllRotations(Keys<QuatKey>(), m_nKeys, &QuatKey::m_qValue);
    case KEY_QUAT_SQUAD:
        return AllRotations(Keys<SquadKey>(), m_nKeys, &SquadKey::m_qValue, &SquadKey::m_qInner);
    case KEY_QUAT_EASED_SQUAD:
        return AllRotations(Keys<EasedSquadKey>(), m_nKeys, &EasedSquadKey::m_qValue, &EasedSquadKey::m_qIn,
                            &EasedSquadKey::m_qOut);
    case KEY_QUAT_CONSTANT:
        return !HasKeys() || Keys<Quat>()->IsRotation();
    default:
        return true;
    }
}

const char* Track::NumbersFault() const
{
    const u32 nFloats = m_nKeyType == KEY_FLOAT_CONSTANT ? 1 : m_nKeys * KeySize(m_nKeyType) / sizeof(f32);
    const f32* pf = m_nKeyType == KEY_FLOAT_CONSTANT ? &m_fConstant : static_cast<const f32*>(m_pKeys);
    if (nFloats > 0 && (!pf || !AllInReach(pf, nFloats)))
        return "has a key that is not finite or too far out";
    // The keyed types start each key with its time; the constant types store no time.
    const u32 nStride = KeySize(m_nKeyType) / sizeof(f32);
    const bool bTimed = MinKeys(m_nKeyType) == 2;
    for (u32 k = 1; bTimed && k < m_nKeys; ++k)
        if (pf[k * nStride] < pf[(k - 1) * nStride])
            return "has keys out of time order";
    if (!RotationsOfUnitLength())
        return "has a rotation key that is not of unit length";
    if (m_nType != DOFKind::kCameraFloat || m_nKeyType > KEY_FLOAT_CONSTANT)
        return nullptr;
    // A field of view: every value and control of the float keys (a time leads each keyed one).
    for (u32 i = 0; i < nFloats; ++i)
        if ((!bTimed || i % nStride != 0) && !(0.0f < pf[i] && pf[i] < VEK_PI))
            return "drives a field of view outside (0, pi)";
    return nullptr;
}

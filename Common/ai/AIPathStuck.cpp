// Stuck detection and escape along a path: an actor that keeps asking to move while standing, or
// sits in macro state 19, for more than two seconds is stuck; it then plays the escape options the
// skeleton's AI data lists for its movement mode and the kind of stuck, each for its attempt time,
// and gives up when they are used up.

#include <cmath>

#include "Common/actor/Actor.h"
#include "Common/ai/AIController.h"
#include "Common/ai/AIMovement.h"
#include "Common/ai/AIPath.h"
#include "Common/ai/AIStateInfo.h"
#include "Common/ai/AIUtils.h"
#include "Common/ai/Waypoint.h"
#include "Common/anim/Skeleton.h"
#include "Common/input/InputState.h"

namespace
{
// How long a stuck condition lasts before the actor counts as stuck, in seconds.
constexpr f32 kStuckAfter = 2.0f;

// Macro states: standing, and the one that counts as stuck whatever is asked.
constexpr u8 kStationaryState = 3;
constexpr u8 kStuckState = 19;

// Stuck types.
enum : int
{
    STUCK_NONE = -1,
    STUCK_BELOW_NEXT = 0, // standing, asked to move on to a higher waypoint
    STUCK_STANDING = 1,   // standing, asked to move on to one not higher
    STUCK_STATE = 2,      // in macro state 19
};

// Escape option flags, and the joystick method that places the stick inside the zone.
constexpr u16 kAllowDangerous = 0x1;
constexpr u16 kSweepZone = 0x2;
constexpr u8 kStickInZone = 7;

// The sweep steps through the zone in thousandths of the attempt: angle by the last two digits,
// ring by the rest.
constexpr f32 kSweepSteps = 1000.0f;
constexpr int kSweepAngleSteps = 100;

// The AI attribute that allows dangerous movements.
constexpr int kDangerousMovesAttribute = 0;
}

int AIPath::GetStuckType() const
{
    const AIGeneralStateInfo* pState = m_hOwner.IsValid() ? GetGeneralStateInfo(m_hOwner) : nullptr;
    if (!pState)
        return STUCK_NONE;
    if (pState->m_iMacroState == kStuckState)
        return STUCK_STATE;
    if ((m_iSpeedRequest != SPEED_FASTER && m_iSpeedRequest != SPEED_KEEP) || pState->m_iMacroState != kStationaryState)
        return STUCK_NONE;
    const bool bHigher = m_hNextNode.IsValid() && m_hCurrentNode.IsValid() &&
                         m_hNextNode->GetPosition().z > m_hCurrentNode->GetPosition().z;
    return bHigher ? STUCK_BELOW_NEXT : STUCK_STANDING;
}

bool AIPath::InStuckState()
{
    if (GetStuckType() == STUCK_NONE)
    {
        m_bStuck = 0;
        m_fStuckTime = 0.0f;
        return false;
    }
    if (!m_bStuck && m_fStuckTime > kStuckAfter)
    {
        AIController::DebugInfo(m_hOwner, "*** AI CHARACTER STUCK!!! ***... trying first escape method");
        m_bStuck = 1;
        m_fStuckTime = 0.0f;
        m_iEscapeOption = 0;
        return true;
    }
    return m_bStuck != 0;
}

void AIPath::CheckForNewEscapeOption()
{
    const int type = GetStuckType();
    const AIStuckEscapeOption* pOption = GetEscapeOption(m_hOwner, type, m_iEscapeOption);
    if (!pOption)
    {
        m_iEscapeOption = 0;
        m_bGiveUp = 1;
        return;
    }
    if (!(m_fStuckTime > pOption->m_fAttemptTime))
        return;
    m_fStuckTime = 0.0f;
    ++m_iEscapeOption;
    const AIStateInfoSetGroup* pGroup = GetAIStateInfoGroup(m_hOwner);
    const int options = pGroup ? pGroup->GetNumEscapeOptionSets(int(m_hOwner->GetCurrMovementModeClassID()), type) : 0;
    if (m_iEscapeOption >= options)
    {
        m_iEscapeOption = 0;
        m_bGiveUp = 1;
    }
    AIController::DebugInfo(m_hOwner, "character stuck... trying next escape method");
}

void AIPath::ExecuteCurrentEscapeOption(InputState& input)
{
    const AIStuckEscapeOption* pOption = GetEscapeOption(m_hOwner, GetStuckType(), m_iEscapeOption);
    if (!pOption)
        return;
    f32 a0 = 0.0f, a1 = 0.0f, r0 = 0.0f, r1 = 0.0f;
    const Skeleton* pSkeleton = m_hOwner->GetSkeleton();
    if (pOption->m_EscapeMapZone.m_iMap != -1 && pSkeleton)
    {
        pOption->GetZoneLimits(*pSkeleton, a0, a1, r0, r1);
        if (pOption->m_iJoystickMethod != kStickInZone)
        {
            m_bJoystickMethodState = true;
            ApplyMethodToJoystick(m_hOwner, input, pOption->m_iJoystickMethod, m_bJoystickMethodState);
        }
        else if (pOption->m_Flags.TestFlags(kSweepZone))
        {
            // An attempt of no time (or a time past any count) sweeps from the zone's start.
            const f32 share = m_fStuckTime / pOption->m_fAttemptTime;
            const int k = share >= 0.0f && share <= 1.0f + 1e-3f ? int(kSweepSteps * share) : 0;
            if (a0 < a1)
                input.m_fAngle = a0 + f32(k % kSweepAngleSteps) * (a1 - a0) / kSweepSteps;
            input.m_fMagnitude = r0 + f32(k / kSweepAngleSteps) * (r1 - r0) / kSweepSteps;
        }
        else
        {
            input.m_fAngle = CalculateRandomStickValueWithinBounds(a0, a1);
            input.m_fMagnitude = CalculateRandomStickValueWithinBounds(r0, r1);
        }
    }
    const bool bAllow = !GetAIAttribute(m_hOwner, kDangerousMovesAttribute) && pOption->m_Flags.TestFlags(kAllowDangerous);
    if (bAllow)
        AIController::DebugInfo(m_hOwner, "dangerous movements being allowed for escape purposes...");
    SetAIAttribute(m_hOwner, kDangerousMovesAttribute, bAllow);
}

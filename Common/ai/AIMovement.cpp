/*
 * Implements the stick helpers declared alongside. A speed change is a method number looked up in
 * the actor's current macro state record and applied by ApplyMethodToJoystick, which either sets
 * the stick magnitude from the current state's zone ring or presses and releases AI input commands
 * through button events stamped with the actor's scene time. ForceCharacterIntoState compares the
 * current and wanted macro states to pick the speed-up, keep or slow-down method. Random stick
 * values come from one process-wide generator, seeded lazily at first use unless AIMovement_Seed
 * ran first. Turning compares the heading with the direction to a target and pushes the stick
 * sideways.
 */
#include "Common/ai/AIMovement.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Common/actor/Actor.h"
#include "Common/ai/AIStateInfo.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/GeneralLog.h"
#include "Common/base/Timer.h"
#include "Common/input/InputState.h"
#include "Common/math/MathFunctions.h"
#include "Common/math/Random.h"
#include "Common/resource/TimeBarServices.h"

namespace
{
constexpr f32 kTwoPi = 2.0f * VEK_PI;
// How far methods 1 and 2 set the stick outside the current zone's ring.
constexpr f32 kOutsideRing = 0.05f;
// Stick values are drawn as whole hundredths: 0.37 becomes 37 and back again.
constexpr f32 kHundredths = 100.0f;
// Converts clock seconds to a seed: at 2.5 s the seed is 1250.
constexpr f32 kSeedPerSecond = 500.0f;

// The generator and whether it has been seeded, held in one function-local static that is built at
// its first use.
struct SharedGenerator
{
    RandomNumberGenerator m_Generator;
    bool m_bSeeded = false;
};

SharedGenerator& Shared()
{
    static SharedGenerator shared;
    return shared;
}

// A non-negative float truncated to an unsigned integer (negative ones give 0).
u32 TruncateUnsigned(f32 f)
{
    // The upper clamp keeps the conversion within u32's range; NaN fails the test and gives 0.
    return f > 0.0f ? u32(std::min(f, 4294967040.0f)) : 0u;
}

// AI input command k: its command bit, down or not.
bool CommandDown(const InputState& input, int iCommand)
{
    // Maps the AI command number to its input bit; a bit of 32 or more reads as not down instead
    // of shifting past the mask.
    const int iBit = TimeBarServices::Get().AIInputCommand(iCommand);
    return iBit < 32 && input.m_Down.TestFlags(1u << iBit);
}

void Press(const Handle<Actor>& hActor, InputState& input, int iCommand, bool bDown)
{
    // Posts a button change for the command's bit, stamped with the actor's scene time.
    input.ButtonEvent(TimeBarServices::Get().AIInputCommand(iCommand), bDown, ActorSceneTime(hActor));
}

void ReleaseIfDown(const Handle<Actor>& hActor, InputState& input, int iCommand)
{
    // Releases only a held command, so no release event is posted for a button that is already up.
    if (CommandDown(input, iCommand))
        Press(hActor, input, iCommand, false);
}

// Methods 1, 2 and 5 on the ring of the actor's current state's zone (0.0 for a state without a
// zone); without a current state record the stick stays, reported by 2 and 5.
void ApplyRingMethod(const Handle<Actor>& hActor, InputState& input, u8 iMethod)
{
    const AIGeneralStateInfo* pAIGSI = GetGeneralStateInfo(hActor);
    if (!pAIGSI)
    {
        // Method 1 returns quietly; methods 2 and 5 assert first.
        if (iMethod != 1)
            VEK_ASSERT(pAIGSI);
        return;
    }
    f32 fAngle0 = 0.0f, fAngle1 = 0.0f, fRing0 = 0.0f, fRing1 = 0.0f;
    // Only the ring bounds are used here; the angle thresholds are filled and ignored.
    GetThresholds(*pAIGSI, hActor, fAngle0, fAngle1, fRing0, fRing1);
    // With a ring of 0.3 to 0.6, method 1 gives 0.25, method 2 gives 0.65 and method 5 gives 0.15.
    if (iMethod == 1)
        input.m_fMagnitude = std::max(fRing0 - kOutsideRing, 0.0f);
    else if (iMethod == 2)
        input.m_fMagnitude = std::min(fRing1 + kOutsideRing, 1.0f);
    else // half the ring's width, not its middle
        input.m_fMagnitude = (fRing1 - fRing0) * 0.5f;
}

// Applies the method a field of the current macro state's record names.
void ApplySpeedMethod(const Handle<Actor>& hActor, InputState& input, bool& bPressed,
                      u8 AIGeneralMacroStateInfo::*pMethod)
{
    // The member pointer picks which method field of the record applies; without a record the
    // stick and the flag are left untouched.
    if (const AIGeneralMacroStateInfo* pInfo = GetGeneralMacroStateInfo(hActor))
        ApplyMethodToJoystick(hActor, input, pInfo->*pMethod, bPressed);
}
}

RandomNumberGenerator& AIMovement_G_rnd()
{
    SharedGenerator& shared = Shared();
    // Seeding is lazy, so an earlier AIMovement_Seed wins; the clock product goes through s32
    // before u32.
    if (!shared.m_bSeeded)
    {
        shared.m_Generator = RandomNumberGenerator(u32(s32(Timer::Read() * kSeedPerSecond)));
        shared.m_bSeeded = true;
    }
    return shared.m_Generator;
}

void AIMovement_Seed(u32 dwSeed)
{
    Shared().m_Generator = RandomNumberGenerator(dwSeed);
    Shared().m_bSeeded = true;
}

f32 CalculateRandomStickValueWithinBounds(f32 fMin, f32 fMax)
{
    RandomNumberGenerator& rnd = AIMovement_G_rnd();
    if (fMin < fMax)
    {
        // Example: 0.2 to 0.5 draws from 20 to 50 hundredths and divides back.
        const u32 dwLow = TruncateUnsigned(kHundredths * fMin);
        const u32 dwHigh = TruncateUnsigned(kHundredths * fMax);
        return f32(rnd.UInt32Range(dwLow, dwHigh)) / kHundredths;
    }
    // Wraps through 0: from min - 1 up to max.
    const f32 fBelowTurn = 1.0f - fMin;
    // Example: min 0.9 and max 0.1 give fBelowTurn 0.1 and a span of 20, so results run from -0.1
    // to 0.1, the wrap of 0.9 to 1.1 turns.
    const u32 dwSpan = TruncateUnsigned(kHundredths * (fMax + fBelowTurn));
    return f32(rnd.UInt32Range(0, dwSpan)) / kHundredths - fBelowTurn;
}

u8 IsAFasterForwardState(u8 iCurrent, u8 iWanted)
{
    // Example: current 2 and wanted 1 give 1 (speed up); current 1 and wanted 2 give 2 (slow
    // down).
    if (iWanted > AIMACRO_STATIONARY || iCurrent > iWanted)
        return 1;
    return iCurrent == iWanted ? 0 : 2;
}

f32 CalcAngleFromBearing(f32 fBearing)
{
    // Folds a bearing above pi onto its mirror, so 3pi/2 gives pi/2 and both sides compare against
    // one threshold.
    return fBearing <= VEK_PI ? fBearing : kTwoPi - fBearing;
}

bool SpeedStateOKForCurrentBearing(Handle<Actor> hActor, u8 iMacroState, f32 fBearing)
{
    // An invalid handle asserts and answers true, so callers keep their speed state.
    if (!VEK_ASSERT(hActor.IsValid()))
        return true;
    const AISpecificMacroStateInfo* pInfo = GetMacroStateInfo(hActor, iMacroState);
    if (!pInfo)
    {
        // Asked every step: a skeleton without its AI data (damaged, or missing) is said once.
        static std::atomic_flag s_Told;
        // The atomic flag limits the message to the first missing record in the process.
        if (!s_Told.test_and_set())
            Common::M_Log << "NO AI DATA IN PROJECT!!!! (er... or actor in funny state)" << endl;
        return true;
    }
    return CalcAngleFromBearing(fBearing) <= pInfo->m_fThresholdHeadingAngle;
}

void GetCurrentSpeedStick(Handle<Actor> hActor, InputState& input, bool& bPressed)
{
    ApplySpeedMethod(hActor, input, bPressed, &AIGeneralMacroStateInfo::m_iSpeedPreserveMethod);
}

void GetDecreasedSpeedStick(Handle<Actor> hActor, InputState& input, bool& bPressed)
{
    ApplySpeedMethod(hActor, input, bPressed, &AIGeneralMacroStateInfo::m_iSlowdownMethod);
}

void GetIncreasedSpeedStick(Handle<Actor> hActor, InputState& input, bool& bPressed)
{
    ApplySpeedMethod(hActor, input, bPressed, &AIGeneralMacroStateInfo::m_iSpeedUpMethod);
}

void ApplyMethodToJoystick(Handle<Actor> hActor, InputState& input, u8 iMethod, bool& bPressed)
{
    if (!VEK_ASSERT(hActor.IsValid()))
        return;
    switch (iMethod)
    {
    case 0:
        input.m_fMagnitude = 0.0f;
        break;
    case 1:
    case 2:
    case 5:
        ApplyRingMethod(hActor, input, iMethod);
        break;
    case 3:
        // Releases both commands before pressing 0, so only command 0 is held, and sets the flag
        // that lets a later method 4 press command 1.
        ReleaseIfDown(hActor, input, 1);
        ReleaseIfDown(hActor, input, 0);
        Press(hActor, input, 0, true);
        bPressed = true;
        break;
    case 4:
        // Method 4 does nothing until a method 3, 6 or 7 has set the flag; it then swaps to
        // command 1 and clears the flag, so it presses only once.
        if (!bPressed)
            break;
        Common::M_Log << "Actually Pressing Accelerate Button" << endl;
        ReleaseIfDown(hActor, input, 0);
        ReleaseIfDown(hActor, input, 1);
        Press(hActor, input, 1, true);
        bPressed = false;
        break;
    case 6:
        ReleaseIfDown(hActor, input, 1);
        bPressed = true;
        break;
    case 7:
        bPressed = true;
        break;
    default:
        break;
    }
}

void ForceCharacterIntoState(Handle<Actor> hActor, u8 iWanted, InputState& input, bool& bPressed)
{
    if (!VEK_ASSERT(hActor.IsValid()))
        return;
    const AIGeneralStateInfo* pInfo = GetGeneralStateInfo(hActor);
    if (!pInfo)
        return;
    // A result of 1 takes the current state's speed-up method, 0 its keep method, and 2 its
    // slow-down method.
    switch (IsAFasterForwardState(pInfo->m_iMacroState, iWanted))
    {
    case 1:
        GetIncreasedSpeedStick(hActor, input, bPressed);
        break;
    case 0:
        GetCurrentSpeedStick(hActor, input, bPressed);
        break;
    default:
        GetDecreasedSpeedStick(hActor, input, bPressed);
        break;
    }
}

void GetRequiredPitchAndYaw(Handle<Actor> hActor, const Vector3& target, f32& fPitch, f32& fYaw)
{
    if (!VEK_ASSERT(hActor.IsValid()))
        return;
    const Vector3 vHeading = hActor->m_qDirection.GetHeadingDirection();
    const Vector3 vTo = target - hActor->Center();
    fPitch = vTo.Pitch() - vHeading.Pitch();
    f32 fTurn = vTo.Yaw() - vHeading.Yaw();
    // fmod keeps the sign, so negatives still need the next step; for example, heading yaw 0.1 and
    // target yaw -0.1 give -0.2, which becomes 2pi - 0.2.
    if (std::fabs(fTurn) >= kTwoPi)
        fTurn = std::fmod(fTurn, kTwoPi);
    if (fTurn < 0.0f)
        fTurn += kTwoPi;
    fYaw = fTurn;
}

bool RotateTowardsTarget(Handle<Actor> hActor, const Vector3& target, InputState& input, f32 fTolerance)
{
    f32 fPitch = 0.0f, fYaw = 0.0f;
    GetRequiredPitchAndYaw(hActor, target, fPitch, fYaw);
    // Example: yaw 0.5, tolerance 0.1 and magnitude 0.2 send the stick to 0.25 turn with magnitude
    // 0.2 + 0.5/(pi/2), about 0.52.
    if (fYaw > fTolerance && fYaw <= VEK_PI)
    {
        input.m_fAngle = 0.25f;
        input.m_fMagnitude = std::min(input.m_fMagnitude + fYaw / VEK_HALF_PI, 1.0f);
        return false;
    }
    // Yaws above pi turn the other way, sized by what remains to 2pi; yaws within the tolerance of
    // 0 or 2pi fall through to true with the stick unchanged.
    if (fYaw > VEK_PI && fYaw <= kTwoPi - fTolerance)
    {
        input.m_fAngle = 0.75f;
        input.m_fMagnitude = std::min(input.m_fMagnitude + (kTwoPi - fYaw) / VEK_HALF_PI, 1.0f);
        return false;
    }
    return true;
}

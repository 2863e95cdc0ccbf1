#include "Common/game/GameFile.h"

#include <cmath>
#include <initializer_list>
#include <limits>

#include "Common/base/Archive.h"
#include "Common/base/Memory.h"
#include "Common/math/MathFunctions.h"

namespace
{
constexpr int kDroppedTexts = 3; // old text fields: read and dropped, written as zeros
constexpr f32 kPi = 3.14159274f;
constexpr f32 kEightyDegrees = 1.3962634f;
constexpr f32 kInfinity = std::numeric_limits<f32>::infinity();
// A particle emitter's volume is its size times this, as an emitter read from a level.
constexpr f32 kEmitterVolumeScale = 100.0f;

// A text field of its full width; one read from a file is cut to fit.
void SerializeText(Archive& ar, char* text, int size)
{
    ar.Serialize(text, 1, u32(size));
    text[size - 1] = 0;
}

void SerializeFloats(Archive& ar, std::initializer_list<f32*> fields)
{
    for (f32* field : fields)
        ar.Serialize(*field);
}

// A field added in version `since`: moved when the chunk has it; otherwise, reading, reset to
// `older` when given.
template <class T>
void SerializeSince(Archive& ar, u16 since, T& field, const T* older = nullptr)
{
    if (ar.Version() >= since)
        ar.Serialize(field);
    else if (older && ar.IsLoading())
        field = *older;
}
}

void GameConstants::Level::Serialize(Archive& ar)
{
    SerializeText(ar, szName, kNameSize);
}

GameConstants::GameConstants()
{
    InitToDefaults();
}

void GameConstants::InitToDefaults()
{
    // Whole fields, so that a game file written from the defaults holds no stray bytes.
    for (char* text : {szItems, szMenu, szMenuScene, szIntro, szIntroScene})
        S_Mem::Clear(text, kTextSize);
    S_Mem::Clear(szRegistryKey, kRegistryKeySize);
    aProximityRanges[0] = 1000.0f;
    aProximityRanges[1] = 2000.0f;
    aProximityRanges[2] = 3000.0f;
    fRateOfAirUse = fRateOfAirRecharge = fRateOfHealthUseOnAirZero = 1.0f;
    fLockOnCameraBlendInTime = fLockOnCameraBlendOutTime = 0.5f;
    fLockOnMaxDistance = 12500.0f;
    fLockOnNonLinearity = 3.0f;
    fLockOnMaxYawRate = fLockOnMaxPitchRate = kPi;
    fLockOnMinPitch = -kEightyDegrees;
    fLockOnMaxPitch = kEightyDegrees;
    fLockOnProjectorRadius = fLockOnFlareRadius = 200.0f;
    fLockOnParticleBoxScale = 0.001f;
    fLockOnRotateSpeed = 6.0f;
    fCameraZoomRecoverSpeed = 200.0f;
    fCameraBlendEaseIn = fCameraBlendEaseOut = 0.5f;
    fFollowCameraTargetDamping = 0.5f;
    fFollowCameraTargetLeash = 50.0f;
    fAudibilityThreshold = -30.0f;
    fSoundRolloff = 1.0f;
    fRateOfBreathlessnessInc = 0.5f;
    fRateOfBreathlessnessDec = 1.0f;
    fBreathlessnessMax = 20.0f;
    dwAirPhysicsCurrents = Flags(0);
    dwWaterPhysicsCurrents = Flags(0);
    for (int i = 0; i < kCommandCount; ++i)
        aCommandMappingBitmap[i] = 1u << i;
    dwSampleMemAllowed = dwTextureMemAllowed = 0x200000;
    dwMaterialMemAllowed = 0x20000;
    dwGeometryModelMemAllowed = dwAnimationMemAllowed = 0x200000;
    dwParticleSystemMemAllowed = dwMaterialEffectMemAllowed = dwAIBrainMemAllowed = 0x10000;
    dwTimeBarMemAllowed = dwSoundMaterialMemAllowed = 0x10000;
}

void GameConstants::Serialize(Archive& ar)
{
    aLevels.Serialize(ar);
    aSplashs.Serialize(ar);
    SerializeTexts(ar);
    SerializeTuning(ar);
    if (ar.Version() >= 13)
        SerializeBudgets(ar);
    if (ar.Version() >= 14)
        m_GeneralData.Serialize(ar);
    if (ar.Version() >= 15)
        aCommandNames.Serialize(ar);
    if (ar.Version() >= 16)
        ar.Serialize(aCommandMappingBitmap, 4, kCommandCount);
    if (ar.Version() >= 17)
    {
        dwAirPhysicsCurrents.Serialize(ar);
        dwWaterPhysicsCurrents.Serialize(ar);
    }
}

std::vector<std::string> GameConstants::RestoreUnusableTuning()
{
    const GameConstants defaults;
    std::vector<std::string> restored;
    const auto check = [&](bool usable, std::initializer_list<f32 GameConstants::*> fields, const char* why) {
        if (usable)
            return;
        for (f32 GameConstants::*field : fields)
            this->*field = defaults.*field;
        restored.emplace_back(why);
    };
    // The aim's pitch is clamped into [min, max] and turned into a direction: the bounds must be
    // ordered numbers between which a finite pitch lies.
    check(fLockOnMinPitch <= fLockOnMaxPitch && fLockOnMinPitch != kInfinity && fLockOnMaxPitch != -kInfinity,
          {&GameConstants::fLockOnMinPitch, &GameConstants::fLockOnMaxPitch},
          "fLockOnMinPitch and fLockOnMaxPitch hold no finite pitch between them");
    // The aim ray is this long.
    check(std::isfinite(fLockOnMaxDistance), {&GameConstants::fLockOnMaxDistance}, "fLockOnMaxDistance is not finite");
    // The stick's tilt is raised to it: below 0, a tilt of 0 on one axis turns the aim without end.
    check(fLockOnNonLinearity >= 0.0f, {&GameConstants::fLockOnNonLinearity},
          "fLockOnNonLinearity is not a number or below 0");
    // The aim turns by the bent tilt times the rate, and an untilted axis times an infinite rate
    // is no number.
    check(std::isfinite(fLockOnMaxYawRate), {&GameConstants::fLockOnMaxYawRate}, "fLockOnMaxYawRate is not finite");
    check(std::isfinite(fLockOnMaxPitchRate), {&GameConstants::fLockOnMaxPitchRate},
          "fLockOnMaxPitchRate is not finite");
    // The land lock's emitter takes it as the size of its volume.
    check(InReach(kEmitterVolumeScale * fLockOnParticleBoxScale), {&GameConstants::fLockOnParticleBoxScale},
          "fLockOnParticleBoxScale is not finite or too far out");
    // The clipped zoom grows back by it each second: below 0 it shrinks without end, the eye
    // passing through its target.
    check(fCameraZoomRecoverSpeed >= 0.0f, {&GameConstants::fCameraZoomRecoverSpeed},
          "fCameraZoomRecoverSpeed is not a number or below 0");
    // The look-at point is the mix of the previous one and the target's by it.
    check(std::isfinite(fFollowCameraTargetDamping), {&GameConstants::fFollowCameraTargetDamping},
          "fFollowCameraTargetDamping is not finite");
    // A leash below 0 holds the look-at point that far ahead of the target.
    check(!(fFollowCameraTargetLeash < -kMaxStoredCoordinate), {&GameConstants::fFollowCameraTargetLeash},
          "fFollowCameraTargetLeash is far below 0");
    return restored;
}

void GameConstants::SerializeTexts(Archive& ar)
{
    for (char* text : {szItems, szMenu, szMenuScene, szIntro, szIntroScene})
        SerializeText(ar, text, kTextSize);
    for (int i = 0; i < kDroppedTexts; ++i)
    {
        char acDropped[kTextSize] = {};
        SerializeText(ar, acDropped, kTextSize);
    }
    SerializeText(ar, szRegistryKey, kRegistryKeySize);
}

void GameConstants::SerializeTuning(Archive& ar)
{
    const u16 wVersion = ar.Version();
    if (wVersion >= 2)
        SerializeFloats(ar, {&fRateOfAirUse, &fRateOfAirRecharge, &fRateOfHealthUseOnAirZero});
    if (wVersion >= 3)
        SerializeFloats(ar, {&fLockOnCameraBlendInTime, &fLockOnCameraBlendOutTime, &fLockOnMaxDistance,
                             &fLockOnNonLinearity, &fLockOnMaxYawRate, &fLockOnMaxPitchRate, &fLockOnMinPitch,
                             &fLockOnMaxPitch, &fLockOnProjectorRadius, &fLockOnFlareRadius, &fLockOnParticleBoxScale});
    if (wVersion >= 8)
        ar.Serialize(fLockOnRotateSpeed);
    if (wVersion >= 4)
        SerializeFloats(ar, {&fCameraZoomRecoverSpeed, &fCameraBlendEaseIn, &fCameraBlendEaseOut});
    if (wVersion >= 7)
        ar.Serialize(aProximityRanges, 4, 3);
    if (wVersion >= 9)
        SerializeFloats(ar, {&fFollowCameraTargetDamping, &fFollowCameraTargetLeash});
    if (wVersion >= 10)
        SerializeFloats(ar, {&fAudibilityThreshold, &fSoundRolloff});
    if (wVersion >= 11)
        SerializeFloats(ar, {&fRateOfBreathlessnessInc, &fRateOfBreathlessnessDec, &fBreathlessnessMax});
}

void GameConstants::SerializeBudgets(Archive& ar)
{
    for (u32* budget : {&dwSampleMemAllowed, &dwTextureMemAllowed, &dwMaterialMemAllowed, &dwGeometryModelMemAllowed,
                        &dwAnimationMemAllowed, &dwParticleSystemMemAllowed, &dwMaterialEffectMemAllowed,
                        &dwAIBrainMemAllowed, &dwTimeBarMemAllowed, &dwSoundMaterialMemAllowed})
        ar.Serialize(*budget);
}

void GamePreferences::InitToDefaults()
{
    fDeadZone = 0.2f;
    fInputDampTime = 0.1f;
    bCircularController = 0;
    bDoBltWait = 0;
    bUseGuard = 1;
    bLogMessages = 0;
    bDoScreenShot = 1;
    bEnableStreaming = 0;
    nTimerDisplay = 0;
    nScreenShotTileWidth = nScreenShotTileHeight = 100;
    nScreenShotXTiles = 40;
    nScreenShotYTiles = 30;
    for (int i = 0; i < kCommandCount; ++i)
        buttonMap[i] = i;
}

std::vector<std::string> GamePreferences::RestoreUnusable()
{
    std::vector<std::string> restored;
    // The input takes only a dead zone from 0 up to a full tilt, and reports any other.
    if (!(fDeadZone >= 0.0f && fDeadZone < 1.0f))
    {
        fDeadZone = GamePreferences().fDeadZone;
        restored.emplace_back("fDeadZone is not a number from 0 to below 1");
    }
    return restored;
}

void GamePreferences::Serialize(Archive& ar)
{
    static constexpr u8 kOff = 0;
    static constexpr s32 kNone = 0;
    ar.Serialize(fDeadZone);
    ar.Serialize(fInputDampTime);
    ar.Serialize(bCircularController);
    ar.Serialize(bDoBltWait);
    ar.Serialize(bUseGuard);
    SerializeSince(ar, 5, bLogMessages, &kOff);
    SerializeSince(ar, 6, nTimerDisplay, &kNone);
    for (s32* field : {&nScreenShotTileWidth, &nScreenShotTileHeight, &nScreenShotXTiles, &nScreenShotYTiles})
        SerializeSince(ar, 6, *field);
    SerializeSince(ar, 12, bDoScreenShot);
    SerializeSince(ar, 13, bEnableStreaming);
}

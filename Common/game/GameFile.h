#pragma once
// The game file "tessary.gam": one "GAME" chunk (versions 19 down to 1) holding the tuning
// constants of the whole game, then the player's default preferences. Fields added in later
// versions are read only from chunks of at least that version; older chunks leave them at their
// defaults. The game object keeps them as its Consts, Prefs and PreUserPrefs.

#include <string>
#include <vector>

#include "Common/ai/AIGeneralData.h"
#include "Common/base/Array.h"
#include "Common/base/DataPaths.h"
#include "Common/base/Flags.h"
#include "Common/object/Name.h"

class Archive;

constexpr int kCommandCount = 31; // entries of the command-mapping table and the button map

class GameConstants
{
public:
    // A level or splash scene: a zero-terminated file name in 128 bytes.
    struct Level
    {
        static constexpr int kNameSize = 128;

        void Serialize(Archive& ar);

        char szName[kNameSize];
    };

    static constexpr int kTextSize = kMaxPath;
    static constexpr int kRegistryKeySize = 32;

    // Empty level lists, the AI data at its own defaults and every other field at its default.
    GameConstants();
    GameConstants(const GameConstants&) = delete;
    GameConstants& operator=(const GameConstants&) = delete;

    // Every field's default, except the level lists and the AI data.
    void InitToDefaults();
    // The constants part of the chunk body, gated on the chunk's version.
    void Serialize(Archive& ar);
    // Puts each tuning value the game cannot work with back to its default: the values put back,
    // each named with why ("fCameraZoomRecoverSpeed is not a number or below 0").
    std::vector<std::string> RestoreUnusableTuning();

    OneAllocArray<Level> aLevels;
    OneAllocArray<Level> aSplashs;
    AIGeneralData m_GeneralData;
    char szItems[kTextSize];
    char szMenu[kTextSize];
    char szMenuScene[kTextSize];
    char szIntro[kTextSize];
    char szIntroScene[kTextSize];
    char szRegistryKey[kRegistryKeySize];
    f32 aProximityRanges[3];
    f32 fRateOfAirUse;
    f32 fRateOfAirRecharge;
    f32 fRateOfHealthUseOnAirZero;
    f32 fLockOnCameraBlendInTime;
    f32 fLockOnCameraBlendOutTime;
    f32 fLockOnMaxDistance;
    f32 fLockOnNonLinearity;
    f32 fLockOnMaxYawRate;
    f32 fLockOnMaxPitchRate;
    f32 fLockOnMinPitch;
    f32 fLockOnMaxPitch;
    f32 fLockOnProjectorRadius;
    f32 fLockOnFlareRadius;
    f32 fLockOnParticleBoxScale;
    f32 fLockOnRotateSpeed;
    f32 fCameraZoomRecoverSpeed;
    f32 fCameraBlendEaseIn;
    f32 fCameraBlendEaseOut;
    f32 fFollowCameraTargetDamping;
    f32 fFollowCameraTargetLeash;
    f32 fAudibilityThreshold;
    f32 fSoundRolloff;
    f32 fRateOfBreathlessnessInc;
    f32 fRateOfBreathlessnessDec;
    f32 fBreathlessnessMax;
    Flags dwAirPhysicsCurrents;
    Flags dwWaterPhysicsCurrents;
    u32 aCommandMappingBitmap[kCommandCount]; // the command bits of each mapped button
    StaticArray<Name, kCommandCount> aCommandNames; // old name fields: read and dropped
    // Memory budgets of the resource classes 8001, 8002, 8003, 8005, 8006, 8008, 8012, 8014, 8015
    // and 8016, in that order.
    u32 dwSampleMemAllowed;
    u32 dwTextureMemAllowed;
    u32 dwMaterialMemAllowed;
    u32 dwGeometryModelMemAllowed;
    u32 dwAnimationMemAllowed;
    u32 dwParticleSystemMemAllowed;
    u32 dwMaterialEffectMemAllowed;
    u32 dwAIBrainMemAllowed;
    u32 dwTimeBarMemAllowed;
    u32 dwSoundMaterialMemAllowed;

private:
    void SerializeTexts(Archive& ar);
    void SerializeTuning(Archive& ar);
    void SerializeBudgets(Archive& ar);
};

class GamePreferences
{
public:
    GamePreferences() { InitToDefaults(); }

    // Every field's default, the identity button map included.
    void InitToDefaults();
    // The preferences part of the chunk body, gated on the chunk's version. The button map is
    // not stored.
    void Serialize(Archive& ar);
    // Puts a preference the input cannot take back to its default: the values put back, each named
    // with why, as GameConstants::RestoreUnusableTuning.
    std::vector<std::string> RestoreUnusable();

    f32 fDeadZone;
    f32 fInputDampTime;
    u8 bCircularController;
    u8 bDoBltWait;
    u8 bUseGuard;
    u8 bLogMessages;
    u8 bDoScreenShot;
    u8 bEnableStreaming;
    s32 nTimerDisplay;
    s32 nScreenShotTileWidth;
    s32 nScreenShotTileHeight;
    s32 nScreenShotXTiles;
    s32 nScreenShotYTiles;
    s32 buttonMap[kCommandCount]; // the command-mapping entry of each controller button
};

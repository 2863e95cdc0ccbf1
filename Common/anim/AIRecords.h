#pragma once
// The AI's data kept with a skeleton: its movement data (the AI section) and its call-and-response
// sets. The skeleton reads and writes them here, since the AI lies above this library; what the AI
// does with them (per actor, through its controller) is the AI's.
//
// The AI section tells the AI how to drive a character of the skeleton through the virtual pad:
// the macro state (a class of animation states ranked by speed) of each state and the stick zone
// that reaches it, speeds and stick methods per macro state and movement mode, stuck-escape
// options, jump sticks, success radii, senses ranges, and which actor attribute bit each of the
// nine AI attributes is. It is read-only once loaded.

#include "Common/base/Array.h"
#include "Common/base/Flags.h"
#include "Common/input/ControllerMap.h"

class Archive;
class InputState;
class Skeleton;

// Movement-mode slots: the mode's class ID less kFirstMovementMode (upright, freeform, climbing,
// ballistic); 0 stands for no mode.
constexpr int NUM_MOVEMENT_MODES = 4;
constexpr int kFirstMovementMode = 10001;
constexpr int NumMacroStates = 21;
constexpr int NUM_AIJUMP_TYPES = 4;
constexpr int NUM_STUCK_TYPES = 3;
constexpr int NUM_PANIC_STATES = 5;

// Macro states with a fixed role.
enum : u8
{
    AIMACRO_STATIONARY = 3,
    AIMACRO_UNCONSCIOUS = 13,
};

// One of the nine AI attributes: the index of its bit in the actor's attribute set.
struct AIAttributes
{
    static constexpr int NumAttributes = 9;
    u32 m_iAttribute = 0;
};

// The AI's view of one or more animation states (each state names its entry by index).
class AIGeneralStateInfo : public Name
{
public:
    // The zone's angles (turns, the end wrapped past 1) and ring (stick magnitudes) in the
    // skeleton's controller maps; false, outputs untouched, when the state has no zone (map -1,
    // zone 0, or a map or zone the skeleton lacks).
    bool GetThresholds(const Skeleton& skeleton, f32& fAngle0, f32& fAngle1, f32& fRing0, f32& fRing1) const;
    // The ring's start or end; 0.0 without a zone.
    f32 GetMinThreshold(const Skeleton& skeleton) const;
    f32 GetMaxThreshold(const Skeleton& skeleton) const;

    InputMapZone m_AIStateMapZone;      // the stick zone that reaches the state
    u8 m_iMacroState = 11;
    u8 m_iAssociatedMovementMode = 0;   // not stored
};

// How to set the stick and press the jump command for one kind of jump.
struct AIJumpInfo
{
    // Sets the stick to the middle of the jump zone (0 for a zone that wraps through angle 0), at
    // m_fMagnitudeScale of its ring, and presses jumpCommand at time. Nothing without a zone.
    void SetStick(const Skeleton& skeleton, u8 jumpCommand, f32 time, InputState& input) const;

    InputMapZone m_JumpMapZone;
    f32 m_fMagnitudeScale = 1.0f; // share of the zone's ring width
    f32 m_fMinVelocity = 0.0f;    // the speed wanted at take-off
    f32 m_fMaxVelocity = 0.0f;    // never stored, read by nothing
};

struct AISpecificMacroStateInfo
{
    f32 m_fSpeedMax = 0.0f; // the ground speed of the macro state
    f32 m_fThresholdHeadingAngle = 0.0f;
    f32 m_fPathFollowSuccessDistance = 50.0f;
};

struct AIMacroStateInfoSet
{
    AISpecificMacroStateInfo m_MacroStateInfo[NumMacroStates];
};

// The stick methods of one macro state of one movement mode.
struct AIGeneralMacroStateInfo
{
    u8 m_iSlowdownMethod = 0;
    u8 m_iSpeedUpMethod = 0;
    u8 m_iSteeringMethod = 0;
    u8 m_iSpeedPreserveMethod = 0;
};

struct AIStuckEscapeOption
{
    // The limits of the option's zone in the skeleton's controller maps; false, outputs untouched,
    // without a zone.
    bool GetZoneLimits(const Skeleton& skeleton, f32& fAngle0, f32& fAngle1, f32& fRing0, f32& fRing1) const;

    u8 m_iType = 0; // neither stored nor read
    Flags16 m_Flags{0};
    InputMapZone m_EscapeMapZone;
    u8 m_iJoystickMethod = 7;
    f32 m_fAttemptTime = 0.0f;
};

struct AIStuckEscapeOptionSet
{
    ReAllocArray<AIStuckEscapeOption> m_aSEO;
};

struct AIGeneralMovementModeInfoSet
{
    AIGeneralMacroStateInfo m_aGeneralMacroStateInfo[NumMacroStates];
    AIStuckEscapeOptionSet m_aSEOS[NUM_STUCK_TYPES];
};

// The values of one kind of character of the skeleton (an actor picks its set by index).
class AISkeletonSetInfo : public Name
{
public:
    // The record of a movement-mode class ID's slot (0 counts as upright) and macro state; null
    // (reported) outside them.
    const AISpecificMacroStateInfo* GetMacroStateInfo(int iMovementModeClassID, u8 iMacroState) const;

    u32 m_nSpecificStateInfos = 0; // the count of empty per-state records the file stores
    Flags16 m_AttributeFlags{0};
    f32 m_fSuccessfulAnchorDistanceFromGoal = 100.0f;
    f32 m_fSuccessfulFollowProximity = 250.0f;
    f32 m_fFightSuccessRadius = 600.0f;
    f32 m_fAttackSuccessRadius = 160.0f;
    AIJumpInfo m_JumpInfo[NUM_AIJUMP_TYPES];
    AIMacroStateInfoSet m_MacroStateInfoSet[NUM_MOVEMENT_MODES];
    f32 m_fSensesMaxHorizRange = 4000.0f;
    f32 m_fSensesMaxVertRange = 2000.0f;
    f32 m_fSensesAngle = 4.712389f; // radians: three quarters of a turn
};

// The version words of the section being read or written; they choose which nested records it
// holds.
struct AISectionVersions
{
    u32 iMacroStateVersionNo = 0;
    u32 iMovementModesVersionNo = 0;
    u32 iAttributeVersionNo = 0;
    u32 iJumpTypesVersionNo = 0;
    u32 iPanicReturnStateVersionNo = 0;
    u32 iFailureTypeVersionNo = 0;

    // Per-macro-state entries stored for iMacroStateVersionNo.
    int MacroStates() const;
};

class AIStateInfoSetGroup
{
public:
    // The section inside the skeleton record (from project 107), both directions: version words
    // (from 118; written 11, 0, 4, 0, 0, 0), skeleton sets, general states, attributes and
    // movement-mode sets (from 116), panic states (from 140). Reading replaces the arrays; a
    // count the data left cannot hold fails the archive.
    void Serialize(Archive& ar);
    // Settles what was read: nothing to do.
    void Fixup() {}
    // Reports, once for the skeleton, the first of its states whose AI state index lies outside
    // the general states, a missing skeleton set 0 (the set every actor takes), and the first stick
    // zone of the section (state, jump or escape) whose map or zone the skeleton lacks; such indices
    // count as none wherever they are used.
    void ReportIndicesBeyond(const Skeleton& skeleton) const;

    const AISkeletonSetInfo* GetSkelInfoSet(u8 index) const;
    const AIGeneralStateInfo* GetGeneralStateInfo(u8 index) const;
    // Null for class ID 0, a slot outside the four or a macro state outside the 21 (reported).
    const AIGeneralMacroStateInfo* GetGeneralMacroStateInfo(int iMovementModeClassID, u8 iMacroState) const;
    // Null for class ID 0 or an option beyond the set; set is 0 to 2.
    const AIStuckEscapeOption* GetEscapeOption(int iMovementModeClassID, u8 iSet, u8 iOption) const;
    int GetNumEscapeOptionSets(int iMovementModeClassID, int iSet) const;

    ReAllocArray<AIGeneralStateInfo> m_aGeneralStateInfo;
    ReAllocArray<AISkeletonSetInfo> m_aSAAIS;
    AIGeneralMovementModeInfoSet m_aGMSIS[NUM_MOVEMENT_MODES];
    AIAttributes m_Attributes[AIAttributes::NumAttributes];
    u16 m_PanicAnimState[NUM_PANIC_STATES] = {};

private:
    const AIGeneralMovementModeInfoSet* MovementModeSet(int iMovementModeClassID) const;
};

// Lines the AI calls out and the answers it takes.
class CallAndResponseSet
{
public:
    // Reported ("CallAndResponseSet::Serialize: call-and-response sets cannot be read"); fails
    // the archive.
    void Serialize(Archive& ar);
};

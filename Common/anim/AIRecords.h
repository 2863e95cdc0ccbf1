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
#include "Common/math/Vector.h"
#include "Common/object/Name.h"
#include "Common/object/VarObject.h"
#include "Common/resource/VarResource.h"

class Archive;
class ControlledObject;
class InputState;
class RandomNumberGenerator;
class ResourceHandle;
class VarArray;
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

// ---------------------------------------------------------------------------------------------
// Call-and-response: short scripted exchanges acted out when an order is given (the leader calls
// the order out, the companion answers). Each skeleton holds sets of responses, each tagged with
// a response type; playing one starts one of its time bars on the actor's scene with parameters
// naming the other actor, the object or the position of the order. The AI's runners choose the
// set and fill the input (Common/ai/AICallAndResponse.h).

enum CallAndResponseType : u8
{
    DEFAULT_RESPONSE,
    GOTO_OBJECT_ORDER,
    GROUP_GOTO_OBJECT_ORDER,
    GOTO_POSITION_ORDER,
    GROUP_GOTO_POSITION_ORDER,
    GOTO_ORDER_FAILURE_RESPONSE,
    GOTO_ORDER_SUCCESS_RESPONSE,
    COME_ORDER,
    GROUP_COME_ORDER,
    USE_ORDER,
    GROUP_USE_ORDER,
    USE_ORDER_FAILURE_RESPONSE,
    USE_ORDER_SUCCESS_RESPONSE,
    JUMP_DOWN_TO_CATCH_ORDER,
    JUMP_DOWN_TO_CATCH_ORDER_FAILURE_RESPONSE,
    JUMP_DOWN_TO_CATCH_ORDER_SUCCESS_RESPONSE,
    JUMP_UP_TO_CATCH_ORDER,
    JUMP_UP_TO_CATCH_ORDER_FAILURE_RESPONSE,
    JUMP_UP_TO_CATCH_ORDER_SUCCESS_RESPONSE,
    HEAL_ORDER,
    HEAL_ORDER_FAILURE_RESPONSE,
    HEAL_ORDER_SUCCESS_RESPONSE,
    BOOST_ORDER,
    BOOST_FAILURE_RESPONSE,
    BOOST_SUCCESS_RESPONSE,
    STARE_AT_RESPONSE,
    NumCallAndResponses
};
// Display names, index = type.
extern const char* const g_aszCallAndResponseNames[NumCallAndResponses];

// What the time bar of a response receives, by the response's time-bar type.
enum : u8
{
    CANDR_TIMEBAR_NONE = 0,               // no parameters (as every type from 6 on)
    CANDR_TIMEBAR_ACTOR_OBJECT = 1,       // [other actor, object]
    CANDR_TIMEBAR_ACTOR_POSITION = 2,     // [other actor, position]
    CANDR_TIMEBAR_OBJECT = 3,             // [object]
    CANDR_TIMEBAR_ACTOR = 4,              // [other actor]
    CANDR_TIMEBAR_POSITION = 5,           // [position]
};

// The generator that picks among a response's time bars; Seed() at start-up, never again.
RandomNumberGenerator& L_CallResponseRNG();

// Whom and what a response is meant for. Only the GUIDs are stored: the handles of loaded
// parameters stay null.
class CandRParams
{
public:
    void Serialize(Archive& ar);

    f32 m_fMinDistance = 0.0f;
    f32 m_fMaxDistance = 0.0f;
    VarGUID m_OtherActor;
    VarGUID m_TargetObject;
};

// One call as the runners describe it: the distance between the actors (1000 for one actor),
// the other actor, the object and the position (handles only).
class CandRParamInput
{
public:
    f32 m_fDistance = 0.0f;
    VarGUID m_OtherActor;
    VarGUID m_TargetObject;
    Vector3 m_vPosition = Vector3::Zero;
};

class CallAndResponse
{
public:
    // Starts a bar: (actor's scene, bar, type, parameters handed over); installable for tests.
    using TimeBarStarter = void (*)(Handle<ControlledObject> scene, const ResourceHandle& timeBar, u8 iType,
                                    VarArray& params);
    // Installs the starter (null: the time-bar controller's own); returns the previous one.
    static TimeBarStarter InstallTimeBarStarter(TimeBarStarter pfnStart);

    // Plays this response for the actor when it matches the input (or whatever the input with
    // bUnconditional): the time bar (one at random among several) with the parameters of its
    // time-bar type. A response without time bars plays nothing.
    void Run(Handle<ControlledObject> actor, const CandRParamInput& input, bool bUnconditional) const;
    // Starts time bar iIndex on the actor's scene with the parameters (handed over), played once.
    void RunTimebar(Handle<ControlledObject> actor, VarArray* pParams, int iIndex) const;
    // Whether the input is meant for this response: the same other actor and object handles, and
    // the distance strictly inside the band.
    bool Matches(const CandRParamInput& input) const;

    u8 m_iTimeBarType = CANDR_TIMEBAR_NONE;
    ReAllocPtrArray<VarResource> m_aTimeBars; // time bars (resource class 8015); a null one plays nothing
    CandRParams m_Params;
};

class CallAndResponseItem : public CallAndResponse
{
public:
    int m_iType = DEFAULT_RESPONSE;
};

// The responses of one set, chosen for an actor by its AI set index.
class CallAndResponseSet : public Name
{
public:
    // The fewest bytes a stored set takes (its item count; names may be absent), to bound a count.
    static constexpr u32 kMinStoredBytes = 4;

    // The name (40 zero bytes written), then the items; from project 150 each item's time-bar
    // type. Counts beyond the bytes left and resource names that leave the time-bar folder are
    // reported; the first fails the archive, the second leaves that time bar empty.
    void Serialize(Archive& ar);
    // Plays every item of the type, each when it matches; the set's last item unconditionally.
    // A type of NumCallAndResponses or more is reported and plays nothing.
    void Run(Handle<ControlledObject> actor, int iType, const CandRParamInput& input) const;

    ReAllocPtrArray<CallAndResponseItem> m_aItems;
};

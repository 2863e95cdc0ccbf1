#pragma once
// The states of a skeleton's animation state machine and the transitions out of them. A state
// names the animations played in it (chosen by the actor's attributes), its transitions, the
// motion components that decide whether entering it succeeds, its movement mode, interruption
// lists, extra-animation programs, the procedural controllers it allows and its flags. The
// actor's state machine plays them; they do not change after loading.

#include "Common/anim/MotionRecords.h"
#include "Common/base/Array.h"
#include "Common/base/Attributes.h"
#include "Common/base/Flags.h"
#include "Common/input/ControllerMap.h"
#include "Common/object/OneAllocPtrArray.h"

struct RecordListFailure;

class AnimStateTransition
{
public:
    static constexpr u32 kVersion = 4;
    // The flag bits (m_Flags), as the actor's transition evaluation reads them.
    static constexpr u32 kActionFlagA = 1u << 12;    // copied into the built action's flag bit 0
    static constexpr u32 kActionFlagB = 1u << 13;    // and into its bit 1
    static constexpr u32 kMirrorForSideB = 1u << 16; // mirrored into a target authored for side 4
    static constexpr u32 kMirrorForSideA = 1u << 17; // mirrored into a target authored for side 2
    static constexpr u32 kKeepRate = 1u << 18;       // the target keeps the current state's rate
    static constexpr int kLeaveTimeShift = 20;       // three bits: the anchor time the old animation leaves at
    static constexpr u32 kNeverTaken = 1u << 23;     // a continuation: only nested segments read it
    static constexpr int kEnterTimeShift = 24;       // three bits: the anchor time the new animation starts at
    static constexpr u32 kFaceBody = 1u << 27;       // the new state faces the way the body faces
    static constexpr u32 kWholeFractions = 1u << 28; // arc cutbacks try no shorter fraction
    static constexpr u32 kNoTurns = 1u << 29;        // arc cutbacks try no turn
    static constexpr u32 kNeverMidblend = 1u << 30;
    static constexpr u32 kSameAnchorEvent = 1u << 31; // into the same animation: stay at the event
    static constexpr u16 kAllAnchors = 0xFFFF; // records without an anchor mask

    // Record version, then by version the target, flags, anchors and time. A record of an unknown
    // version is reported and fails the archive.
    void Serialize(Archive& ar);

    Flags m_Flags{0};
    Flags16 m_Anchors{0}; // bit i: may be taken at anchor i
    s16 m_nTargetState = -1;
    f32 m_fTransTime = 0.0f;
};

// One of a state's animations: played when the actor has every attribute of the set.
struct AttribAnim
{
    // The attribute record, then the animation.
    void Serialize(Archive& ar);

    ::Attributes Attributes;
    s32 m_nAnim = -1; // -1 ends the choice with no animation, other negatives let it go on
};

class AnimState
{
public:
    static constexpr u32 kVersion = 17;
    static constexpr int kMaxOldAnimIndices = 32; // one per attribute of the old form

    enum : u16
    {
        MirrorSideA = 0x0002,
        MirrorSideB = 0x0004,
        NoOverlays = 0x0008,
        OldMovementA = 0x0010, // records below version 12
        Dead = 0x0020,
        OldMovementB = 0x0020, // records below version 12: converted into the movement mode
        NotInHistory = 0x0040, // entering it is not recorded in the actor's state history
        Underwater = 0x0080,
        RisingVariable = 0x0100,
        SurfaceWater = 0x0200,
    };

    AnimState() = default;
    // Deletes the movement mode, then the components, then the other arrays.
    ~AnimState();
    AnimState(const AnimState&) = delete;
    AnimState& operator=(const AnimState&) = delete;

    // One state record; writing writes version 17. Versions 1 to 10 are read and their fields
    // dropped or kept as old fields; a record that cannot be read (unknown version, unknown
    // component or movement mode, an old animation list too long to convert) is reported and
    // fails the archive. What was read stays until the owner frees it after the chunk ends
    // (handles inside it wait in the archive until then).
    void Serialize(Archive& ar);

    // The animation for an actor's attributes: the entries from last to first, the first whose
    // set the actor has decides; -1 for none.
    int ChooseAnim(const Attributes& actorAttributes) const;
    // The state whose transitions this state uses: itself when its list is not empty, else its
    // nearest ancestor with transitions; null when none of the states has any.
    const AnimState* TransitionSource(const AnimState* pStates, int nStates) const;

    OneAllocArray<AnimStateTransition> m_aTransitions;
    OneAllocArray<s16> m_aAnimIndices; // the old list form, one per attribute position, -2 none
    OneAllocArray<AttribAnim> m_aAttribAnims;
    Flags16 m_Flags{0};
    s16 m_nMirrorState = -1;
    s16 m_nParentState = -1;
    Flags16 m_ProceduralFlags{0}; // bit k: procedural controller kind k may run
    u16 m_nMovementType = 0;
    u8 m_nAIGeneralState = 0;
    OneAllocArray<s16> m_aInterruptionLists;
    OneAllocArray<u16> m_aEAPrograms;
    OneAllocPtrArray<BaseDataChunk> m_apComponents; // the actor library's components (ActorRecordMakers)
    MovementMode* m_pMovementMode = nullptr;
    InputMapZone m_MapZone;
    f32 m_fOldValue = 0.0f;
    // Records of versions 6 to 10 only; nothing reads them.
    u16 m_wOld1 = 0xFFFF;
    Flags16 m_OldFlags{0};
    u8 m_nOld3 = 0xFF;
    u8 m_nOld4 = 0xFF;
    u16 m_wOld5 = 0;
    u16 m_wOld6 = 0;
    f32 m_fOld7 = 0.0f;
    f32 m_fOld8 = 1.0f;

private:
    void Clear();
    // The fields every record from version 6 on starts with: flags to procedural flags.
    void SerializeHead(Archive& ar);
    void SerializeCurrent(Archive& ar, u32 dwVersion);
    void SerializeMovementMode(Archive& ar);
    // The report of a record (a component of the list, the movement mode) that failed the
    // archive: skeleton, state and record.
    void ReportRecordFailure(const char* pszEntry, const RecordListFailure& failure) const;
    void SerializeInterruptions(Archive& ar, u32 dwVersion);
    void ReadOld(Archive& ar, u32 dwVersion);
    void ReadDropped(Archive& ar, u32 dwVersion);
    // The attribute animations of the old list: bit i for entry i.
    bool ConvertAnimIndices();
};

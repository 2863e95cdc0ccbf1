#pragma once
// The records of the actor's state machine that animation states and skeletons hold: motion
// components (classes 9000-9050, in a state), interruptions (classes 14000-14006, in a skeleton's
// interruption lists) and movement modes (classes 10000-10004, in a state), each made by class ID
// and read from its own record, and the stored form of a script condition. They belong to the
// actor's motion code, which lies above this library: it installs the makers of its components
// and interruptions at start-up, and registers its movement modes; until then the makers here
// know none of them and make nothing.

#include "Common/object/BaseCommon.h"
#include "Common/object/Handle.h"

class AnimObject;
class AnimState;
class InputState;
class Var;

// The makers of the components and interruptions that states and skeletons own as data chunks.
// A maker gives a new record of its family for a class ID, or null after its own report (an ID
// that names no class of the family).
struct ActorRecordMakers
{
    using Maker = BaseDataChunk* (*)(u32 dwClassID);

    Maker m_pfnComponent = nullptr;
    Maker m_pfnInterruption = nullptr;

    static void InstallComponentMaker(Maker pfn);
    static void InstallInterruptionMaker(Maker pfn);
    // A new record of the family; without an installed maker every ID is refused with the
    // family's report ("Invalid ClassID in Component::CreateComponent", "Invalid ClassID in
    // ReAllocPtrArray::Serialize") and gives null.
    static BaseDataChunk* MakeComponent(u32 dwClassID);
    static BaseDataChunk* MakeInterruption(u32 dwClassID);
};

class MovementMode : public BaseDataChunk
{
    VEK_DECLARE_ABSTRACT_CLASS(MovementMode)

    static constexpr u32 kFirstClassID = 10000;
    static constexpr u32 kLastClassID = 10004;
    static constexpr u32 kStickClassID = 10001; // the mode old state records convert into

    // A new movement mode of a registered class 10000-10004, or null after the report "Invalid
    // ClassID in MovementMode::CreateMovementMode".
    static MovementMode* CreateMovementMode(u32 dwClassID);

    // Takes the settings of a state record that had no mode of its own: flag bit 0 and the stick
    // map.
    virtual void ConvertFromState(bool bFlag, s8 nMap);
    // The torso twist of an actor in a state of this mode: the heading the twist is measured from
    // and the twist wanted; false (no answer) unless the mode steers about the vertical axis.
    virtual bool GetTorsoTwist(const Handle<AnimObject>&, f32&, f32&) const { return false; }
    // The rotation a locked-on actor in a state of this mode keeps toward its target, asked when
    // the actor's transitions are evaluated; false (no answer, value untouched) here.
    virtual bool GetLockonRotation(const Handle<AnimObject>&, InputState&, f32&) const { return false; }
    // Each step, before the actor steers: the mode's own use of the buttons; none here.
    virtual void UpdateButtonTrigger(const Handle<AnimObject>&, InputState&) const {}
};

// The movement mode of a state record below version 12: none when its movement type is 0,
// otherwise a mode of class 10001 (when that class is registered) with the state's flag 0x20 and
// the map of its map zone.
MovementMode* ConvertAnimStateToMovementMode(const AnimState& rState);

// A skeleton's movement-mode tuning items, read by the actor's movement modes. Their record is
// the actor's to define: until then a skeleton of a project that stores one (125 on) cannot be
// read or written, which is reported ("MMInfo::Serialize: movement-mode tuning cannot be read")
// and fails the archive.
class MMInfo
{
public:
    void Serialize(Archive& ar);
};

// A held value's stored form: u32 class ID (0xFFFFFFFF for none), then the value's own record.
// Reading replaces pVar; an ID that names no value fails the archive with a report.
void SerializeVar(Var*& pVar, Archive& ar);

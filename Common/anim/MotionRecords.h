#pragma once
// The records of the actor's state machine that animation states and skeletons hold: motion
// components (classes 9000-9050, in a state), interruptions (classes 14000-14006, in a skeleton's
// interruption lists) and movement modes (classes 10000-10004, in a state), each made by class ID
// and read from its own record, and the stored form of a script condition. They belong to the
// actor's motion code, which lies above this library: it installs the makers of its components
// and interruptions at start-up, and registers its movement modes; until then the makers here
// know none of them and make nothing.

#include "Common/object/BaseCommon.h"
#include "Common/anim/RecordList.h"
#include "Common/base/Flags.h"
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

    // The largest controller-map index a component names (-1 none), checked when a project loads.
    using MapUser = int (*)(const BaseDataChunk& component);

    Maker m_pfnComponent = nullptr;
    Maker m_pfnInterruption = nullptr;
    MapUser m_pfnComponentMap = nullptr;

    static void InstallComponentMaker(Maker pfn);
    static void InstallInterruptionMaker(Maker pfn);
    static void InstallComponentMapUser(MapUser pfn);
    // -1 without an installed answer.
    static int ComponentMap(const BaseDataChunk& component);
    // A new record of the family; without an installed maker every ID is refused with the
    // family's report ("Invalid ClassID in Component::CreateComponent", "Invalid ClassID in
    // ReAllocPtrArray::Serialize") and gives null.
    static BaseDataChunk* MakeComponent(u32 dwClassID);
    static BaseDataChunk* MakeInterruption(u32 dwClassID);
};

class Quat;
class Vector3;
class MMItem;

// A state's movement mode: how the stick steers an actor in the state and where the follow camera
// looks. Modes are data, shared by every actor in the state and never changed after loading; the
// actor's motion code above this library defines and registers the concrete modes (classes
// 10000-10004), so the operations that need the actor are theirs to answer. The actor arrives as
// the animated object it is.
class MovementMode : public BaseDataChunk
{
    VEK_DECLARE_ABSTRACT_CLASS(MovementMode)

    // m_Flags.
    enum : u8
    {
        HOLD_FACING = 0x1, // the desired direction follows the actor's facing; the stick does not steer
    };
    static constexpr u32 kUprightClassID = 10001; // the mode old state records convert into

    // A new mode of the registered class, or null: an unregistered ID is reported ("Invalid
    // ClassID in MovementMode::CreateMovementMode"), a class that is not a mode too
    // ("pObject->IsA(CLASSOF(MovementMode))").
    static MovementMode* CreateMovementMode(u32 dwClassID);

    // u8 record version (0 written, ignored when read), then the flags.
    void Serialize(Archive& ar) override;
    // A new mode of the same class with equal members.
    virtual MovementMode* Clone() const = 0;
    // Rewrites the desired direction from the input; false leaves it as it was.
    virtual bool UpdateDesiredDirection(const Handle<AnimObject>& hActor, InputState& input, Quat& qDesired) const = 0;
    // Each step, before the actor steers: the mode's own use of the buttons; nothing here.
    virtual bool UpdateButtonTrigger(const Handle<AnimObject>&, InputState&) const { return true; }
    // The heading the stick zones of a locked-on actor are measured from, asked when the actor's
    // transitions are evaluated; false (no answer, value untouched) here.
    virtual bool GetLockonRotation(const Handle<AnimObject>&, InputState&, f32&) const { return false; }
    // The torso twist of an actor in a state of this mode: the heading the twist is measured from
    // and the twist wanted; false (no answer) here.
    virtual bool GetTorsoTwist(const Handle<AnimObject>&, f32&, f32&) const { return false; }
    // A point for the head to look at; no mode has one.
    virtual bool GetPassiveHeadLookAt(const Handle<AnimObject>&, Vector3&) const { return false; }
    // The follow camera's rotation: qResult holds the camera's proposal and receives the mode's;
    // false tells the camera to keep its own.
    virtual bool GetCameraDir(const Handle<AnimObject>& hActor, f32 fDT, const Vector3& vTarget,
                              const Quat& qCurrent, Quat& qResult) const = 0;
    // The index of the skeleton's tuning item the mode takes; -1 none.
    virtual int GetMMItemIdx() const { return -1; }
    // The largest controller-map index the mode names; -1 none.
    virtual int LargestControllerMap() const { return -1; }
    // Takes the settings of a state record that had no mode of its own: hold facing and the stick
    // map.
    virtual void ConvertFromState(bool bHoldFacing, s8 nMap);

    // The tuning item this mode selects in the skeleton's table; null for a skeleton outside the
    // project, no table, an index outside it (-1 among them) or an empty slot.
    const MMItem* GetMMItem(int iSkeleton) const;

    Flags8 m_Flags{0};

protected:
    MovementMode() = default;
    MovementMode(const MovementMode&) = default;
};

// The movement mode of a state record below version 12: none when its movement type is 0,
// otherwise an Upright mode (when that class is registered) holding facing when the state's flag
// 0x20 is set, with the map of its stick zone.
MovementMode* ConvertAnimStateToMovementMode(const AnimState& rState);

// One tuning item of a skeleton's movement modes (classes 10501-10504, defined by the actor's
// motion code). Its name is kept only in the record.
class MMItem : public BaseDataChunk
{
    VEK_DECLARE_ABSTRACT_CLASS(MMItem)

    // The 40-byte name, read and dropped (Name::Serialize).
    void Serialize(Archive& ar) override;
};

// A skeleton's movement-mode tuning: a table of items (slots may be empty) that modes select by
// index; modes of several states may share one.
class MMInfo
{
public:
    static constexpr u32 kEmptySlot = 0xFFFFFFFF;

    // u32 count, then per slot the item's u32 class ID (kEmptySlot for none) and its record.
    // Reading replaces the table. A class ID that names no registered item is reported ("Invalid
    // ClassID in ReAllocPtrArray::Serialize", or "pObject->IsA(CLASSOF(MMItem))" for a class of
    // another kind) and fails the archive: items carry no length, so nothing after it can be
    // located. The failed slot is given for the caller's report.
    RecordListFailure Serialize(Archive& ar);

    // Item i; null for an index outside the table or an empty slot.
    const MMItem* Item(int i) const { return i >= 0 && i < m_apItems.Count() ? m_apItems[i] : nullptr; }
    int Count() const { return m_apItems.Count(); }

    OneAllocPtrArray<MMItem> m_apItems; // owned, destroyed last to first
};

// A held value's stored form: u32 class ID (0xFFFFFFFF for none), then the value's own record.
// Reading replaces pVar; an ID that names no value fails the archive with a report.
void SerializeVar(Var*& pVar, Archive& ar);

#pragma once
// ManipulateAnimController (2039): the object side of synchronised manipulations. An object (a
// door, a lever, a cart) that offers manipulations carries one; it holds a table per offered
// manipulation, each a list of slots (who may take part, with which animation, starting where,
// relative to the table's centre object) and the props made for it. Actors match slots and are
// told where to stand (their ManipulateObjectController names the table), become ready, and the
// first accepted start places every participant and starts all their animations in the same
// update; the end of the owner's animation, or the last actor leaving, ends it.
//
// The manipulations an object offers are its object variable 15: a VarArray whose element n
// describes manipulation n as [VarArray of slot descriptions, optional VarHandle centre]; a slot
// description is [VarAttribute skeleton and attributes, VarGUID a particular object (null: any
// matching actor), VarAnim its animation, VarAnim idle, two VarAnims only a prop test reads, a
// value whose low byte is the slot flags].

#include "Common/anim/AnimObject.h"
#include "Common/base/Attributes.h"
#include "Common/base/Flags.h"
#include "Common/manipulate/ManipulateObjectController.h"
#include "Common/math/Pose.h"
#include "Common/object/BaseController.h"

class Actor;
class VarArray;

// One slot of a table.
struct ManipulateObjectData
{
    // m_Flags: the slot's state while the manipulation runs.
    enum : u8
    {
        MODF_READY = 0x1,    // the participant is ready
        MODF_QUIT = 0x2,     // the participant has left
        MODF_POSITION = 0x4, // m_vOffset and m_nAnchor are known
        MODF_STARTED = 0x8,  // told of the start (0x70004) and owed the end (0x70005)
    };
    // m_SlotFlags: the slot's kind, authored.
    enum : u8
    {
        SLOTF_AUTO = 0x1,     // not awaited; placed at the centre; runs without an actor starting it
        SLOTF_OPTIONAL = 0x2, // not awaited; left out when not ready at the start
        SLOTF_LEAD = 0x4,     // the leading actor
    };
    static constexpr u16 kAnySkeleton = 0xFFFF;
    // Record gates (scene versions): the skeleton, attributes and GUID from the first; the slot
    // flags from the second.
    static constexpr u16 kFirstMatchRecord = 123;
    static constexpr u16 kFirstSlotFlagsRecord = 132;
    // The fewest bytes a stored slot takes (a null participant, the oldest form).
    static constexpr u32 kMinStoredSize = 4 + 2 + 2 + 4 + 12 + 4;

    // The participant, idle and manipulation animations, the flags of the record's form, then the
    // offset and the anchor; the controller is not stored.
    void Serialize(Archive& ar);

    VEK_GUID m_GUID = VEK_GUID::Null; // the one object that may fill it; null: any actor that matches
    Handle<AnimObject> m_hAO;         // the participant
    s16 m_nIdleAnim = -1;
    s16 m_nAnim = -1; // the participant's manipulation animation
    Flags8 m_Flags{0};
    Flags8 m_SlotFlags{0};
    u16 m_nSkel = kAnySkeleton; // the skeleton a matching actor has
    Vector3 m_vOffset = Vector3::Zero; // the anchor's start, relative to the table's centre
    u32 m_nAnchor = 0xFFFF;            // the participant's anchor at that start
    Attributes m_Attribs;              // attributes a matching actor has, all of them
    Handle<ManipulateObjectController> m_hMOC; // the participant's controller, once ready
};

class ManipulateAnimController : public BaseController
{
    VEK_DECLARE_CLASS(ManipulateAnimController)

public:
    // m_Flags.
    enum : u32
    {
        MACF_PLAYING = 0x1,  // a table has started (never cleared)
        MACF_ALLREADY = 0x2, // every actor slot of a table became ready
    };
    // The object variable holding the manipulations an object offers.
    static constexpr int kManipulationListVar = 15;
    // Record gates (scene versions): below kFirstTablesRecord one table, its manipulation number
    // from kFirstManipRecord and its props from kFirstPropsRecord.
    static constexpr u16 kFirstManipRecord = 118;
    static constexpr u16 kFirstPropsRecord = 119;
    static constexpr u16 kFirstTablesRecord = 120;

    struct Prop
    {
        Handle<BaseObject> m_hAO;
    };

    // One offered manipulation.
    struct Table
    {
        int m_nManip = -1; // its number in the owner's manipulation list; -1 none
        int m_nLoop = 0;   // the loop count it was added with
        s16 m_nAnim = -1;  // the first slot description's animation and skeleton (to find props)
        s16 m_nSkel = -1;
        OneAllocArray<ManipulateObjectData> m_aData; // the slots
        Handle<BaseObject> m_hCenter;
        ReAllocArray<Prop> m_aProps;
    };

    // ---- Tables, matching and readiness ----

    // Joins the owner at the class's default priority with the state to enter at the first start
    // and tableCount empty tables.
    void Init(Handle<BaseObject> owner, int state, int tableCount);
    // Table table (when there is one) takes the loop count and is filled with manipulation manip.
    void AddManip(int table, int manip, int loops);
    // Empties the table, then fills it from the owner's manipulation list; a list or manipulation
    // of another shape leaves it empty (reported).
    void SetTable(Table& table, int manip);
    // The first table of the manipulation; -1 when none.
    int FindManip(int manip) const;
    // Claims the participant's matching open slots; the animation of the slot whose start lies
    // nearest position (the first table on a tie), its table through table; -1 and 0xFFFF when
    // none.
    s16 FindAnimation(Handle<AnimObject> participant, u16& table, const Vector3& position);
    // Whether the participant may fill the slot: the slot's object, or with no object named an
    // actor of the skeleton with all the attributes.
    static bool MatchSlot(const ManipulateObjectData& slot, const Handle<AnimObject>& participant);
    static bool MatchSlot(const VEK_GUID& guid, u16 skeleton, const Attributes& attribs,
                          const Handle<AnimObject>& participant);
    // The object's state machine asks: without bAuto whether the participant holds or matches a
    // slot of the table; with bAuto whether every actor slot is automatic (its lead through lead).
    bool FindMatchSlot(Handle<AnimObject> participant, int table, bool bAuto, Handle<Actor>& lead) const;
    // The same test on the descriptions of manipulation manip of the object's list.
    static bool FindMatchSlot(Handle<BaseObject> object, Handle<AnimObject> participant, int manip, bool bAuto,
                              Handle<Actor>& lead);
    // The start offset and anchor of an actor's slot, from its animation's first anchor event.
    void CalculatePos(Table& table, int slot);
    // The world pose manipulations are played into.
    void TableCenterPose(const Table& table, Pose& out) const;
    // A position relative to the table's centre, in the world.
    void TableCenterRelPos(const Table& table, const Vector3& in, Vector3& out) const;
    // The anchor and world start of the actor's positioned slot; false when the table or the slot
    // is not there.
    bool GetPosition(int table, Handle<Actor> actor, u32& anchor, Vector3& position) const;
    // The animation of the participant's first actor slot of the table; -1 when none.
    s16 GetAnimation(Handle<AnimObject> participant, int table) const;
    // Marks the actor's slot ready (its controller kept) and, with transition, sends it its
    // transition; once every actor slot is ready the others are sent theirs, once. True when
    // every actor slot is ready.
    bool Ready(Handle<Actor> actor, int table, Handle<BaseController> controller, bool transition);
    // Posts the actor 0xA0005 [VarAnim its animation, VarHandle the centre].
    void TransitionActor(const Table& table, Handle<Actor> actor, s16 anim);
    // The index-th link of the chain of animations associated with an animation.
    static bool GetAssociatedInfo(u16 skeleton, s16 anim, int index, u16& skeletonOut, s16& animOut);

    // ---- Playback and ending ----

    // A participant's start request; true when the table plays. The first start moves the owner
    // into the controller's state.
    bool Manipulate(Handle<Actor> actor, int table, bool fromActor);
    // Starts the table (actor null: a start without one); false while a required actor is not
    // ready or the table is not there.
    bool PlayManipulate(Handle<Actor> actor, int table, bool fromActor);
    // Starts manipulation manip, adding its table when there is none.
    void PlayManipulate(int manip, int loops);
    // Starts manipulation manip on the object, giving it a controller when it has none.
    static void PlayManipulate(Handle<BaseObject> object, int manip, int loops);
    // Plays the participant's manipulation animation from the same update as everybody's.
    void PlayCutsceneOnObject(Handle<AnimObject> participant, s16 anim, bool isActor, bool notStarter);
    // The table's props: the animations associated with the first, those no slot plays (all:
    // every one); a table without slots moves this controller onto its first prop.
    void PlayProps(int table, int skeleton, int anim, bool all);
    void PlayProp(int table, int skeleton, int anim, bool& attach);
    // The owner's (or the carrying prop's) manipulation animation ended: everybody is told and
    // the controller ends.
    void AnimEnd();
    // The actor's controller went: its slots are quit; the controller ends when no actor remains
    // (unless the owner itself still plays).
    void ActorQuit(int table, Handle<Actor> actor);
    // Points lead actors' player lock-ons back at the owner, then releases tables, slots and props
    // (emitters are stopped, not destroyed).
    void Destroy() override;
    // Destroys the participant's lock-ons that hold the controller.
    static void RemoveLockon(Handle<AnimObject> participant, Handle<ManipulateObjectController> controller);
    // The participant of any table playing that animation of that skeleton, or a prop doing so.
    Handle<AnimObject> FindObject(int skeleton, int anim) const;

    // ---- Record ----

    // The base record, then the tables (one table of the old forms below scene version 120) and
    // the state; counts are checked against the bytes left.
    void Serialize(Archive& ar) override;
    // Old records' table is rebuilt from the list (loop 1); every table finds its animation and
    // skeleton again.
    void Fixup(Archive& ar) override;

    ReAllocArray<Table> m_aTables;
    int m_nState = -1; // the owner's state to enter when a table first starts
    Flags m_Flags{0};
    int m_nPlayTable = -1;

private:
    Table* TableAt(int table);
    const Table* TableAt(int table) const;
    // The owner's manipulation list (the caller's), or null.
    VarArray* ReadList() const;
    // The table's animation and skeleton from the first slot description of its manipulation.
    void FindTableAnimation(Table& table) const;
    // Releases the table's props (emitters stopped) and slots.
    static void ClearTable(Table& table);
    // The slot participant's owed end (0x70005), when it was told of the start.
    void SendEnd(ManipulateObjectData& slot);
    // Places and starts every participant of the table being played.
    void StartParticipants(int table, const Handle<Actor>& starter, bool fromActor);
};

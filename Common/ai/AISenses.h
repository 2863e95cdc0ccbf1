#pragma once
// AISenses: what a computer-controlled actor perceives, held by its AI controller. Every half
// second a scan asks the actor's scene for the entities in a box around it, keeps those that came
// within its senses ranges (the known objects) with whether each was in view, and chooses the
// current target: the opponent of a fight somebody else ordered, else the opposing actor of the
// greatest pull. Every frame the senses report the target and each known object to the
// controller (group 0x15), and they turn the events of group 0x12 the controller hands them into
// reports of the same group; the brains' integrators take their stimuli from these.
//
// A target is kept until a stronger pull replaces it, even once it has died or gone.

#include "Common/base/Array.h"
#include "Common/base/Types.h"
#include "Common/math/Vector.h"
#include "Common/object/Handle.h"

class Actor;
class AIController;
class Archive;
class AxisAlignedBoundingBox;
class BaseTarget;
class Entity;
class Var;
class VarMessage;

// One entity the senses know of.
struct KnownObjectInfo
{
    enum : u16
    {
        VISIBLE = 0x1, // seen when last met in range
        NEW = 0x2,     // not met again since it was recorded
    };
    u16 m_wFlags = 0;
    Handle<Entity> m_hEntity;
};

class AISenses
{
public:
    static constexpr f32 kScanInterval = 0.5f; // seconds; a scan runs once more than this gathered
    // The scan box: half-extents of 100 times the owner's wider horizontal extent (at least 4000)
    // across and an eighth of that up and down.
    static constexpr f32 kScanReachFactor = 100.0f;
    static constexpr f32 kMinScanReach = 4000.0f;
    static constexpr f32 kScanHeightFactor = 0.125f;
    // Answer of 0x12000F without a target.
    static constexpr f32 kNoTargetDistance = 100000000.0f;

    // Reports to the controller (group 0x15).
    enum : u32
    {
        MSG_TASK_SUCCEEDED = 0x150002,
        MSG_TASK_FAILED = 0x150003,
        MSG_TASK_WORKING = 0x150004,
        MSG_ACTION_SUCCEEDED = 0x150005,
        MSG_ACTION_FAILED = 0x150006,
        MSG_ACTION_WORKING = 0x150007,
        MSG_TARGET_VISIBLE = 0x150008,
        MSG_OPPONENT_VISIBLE = 0x150009,
        MSG_ALLY_VISIBLE = 0x15000A,
        MSG_OTHER_VISIBLE = 0x15000B,
        MSG_TARGET_CHANGED = 0x15000C,
        MSG_NO_TARGET = 0x15000D,
        MSG_TARGET_HIDDEN = 0x15000E,
        MSG_OPPONENT_HIDDEN = 0x15000F,
        MSG_ALLY_HIDDEN = 0x150010,
        MSG_OTHER_HIDDEN = 0x150011,
        MSG_OTHER_NEW = 0x150012,
        MSG_OPPONENT_NEW = 0x150013,
        MSG_ASSAULTED = 0x150016,
        MSG_DATA_EVENT = 0x150017,
        MSG_DAMAGED = 0x150018,
        MSG_WINDOW_EVENT = 0x150019,
        MSG_OTHER_EVENT = 0x15001A,
        MSG_ANIMATION_ENDED = 0x15001B,
        MSG_ANIMATION_HELD = 0x15001C,
        MSG_MACRO_STATE = 0x180001, // to the actions' group: the macro state after a bridge
    };
    // Events and queries handed to the senses (group 0x12).
    enum : u32
    {
        MSG_FIRST_EVENT = 0x120001,
        MSG_ASK_TARGET = 0x120004,
        MSG_ASSAULT = 0x120008,
        MSG_DATA = 0x120009,
        MSG_DAMAGE = 0x12000A,
        MSG_BRIDGE = 0x12000E,
        MSG_ASK_TARGET_DISTANCE = 0x12000F,
        MSG_HELD_AT_END = 0x120010,
        MSG_ASK_HAS_TARGET = 0x120011,
    };

    // No owner, controller or target; the first update scans.
    AISenses();

    // The owner (null: taken from the controller at the first update) and the controller.
    void Init(Handle<Actor> owner, Handle<AIController> controller);
    // Lets go of every handle and forgets every entity.
    void Destroy();
    // The time since the last scan, then the owner's, the controller's and the target's handles.
    // What is known and the target's pull are not stored.
    void Serialize(Archive& ar);
    // The step: the time gathers; a scan and the target choice once more than half a second has
    // gathered; the reports every frame.
    void Animate(float dt);

    // The current target (null for none).
    Handle<Entity> GetTarget() const { return m_hTarget; }
    // The record of the entity; null when it is not known. Valid until the next scan.
    KnownObjectInfo* GetEntityKnowledgeInfo(Handle<Entity> entity);
    // Whether the owner sees the entity: within its view cone (or locked on to it), and a ray
    // from its eyes to the entity's centre, or to an actor's eyes, meets nothing.
    bool CanSeeObject(Handle<Entity> entity);
    // How strongly an actor draws the owner: its attraction times how far it stands inside the
    // owner's horizontal senses range (negative beyond it).
    f32 CalcPull(Handle<Actor> actor);
    // Adds to sum the flocking vector: toward the actors ahead within the fight range (the owner's
    // party leader left out), weighted by how straight ahead they are and, for moving ones, by how
    // much they come against the owner's heading; averaged over those counted.
    void CalcFlockingVector(Vector3& sum);
    // The target choice of a scan; changed is set when the target changed.
    void DetermineCurrentTarget(bool& changed);
    // The scan's filter for each entity the scene offers (senses is these senses): records it
    // when it is within both senses ranges. Always null, so the scene offers every entity.
    static Handle<BaseTarget> ContainCallBack(Handle<BaseTarget> object, const AxisAlignedBoundingBox* box,
                                              void* senses);

    // Group 0x12: queries are answered in result, events forwarded to the controller as reports.
    // True for every ID from 0x120001 to 0x120011.
    bool MessageProc(const VarMessage& msg, Var*& result);
    // The frame's reports: no target, then each known object's.
    void SendOutMessages(bool bTargetChanged);
    // Builds the report (or mention) of the entity that id calls for and forwards it.
    void OutputMsg(u32 id, Handle<Entity> entity);

    f32 m_fTimeSinceScan;
    Handle<Actor> m_hOwner;
    Handle<AIController> m_hController;
    Handle<Entity> m_hTarget;
    ReAllocArray<KnownObjectInfo> m_aKnownObjects;
    f32 m_fTargetPull;

private:
    // An actor of the actor class itself: classes derived from it do not count as actors here.
    static bool IsPlainActor(const Entity& entity);
    void Scan();
    // The position of the actor's eyes (its look-at bone), or its centre when the bone is missing.
    static Vector3 EyePosition(Actor& actor);
    bool TakeOrderedOpponent(bool& changed);
    bool Opposed(Entity& entity) const;
    void ReportObject(const KnownObjectInfo& record, bool bTargetChanged);
    // Forwards a report to the controller; its answer is dropped.
    void Forward(u32 id, Var* pParam);
    // 0x120008-0x12000A: [the other object, its zone, the distance, the value(, 10)].
    void ForwardEvent(const VarMessage& msg, u32 id);
    Var* ObjectReport(Entity& entity);
};

#pragma once
// Waypoint (object class 1001; a stored 1026 is read as one too): a node of the level's AI path
// network. Each waypoint is a sphere of walkable space around its position, with the normal of the
// surface it lies on (floor, wall or ceiling), flags that mark dangerous waypoints and special
// (transition) edges, and a group that fences actors into parts of the network. It owns the
// directed edges that leave it (PathConnection). Waypoints do no work of their own in a frame:
// the path search walks their edges and asks them who may pass, and path following reads their
// radius, normal and flags.

#include <string>

#include "Common/ai/AIPathGeometry.h"
#include "Common/base/Flags.h"
#include "Common/object/Handle.h"
#include "Common/object/PositionalObjects.h"

class Actor;
class Scene;
class Waypoint;

// One directed edge of the network: to the next waypoint, at a cost. Its flags are stored and
// written back; nothing reads them. It keeps the planes of its leg, which are not stored.
class PathConnection : public Flags16
{
public:
    PathConnection() : Flags16(0), m_fConnectionCost(0.0f) {}
    virtual ~PathConnection() = default;

    // Leads the edge to the waypoint.
    virtual void Init(Handle<Waypoint> next) { m_hNextPathNode = next; }
    // The next waypoint's handle, the flags (from version 101) and the cost (from 106).
    virtual void Serialize(Archive& ar);
    // A cost a search can add up: finite, and not further below zero than any edge is long.
    bool CostIsSound() const;

    Handle<Waypoint> GetNextPathNode() const { return m_hNextPathNode; }

    Handle<Waypoint> m_hNextPathNode;
    f32 m_fConnectionCost;
    LegPlanes m_Planes; // of the leg to the next waypoint, kept for the nearest-edge searches
};

class Waypoint : public P_Object
{
    VEK_DECLARE_CLASS(Waypoint)

    // Flag bits (others are kept and not interpreted).
    enum : u32
    {
        DANGEROUS = 0x1, // full edge costs in the search; dangerous moves allowed on its legs
        TRANSITION_KINDS = 0x2 | 0x4 | 0x8 | 0x10 | 0x200,
        GRAB_VARIANTS = 0x20 | 0x40 | 0x80 | 0x100,
        TURN_IN_WAYPOINT_PLANE = 0x400,
        TRANSITION_EXTRA = 0x800,
        TRANSITION_END = 0x10000, // an edge into it from a transition kind is a transition
    };

    // Object variables read here: the flags of the object a waypoint is attached to, and the
    // groups an actor may use (bit n: group n).
    static constexpr int kObjectFlagsVar = 20;
    static constexpr int kGroupsVar = 21;
    enum : u32
    {
        OBJECT_PASSABLE = 0x4,   // the attached object lets actors through
        OBJECT_CLOSED = 0x8,     // closed outside the permissive pass of the search
    };

    // Kinds of waypoint by the pitch of the normal.
    enum : u8
    {
        TYPE_FLOOR = 0,
        TYPE_WALL = 1,
        TYPE_CEILING = 2,
    };

    Waypoint();
    ~Waypoint() override;

    // The positional record, then the flags, group, connections, normal, radius and user data as
    // the level's version has them; written at the newest layout. Reading replaces the
    // connections; a count that the chunk cannot hold fails the read, and so does, with a reason
    // naming the waypoint, a connection cost that is not sound, a normal that is not finite or has
    // no length, or a radius that is not finite or lies out of reach. (A radius of 0 or below is
    // read: its sphere and tubes hold nothing, which the path code works with.)
    void Serialize(Archive& ar) override;
    // Lets go of every connection, then destroys the object.
    void Destroy() override;
    // The single point at its position.
    AxisAlignedBoundingBox CalculateBounds() override { return {m_vPosition, m_vPosition}; }

    // Levels before version 117: a word read and dropped.
    virtual void SerializeOld(Archive& ar);
    // The connection count and the connections (levels before 45, and the later form's tail).
    virtual void SerializeOldWaypoint(Archive& ar);
    // Takes the pose's position only.
    virtual void InheritTransform(const Pose& pose) { SetPosition(pose.Pos); }

    // May the actor take the edge from here to next? Groups (variable 21), the actor's AI
    // attribute flags against walls and transition kinds, then the object the waypoint is attached
    // to; the permissive pass of the search opens objects closed by 0x8.
    bool CanActorPassPathNode(Handle<Actor> actor, Handle<Waypoint> next, bool bPermissive) const;
    // What CanActorPassPathNode asks of the actor, read once for a walk over many edges (the
    // actor's variables and attributes do not change during one).
    struct PassRules
    {
        Handle<Actor> m_hActor;
        bool m_bGrouped = false; // the actor answers the groups variable
        Flags m_Groups{0};
        u16 m_wAttributes = 0;
    };
    static PassRules RulesFor(Handle<Actor> actor);
    // CanActorPassPathNode for the rules' actor and a live next waypoint.
    bool CanActorPass(const PassRules& rules, const Waypoint& next, bool bPermissive) const;
    // next ends a transition and this waypoint starts one.
    bool IsTransitionConnection(const Handle<Waypoint>& next) const;
    bool IsTransitionConnection(const Waypoint& next) const;
    // The last neighbour, in connection order, farther from the danger than this waypoint; this
    // waypoint when none is.
    Handle<Waypoint> GetBestRunAwayPoint(const Vector3& danger);
    const Vector3& GetNormal() const { return m_vNormal; }
    // Floor, wall or ceiling by the pitch of the normal.
    u8 GetType() const;

    int GetNumConnections() const { return m_nConnections; }
    PathConnection* GetConnection(int i) const { return m_apConnections[i]; }
    // Replaces the connections by n new ones (false, none left, when memory runs out).
    bool AllocConnections(int n);

    // The passable edge nearest the position for the actor (the root ID is not used): its two
    // waypoints (null when none lies within reach) and, in position, the point to head for.
    // An actor standing in the same volume box as one of them keeps its own position. An actor
    // whose skeleton has no AI data gets none (said once).
    static void FindClosestNode(Handle<Scene> scene, unsigned long rootID, Handle<Actor> actor, Vector3& position,
                                Handle<Waypoint>& closest, Handle<Waypoint>& second);

    Flags m_Flags;
    f32 m_fRadius;
    Vector3 m_vNormal;
    u32 m_dwUserData;
    PathConnection** m_apConnections; // owned, each owned
    u16 m_nConnections;
    u16 m_nGroupIndex; // 0-31; a higher one matches no actor's groups

private:
    void FreeConnections();
    // Whether the normal and radius read can shape a path's tubes; the read fails when not.
    bool CheckShape(Archive& ar) const;
    // Fails the read, saying what of the waypoint is damaged and how; false.
    bool Refuse(Archive& ar, const char* what, const char* fault) const;
};

#pragma once
// AIPath: the route a computer-controlled actor walks after a path search, up to 40 waypoints,
// with the leg it is on, the point it steers at and the state of its speed control and stuck
// escape. The move actions own one at a time: each frame CalculateStick fills the actor's
// virtual pad and GetPathInfo tells whether the actor has reached the next leg or the end, or
// has left the path, and describes the coming leg (PathInfo).
//
// The route is a chain of tubes (AIPathGeometry.h): the actor is "inside the path" while it is
// inside the tube of its current leg, or of the next or previous one. The operations are split by
// concern: the route and its legs (AIPath.cpp), the tube tests (AIPathGeometry.cpp), steering
// and speed (AIPathSteering.cpp), stuck escape (AIPathStuck.cpp).

#include <span>
#include <vector>

#include "Common/math/Vector.h"
#include "Common/object/Handle.h"

class Actor;
class AIPathSearchNode;
class Archive;
class BaseObject;
class ControlledObject;
class InputState;
class VolumeBox;
class Waypoint;

// What the following action needs to know of the coming leg.
struct PathInfo
{
    // Leg kinds; a leg goes up when the current waypoint lies lower than the next.
    enum : u32
    {
        FLOOR_TO_WALL_UP = 0x1,
        FLOOR_TO_WALL_DOWN = 0x2,
        SPECIAL_KIND_2 = 0x4, // special legs: the current waypoint's transition kind
        CEILING_TO_WALL_UP = 0x8,
        CEILING_TO_WALL_DOWN = 0x10,
        WALL_TO_FLOOR_UP = 0x20,
        WALL_TO_FLOOR_DOWN = 0x40,
        WALL_TO_CEILING_UP = 0x80,
        WALL_TO_CEILING_DOWN = 0x100,
        SPECIAL_KIND_4 = 0x200,
        SPECIAL_KIND_8 = 0x400,
        SPECIAL_KIND_10 = 0x800,
        GRAB_20 = 0x1000, // the mid-air grab variant of a special leg
        GRAB_40 = 0x2000,
        GRAB_80 = 0x4000,
        GRAB_100 = 0x8000,
        SPECIAL_KIND_200 = 0x10000,
        SPECIAL_EXTRA = 0x20000,
        USABLE_OBJECT = 0x100000, // the next waypoint's object offers the actor a manipulation
        FLOOR_TO_CEILING = 0x200000,
        CEILING_TO_FLOOR = 0x400000,
    };

    u32 m_dwFlags = 0;
    Vector3 m_vDirection = Vector3::Zero;
};

class AIPath
{
public:
    static constexpr int kMaxNodes = 40;

    // Relevant nodes, as the tube tests name the legs' ends.
    enum : int
    {
        NODE_PREVIOUS = 0,
        NODE_CURRENT = 1,
        NODE_NEXT = 2,
        NODE_FOLLOWING = 3,
    };

    // GetPathInfo's answers.
    enum : u8
    {
        PATH_OUTSIDE = 0,   // off the path, steering back
        PATH_END = 1,       // the last leg's end reached
        PATH_FOLLOWING = 2,
        PATH_NEXT_LEG = 3,  // on to the next leg (the info refreshed)
        PATH_GIVE_UP = 4,
    };

    // Speed requests of the speed control.
    enum : u8
    {
        SPEED_NONE = 0,
        SPEED_FASTER = 1,
        SPEED_SLOWER = 2,
        SPEED_KEEP = 3,
    };

    AIPath();
    ~AIPath();
    AIPath(const AIPath&) = delete;
    AIPath& operator=(const AIPath&) = delete;

    // ---- The route and its legs (AIPath.cpp) ----

    // The route from a search's node chain that ends at end: its first 40 waypoints from the
    // start, cut at the first pair the owner may not pass; false when fewer than two are left.
    bool Initialise(Handle<Actor> owner, AIPathSearchNode* end, Vector3 startPos, Vector3 endPos);
    // Whether the leg is done (then on to the next: 3, or the end: 1), off the path (0),
    // following (2), or given up (4, once).
    u8 GetPathInfo(PathInfo& info);
    // The description of the leg from the current to the next waypoint.
    void GetPathInfoData(PathInfo& info);
    // Once the path is made: the info and the goal of the first leg.
    void PathReInit(PathInfo& info);
    // Steps past the current leg; false at the end (the index stays advanced).
    bool MoveToNextPath(PathInfo& info);
    // The point the current leg is walked to: the next waypoint, a point inside the turn's corner,
    // or on the last leg the end position when it lies in the path.
    void CalculateGoalPosition();
    void DetermineRelevantNodes();
    // The side points of the current leg (cornersA) and the next (cornersB) about up.
    void CalculateCylinderPlaneCornerPoints(Vector3 up, Vector3* cornersA, Vector3* cornersB);
    Vector3 PathEndPos() const;
    // From pos to the next waypoint and along every leg to the end; a leg leaving a wall counts
    // twice.
    f32 CalculateDistanceToPathEnd(Vector3 pos) const;
    // The object the next waypoint is attached to; null when none.
    Handle<ControlledObject> GetManipulateObject() const;
    void CalculateMidAirGrabDirection(PathInfo& info);
    // Half the angle under which the next waypoint's sphere is seen from the current one.
    f32 CalculateForcedMovementTolerance() const;
    static u8 CalculateWaypointType(const Handle<Waypoint>& waypoint);
    bool ActorInsidePath() const { return !m_bOutsidePath; }
    // The route's count and handles, the goal, the index, the relevant nodes and the owner, then
    // the following state (from version 163) and the success radius (from 167). A count above 40
    // keeps 40 and skips the rest; a count that cannot fit fails the read.
    void Serialize(Archive& ar);

    // ---- Steering and speed (AIPathSteering.cpp) ----

    // The frame's pad, as a player would push it: the dangerous-movement attribute from the current
    // leg, then either the stuck escape or the stick's angle toward the goal and its magnitude from
    // the speed control. flock aims at the fighting range short of the goal, off the flock; without
    // control the speed control keeps its bookkeeping and leaves the magnitude alone.
    void CalculateStick(f32 dt, InputState& input, bool flock, bool control);
    // The bearing (0 ahead, in [0, 2pi)) and pitch of the point to steer at.
    void CalculateBearingAndPitch(f32 dt, f32& bearing, f32& pitch, bool flock);
    // The stick's angle as the current macro state steers (forward, from stationary, backwards, free
    // or free with the pitch inverted), then the speed control.
    void SteerActor(InputState& input, f32 bearing, f32 pitch, bool control);
    // Faster, keep, slower or back into the path, from where the actor will be a moment from now.
    void CalculateSpeed(InputState& input, f32 bearing, f32 pitch, bool control);
    // Whether the next faster macro state would keep the actor in the path at the bearing.
    bool FasterStateSpeedStateEstimateInsidePath(f32 bearing);
    // Off the path: steer at the current waypoint (or, climbing or in free movement, at the nearest
    // point of the path) in the slowest moving state.
    void SetSpeedToReEnterPath(InputState& input, bool control);
    void SetSpeedStationary(InputState& input);
    void SetSpeedSlow(InputState& input);

    // ---- Stuck escape (AIPathStuck.cpp) ----

    // -1 not stuck; 0 stationary while asked to move to a higher waypoint, 1 to one not higher; 2 in
    // macro state 19.
    int GetStuckType() const;
    // Stuck once a stuck condition has lasted more than 2 seconds; any frame without one ends it.
    bool InStuckState();
    // On to the next escape option when the current one's time is up; give up when none is left.
    void CheckForNewEscapeOption();
    // The current option's stick (swept or random within its zone, or a stick method) and whether
    // dangerous movements are allowed meanwhile.
    void ExecuteCurrentEscapeOption(InputState& input);

    // ---- The tube tests (AIPathGeometry.cpp) ----

    // The leg between relevant nodes i and j.
    bool PointInsideSpecificPath(Vector3 p, Vector3& closest, f32& dist, int i, int j) const;
    // Inside a volume box (unless the owner's attributes say otherwise), the current leg, the next
    // or the previous one (then m_bInPreviousLeg is set).
    bool PointInsidePath(Vector3 p, Vector3& closest, f32& dist);
    // The actor's active and then next anchor inside the path; closest from the last test made.
    bool ActorInsidePath(Handle<Actor> actor, Vector3& closest);
    // The point of the current leg nearest the actor's active anchor that lies inside it: the
    // anchor's own place on the leg's floor when it is inside, else a point about the actor's
    // anchor distance in from the leg's edge (ActorInsidePath's closest point is the foot on the
    // leg's line, which lies outside the leg when the actor stands beyond its ends). Without a next
    // waypoint the leg is the current waypoint's sphere.
    Vector3 ClosestPointInsideLeg(Handle<Actor> actor) const;
    bool ActorInsideNextPath() const;
    bool InsidePathStartSphere() const;
    bool InsidePathEndSphere() const;
    // Every point about 100 apart on the line, and at least three, inside the path.
    bool IsPathClear(const Vector3& from, const Vector3& to);
    // pos moved along the owner's facing by speed / 1.5, onto the current leg's floor plane.
    Vector3 CalculateFuturePosition(const Vector3& pos, f32 speed) const;

    Handle<Actor> m_hOwner;
    f32 m_fSuccessRadius;
    int m_iNumNodes;
    Handle<Waypoint> m_hNode[kMaxNodes];
    Handle<Waypoint> m_hPreviousNode, m_hCurrentNode, m_hNextNode, m_hFollowingNode;
    Vector3 m_vPathGoalPos;
    Vector3 m_vGoalPos;
    int m_iCurrentNode;
    Vector3 m_vEndPos;
    u8 m_bOutsidePath;
    u8 m_bInPreviousLeg;
    u8 m_iSpeedRequest;
    u8 m_bGiveUp;
    bool m_bJoystickMethodState;
    u8 m_bStuck;
    u8 m_iEscapeOption;
    f32 m_fStuckTime;
    Vector3 m_vClosestPos;
    Vector3 m_vTurnPlaneNormal;
    Vector3 m_aCornerA[4];
    Vector3 m_aCornerB[4];
    // The steering's working values of the last frame (the flock, the point steered at, where the
    // actor was predicted to be); they carry nothing to the next frame.
    Vector3 m_vFlock;
    Vector3 m_vSteerTarget;
    Vector3 m_vFuturePos;

private:
    // Entry i of the route; null outside it.
    Handle<Waypoint> NodeAt(int i) const;
    // Relevant node 0-3; null for another index.
    const Handle<Waypoint>& Relevant(int i) const;
    // Moves the owner in the scene graph to the root of the current waypoint.
    void FollowCurrentRoot();
    // Whether the owner's attribute flags let volume boxes count as inside the path.
    bool VolumeBoxesCount() const;
    // The volume boxes that PointInsidePath's scene query about any of the points could meet
    // (none when they do not count), gathered by one query over the boxes about them all, so that
    // tests of many points walk the scene once.
    std::vector<VolumeBox*> VolumeBoxesAbout(std::span<const Vector3> points) const;
    // PointInsidePath with those boxes gathered.
    bool PointInsidePath(Vector3 p, Vector3& closest, f32& dist, const std::vector<VolumeBox*>& boxes);
    // PointInsidePath's test of the legs, after the volume boxes.
    bool PointInsideLegs(Vector3 p, Vector3& closest, f32& dist);
    // The centre of the owner's bounds moved along its facing as far as it goes at the speed, on
    // the current leg's floor.
    Vector3 PredictFromCentre(f32 speed) const;
    // Sets the stick from the yaw and pitch mix of the free steering methods.
    void MixYawAndPitch(InputState& input, f32 bearing, f32 pitch, f32 yawDeadZone, bool bPitchAloneInDeadZone) const;
    void SteerFromStationary(InputState& input, f32 bearing, f32 pitch, bool control);
};

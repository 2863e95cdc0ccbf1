#pragma once
// AIPathSearchManager: turns "take this actor to that position" into an AIPath. It picks the
// waypoints near the actor and near the goal, chooses which of them the A* search runs between,
// steps the search (one expansion per CalculatePath, or all at once), then ties up the finished
// chain so that it begins where the actor stands and ends where the goal lies (volume boxes at
// either end are trimmed, an end waypoint is added past the goal and a start waypoint before the
// actor), and builds the path. PathClear asks whether an actor could walk a straight line to a
// position or another actor inside such a path.
//
// PathSearchController (controller class 2015) is a controller levels may carry: a byte and a
// position, stored and nothing more.

#include "Common/ai/AIPathSearch.h"
#include "Common/math/Vector.h"
#include "Common/object/BaseController.h"

class AIPath;

class AIPathSearchManager
{
public:
    // CalculatePath's answers.
    enum : u8
    {
        RESULT_WORKING = 1,
        RESULT_FAILED = 2,
        RESULT_PATH = 3,
    };
    // Search states.
    enum : u8
    {
        STATE_NOT_STARTED = 0,
        STATE_SEARCHING = 1,
    };

    AIPathSearchManager() = default;
    AIPathSearchManager(const AIPathSearchManager&) = delete;
    AIPathSearchManager& operator=(const AIPathSearchManager&) = delete;

    // The owner (asserted valid), the goal and its root ID (kept, not used); not started.
    void Init(Handle<Actor> owner, Vector3 goal, u32 goalRootID);
    // One step: 1 working, 2 failed, 3 a path made (then rpaiPath holds it, the caller's; on a
    // failure after the path was made it stays there too, for the caller to delete).
    u8 CalculatePath(AIPath*& rpaiPath);
    // The whole search at once: 2 or 3.
    u8 CalculatePathInstantly(AIPath*& path);
    // The first pass's start and end from the candidates (the waypoints nearest the actor and
    // nearest the goal).
    void DetermineFirstPassStartAndEndNodes();
    // Links the chain that ends at end forwards, trims and extends it (end may change).
    void TieUpLooseEnds(AIPathSearchNode*& end);
    // The node's waypoint lies in a volume box (one of class 1008 exactly, not a float box).
    bool NodeIsInsideVolumeBox(const AIPathSearchNode* node) const;
    // Owner, state, search, goal, root ID and first-pass waypoints. A search read in the middle
    // starts again: the candidates and positions it needs are not stored.
    void Serialize(Archive& ar);

    // Whether the actor could walk straight to the position inside a path found to it, standing in
    // that path; the path made stays in *ppPath for the caller.
    static bool PathClear(Handle<Actor> actor, Vector3 position, AIPath** ppPath);
    // The same to the other actor's centre, which must stand in the path as well.
    static bool PathClear(Handle<Actor> actor, Handle<Actor> other, AIPath** ppPath);
    static bool PathClear(Handle<Actor> actor, Vector3 position);

    Handle<Actor> m_hOwner;
    u8 m_iSearchState = STATE_NOT_STARTED;
    AIPathSearch m_Search;
    Vector3 m_vGoal = Vector3::Zero;
    u32 m_dwGoalRootID = 0;
    Handle<Waypoint> m_hFirstPassStart;
    Handle<Waypoint> m_hStartCandidate[2];
    Handle<Waypoint> m_hFirstPassEnd;
    Handle<Waypoint> m_hEndCandidate[2];
    Vector3 m_vStartPos = Vector3::Zero;
    Vector3 m_vEndPos = Vector3::Zero;

private:
    // Candidates and the first pass; false when a candidate is missing.
    bool SetUpSearch();
    // The path from a finished chain; 3, or 2 when the chain does not reach the goal or the route
    // cannot be walked.
    u8 MakePath(AIPathSearchNode* end, AIPath*& path);
};

class PathSearchController : public BaseController
{
    VEK_DECLARE_CLASS(PathSearchController)

    // The controller's record, the byte, then the position.
    void Serialize(Archive& ar) override;

    u8 m_iValue = 0;
    Vector3 m_vPosition = Vector3::Zero;
};

#pragma once
// The AI's measures of the world: bearings and zones of one object seen from another, distances
// by reference point and dimension and whether they lie within a band, an actor's anchors, the
// skeleton set's radii and senses ranges, the AI attributes, sides and attraction, and the lock
// of an actor onto a target. Stateless: every answer is computed from the objects at the call.
//
// Bearings are radians in [0, 2pi) from the object's facing (or, while it is locked on, from the
// direction of its target), growing toward its right; zone 0 is the quarter turn ahead, 1 right,
// 2 behind, 3 left.

#include <initializer_list>

#include "Common/math/Vector.h"
#include "Common/object/Handle.h"

class Actor;
class AISkeletonSetInfo;
class BaseObject;
class ControlledObject;
class Entity;
class Var;
class VarArray;
class VarMessage;
struct AIJumpInfo;

enum AIUtils_Dim : int
{
    AIUtils_Dim_All = 0,   // the full 3D difference
    AIUtils_Dim_Horiz = 1, // in the XY plane
    AIUtils_Dim_Vert = 2,  // along Z
    AIUtils_Dim_Max = 3,
};

enum AIUtils_Ref : int
{
    AIUtils_Ref_Centre = 0,         // the centre of the world bounds
    AIUtils_Ref_Leading_Anchor = 1, // an actor's anchor furthest ahead (standing) or its final one
    AIUtils_Ref_Nearest_Anchor = 2, // an actor's anchor nearest a point
    AIUtils_Ref_Max = 3,
};

// Whether a handle's object is there: set and not destroyed (a destroyed object counts as absent).
template <class T>
bool Present(const Handle<T>& h)
{
    return h.IsValid() && !h->IsDestroyed();
}

// Object variables with fixed roles.
constexpr int kAllegianceVar = 22;
constexpr int kAttractionVar = 25;

// Lock-on through the actor's lock-on controller (class 2021).
bool LockedOnToTarget(Handle<Actor> hActor, Handle<Entity> hTarget);
// Adds a lock-on controller on the target unless the actor is locked on it already (one on another
// target stays).
void LockOnToTarget(Handle<Actor> hActor, Handle<Entity> hTarget);
void EndLockOnToTarget(Handle<Actor> hActor, Handle<Entity> hTarget);

f32 CalcBearingToVector(Handle<BaseObject> hFrom, Vector2 direction);
f32 CalcBearingToPosition(Handle<BaseObject> hFrom, const Vector3& point);
f32 CalcBearingToObject(Handle<BaseObject> hFrom, Handle<BaseObject> hTo);
// The zone of a bearing; -1 (reported) for one that is not a number.
int CalcZone(f32 bearing);
int CalcZone(Handle<BaseObject> hFrom, Handle<BaseObject> hTo);

Vector3 CalcDisp(const Vector3& a, const Vector3& b, AIUtils_Dim dim);
f32 CalcDist(const Vector3& a, const Vector3& b, AIUtils_Dim dim);
// The reference point; pvPos is the point the nearest anchor is taken to.
Vector3 CalcRefPos(Handle<BaseObject> hObject, AIUtils_Ref ref, const Vector3* pvPos = nullptr);
// From a's reference point to b's; nearest anchors are taken to b's centre, for both.
f32 CalcDist(Handle<BaseObject> hA, AIUtils_Ref refA, Handle<BaseObject> hB, AIUtils_Ref refB, AIUtils_Dim dim);
// Nearest anchors, except vertically, where the centres.
f32 CalcNearestDist(Handle<Actor> hA, Handle<Actor> hB, AIUtils_Dim dim);
// Whether the distance differs from wanted by no more than tolerance, the surplus truncated toward
// zero first; *pfSurplus receives distance - wanted.
bool InProx(Handle<BaseObject> hA, AIUtils_Ref refA, Handle<BaseObject> hB, AIUtils_Ref refB, AIUtils_Dim dim,
            f32 wanted, f32 tolerance, f32* pfSurplus);
bool NearestInProx(Handle<Actor> hA, Handle<Actor> hB, AIUtils_Dim dim, f32 wanted, f32 tolerance, f32* pfSurplus);
// The nearest of the actor's active, next and final anchors; ties to the active, then the next.
Vector3 CalcNearestAnchor(Handle<Actor> hActor, const Vector3& point);

// The actor's skeleton set; null without one. The getters answer their fallback then.
const AISkeletonSetInfo* GetSkeletonSetInfo(Handle<Actor> hActor);
f32 GetSuccessRadius(Handle<Actor> hActor);
f32 GetFollowSuccessRadius(Handle<Actor> hActor);
f32 GetFightRange(Handle<Actor> hActor);
f32 GetAttackRadius(Handle<Actor> hActor);
f32 GetSensesHorizRange(Handle<Actor> hActor);
f32 GetSensesVertRange(Handle<Actor> hActor);
f32 GetSensesAngle(Handle<Actor> hActor);
u16 GetAttributeFlags(Handle<Actor> hActor);
// Null for no set or a jump type of 4 or more (reported).
const AIJumpInfo* GetJumpInfo(Handle<Actor> hActor, int iJumpType);

// AI attribute n (0-8) of the actor: the actor attribute bit its skeleton names for it.
void SetAIAttribute(Handle<Actor> hActor, int iAIAttributeID, bool bOn);
bool GetAIAttribute(Handle<Actor> hActor, int iAIAttributeID);
// Whether the actor's current state is of the unconscious macro state.
bool Unconcious(Handle<Actor> hActor);

// The object's allegiance (variable 22); false without one.
bool GetAllegiance(Handle<ControlledObject> hObj, int* piAllegiance);
// The object's attraction (variable 25); 1.0 and false without one.
bool GetAttraction(Handle<ControlledObject> hObj, f32* pfAttraction);
// Halves (a fighter takes it on) or doubles back (lets go) the attraction of an object that has one.
void AddAttacker(Handle<ControlledObject> hObj);
void RemoveAttacker(Handle<ControlledObject> hObj);

// A new array of the values given, in order (it takes them over): an order's or a request's list.
VarArray* NewVarArray(std::initializer_list<Var*> values);
// The actor an order names by GUID in element index of its parameter, resolved in the scene of
// the actor receiving it; null when it names none.
Handle<Actor> OrderedActor(Handle<Actor> hReceiver, const VarMessage& order, int index);

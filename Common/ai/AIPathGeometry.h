#pragma once
// The shape of a path: between two waypoints the walkable space is a tube, a cone frustum around
// the leg whose radius runs from the first waypoint's radius to the second's, cut by cap planes
// through the two waypoints and closed by each waypoint's sphere. These free tests serve the
// waypoints' nearest-edge search and the path search manager; AIPath adds the tests along its
// route (AIPathGeometry.cpp).

#include "Common/math/Vector.h"
#include "Common/object/Handle.h"

class Actor;
class AxisAlignedBoundingBox;
class BaseTarget;
class Waypoint;

// Whether p lies in the leg from a to b. closest is the foot of p on the leg's line; dist is how
// far p lies outside the last shape tested (negative inside). A leg of no length (a and b at one
// place) is the two spheres alone. False when b is null.
bool PointInsideSpecificPathDefinedByNodes(Handle<Waypoint> a, Handle<Waypoint> b, Vector3 p, Vector3& closest,
                                           f32& dist);
// Whether the two waypoints lie apart (a leg of no length is the waypoints' spheres alone).
bool LegHasLength(const Waypoint& a, const Waypoint& b);
// How far p lies outside the cone about the leg from a to b (negative inside), whose radius runs
// from a's to b's along it and on past its ends; foot is p's foot on the leg's line. For a leg
// with length only.
f32 LegConeExcess(const Waypoint& a, const Waypoint& b, const Vector3& p, Vector3& foot);
// The point inside the leg nearest p, on the leg's floor plane: p's projection when p is inside
// (true), else a point about the actor's anchor distance inside the tube or the nearer end
// waypoint's sphere (false).
bool CalculateClosestPositionToPath(Handle<Actor> actor, const Vector3& p, Vector3& out, Handle<Waypoint> a,
                                    Handle<Waypoint> b);
// A scene query's filter: the volume box (or a box of a kind derived from it) containing the
// point data points to.
Handle<BaseTarget> InsideVolumeBoxCallback(Handle<BaseTarget> object, const AxisAlignedBoundingBox* box, void* data);

#pragma once
// The shape of a path: between two waypoints the walkable space is a tube, a cone frustum around
// the leg whose radius runs from the first waypoint's radius to the second's, cut by cap planes
// through the two waypoints and closed by each waypoint's sphere. These free tests serve the
// waypoints' nearest-edge search and the path search manager; AIPath adds the tests along its
// route (AIPathGeometry.cpp).

#include <array>

#include "Common/math/Plane.h"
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

// The planes of a leg's tests, made from its waypoints' positions and normals when a test first
// needs them: the leg's floor (through the leg, square to the plane of the leg and the second
// waypoint's normal), into which the closest point is projected, and the caps through either
// waypoint. A connection keeps those of its leg, so that the nearest-edge searches of a frame
// make them once; they are made again when a waypoint has moved or turned.
struct LegPlanes
{
    std::array<Vector3, 4> m_aMadeFor{}; // the positions and normals of the two waypoints
    bool m_bFloor = false, m_bCaps = false;
    Plane m_Floor, m_EndCap, m_StartCap;
};

// One leg's tests with the planes they share made once (LegPlanes). Each answers as the free
// function of the same name.
class LegShape
{
public:
    // With planes of its own, or with those kept for the leg.
    LegShape(const Waypoint& a, const Waypoint& b);
    LegShape(const Waypoint& a, const Waypoint& b, LegPlanes& kept);
    LegShape(const LegShape&) = delete;
    LegShape& operator=(const LegShape&) = delete;

    bool HasLength() const { return m_bLength; }
    // PointInsideSpecificPathDefinedByNodes.
    bool Holds(const Vector3& p, Vector3& closest, f32& dist);
    // True when x lies in neither waypoint's sphere nor between the caps: then the leg does not
    // hold it, whatever the cone says.
    bool Excludes(const Vector3& x);
    // CalculateClosestPositionToPath for the actor.
    bool ClosestPosition(const Handle<Actor>& actor, const Vector3& p, Vector3& out);
    // The same for a leg with length, p's cone excess and foot already made by LegConeExcess.
    bool ClosestPositionPastCone(const Handle<Actor>& actor, const Vector3& p, const Vector3& foot, f32 excess,
                                 Vector3& out);

private:
    // Holds for a leg with length, dist holding p's cone excess.
    bool HoldsGivenCone(const Vector3& p, f32& dist);
    bool BetweenCaps(const Vector3& p);
    // The out point of ClosestPosition from p's inside test.
    bool Closest(const Handle<Actor>& actor, const Vector3& p, bool bInside, const Vector3& foot, f32 excess,
                 Vector3& out);

    // The planes, those kept checked against the waypoints at first use.
    LegPlanes& Planes();

    const Waypoint& m_A;
    const Waypoint& m_B;
    bool m_bLength;
    bool m_bChecked; // the planes are for these waypoints
    LegPlanes m_Own;
    LegPlanes& m_Planes;
};

// A scene query's filter: the volume box (or a box of a kind derived from it) containing the
// point data points to.
Handle<BaseTarget> InsideVolumeBoxCallback(Handle<BaseTarget> object, const AxisAlignedBoundingBox* box, void* data);

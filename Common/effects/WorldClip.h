#pragma once
// The part of a world-space triangle inside a set of planes, clipped by the renderer's software
// clipper through its user planes: what the queries that search a volume use to find the piece of
// a surface inside a cell of the volume.

#include "Common/math/Plane.h"
#include "Common/math/Vector.h"

// A triangle clipped by six planes keeps at most this many corners.
constexpr int kMaxClippedCorners = 9;

// The polygon left of the triangle on the kept side (value 0 or more) of each plane (at most six;
// more are ignored), its corners written to out (room for kMaxClippedCorners); their count, 0 when
// nothing is left. The clipper works in world space for the clip and is given back its
// screen-space switch afterwards; its user planes are cleared.
int ClipTriangleByPlanes(const Vector3 (&triangle)[3], const Plane* pPlanes, int nPlanes, Vector3* pOut);

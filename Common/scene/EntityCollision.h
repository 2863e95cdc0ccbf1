#pragma once
// A ray or containment query answered with an entity's mesh triangles. The entity runs its
// drawing path with the request attached to the model context; the model builds exactly the
// vertices it would draw and hands them to the request's callback, which tests the triangles of
// the collidable render states and records what it finds in the query.

#include "Common/base/Types.h"
#include "Common/geometry/GeometryModelContext.h"

class CollisionContext;

// The callback (ContainGMCB or CollideGMCB) is the request's.
struct EntityCollisionContext : MeshCollisionRequest
{
    CollisionContext* m_pQuery = nullptr; // the ContainContext or RayCollisionContext answered
    u8 m_bHit = 0;                       // a triangle was recorded
    u8 m_bStop = 0;                      // the query wants only the first hit, and has it
};

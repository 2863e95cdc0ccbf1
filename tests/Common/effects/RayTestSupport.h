#pragma once
// A ray query for the tests that cast rays: from start along delta with the query flags, set up.

#include "Common/effects/RayCollisionContext.h"

inline RayCollisionContext RayFrom(const Vector3& start, const Vector3& delta, u32 flags = 0)
{
    RayCollisionContext ctx;
    ctx.m_Ray.Start = start;
    ctx.m_Ray.Delta = delta;
    ctx.m_dwFlags = flags;
    ctx.SetupContext(true);
    return ctx;
}

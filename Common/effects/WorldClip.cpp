/*
 * Clips a world-space triangle with the renderer's software clipper. The screen-space switch is
 * saved and turned off, and the planes are loaded as user clip planes. Both are restored before
 * the clipped corners are read back.
 */
#include "Common/effects/WorldClip.h"

#include "Common/render/ClipVertex.h"
#include "Common/render/Transformer.h"

int ClipTriangleByPlanes(const Vector3 (&triangle)[3], const Plane* pPlanes, int nPlanes, Vector3* pOut)
{
    const bool bScreenClip = ClipVertex::sm_bScreenClip;
    ClipVertex::sm_bScreenClip = false;
    Transformer::ClearClipPlanes();
    for (int i = 0; i < nPlanes; ++i)
        Transformer::SetClipPlane(pPlanes[i]);
    for (int k = 0; k < 3; ++k)
        Transformer::clipList[k].pos = Vector4(triangle[k].x, triangle[k].y, triangle[k].z, 1.0f);
    int n = Transformer::UserClipTri();
    Transformer::ClearClipPlanes();
    ClipVertex::sm_bScreenClip = bScreenClip;
    // Capping the count means pOut, which has room for kMaxClippedCorners, is never written past.
    if (n > kMaxClippedCorners)
        n = kMaxClippedCorners;
    for (int k = 0; k < n; ++k)
    {
        const Vector4& p = Transformer::clipList[k].pos;
        pOut[k] = Vector3(p.x, p.y, p.z);
    }
    return n;
}

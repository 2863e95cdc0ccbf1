/*
 * Implements the CameraFacing helpers: texture frames, the turn of a primitive, conversions
 * through Transformer's model2screen and screen2model matrices, the scale between pixels and world
 * units, and depth pinning. DrawModel and DrawScreen emit corner triangles through Transformer. In
 * clipped mode, DrawScreen fills clip vertices with FillClipVertex and hands each triangle over
 * through Transformer::clipList.
 */
#include "Common/render/CameraFacing.h"

#include <algorithm>
#include <cmath>

#include "Common/math/MathFunctions.h"
#include "Common/render/FaceListSupport.h"
#include "Common/render/Transformer.h"

namespace
{
using T = Transformer;

// Fills clip vertex v from a corner, with its outcodes.
void FillClipVertex(ClipVertex& v, const CameraFacing::ScreenCorner& corner)
{
    v.Set(corner.pos, corner.colour, corner.uv);
    // Outcodes come from whatever outcodeFunc Transformer currently has set.
    T::outcodeFunc(v.pos, v);
}
}

namespace CameraFacing
{
TexFrame Frame(float size, int x, int y)
{
    // Size 0.25 with frame (1, 2) gives u 0.25 to 0.5 and v 0.5 to 0.75.
    const float uLo = size * float(x);
    const float vLo = size * float(y);
    return TexFrame{uLo, uLo + size, vLo, vLo + size};
}

void Turn(float rotation, float& s, float& c)
{
    if (rotation == 0.0f)
    {
        // Equals sin and cos of pi / 4, the value the general path gives for 0.
        s = c = 0.70710677f;
        return;
    }
    const float theta = rotation + VEK_PI / 4.0f;
    s = std::sin(theta);
    c = std::cos(theta);
}

Vector4 ToScreen(const Vector3& p)
{
    return FaceListSupport::Transform4(T::model2screen, Vector4(p.x, p.y, p.z, 1.0f));
}

Vector3 ToModel(const Vector4& p)
{
    const Vector4 q = FaceListSupport::Transform4(T::screen2model, p);
    return Vector3(q.x, q.y, q.z);
}

float ScreenScale(const Vector4& p)
{
    return T::viewWidth_over_viewWidthWorld * (p.w - p.z * T::one_minus_nearDist_over_farDist);
}

float PixelsToWorld(const Vector3& pos, float pixels)
{
    const Vector4 p = ToScreen(pos);
    // Dividing by ScreenScale / w turns pixels into world units at that depth.
    return pixels * p.w / ScreenScale(p);
}

void PinDepth(Vector4& p, float depth)
{
    if (depth < 0.0f)
        return;
    const float w = depth * T::depth;
    // z is the depth value for the new w, linear when the view is orthographic.
    const float z = T::ortho ? w * T::depthRecip : T::fProjQ * (1.0f - T::nearDist / w);
    // Scaling x and y with w keeps x/w and y/w, and so the pixel. A zero w leaves them unscaled.
    const float scale = p.w != 0.0f ? w / p.w : 1.0f;
    // Stored as z x w so that z / w gives the depth value computed above.
    p = Vector4(p.x * scale, p.y * scale, z * w, w);
}

void DrawModel(const ModelCorner* corners, const Triangle* tris, int count, bool flat)
{
    for (int t = 0; t < count; ++t)
    {
        const ModelCorner& a = corners[tris[t][0]];
        const ModelCorner& b = corners[tris[t][1]];
        const ModelCorner& c = corners[tris[t][2]];
        T::RenderTri(a.pos, b.pos, c.pos, a.uv, b.uv, c.uv, a.colour, b.colour, c.colour, flat);
    }
}

void DrawScreen(const ScreenCorner* corners, int cornerCount, const Triangle* tris, int count, bool flat,
                bool clipped)
{
    if (!clipped)
    {
        for (int t = 0; t < count; ++t)
        {
            const ScreenCorner& a = corners[tris[t][0]];
            const ScreenCorner& b = corners[tris[t][1]];
            const ScreenCorner& c = corners[tris[t][2]];
            T::RenderUnClippedTri(a.pos, b.pos, c.pos, a.uv, b.uv, c.uv, a.colour, b.colour, c.colour, false, flat);
        }
        return;
    }
    constexpr int kMostCorners = 4;
    // Zero-initialised; corners past four are ignored. With no corners, allOut stays all ones and
    // nothing is drawn.
    ClipVertex outcodes[kMostCorners]{};
    u32 allOut = ~0u;
    for (int i = 0; i < cornerCount && i < kMostCorners; ++i)
    {
        FillClipVertex(outcodes[i], corners[i]);
        allOut &= outcodes[i].outcode;
    }
    // Every corner lies outside one shared plane, so all triangles are dropped.
    if (allOut)
        return;
    for (int t = 0; t < count; ++t)
    {
        for (int k = 0; k < 3; ++k)
            T::clipList[k] = outcodes[tris[t][k]];
        if (flat)
            for (int k = 1; k < 3; ++k)
                std::copy(T::clipList[0].afColor, T::clipList[0].afColor + 4, T::clipList[k].afColor);
        T::RenderClippedTri(false, false, false);
    }
}
}

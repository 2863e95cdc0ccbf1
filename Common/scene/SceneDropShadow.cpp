// Drop shadows: a cheap textured blob laid on the ground below a point along the light, faded and
// widened with the distance to the ground, and stretched into a cap and a fading tail when it
// leans away from a root point.

#include <cmath>

#include "Common/effects/RayCollisionContext.h"
#include "Common/math/Plane.h"
#include "Common/render/Lighter.h"
#include "Common/render/MaterialState.h"
#include "Common/render/Primitives.h"
#include "Common/render/Transformer.h"
#include "Common/scene/Scene.h"

namespace
{
// How far along the light the ground is looked for.
constexpr f32 kReach = 1000.0f;
// Below this distance between the hit point and the foot of the point the blob slides towards
// the foot.
constexpr f32 kSlide = 20.0f;
// Distances below which a blob is not stretched, and hits nearer than which do not fade.
constexpr f32 kMinLean = 0.0001f;
constexpr f32 kMinFraction = 0.0001f;
// The depth offset every quad is drawn with.
constexpr f32 kDepthOffset = 0.0001f;
// Alpha of the blob at full strength, and the largest vertex alpha.
constexpr f32 kBlobAlpha = 0.5f;
constexpr f32 kMaxAlpha = 0.998f;
// The tail fades by 1 over this many radii of its length.
constexpr f32 kTailFadeRadii = 10.0f;

Vector4 Colour(const Vector3& rgb, f32 alpha)
{
    return Vector4(rgb.x, rgb.y, rgb.z, alpha);
}

// The blob's placement on the ground.
struct Blob
{
    Vector3 c;       // centre
    Vector3 u;       // towards the tail
    Vector3 w;       // half the width across
    f32 s;           // half the length of the cap
    f32 tail;        // from the centre to the end of the tail; 0 for a plain blob
    Vector4 near;    // colour of the blob and the tail's start
    Vector4 far;     // colour of the tail's end
};

void DrawPlain(const Blob& b)
{
    const Vector3 us = b.u * b.s;
    Primitives::RenderModelQuad(b.c - b.w - us, b.c + b.w - us, b.c + b.w + us, b.c - b.w + us, Vector2(0, 0),
                                Vector2(1, 0), Vector2(1, 1), Vector2(0, 1), b.near, b.near, b.near, b.near,
                                ResourceHandle(), false, kDepthOffset, false);
}

void DrawStretched(const Blob& b)
{
    const Vector3 us = b.u * b.s;
    const Vector3 A = b.c + b.w, B = b.c - b.w;
    const Vector3 E = A - us, F = B - us;
    const Vector3 C = A + b.u * (b.tail - b.s), D = B + b.u * (b.tail - b.s);
    Primitives::RenderModelQuad(F, E, A, B, Vector2(1, 0), Vector2(0, 0), Vector2(0, 0.5f), Vector2(1, 0.5f),
                                b.near, b.near, b.near, b.near, ResourceHandle(), false, kDepthOffset, false);
    Primitives::RenderModelQuad(B, A, C, D, Vector2(1, 0.5f), Vector2(0, 0.5f), Vector2(0, 1), Vector2(1, 1), b.near,
                                b.near, b.far, b.far, ResourceHandle(), false, kDepthOffset, false);
}

// The far alpha of a tail of length l from the centre, before the fade.
f32 TailAlpha(f32 l, f32 s, f32 radius)
{
    if (l < s)
        return kBlobAlpha;
    const f32 a = 1.0f - (l - s) / (kTailFadeRadii * radius);
    return a < kBlobAlpha ? kBlobAlpha : a;
}

f32 Clamp01(f32 a)
{
    return a < 0.0f ? 0.0f : (a > kMaxAlpha ? kMaxAlpha : a);
}
}

void Scene::DropShadow(const Vector3& at, const Vector3* from, float radius)
{
    Vector3 d;
    if (!Lighter::AverageDir(d) || d.z > 0.0f)
        return;
    RayCollisionContext ray;
    ray.m_Ray.Start = at;
    ray.m_Ray.Delta = d * kReach;
    ray.m_dwFlags = 0;
    ray.SetupContext(true);
    if (!CollideRoot(ray, kNoRoot, false))
        return;

    // The ground: the plane of the hit triangle through the hit point.
    ray.CalcHitPoint();
    ray.CalcHitNormal();
    const Vector3 p = ray.m_vHitPoint;
    const Vector3 n = ray.m_vHitNormal;
    const Plane ground(n.x, n.y, n.z, -n.DotProduct(p));
    const Vector3 q = at - n * ground.DistanceToPoint(at);
    const f32 e = (q - p).Length();
    Blob b;
    b.c = p;
    if (e < kSlide)
        b.c = p + (q - p) * ((e / kSlide) * (e / kSlide));

    // Leaning away from the root along the light.
    b.u = Vector3(1.0f, 0.0f, 0.0f);
    f32 l = radius;
    bool stretched = false;
    Vector3 r;
    if (from && ground.RayIntersect(Ray{*from, d * kReach}, r) && (r - b.c).Length() > kMinLean)
    {
        l = (r - b.c).Length();
        b.u = (r - b.c) / l;
        stretched = true;
    }

    // Farther ground: a wider, fainter blob. At a radius of exactly the reach the fade would
    // divide by zero; the blob is drawn unfaded then.
    f32 scale = 1.0f, fade = 1.0f;
    if (radius <= kReach)
    {
        const f32 k = ray.m_fHitT;
        scale = 2.0f * k + 1.0f;
        if (k >= kMinFraction && radius < kReach)
            fade = (1.0f - k) / (1.0f - radius / kReach);
    }
    b.s = radius * scale;
    b.w = b.u.CrossProduct(n) * b.s;
    b.tail = l * scale;
    const Vector3 shade = Lighter::activeAmbientColor * 0.5f;
    b.near = Colour(shade, kBlobAlpha * fade);
    b.far = Colour(shade, Clamp01(TailAlpha(l, b.s, radius) * fade));

    Primitives::IdentityModelPos();
    MaterialState state;
    state.SetMaterial(0, sm_shadowMat);
    state.m_nMatCount = 1;
    Primitives::sm_bMaterialBlanking = false;
    Transformer::EnableMaterialState(state, true);
    if (stretched)
        DrawStretched(b);
    else
        DrawPlain(b);
    Primitives::sm_bMaterialBlanking = true;
}

// The polygon clipper of Transformer: vertices in Transformer::clipList are clipped plane by
// plane in place, every live attribute interpolated along the cut edges.

#include "Common/math/Plane.h"
#include "Common/render/Transformer.h"

namespace
{
// The cut's exit and entry points are built here, beyond any polygon.
constexpr int kExitSlot = Transformer::kMaxClipPolygon;
// The entry slot follows the exit slot; ClipTriWithPlane builds both cut points in these two slots
// and then copies them into the polygon.
constexpr int kEntrySlot = Transformer::kMaxClipPolygon + 1;
// The frustum planes take bc[0..4] and outcode bits 0..4 in the order ClipOutcodes_General fills
// them: near (z), min x, max x, max y, min y.
constexpr int kFrustumPlanes = 5;

// The signed distance of a homogeneous point from a plane held as four coefficients; the
// user-plane test and SetClipPlane use it.
f32 Dot4(const Vector4& a, const Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

// Copies what a clipped vertex carries: position, outcode, the frustum and live user-plane
// distances, and the live colour, texture and facing floats.
void CopyVertex(int from, int to)
{
    const ClipVertex& s = Transformer::clipList[from];
    ClipVertex& d = Transformer::clipList[to];
    d.rw = s.rw;
    d.outcode = s.outcode;
    d.pos = s.pos;
    for (int i = 0; i < kFrustumPlanes; ++i)
        d.bc[i] = s.bc[i];
    // User-plane distances start at kFirstUserPlane; only the sm_nClipPlaneCount planes set so far
    // are copied, and the rest of bc is left as it was.
    for (int i = 0; i < ClipVertex::sm_nClipPlaneCount; ++i)
        d.bc[ClipVertex::kFirstUserPlane + i] = s.bc[ClipVertex::kFirstUserPlane + i];
    // The colour, texture and facing counts are statics shared by every vertex, so floats past
    // them are neither copied nor interpolated.
    for (int i = 0; i < ClipVertex::sm_nCCount; ++i)
        d.afColor[i] = s.afColor[i];
    for (int i = 0; i < ClipVertex::sm_nTCount; ++i)
        d.tex[i] = s.tex[i];
    for (int i = 0; i < ClipVertex::sm_nDCount; ++i)
        d.dot[i] = s.dot[i];
}

Vector4 RowOf(const Matrix4& m, int r)
{
    return Vector4(m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]);
}

// t = 0 gives a and t = 1 gives b; ClipEdge passes t in [0, 1).
f32 Lerp(f32 a, f32 b, f32 t)
{
    return a + t * (b - a);
}
}

// Counts of live floats per vertex; while one is zero, a clip carries nothing of that kind.
int ClipVertex::sm_nCCount = 0;
int ClipVertex::sm_nTCount = 0;
int ClipVertex::sm_nDCount = 0;
int ClipVertex::sm_nEMIdx = 0;
int ClipVertex::sm_nLMIdx = 0;
int ClipVertex::sm_nClipPlaneCount = 0;
// True when positions are homogeneous screen positions: ClipEdge then interpolates w and rebuilds
// rw, and SetClipPlane carries planes through the inverse projection.
bool ClipVertex::sm_bScreenClip = false;

ClipVertex Transformer::clipList[Transformer::kClipListSize];
Vector4 Transformer::sm_aClipPlanes[ClipVertex::kMaxUserPlanes];
u32 Transformer::sm_dwClipPlaneMask = 0;
Transformer::OutcodeFunc Transformer::outcodeFunc = &Transformer::ClipOutcodes_User;

// Only planes whose bit is set in sm_dwClipPlaneMask are measured; the bit and the bc slot are
// both kFirstUserPlane + i, and a negative distance puts the vertex outside.
void Transformer::ClipOutcodes_User(const Vector4& p, ClipVertex& v)
{
    v.outcode = 0;
    for (int i = 0; i < ClipVertex::kMaxUserPlanes; ++i)
    {
        const int plane = ClipVertex::kFirstUserPlane + i;
        if (!(sm_dwClipPlaneMask & (1u << plane)))
            continue;
        v.bc[plane] = Dot4(sm_aClipPlanes[i], p);
        if (v.bc[plane] < 0.0f)
            v.outcode |= 1u << plane;
    }
}

// Homogeneous z below zero is behind the near plane; only bc[0] and bit 0 are written.
void Transformer::ClipOutcodes_Near(const Vector4& p, ClipVertex& v)
{
    v.bc[0] = p.z;
    v.outcode = p.z < 0.0f ? 1u : 0u;
}

// Each side distance is scaled by w, so x/w is tested against clipMin.x without a divide: with w =
// 2, clipMin.x = -1 and x = -3, bc[1] = -3 + 2 = -1, which sets bit 1 (x/w = -1.5).
void Transformer::ClipOutcodes_General(const Vector4& p, ClipVertex& v)
{
    v.bc[0] = p.z;
    v.bc[1] = p.x - p.w * clipMin.x;
    v.bc[2] = p.w * clipMax.x - p.x;
    v.bc[3] = p.w * clipMax.y - p.y;
    v.bc[4] = p.y - p.w * clipMin.y;
    v.outcode = 0;
    for (int i = 0; i < kFrustumPlanes; ++i)
        if (v.bc[i] < 0.0f)
            v.outcode |= 1u << i;
}

// The user test runs first and its bits are saved, because it resets the outcode and the near test
// assigns rather than ORs.
void Transformer::ClipOutcodes_NearUser(const Vector4& p, ClipVertex& v)
{
    ClipOutcodes_User(p, v);
    const u32 user = v.outcode;
    ClipOutcodes_Near(p, v);
    v.outcode |= user;
}

void Transformer::ClipOutcodes_GeneralUser(const Vector4& p, ClipVertex& v)
{
    ClipOutcodes_User(p, v);
    const u32 user = v.outcode;
    ClipOutcodes_General(p, v);
    v.outcode |= user;
}

// The stored plane vectors stay, but with the count and mask zero no test reads them.
void Transformer::ClearClipPlanes()
{
    ClipVertex::sm_nClipPlaneCount = 0;
    sm_dwClipPlaneMask = 0;
}

// Planes are appended: the returned index is the count before the call, or -1 once kMaxUserPlanes
// are set.
int Transformer::SetClipPlane(const Plane& plane)
{
    const int index = ClipVertex::sm_nClipPlaneCount;
    if (index >= ClipVertex::kMaxUserPlanes)
        return -1;
    // A world-space plane tests homogeneous screen positions through the inverse projection:
    // component i is the plane's product with column i of screen2world.
    const Matrix4& t = screen2worldT;
    sm_aClipPlanes[index] = ClipVertex::sm_bScreenClip
        ? Vector4(Dot4(plane, RowOf(t, 0)), Dot4(plane, RowOf(t, 1)), Dot4(plane, RowOf(t, 2)), Dot4(plane, RowOf(t, 3)))
        : Vector4(plane);
    // The mask bit equals the plane's bc slot and outcode bit, which is the bit Clip tests.
    sm_dwClipPlaneMask |= 1u << (ClipVertex::kFirstUserPlane + index);
    ClipVertex::sm_nClipPlaneCount = index + 1;
    return index;
}

void Transformer::ClipEdge(int a, int b, int plane, int dst)
{
    const ClipVertex& A = clipList[a];
    const ClipVertex& B = clipList[b];
    ClipVertex& D = clipList[dst];
    // t is where the signed distance crosses zero from A to B; A inside (non-negative) and B
    // outside (negative) keep it in [0, 1): A.bc = 2 and B.bc = -6 give t = 0.25.
    const f32 t = A.bc[plane] / (A.bc[plane] - B.bc[plane]);
    D.pos.x = Lerp(A.pos.x, B.pos.x, t);
    D.pos.y = Lerp(A.pos.y, B.pos.y, t);
    D.pos.z = Lerp(A.pos.z, B.pos.z, t);
    if (ClipVertex::sm_bScreenClip)
    {
        D.pos.w = Lerp(A.pos.w, B.pos.w, t);
        D.rw = 1.0f / D.pos.w;
    }
    else
    {
        // Outside screen clipping, w is fixed at 1 and rw is not rebuilt.
        D.pos.w = 1.0f;
    }
    // The new point's distances and outcode are recomputed so that the planes clipped after this
    // one test it.
    outcodeFunc(D.pos, D);
    for (int i = 0; i < ClipVertex::sm_nCCount; ++i)
        D.afColor[i] = Lerp(A.afColor[i], B.afColor[i], t);
    for (int i = 0; i < ClipVertex::sm_nTCount; ++i)
        D.tex[i] = Lerp(A.tex[i], B.tex[i], t);
    for (int i = 0; i < ClipVertex::sm_nDCount; ++i)
        D.dot[i] = Lerp(A.dot[i], B.dot[i], t);
}

int Transformer::ClipTriWithPlane(int plane, int n)
{
    const u32 bit = 1u << plane;
    auto outside = [bit](int i) { return (clipList[i].outcode & bit) != 0; };
    // The polygon is convex: its outside vertices form one run, which may wrap past the end.
    int lastIn, lastOut;
    // i is the first vertex on the other side from vertex 0, and j the first after it back on
    // vertex 0's side (or n); with vertex 0 outside, the outside run is j..n-1 and then 0..i-1.
    const bool bFirstOut = outside(0);
    int i = 1;
    while (i < n && outside(i) == bFirstOut)
        ++i;
    // All vertices on one side: the polygon vanishes (0) or passes unchanged (n).
    if (i == n)
        return bFirstOut ? 0 : n;
    int j = i;
    while (j < n && outside(j) != bFirstOut)
        ++j;
    if (bFirstOut)
    {
        lastOut = i - 1;
        lastIn = j - 1;
    }
    else
    {
        lastIn = i - 1;
        lastOut = j - 1;
    }
    // The cyclic distance from lastIn to lastOut: n = 5 with vertices 4 and 0 outside gives lastIn
    // = 3, lastOut = 0, outCount = 2 and firstOut = 4.
    const int outCount = ((lastOut - lastIn) % n + n) % n;
    const int firstOut = (lastIn + 1) % n;

    // The exit lies on the edge leaving the inside run and the entry on the edge from the first
    // inside vertex after the run back to lastOut; both are built before the copies below
    // overwrite outside vertices.
    ClipEdge(lastIn, firstOut, plane, kExitSlot);
    ClipEdge((lastOut + 1) % n, lastOut, plane, kEntrySlot);
    // The entry point takes lastOut's slot in every case.
    CopyVertex(kEntrySlot, lastOut);
    if (outCount == 1)
    {
        // One vertex out: it becomes two, the exit then the entry point.
        for (int s = n - 1; s >= lastOut; --s)
            CopyVertex(s, s + 1);
        CopyVertex(kExitSlot, lastOut);
    }
    else
    {
        CopyVertex(kExitSlot, firstOut);
        // When lastOut follows lastIn, or the run starts at slot 0, start is the slot after the
        // exit; otherwise the run wraps and the entry moves to slot 0. With n = 6 and 2..4
        // outside: 0, 1, exit, entry, 5.
        const int start = lastOut > lastIn ? lastIn + 2 : (firstOut == 0 ? 1 : 0);
        for (int s = lastOut; s < n; ++s)
            CopyVertex(s, start + (s - lastOut));
    }
    // Two cut points replace outCount vertices.
    return n + 2 - outCount;
}

// mask is the OR of the vertex outcodes, so only planes that some vertex lies outside are clipped,
// frustum planes first; the result is the new vertex count, 0 once the polygon is gone.
int Transformer::Clip(int n, unsigned long mask)
{
    if (mask == 0)
        return n;
    for (int plane = 0; plane < kFrustumPlanes && n > 0; ++plane)
        if (mask & (1ul << plane))
            n = ClipTriWithPlane(plane, n);
    for (int i = 0; i < ClipVertex::sm_nClipPlaneCount && n >= 1; ++i)
        if (mask & (1ul << (ClipVertex::kFirstUserPlane + i)))
            n = ClipTriWithPlane(ClipVertex::kFirstUserPlane + i, n);
    return n;
}

// The same, over the inclusive plane range first..last only.
int Transformer::Clip(int n, int first, int last, unsigned long mask)
{
    if (mask == 0)
        return n;
    for (int plane = first; plane <= last && n > 0; ++plane)
        if (mask & (1ul << plane))
            n = ClipTriWithPlane(plane, n);
    return n;
}

// Tests the triangle in slots 0..2 against the user planes only, carrying no colours or texture
// floats; outcodeFunc stays set to the user test afterwards.
int Transformer::UserClipTri()
{
    outcodeFunc = &ClipOutcodes_User;
    ClipVertex::sm_nTCount = 0;
    ClipVertex::sm_nCCount = 0;
    u32 all = ~0u, any = 0;
    for (int i = 0; i < 3; ++i)
    {
        outcodeFunc(clipList[i].pos, clipList[i]);
        all &= clipList[i].outcode;
        any |= clipList[i].outcode;
    }
    // A bit set in every outcode means all three vertices lie outside that plane.
    if (all != 0)
        return 0;
    if (any == 0)
        return 3;
    return Clip(3, ClipVertex::kFirstUserPlane, ClipVertex::kPlaneSlots, any);
}

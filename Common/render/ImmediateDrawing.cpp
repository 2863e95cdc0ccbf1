// Immediate drawing of Transformer: single points, lines and triangles written straight into the
// render passes (the first pass receives the vertices, every pass counts the primitive) or, for
// sorted material states, into the alpha cache.
//
// Screen-space primitives (pre-projected or taken from the clip list) are written in the screen
// layout while the renderer is in screen mode. Otherwise the passes hold the 3-D layout that the
// hardware transforms with the pass matrices, so a screen-space vertex is carried back through
// the inverse projection (into model space in the passes, world space in the alpha cache) and
// lands on the same pixel at the same depth.

#include "Common/render/FaceListSupport.h"
#include "Common/render/ModelFaceList.h"
#include "Common/render/ScreenFaceList.h"

namespace
{
using RS = RendererSupport;
using FaceListSupport::PackColour;
using FaceListSupport::Transform4;
using FaceListSupport::Unproject;

constexpr int kFrustumPlanes = 5;

bool Textured()
{
    return (Transformer::renderState & Transformer::RS_TexCoords) != 0;
}

bool Sorted()
{
    return (Transformer::renderState & Transformer::RS_AlphaSorted) != 0;
}

bool Culls(bool cull)
{
    return cull && !(Transformer::renderState & Transformer::RS_TwoSided);
}

// The slots of one immediate primitive of verts vertices: every pass holds the type and counts
// the primitive, the first pass receives the vertices. Null when there is no pass memory.
u8* BeginPrim(RS::PrimitiveType type, int verts)
{
    RS::SetPrimType(type);
    if (!RS::ReserveVerts(verts))
        return nullptr;
    return RS::TakeVerts(0, verts);
}

u8* NextSlot(u8* slot)
{
    return slot + RS::sm_paRenderPass[0].m_nVertSize;
}

// The alpha cache's slots of one sorted triangle, taken one by one.
void BeginSortedTri()
{
    Transformer::AlphaCacheReserve(1, 3);
    Transformer::AlphaCacheStartPrim(RS::Tri);
}

// The back end reads the normal of a 3-D vertex whenever lighting is on: an immediate primitive
// has none of its own, so it is zero (the colour is final).
void WriteModel(void* slot, const Vector3& p, const Vector2& uv, const Vector4& c)
{
    ModelVertex& v = *static_cast<ModelVertex*>(slot);
    v.pos = p;
    v.norm = Vector3(0.0f, 0.0f, 0.0f);
    v.diffuse = PackColour(c);
    if (Textured())
        v.tex = uv;
}

// A vertex given in homogeneous screen coordinates with its 1/w.
struct ScreenPoint
{
    Vector4 pos;
    f32 rw;
    Vector2 uv;
    Vector4 colour;
};

// Writes a screen-space vertex: the screen layout in screen mode, otherwise the 3-D layout with
// the position carried back through unproject (screen2model or screen2world).
void WriteScreen(void* slot, const ScreenPoint& s, const Matrix4& unproject)
{
    if (!RS::bScreenMode)
    {
        WriteModel(slot, Unproject(unproject, s.pos), s.uv, s.colour);
        return;
    }
    ScreenVertex& v = *static_cast<ScreenVertex*>(slot);
    v.pos = Vector3(s.pos.x * s.rw, s.pos.y * s.rw, s.pos.z * s.rw);
    v.tex.z = 0.0f;
    v.tex.w = s.rw;
    if (Textured())
    {
        v.tex.x = s.uv.x;
        v.tex.y = s.uv.y;
    }
    v.diffuse = PackColour(s.colour);
}

// The pair of the first render layer: the given one, or through its texture matrix from the
// pair or the homogeneous position.
Vector2 LayerUV(const Vector2& uv, const Vector4& pos)
{
    if (Transformer::sm_aRenderLayer.Count() == 0)
        return uv;
    const Transformer::RenderLayer& layer = Transformer::sm_aRenderLayer[0];
    return (layer.m_dwFlags & Transformer::LF_TexMatrix) ? FaceListSupport::TexMatrixUV(layer.m_TexMatrix, uv, pos) : uv;
}

// The projected area test of screen triangles: not negative faces away (or is degenerate).
bool BackFacing(const Vector2& a, const Vector2& b, const Vector2& c)
{
    return (c.x - b.x) * (a.y - b.y) - (a.x - b.x) * (c.y - b.y) >= 0.0f;
}

// Keeps the clipper's colour and texture counts over a clip of its own.
class KeepClipCounts
{
public:
    KeepClipCounts() : m_nCCount(ClipVertex::sm_nCCount), m_nTCount(ClipVertex::sm_nTCount) {}
    ~KeepClipCounts()
    {
        ClipVertex::sm_nCCount = m_nCCount;
        ClipVertex::sm_nTCount = m_nTCount;
    }
    KeepClipCounts(const KeepClipCounts&) = delete;
    KeepClipCounts& operator=(const KeepClipCounts&) = delete;

private:
    int m_nCCount;
    int m_nTCount;
};

// Clips against the view's five planes for the life of the object, whatever the current drawing
// clips against.
class FrustumOutcodes
{
public:
    FrustumOutcodes() : m_pfnDrawing(Transformer::outcodeFunc) { Transformer::outcodeFunc = &Transformer::ClipOutcodes_General; }
    ~FrustumOutcodes() { Transformer::outcodeFunc = m_pfnDrawing; }
    FrustumOutcodes(const FrustumOutcodes&) = delete;
    FrustumOutcodes& operator=(const FrustumOutcodes&) = delete;

private:
    Transformer::OutcodeFunc m_pfnDrawing;
};

// The OR of the outcodes of the first n clip-list slots, computed first when asked; allOut is
// their AND.
u32 SlotOutcodes(int n, bool compute, u32& allOut)
{
    u32 any = 0;
    allOut = ~0u;
    for (int i = 0; i < n; ++i)
    {
        ClipVertex& v = Transformer::clipList[i];
        if (compute)
            Transformer::outcodeFunc(v.pos, v);
        any |= v.outcode;
        allOut &= v.outcode;
    }
    return any;
}

// Clips the segment in slots 0 and 1 by the near plane and the clip rectangle, the outside end
// moved to the crossing; false when what is left lies outside one plane.
bool ClipSegment()
{
    const ClipVertex& a = Transformer::clipList[0];
    const ClipVertex& b = Transformer::clipList[1];
    for (int plane = 0; plane < kFrustumPlanes; ++plane)
    {
        const u32 bit = 1u << plane;
        if (!((a.outcode | b.outcode) & bit))
            continue;
        Transformer::ClipEdge(0, 1, plane, (a.outcode & bit) ? 0 : 1);
        if (a.outcode & b.outcode)
            return false;
    }
    return true;
}

ScreenPoint SlotPoint(int i, const Vector4& colour)
{
    const ClipVertex& v = Transformer::clipList[i];
    return ScreenPoint{v.pos, v.rw, Vector2(v.tex[0], v.tex[1]), colour};
}

// Whether the triangle in slots 0..2 faces away. With a vertex behind the near plane (bit 0 of
// any) the projected area means nothing: the face's normal is taken in world space, which the
// homogeneous positions reach through screen2world without a division, and compared with the
// direction from the camera.
bool ClippedTriFacesAway(u32 any)
{
    const ClipVertex* v = Transformer::clipList;
    if (!(any & 1u))
        return BackFacing(Vector2(v[0].pos.x * v[0].rw, v[0].pos.y * v[0].rw), Vector2(v[1].pos.x * v[1].rw, v[1].pos.y * v[1].rw),
                          Vector2(v[2].pos.x * v[2].rw, v[2].pos.y * v[2].rw));
    Vector3 w[3];
    for (int i = 0; i < 3; ++i)
    {
        const Vector4 p = Transform4(Transformer::screen2world, v[i].pos);
        w[i] = Vector3(p.x, p.y, p.z);
    }
    const Vector3 normal = (w[1] - w[0]).CrossProduct(w[2] - w[0]);
    return normal.DotProduct(w[0] - Transformer::viewPos) > 0.0f;
}

Vector4 SlotColour(int i)
{
    const f32* c = Transformer::clipList[i].afColor;
    return Vector4(c[0], c[1], c[2], c[3]);
}
}

void Transformer::RenderPoint(const Vector3& pos, const Vector4& colour)
{
    u8* slot = BeginPrim(RS::PointList, 1);
    if (!slot)
        return;
    ModelVertex& v = *reinterpret_cast<ModelVertex*>(slot);
    v.pos = pos;
    v.norm = Vector3(0.0f, 0.0f, 0.0f);
    v.diffuse = PackColour(colour);
}

void Transformer::RenderLine(const Vector3& p0, const Vector3& p1, const Vector2& uv0, const Vector2& uv1, const Vector4& c0,
                             const Vector4& c1, bool flat)
{
    u8* slot = BeginPrim(RS::LineList, 2);
    if (!slot)
        return;
    WriteModel(slot, p0, uv0, c0);
    WriteModel(NextSlot(slot), p1, uv1, flat ? c0 : c1);
}

void Transformer::RenderTri(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector2& uv0, const Vector2& uv1,
                            const Vector2& uv2, const Vector4& c0, const Vector4& c1, const Vector4& c2, bool flat)
{
    const Vector3* p[3] = {&p0, &p1, &p2};
    const Vector2* uv[3] = {&uv0, &uv1, &uv2};
    const Vector4* c[3] = {&c0, flat ? &c0 : &c1, flat ? &c0 : &c2};
    if (Sorted())
    {
        // The alpha cache holds world positions.
        BeginSortedTri();
        for (int i = 0; i < 3; ++i)
            WriteModel(AlphaCacheNextVertex(), model2worldIdent ? *p[i] : model2world.TransformPoint(*p[i]), *uv[i], *c[i]);
        return;
    }
    u8* slot = BeginPrim(RS::Tri, 3);
    for (int i = 0; slot && i < 3; ++i, slot = NextSlot(slot))
        WriteModel(slot, *p[i], *uv[i], *c[i]);
}

void Transformer::RenderUnClippedLine(const Vector4& p0, const Vector4& p1, const Vector2& uv0, const Vector2& uv1,
                                      const Vector4& c0, const Vector4& c1, bool flat)
{
    const f32 rw0 = 1.0f / p0.w;
    const f32 rw1 = 1.0f / p1.w;
    u8* slot = BeginPrim(RS::LineList, 2);
    if (!slot)
        return;
    WriteScreen(slot, ScreenPoint{p0, rw0, uv0, c0}, screen2model);
    WriteScreen(NextSlot(slot), ScreenPoint{p1, rw1, uv1, flat ? c0 : c1}, screen2model);
}

void Transformer::RenderUnClippedTri(const Vector4& p0, const Vector4& p1, const Vector4& p2, const Vector2& uv0,
                                     const Vector2& uv1, const Vector2& uv2, const Vector4& c0, const Vector4& c1,
                                     const Vector4& c2, bool cull, bool flat)
{
    const Vector4* p[3] = {&p0, &p1, &p2};
    const Vector2* uv[3] = {&uv0, &uv1, &uv2};
    const Vector4* c[3] = {&c0, flat ? &c0 : &c1, flat ? &c0 : &c2};
    ScreenPoint s[3];
    Vector2 xy[3];
    for (int i = 0; i < 3; ++i)
    {
        s[i] = ScreenPoint{*p[i], 1.0f / p[i]->w, LayerUV(*uv[i], *p[i]), *c[i]};
        xy[i] = Vector2(p[i]->x * s[i].rw, p[i]->y * s[i].rw);
    }
    if (Culls(cull) && BackFacing(xy[0], xy[1], xy[2]))
        return;
    if (Sorted())
    {
        BeginSortedTri();
        for (int i = 0; i < 3; ++i)
            WriteScreen(RS::bScreenMode ? AlphaCacheNextScreenVertex() : AlphaCacheNextVertex(), s[i], screen2world);
        return;
    }
    u8* slot = BeginPrim(RS::Tri, 3);
    for (int i = 0; slot && i < 3; ++i, slot = NextSlot(slot))
        WriteScreen(slot, s[i], screen2model);
}

void Transformer::RenderClippedLine(bool computeOutcodes, bool flat, bool noTexInterpolation)
{
    u32 all;
    const u32 any = SlotOutcodes(2, computeOutcodes, all);
    if (all)
        return;
    if (any)
    {
        KeepClipCounts keep;
        if (noTexInterpolation)
            ClipVertex::sm_nTCount = 0;
        if (!ClipSegment())
            return;
    }
    u8* slot = BeginPrim(RS::LineList, 2);
    if (!slot)
        return;
    const Vector4 c0 = SlotColour(0);
    WriteScreen(slot, SlotPoint(0, c0), screen2model);
    WriteScreen(NextSlot(slot), SlotPoint(1, flat ? c0 : SlotColour(1)), screen2model);
}

void Transformer::RenderClippedTri(bool cull, bool computeOutcodes, bool)
{
    u32 all;
    const u32 any = SlotOutcodes(3, computeOutcodes, all);
    if (all || (Culls(cull) && ClippedTriFacesAway(any)))
        return;
    if (Textured())
        for (int i = 0; i < 3; ++i)
        {
            ClipVertex& v = clipList[i];
            const Vector2 uv = LayerUV(Vector2(v.tex[0], v.tex[1]), v.pos);
            v.tex[0] = uv.x;
            v.tex[1] = uv.y;
        }
    const int n = Clip(3, any);
    if (n < 3)
        return;
    if (Sorted())
    {
        ClippedTri_EmitDeferred(n);
        return;
    }
    RS::SetPrimType(RS::IndexedTri);
    ClippedTri_Emit(n);
}

bool Transformer::ProjectLineToScreen(Vector2& s0, Vector2& s1, const Vector3& a, const Vector3& b)
{
    const FrustumOutcodes frustum;
    const Vector3* ends[2] = {&a, &b};
    for (int i = 0; i < 2; ++i)
    {
        ClipVertex& v = clipList[i];
        v.pos = Transform4(model2screen, Vector4(ends[i]->x, ends[i]->y, ends[i]->z, 1.0f));
        v.rw = 1.0f / v.pos.w;
    }
    u32 all;
    const u32 any = SlotOutcodes(2, true, all);
    if (all)
        return false;
    if (any)
    {
        KeepClipCounts keep;
        ClipVertex::sm_nCCount = 0;
        ClipVertex::sm_nTCount = 0;
        if (!ClipSegment())
            return false;
    }
    s0 = Vector2(clipList[0].pos.x * clipList[0].rw, clipList[0].pos.y * clipList[0].rw);
    s1 = Vector2(clipList[1].pos.x * clipList[1].rw, clipList[1].pos.y * clipList[1].rw);
    return true;
}

/*
 * Draws lines, triangles, quads, screen-space markers, circles, cylinders, spheres, boxes and text
 * through Transformer. Every line, triangle and quad ends in Line or Tri. In normal mode these
 * hand model points to Transformer; in screen mode they project the points into the clip list with
 * a depth offset, and screen emitters first pass their points through FromScreen. While
 * sm_bMaterialBlanking is set, a Blanking object around each emitter switches to the primitive's
 * own unlit material state and then back. Shape builders share static caches: Spokes fills vSpokes
 * for an axis, Ring places spokes into vBufA and vBufB, and SphereTable fills xy.
 * BeginScreenRender saves the view in static fields and sets up a pixel view, which
 * EndScreenRender restores.
 */
#include "Common/render/Primitives.h"

#include <cmath>

#include "Common/base/Diagnostics.h"
#include "Common/math/Color.h"
#include "Common/render/CameraFacing.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Transformer.h"

// Shared by every line's Blanking, which overwrites m_dwFlags on each use.
MaterialState Primitives::sm_BlankMaterialState = [] {
    // One empty material slot: a colour-only layer.
    MaterialState state;
    state.m_nMatCount = 1;
    return state;
}();
bool Primitives::sm_bMaterialBlanking = true;
Matrix4 Primitives::sm_oldViewMat;
int Primitives::sm_nOldViewWidth = 0;
int Primitives::sm_nOldViewHeight = 0;
float Primitives::sm_fOldNear = 0.0f;
bool Primitives::sm_bOrtho = false;
float Primitives::sm_fOrthoSize = 0.0f;
Matrix3 Primitives::sm_oldModelPos = Matrix3::I;
Vector3 Primitives::vSpokes[kMaxSpokes];
Vector3 Primitives::vBufA[kMaxSpokes];
Vector3 Primitives::vBufB[kMaxSpokes];
// nLastSpokes and vLastAxis key the vSpokes cache. Starting at 0 and zero means the first call
// with any spokes always builds them.
int Primitives::nLastSpokes = 0;
Vector3 Primitives::vLastAxis = Vector3::Zero;
Vector2 Primitives::xy[kMaxDensity + 1];
// A density of -1 matches no drawn request, since RenderSphere returns below 1, so the first
// SphereTable call always fills xy.
int Primitives::lastdensity = -1;
float Primitives::lastradius = -1.0f;
float Primitives::sqrtrad = 0.0f;

namespace
{
using T = Transformer;
using RS = RendererSupport;

constexpr float kFull = StdColor::kFull;

Vector4 Opaque(const Vector3& c)
{
    return Vector4(c.x, c.y, c.z, kFull);
}

// While blanking is on: enables the primitive's own state for the lifetime of the object and then
// re-enables the caller's state with the caller's unlit choice.
class Blanking
{
public:
    // Lines: the blank state, with the dynamic layers cleared.
    explicit Blanking(bool alphaSorted) : m_bOn(Primitives::sm_bMaterialBlanking)
    {
        // m_bOn is fixed here, so the destructor restores only what this constructor changed, even
        // if sm_bMaterialBlanking flips in the meantime.
        if (!m_bOn)
            return;
        Save();
        T::ClearDynamicLayers();
        // Writes into the shared blank state, so the flags are set anew on every use rather than
        // kept from an earlier call.
        Primitives::sm_BlankMaterialState.m_dwFlags = alphaSorted ? MaterialState::AlphaSorted : 0;
        // The second argument is the unlit choice, the same position where the destructor passes
        // m_bUnlit.
        T::EnableMaterialState(Primitives::sm_BlankMaterialState, true);
    }
    // Triangles and quads: a state of the material; the dynamic layers stay.
    Blanking(const ResourceHandle& material, bool alphaSorted) : m_bOn(Primitives::sm_bMaterialBlanking)
    {
        if (!m_bOn)
            return;
        Save();
        // A fresh state on each use; RenderModelTri's colour-only overload passes an empty
        // ResourceHandle here.
        MaterialState state;
        state.m_nMatCount = 1;
        state.m_ahMat[0] = material;
        state.m_dwFlags = alphaSorted ? MaterialState::AlphaSorted : 0;
        T::EnableMaterialState(state, true);
    }
    ~Blanking()
    {
        if (m_bOn)
            T::EnableMaterialState(m_Saved, m_bUnlit);
    }
    // A copy would make two destructors restore the same saved state.
    Blanking(const Blanking&) = delete;
    Blanking& operator=(const Blanking&) = delete;

private:
    // Copies the flags, the count and all kMaxMaterials handles, not just the used ones, plus
    // whether RS_Unlit is on, to hand back as the unlit choice on restore.
    void Save()
    {
        m_Saved.m_dwFlags = T::sm_CurMaterialState.m_dwFlags;
        m_Saved.m_nMatCount = T::sm_CurMaterialState.m_nMatCount;
        for (int i = 0; i < MaterialState::kMaxMaterials; ++i)
            m_Saved.m_ahMat[i] = T::sm_CurMaterialState.m_ahMat[i];
        m_bUnlit = (T::renderState & T::RS_Unlit) != 0;
    }

    bool m_bOn;
    bool m_bUnlit = false;
    MaterialState m_Saved;
};

// A screen emitter's point as the model point the screen-render view maps onto that pixel.
Vector3 FromScreen(const Vector3& p)
{
    // Screen z is a fraction of the depth range; for example, with T::depth 1000, z 0.25 becomes
    // 250.
    return Vector3(p.x, p.y, p.z * T::depth);
}

// Fills clip-list slot i in screen mode: the model point projected, moved nearer by depthOffset
// (not past depth 0), with its colour and pair.
void ClipSlot(int i, const Vector3& p, const Vector2& uv, const Vector4& c, float depthOffset)
{
    ClipVertex& v = T::clipList[i];
    v.Set(CameraFacing::ToScreen(p), c, uv);
    // For example, if pos.z * rw is 0.5 and depthOffset is 0.2, the stored z is 0.3 * pos.w. An
    // offset of 0.7 clamps it to 0.
    const float z = v.pos.z * v.rw - depthOffset;
    v.pos.z = (z > 0.0f ? z : 0.0f) * v.pos.w;
}

void Line(const Vector3& p0, const Vector3& p1, const Vector4& c0, const Vector4& c1, float depthOffset,
          bool alphaSorted)
{
    Blanking blanking(alphaSorted);
    // depthOffset is used only in screen mode. In normal mode the points go straight to
    // T::RenderLine with zero texture pairs.
    if (!RS::bScreenMode)
    {
        T::RenderLine(p0, p1, Vector2::Zero, Vector2::Zero, c0, c1, false);
        return;
    }
    ClipSlot(0, p0, Vector2::Zero, c0, depthOffset);
    ClipSlot(1, p1, Vector2::Zero, c1, depthOffset);
    T::RenderClippedLine(true, false, true);
}

void Tri(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector2& uv0, const Vector2& uv1,
         const Vector2& uv2, const Vector4& c0, const Vector4& c1, const Vector4& c2, float depthOffset,
         bool clipFlag)
{
    // Tri sets no material state itself; each caller holds a Blanking around it.
    if (!RS::bScreenMode)
    {
        T::RenderTri(p0, p1, p2, uv0, uv1, uv2, c0, c1, c2, false);
        return;
    }
    ClipSlot(0, p0, uv0, c0, depthOffset);
    ClipSlot(1, p1, uv1, c1, depthOffset);
    ClipSlot(2, p2, uv2, c2, depthOffset);
    T::RenderClippedTri(clipFlag, true, false);
}

// A quad's four corners in order, with their pairs and colours.
struct Quad
{
    Vector3 p[4];
    Vector2 uv[4];
    Vector4 c[4];
};

void QuadTris(const Quad& q, const ResourceHandle& material, float depthOffset, bool clipFlag, bool alphaSorted)
{
    // Splits the quad into triangles 0-1-2 and 0-2-3 under a single Blanking, so the material
    // state switches once per quad.
    Blanking blanking(material, alphaSorted);
    for (int k = 1; k <= 2; ++k)
        Tri(q.p[0], q.p[k], q.p[k + 1], q.uv[0], q.uv[k], q.uv[k + 1], q.c[0], q.c[k], q.c[k + 1], depthOffset,
            clipFlag);
}

Quad ScreenQuad(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, const Vector2& uv0,
                const Vector2& uv1, const Vector2& uv2, const Vector2& uv3)
{
    // Colours start zeroed; RenderScreenQuad fills them in.
    return Quad{{FromScreen(p0), FromScreen(p1), FromScreen(p2), FromScreen(p3)}, {uv0, uv1, uv2, uv3}, {}};
}

// The projection of a marker's position: pixel x and y, depth fraction z; false behind the viewer.
bool Project(const Vector3& p, Vector3& out)
{
    const Vector4 q = CameraFacing::ToScreen(p);
    out = Vector3(q.x / q.w, q.y / q.w, q.z / q.w);
    // The sign test uses the undivided z.
    return q.z >= 0.0f;
}

// Closed line polygon through n points.
void Loop(const Vector3* ring, int n, const Vector4& colour)
{
    // The last point joins the first, and n 0 draws nothing. Lines are always alpha-sorted.
    for (int i = 0; i < n; ++i)
        Primitives::RenderModelLine(ring[i], ring[(i + 1) % n], colour, colour, 0.0f, true);
}

// Joins rings a and b of n points: lines between matching points, or a band of triangles.
void Link(const Vector3* a, const Vector3* b, int n, const Vector4& colour, bool wire)
{
    for (int i = 0; i < n; ++i)
    {
        if (wire)
        {
            Primitives::RenderModelLine(a[i], b[i], colour, colour, 0.0f, true);
            continue;
        }
        // h is the previous index and wraps to n-1 at i 0, so the band closes. Each pair of
        // triangles covers the quad between columns h and i.
        const int h = (i + n - 1) % n;
        Primitives::RenderModelTri(a[h], b[h], b[i], colour, colour, colour, true, true);
        Primitives::RenderModelTri(a[h], b[i], a[i], colour, colour, colour, true, true);
    }
}

// ring(c, r): c + spoke x r for the first n spokes.
void Ring(Vector3* out, int n, const Vector3& c, float r)
{
    // Needs vSpokes filled by Spokes for at least n spokes.
    for (int i = 0; i < n; ++i)
        out[i] = c + Primitives::vSpokes[i] * r;
}

int ClampSpokes(int n)
{
    // Keeps n within vSpokes and the ring buffers; a negative count draws nothing.
    return n < 0 ? 0 : (n > Primitives::kMaxSpokes ? Primitives::kMaxSpokes : n);
}

// k / count as a fraction that is exactly 1 at k = count.
float Step(int k, int count)
{
    return float(k) / float(count);
}

// The corners of the twelve triangles, the twelve edges of a box.
const int kBoxTris[12][3] = {{0, 1, 3}, {0, 3, 2}, {1, 5, 3}, {5, 7, 3}, {5, 4, 6}, {6, 7, 5},
                             {4, 0, 6}, {0, 2, 6}, {3, 7, 2}, {2, 7, 6}, {4, 5, 0}, {5, 1, 0}};
// Corner indices use bit 0 for x, bit 1 for y and bit 2 for z, as RenderMinMaxBox builds them, and
// each edge joins two corners that differ in one bit.
const int kBoxEdges[12][2] = {{0, 1}, {0, 2}, {2, 3}, {3, 1}, {4, 5}, {4, 6},
                              {6, 7}, {7, 5}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
// BoxCorners draws an eighth of each edge from both of its ends.
constexpr float kBracket = 0.125f;
}

// ---- Base emitters ----

void Primitives::RenderScreenLine(const Vector3& p0, const Vector3& p1, const Vector4& c0, const Vector4& c1,
                                  float depthOffset, bool alphaSorted)
{
    Line(FromScreen(p0), FromScreen(p1), c0, c1, depthOffset, alphaSorted);
}

void Primitives::RenderModelLine(const Vector3& p0, const Vector3& p1, const Vector4& c0, const Vector4& c1,
                                 float depthOffset, bool alphaSorted)
{
    Line(p0, p1, c0, c1, depthOffset, alphaSorted);
}

void Primitives::RenderScreenTri(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector2& uv0,
                                 const Vector2& uv1, const Vector2& uv2, const Vector4& c0, const Vector4& c1,
                                 const Vector4& c2, const ResourceHandle& material, float depthOffset, bool clipFlag,
                                 bool alphaSorted)
{
    Blanking blanking(material, alphaSorted);
    Tri(FromScreen(p0), FromScreen(p1), FromScreen(p2), uv0, uv1, uv2, c0, c1, c2, depthOffset, clipFlag);
}

void Primitives::RenderScreenTri(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector2& uv0,
                                 const Vector2& uv1, const Vector2& uv2, const Vector3& c0, const Vector3& c1,
                                 const Vector3& c2, const ResourceHandle& material, float depthOffset, bool clipFlag)
{
    // This Vector3 colour overload draws opaque and never alpha-sorted.
    RenderScreenTri(p0, p1, p2, uv0, uv1, uv2, Opaque(c0), Opaque(c1), Opaque(c2), material, depthOffset, clipFlag,
                    false);
}

void Primitives::RenderModelTri(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector2& uv0,
                                const Vector2& uv1, const Vector2& uv2, const Vector4& c0, const Vector4& c1,
                                const Vector4& c2, const ResourceHandle& material, bool alphaSorted,
                                float depthOffset, bool clipFlag)
{
    Blanking blanking(material, alphaSorted);
    Tri(p0, p1, p2, uv0, uv1, uv2, c0, c1, c2, depthOffset, clipFlag);
}

void Primitives::RenderModelTri(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector4& c0,
                                const Vector4& c1, const Vector4& c2, bool alphaSorted, bool clipFlag)
{
    // A colour-only triangle: zero pairs, an empty material and no depth offset.
    RenderModelTri(p0, p1, p2, Vector2::Zero, Vector2::Zero, Vector2::Zero, c0, c1, c2, ResourceHandle(),
                   alphaSorted, 0.0f, clipFlag);
}

void Primitives::RenderScreenQuad(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3,
                                  const Vector2& uv0, const Vector2& uv1, const Vector2& uv2, const Vector2& uv3,
                                  const Vector4& c0, const Vector4& c1, const Vector4& c2, const Vector4& c3,
                                  const ResourceHandle& material, bool clipFlag, bool alphaSorted)
{
    Quad q = ScreenQuad(p0, p1, p2, p3, uv0, uv1, uv2, uv3);
    q.c[0] = c0;
    q.c[1] = c1;
    q.c[2] = c2;
    q.c[3] = c3;
    QuadTris(q, material, 0.0f, clipFlag, alphaSorted);
}

void Primitives::RenderScreenQuad(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3,
                                  const Vector2& uv0, const Vector2& uv1, const Vector2& uv2, const Vector2& uv3,
                                  const Vector4& colour, const ResourceHandle& material, bool clipFlag,
                                  bool alphaSorted)
{
    RenderScreenQuad(p0, p1, p2, p3, uv0, uv1, uv2, uv3, colour, colour, colour, colour, material, clipFlag,
                     alphaSorted);
}

void Primitives::RenderScreenQuad(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3,
                                  const Vector4& colour, const ResourceHandle& material, bool clipFlag,
                                  bool alphaSorted)
{
    // Default pairs put p0 to p3 at the texture corners (0,0), (1,0), (1,1) and (0,1).
    RenderScreenQuad(p0, p1, p2, p3, Vector2(0.0f, 0.0f), Vector2(1.0f, 0.0f), Vector2(1.0f, 1.0f),
                     Vector2(0.0f, 1.0f), colour, material, clipFlag, alphaSorted);
}

void Primitives::RenderModelQuad(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3,
                                 const Vector2& uv0, const Vector2& uv1, const Vector2& uv2, const Vector2& uv3,
                                 const Vector4& c0, const Vector4& c1, const Vector4& c2, const Vector4& c3,
                                 const ResourceHandle& material, bool alphaSorted, float depthOffset, bool clipFlag)
{
    QuadTris(Quad{{p0, p1, p2, p3}, {uv0, uv1, uv2, uv3}, {c0, c1, c2, c3}}, material, depthOffset, clipFlag,
             alphaSorted);
}

// ---- Markers ----

void Primitives::RenderDiamond(const Vector3& pos, int size, const Vector3& colour, float depthOffset)
{
    Vector3 s;
    // Markers behind the viewer are skipped.
    if (!Project(pos, s))
        return;
    // The pixel position is truncated, and h uses integer division; for example, size 5 gives h 2.
    const float x = std::trunc(s.x), y = std::trunc(s.y), h = float(size / 2);
    // For size 4 (h 2) at pixel x, the left tip lies at x-2 and the right tip at x+3, with the
    // same extra 1 below.
    const Vector3 l(x - h, y, s.z), r(x + 1.0f + h, y, s.z), t(x, y - h, s.z), b(x, y + 1.0f + h, s.z);
    const Vector4 c = Opaque(colour);
    const Vector3* lines[4][2] = {{&l, &t}, {&l, &b}, {&r, &t}, {&r, &b}};
    for (const auto& line : lines)
        RenderScreenLine(*line[0], *line[1], c, c, depthOffset, false);
}

void Primitives::RenderSquare(const Vector3& pos, int size, const Vector3& colour, float depthOffset)
{
    Vector3 s;
    if (!Project(pos, s))
        return;
    const float x = std::trunc(s.x), y = std::trunc(s.y), h = float(size / 2);
    // For size 4: lo is -2, hi is 3 and across is 5, so the edges span x-2 to x+3, and the bottom
    // and right edges sit at y+3 and x+3.
    const float lo = -h, hi = 1.0f + h, across = 2.0f * h + 1.0f;
    const Vector4 c = Opaque(colour);
    // Top and left edges, then the same shifted to the bottom and the right.
    RenderScreenLine(Vector3(x + lo, y + lo, s.z), Vector3(x + hi, y + lo, s.z), c, c, depthOffset, false);
    RenderScreenLine(Vector3(x + lo, y + lo, s.z), Vector3(x + lo, y + hi, s.z), c, c, depthOffset, false);
    RenderScreenLine(Vector3(x + lo, y + lo + across, s.z), Vector3(x + hi, y + lo + across, s.z), c, c, depthOffset,
                     false);
    RenderScreenLine(Vector3(x + lo + across, y + lo, s.z), Vector3(x + lo + across, y + hi, s.z), c, c, depthOffset,
                     false);
}

void Primitives::RenderPoint(const Vector3& pos, float size, const Vector3& colour, float depthOffset)
{
    Vector3 s;
    Project(pos, s);
    // A square of side size centred on the projected point, drawn as two opaque triangles without
    // a material.
    const float h = 0.5f * size;
    const Vector3 p[4] = {Vector3(s.x - h, s.y - h, s.z), Vector3(s.x + h, s.y - h, s.z),
                          Vector3(s.x + h, s.y + h, s.z), Vector3(s.x - h, s.y + h, s.z)};
    for (int k = 1; k <= 2; ++k)
        RenderScreenTri(p[0], p[k], p[k + 1], Vector2::Zero, Vector2::Zero, Vector2::Zero, colour, colour, colour,
                        ResourceHandle(), depthOffset, false);
}

// ---- Shapes ----

void Primitives::Spokes(int n, const Vector3& axis)
{
    // The cache compares the axis exactly, so a different n or any change in a component rebuilds
    // vSpokes.
    if (n == nLastSpokes && axis.x == vLastAxis.x && axis.y == vLastAxis.y && axis.z == vLastAxis.z)
        return;
    nLastSpokes = n;
    vLastAxis = axis;
    // The reference switches to y when the axis lies near z, which keeps the cross product away
    // from zero length.
    const Vector3 reference = std::fabs(axis.z) > 0.8f ? Vector3::AxisY : Vector3::AxisZ;
    const Vector3 u = axis.CrossProduct(reference).GetNormalised();
    const Vector3 v = u.CrossProduct(axis).GetNormalised();
    for (int i = 0; i < n; ++i)
    {
        // Spoke i sits at angle 2πi/n in the plane normal to axis, starting along u; for example,
        // n 4 gives u, v, -u and -v.
        const float angle = 2.0f * VEK_PI * float(i) / float(n);
        vSpokes[i] = v * std::sin(angle) + u * std::cos(angle);
    }
}

void Primitives::RenderCircle(const Vector3& centre, const Vector3& axis, float radius, const Vector4& colour,
                              bool outline, int segments)
{
    const int n = ClampSpokes(segments);
    Spokes(n, axis);
    Ring(vBufA, n, centre, radius);
    if (outline)
    {
        Loop(vBufA, n, colour);
        return;
    }
    // A filled circle is a fan of n triangles from each previous rim point through the centre,
    // alpha-sorted and drawn with clipFlag false.
    for (int i = 0; i < n; ++i)
        RenderModelTri(vBufA[(i + n - 1) % n], centre, vBufA[i], colour, colour, colour, true, false);
}

void Primitives::RenderCylinder(const Vector3& p0, const Vector3& p1, float r0, float r1, const Vector4& colour,
                                bool rounded, bool wire, int spokes, int capRings, int bodyRings)
{
    const int n = ClampSpokes(spokes);
    // Caps and body rings are at least 1, so Step never divides by zero.
    const int caps = capRings > 1 ? capRings : 1;
    const int body = bodyRings > 1 ? bodyRings : 1;
    const Vector3 span = p1 - p0;
    const float length = span.Length();
    const Vector3 axis = span.GetNormalised();
    Spokes(n, axis);
    // The ring last made is in *cur; the one before in *prev.
    Vector3* prev = vBufB;
    Vector3* cur = vBufA;
    // next keeps the last ring as *prev and builds the new one in *cur, ready for Link.
    auto next = [&](const Vector3& c, float r) {
        std::swap(prev, cur);
        Ring(cur, n, c, r);
    };

    // The start ring, at p0.
    if (r0 <= 0.0f)
        Ring(cur, n, p0, 0.0f);
    else if (!rounded)
    {
        Ring(prev, n, p0, 0.0f);
        // Flat cap: solid runs only k = caps, a full rim linked to the centre ring as a disc. Wire
        // also loops each smaller ring, and Link then draws spoke lines from the centre to the
        // rim.
        for (int k = wire ? 1 : caps; k <= caps; ++k)
        {
            Ring(cur, n, p0, r0 * Step(k, caps));
            if (wire)
                Loop(cur, n, colour);
        }
        Link(prev, cur, n, colour, wire);
    }
    else
    {
        // The rounded cap starts at the pole r0 behind p0. Ring k has radius f = r0·k/caps and
        // sits sqrt(r0²-f²) behind p0. For example, caps 2 and r0 1 give radius 0.5 about 0.866
        // behind, then the full ring at p0; fmax keeps rounding from producing a negative root.
        Ring(cur, n, p0 - axis * r0, 0.0f);
        for (int k = 1; k <= caps; ++k)
        {
            const float f = r0 * Step(k, caps);
            next(p0 - axis * std::sqrt(std::fmax(r0 * r0 - f * f, 0.0f)), f);
            Link(prev, cur, n, colour, wire);
            if (wire)
                Loop(cur, n, colour);
        }
    }

    // The body: the start ring stays in *prev while the wire loops go into *cur.
    std::swap(prev, cur);
    // Solid builds one ring at p1 and links it as a band. Wire loops each interpolated ring, and
    // since t reaches 1 the last ring is at p1; Link then joins only the start and end rings with
    // straight lines.
    for (int k = wire ? 1 : body; k <= body; ++k)
    {
        const float t = Step(k, body);
        if (!wire)
            Ring(cur, n, p1, r1);
        else
        {
            Ring(cur, n, p0 + axis * (length * t), r0 + (r1 - r0) * t);
            Loop(cur, n, colour);
        }
    }
    Link(prev, cur, n, colour, wire);

    // The end at p1, from the end ring in *cur.
    if (r1 <= 0.0f)
        return;
    // Solid flat end: the centre point becomes *cur, and the band from the end ring to it forms
    // the disc.
    if (!rounded && !wire)
    {
        next(p1, 0.0f);
        Link(prev, cur, n, colour, false);
        return;
    }
    if (!rounded)
    {
        // Wire flat end: loops rings that shrink to radius 0 at k = caps, then draws spoke lines
        // from the end ring in *cur to that centre ring.
        for (int k = 1; k <= caps; ++k)
        {
            Ring(prev, n, p1, r1 * (1.0f - Step(k, caps)));
            Loop(prev, n, colour);
        }
        Link(cur, prev, n, colour, true);
        return;
    }
    // The rounded end mirrors the start cap forward of p1 and ends at the pole p1 + axis·r1, where
    // f reaches 0.
    for (int k = 1; k <= caps; ++k)
    {
        const float f = r1 * (1.0f - Step(k, caps));
        next(p1 + axis * std::sqrt(std::fmax(r1 * r1 - f * f, 0.0f)), f);
        Link(prev, cur, n, colour, wire);
        if (wire)
            Loop(cur, n, colour);
    }
}

void Primitives::SphereTable(int density, float radius)
{
    // Kept when the density matches and the radius is within 0.1 of the last one; the table then
    // keeps the earlier radius's scale.
    if (density == lastdensity && std::fabs(lastradius - radius) - 0.1f < 0.0f)
        return;
    lastdensity = density;
    lastradius = radius;
    // Stores the square root because RenderSphere multiplies two entries for each coordinate. A
    // zero or negative radius is used as it is.
    sqrtrad = radius > 0.0f ? std::sqrt(radius) : radius;
    // X(t) = 1 - 1.344 t^2 + 0.344 t^3 and Y(t) = 1.656 t - 0.312 t^2 - 0.344 t^3 by forward
    // differences with step h = 1 / density.
    const float h = 1.0f / float(density);
    const float h2 = h * h, h3 = h2 * h;
    // The curve runs from (1,0) at t 0 to (0,1) at t 1 and gives about (0.707, 0.707) at t 0.5,
    // approximating a quarter circle.
    Vector2 p(1.0f, 0.0f);
    Vector2 d1(-1.344f * h2 + 0.344f * h3, 1.656f * h - 0.312f * h2 - 0.344f * h3);
    // d1, d2 and d3 are the first three forward differences at t 0: for a t² + b t³ they are a h²
    // + b h³, 2a h² + 6b h³ and 6b h³.
    Vector2 d2(2.0f * -1.344f * h2 + 6.0f * 0.344f * h3, 2.0f * -0.312f * h2 + 6.0f * -0.344f * h3);
    const Vector2 d3(6.0f * 0.344f * h3, 6.0f * -0.344f * h3);
    // Writes density+1 entries, so density must not exceed kMaxDensity.
    for (int i = 0; i <= density; ++i)
    {
        xy[i] = Vector2(p.x * sqrtrad, p.y * sqrtrad);
        p = Vector2(p.x + d1.x, p.y + d1.y);
        d1 = Vector2(d1.x + d2.x, d1.y + d2.y);
        d2 = Vector2(d2.x + d3.x, d2.y + d3.y);
    }
}

void Primitives::RenderSphere(const Vector3& centre, float radius, int density, const Vector4& colour, bool wire,
                              bool alphaSorted)
{
    // A failed assertion (density 17 or more) clamps density to kMaxDensity, and a density below 1
    // draws nothing.
    if (!VEK_ASSERT(density < 17))
        density = kMaxDensity;
    if (density < 1)
        return;
    SphereTable(density, radius);
    const float s = sqrtrad;
    auto emit = [&](const Vector3* tri, const Vector3& sign) {
        Vector3 v[3];
        for (int k = 0; k < 3; ++k)
            v[k] = centre + Vector3(tri[k].x * sign.x, tri[k].y * sign.y, tri[k].z * sign.z);
        // A mirror in an odd number of axes turns the triangle inside out.
        if (sign.x * sign.y * sign.z < 0.0f)
            std::swap(v[1], v[2]);
        if (!wire)
        {
            RenderModelTri(v[0], v[1], v[2], Vector2::Zero, Vector2::Zero, Vector2::Zero, colour, colour, colour,
                           ResourceHandle(), alphaSorted, 0.0f, true);
            return;
        }
        // Wire mode draws each triangle's three edges, so edges shared between triangles are drawn
        // twice.
        for (int k = 0; k < 3; ++k)
            RenderModelLine(v[k], v[(k + 1) % 3], colour, colour, 0.0f, alphaSorted);
    };
    for (int j = 0; j < density; ++j)
        for (int i = 0; i < density; ++i)
        {
            // a and b bound a band in one direction and c and d in the other. Each coordinate is a
            // product of two entries scaled by sqrtrad, so points land at the full radius; for
            // example, radius 4 gives xy[density] = (0, 2) and a pole at z 4.
            const Vector2 a = xy[j], b = xy[j + 1], c = xy[i], d = xy[i + 1];
            const Vector3 ca(c.x * a.x, c.y * a.x, s * a.y), da(d.x * a.x, d.y * a.x, s * a.y);
            const Vector3 cb(c.x * b.x, c.y * b.x, s * b.y), db(d.x * b.x, d.y * b.x, s * b.y);
            const Vector3 tris[2][3] = {{ca, da, cb}, {da, db, cb}};
            // In the last band b is the pole, so cb and db coincide and the second triangle would
            // be degenerate.
            const int count = j == density - 1 ? 1 : 2;
            // The patch covers one octant, and the eight sign patterns mirror it into all of them.
            for (int octant = 0; octant < 8; ++octant)
            {
                const Vector3 sign(octant & 1 ? -1.0f : 1.0f, octant & 2 ? -1.0f : 1.0f, octant & 4 ? -1.0f : 1.0f);
                for (int t = 0; t < count; ++t)
                    emit(tris[t], sign);
            }
        }
}

void Primitives::RenderBox(const Vector3* corners, const Vector4& colour, int mode, bool alphaSorted)
{
    // Solid draws the twelve triangles, BoxWire and BoxCorners walk the twelve edges, and any
    // other mode draws nothing.
    if (mode == BoxSolid)
    {
        for (const auto& t : kBoxTris)
            RenderModelTri(corners[t[0]], corners[t[1]], corners[t[2]], Vector2::Zero, Vector2::Zero, Vector2::Zero,
                           colour, colour, colour, ResourceHandle(), alphaSorted, 0.0f, true);
        return;
    }
    for (const auto& e : kBoxEdges)
    {
        const Vector3& a = corners[e[0]];
        const Vector3& b = corners[e[1]];
        if (mode == BoxWire)
            RenderModelLine(a, b, colour, colour, 0.0f, alphaSorted);
        else if (mode == BoxCorners)
        {
            RenderModelLine(a, a + (b - a) * kBracket, colour, colour, 0.0f, alphaSorted);
            RenderModelLine(b, b + (a - b) * kBracket, colour, colour, 0.0f, alphaSorted);
        }
    }
}

void Primitives::RenderMinMaxBox(const Vector3& a, const Vector3& b, const Vector4& colour, int mode,
                                 bool alphaSorted)
{
    Vector3 corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3(i & 1 ? a.x : b.x, i & 2 ? a.y : b.y, i & 4 ? a.z : b.z);
    RenderBox(corners, colour, mode, alphaSorted);
}

void Primitives::RenderAABB(const AxisAlignedBoundingBox& box, const Vector3& colour, int mode)
{
    // Boxes drawn here are opaque and not alpha-sorted, with the minimum passed as a.
    RenderMinMaxBox(box.m_vecMin, box.m_vecMax, Opaque(colour), mode, false);
}

// ---- Text, state and screen-render mode ----

void Primitives::PrintString(const char* text, const Vector3& colour, int x, int y)
{
    // Without yFlipped, y is turned around; for example, with view height 480, y 0 prints at row
    // 479.
    RS::PrintString(text, x, T::yFlipped ? y : T::viewHeight - 1 - y, colour);
}

void Primitives::EnableMaterialState(const ResourceHandle& material, bool alphaSorted)
{
    // Unlike Blanking, this leaves the state on and does not restore it, and it clears the dynamic
    // layers first.
    T::ClearDynamicLayers();
    MaterialState state;
    state.m_nMatCount = 1;
    state.m_ahMat[0] = material;
    state.m_dwFlags = alphaSorted ? MaterialState::AlphaSorted : 0;
    T::EnableMaterialState(state, true);
}

void Primitives::BeginScreenRender(int width, int height)
{
    // A zero width or height takes the current viewport size.
    if (width == 0 || height == 0)
    {
        width = T::viewWidth;
        height = T::viewHeight;
    }
    // Only one level is saved, so a second BeginScreenRender before EndScreenRender overwrites the
    // saved view.
    sm_nOldViewWidth = T::viewWidth;
    sm_nOldViewHeight = T::viewHeight;
    sm_oldViewMat = T::world2viewPreFlip;
    sm_fOldNear = T::nearDist;
    sm_oldModelPos = T::model2world;
    sm_bOrtho = T::ortho;
    sm_fOrthoSize = T::orthoSize;

    // pixels shifts x by -width/2 and maps y to height/2 - y; with 640 by 480, pixel (0,0) lands
    // at (-320, 240). orthoSize is set to half the width to match.
    Matrix4 pixels;
    pixels.Identity();
    pixels.m14 = -0.5f * float(width);
    pixels.m22 = -1.0f;
    pixels.m24 = 0.5f * float(height);
    T::SetViewMatrix(pixels);
    T::nearDist = 0.0f;
    T::SetViewPort(T::viewX, T::viewY, width, height);
    T::orthoSize = 0.5f * float(width);
    T::SetOrthoProjection();
    T::SetModelPos(nullptr, true, true, false);
}

void Primitives::EndScreenRender()
{
    // viewX and viewY are not saved, so the current ones stay. The projection kind follows the
    // saved ortho flag.
    T::SetViewMatrix(sm_oldViewMat);
    T::nearDist = sm_fOldNear;
    T::SetViewPort(T::viewX, T::viewY, sm_nOldViewWidth, sm_nOldViewHeight);
    T::orthoSize = sm_fOrthoSize;
    if (sm_bOrtho)
        T::SetOrthoProjection();
    else
        T::SetPerspProjection();
    T::SetModelPos(&sm_oldModelPos, true, true, false);
}

void Primitives::SetModelPos(const Matrix3* m)
{
    // Passes m through with all three flags false; IdentityModelPos does the same with nullptr.
    T::SetModelPos(m, false, false, false);
}

void Primitives::IdentityModelPos()
{
    T::SetModelPos(nullptr, false, false, false);
}

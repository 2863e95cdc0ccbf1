// The drawing modes of particles and the trails of point and line particles. A mode builds the
// primitives of one particle from its place, size at its age, rotation, texture cell and colour.
// The unclipped form hands projected primitives straight to the renderer, for systems wholly in
// view; the clipped form drops a primitive whose corners all lie outside one clip plane and lets
// the renderer clip the rest. The oriented modes give their corners in the particle's own frame
// (z along its orientation normal), which they make the renderer's model position.

#include <cmath>

#include "Common/anim/AnimObjectRequester.h"
#include "Common/anim/Skeleton.h"
#include "Common/geometry/GeometryModelContext.h"
#include "Common/math/Color.h"
#include "Common/math/CompressedNormal.h"
#include "Common/particles/Particle.h"
#include "Common/particles/ParticleStage.h"
#include "Common/particles/ParticleSystemParms.h"
#include "Common/render/CameraFacing.h"
#include "Common/render/Transformer.h"
#include "Common/scene/Entity.h"

namespace
{
using SP = ParticleStageParms;
using T = Transformer;

constexpr f32 kQuarterTurn = 0.7853982f;        // the turn of a square's corners from its sides
constexpr f32 kHalfDiagonal = 0.70710677f;      // half the diagonal of a unit square
constexpr f32 kTriCentreShift = 0.23570278f;    // a triangle's centre from its square's centre, per size
constexpr f32 kMinVelocity2 = 0.0001f;          // slower particles face their random normal
constexpr f32 kMarkerSize = 50.0f;              // pixels
constexpr u32 kAllClipPlanes = 63;

// One corner of a primitive: its projected position, texture coordinates and colour.
struct Vertex
{
    Vector4 pos;
    Vector2 uv;
    Vector4 colour;
};

Vertex At(const Vector3& p, const Vector2& uv, const Vector4& colour)
{
    return Vertex{CameraFacing::ToScreen(p), uv, colour};
}

// Fills clip-list entries 0..n-1 with the positions and their outcodes; false when all lie
// outside one plane.
bool SeenInClipList(const Vertex* const* v, int n)
{
    u32 allOut = ~0u;
    for (int k = 0; k < n; ++k)
    {
        ClipVertex& cv = T::clipList[k];
        cv.pos = v[k]->pos;
        T::outcodeFunc(cv.pos, cv);
        allOut &= cv.outcode;
    }
    return allOut == 0;
}

// One triangle, with every corner in the first corner's colour when flat.
void DrawTri(const Vertex& a, const Vertex& b, const Vertex& c, bool bCull, bool bFlat, bool bClipped)
{
    if (!bClipped)
    {
        T::RenderUnClippedTri(a.pos, b.pos, c.pos, a.uv, b.uv, c.uv, a.colour, b.colour, c.colour, bCull, bFlat);
        return;
    }
    const Vertex* v[3] = {&a, &b, &c};
    if (!SeenInClipList(v, 3))
        return;
    for (int k = 0; k < 3; ++k)
        T::clipList[k].Set(v[k]->pos, bFlat ? a.colour : v[k]->colour, v[k]->uv);
    T::RenderClippedTri(bCull, false, bCull);
}

// One line; the clipped form interpolates no texture coordinates.
void DrawLine(const Vertex& a, const Vertex& b, bool bFlat, bool bClipped)
{
    if (!bClipped)
    {
        T::RenderUnClippedLine(a.pos, b.pos, a.uv, b.uv, a.colour, b.colour, bFlat);
        return;
    }
    const Vertex* v[2] = {&a, &b};
    if (!SeenInClipList(v, 2))
        return;
    for (int k = 0; k < 2; ++k)
        T::clipList[k].Set(v[k]->pos, v[k]->colour, v[k]->uv);
    T::RenderClippedLine(false, bFlat, true);
}

// The particle's colour, and the same with no alpha (the transparent end of a trail).
Vector4 Faded(const Vector4& c)
{
    return Vector4(c.x, c.y, c.z, 0.0f);
}

int CellColumn(const Particle& p)
{
    return int((p.m_Flags >> Particle::CELL_COLUMN_SHIFT) & Particle::CELL_MASK);
}

int CellRow(const Particle& p)
{
    return int((p.m_Flags >> Particle::CELL_ROW_SHIFT) & Particle::CELL_MASK);
}

// The direction the oriented modes face: along the velocity (or, too slow, the random normal),
// or the random normal.
Vector3 OrientationNormal(const Particle& p, u32 look)
{
    if ((look & SP::RF_ALONG_VELOCITY) && p.m_vVel.DotProduct(p.m_vVel) >= kMinVelocity2)
        return p.m_vVel.GetNormalised();
    return CompressedNormal::GetNormal(p.m_nNormal < CompressedNormal::N_PER_CUBE ? p.m_nNormal : 0);
}

// The particle's frame: z along its orientation normal, at its position.
Matrix3 ParticleFrame(const Particle& p, u32 look)
{
    Matrix3 frame = Matrix3::I;
    frame.FromZAxisNormal(OrientationNormal(p, look));
    frame.SetTranslation(p.m_vPos);
    return frame;
}

// A particle drawn in its own frame: its drawn size, and the cosine and sine of its turn with an
// eighth of a turn more, which turns a square's sides to its corners.
struct InFrame
{
    f32 size, cs, sn;
};

// Makes the particle's frame the renderer's model frame.
InFrame PlaceInFrame(const ParticleStage::RenderContext& ctx, const Particle& p)
{
    const Matrix3 frame = ParticleFrame(p, ctx.m_pParms->m_RenderFlags.m_dwFlags);
    T::SetModelPos(&frame, false, false, false);
    const f32 a = p.m_fRotation + kQuarterTurn;
    return InFrame{ParticleStage::DrawnSize(*ctx.m_pParms, p, ctx.m_fAge), std::cos(a), std::sin(a)};
}

// The rotation part of the renderer's camera matrix.
Matrix3 ViewRotation()
{
    Matrix3 m = Matrix3::I;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.m[i][j] = T::world2view.m[i][j];
    return m;
}

// The ends of a line particle: its direction times its size, centred on it.
void LineEnds(const Particle& p, f32 size, Vector3& a, Vector3& b)
{
    const Vector3 half = p.m_vDirection * (0.5f * size);
    a = p.m_vPos - half;
    b = p.m_vPos + half;
}
}

// ---------------------------------------------------------------------------------------------
// Camera-facing shapes, drawn by the renderer

void ParticleStage::RenderTriBillboard(RenderContext& ctx, Particle& p)
{
    const bool bScreen = ctx.m_pParms->m_RenderFlags.TestFlags(SP::RF_SCREEN_SIZE);
    T::RenderTriBillboard(p.m_vPos, DrawnSize(*ctx.m_pParms, p, ctx.m_fAge), bScreen, p.m_fRotation, ctx.m_vColor,
                          ctx.m_fCellSize, CellColumn(p), CellRow(p), ctx.m_bTriTexUnflipped, -1.0f);
}

void ParticleStage::RenderTriBillboardClipped(RenderContext& ctx, Particle& p)
{
    const bool bScreen = ctx.m_pParms->m_RenderFlags.TestFlags(SP::RF_SCREEN_SIZE);
    T::RenderTriBillboardClipped(p.m_vPos, DrawnSize(*ctx.m_pParms, p, ctx.m_fAge), bScreen, p.m_fRotation,
                                 ctx.m_vColor, ctx.m_fCellSize, CellColumn(p), CellRow(p), ctx.m_bTriTexUnflipped,
                                 -1.0f);
}

void ParticleStage::RenderBillboard(RenderContext& ctx, Particle& p)
{
    const bool bScreen = ctx.m_pParms->m_RenderFlags.TestFlags(SP::RF_SCREEN_SIZE);
    T::RenderBillboard(p.m_vPos, DrawnSize(*ctx.m_pParms, p, ctx.m_fAge), bScreen, p.m_fRotation, ctx.m_vColor,
                       ctx.m_fCellSize, CellColumn(p), CellRow(p), -1.0f);
}

void ParticleStage::RenderBillboardClipped(RenderContext& ctx, Particle& p)
{
    const bool bScreen = ctx.m_pParms->m_RenderFlags.TestFlags(SP::RF_SCREEN_SIZE);
    T::RenderBillboardClipped(p.m_vPos, DrawnSize(*ctx.m_pParms, p, ctx.m_fAge), bScreen, p.m_fRotation,
                              ctx.m_vColor, ctx.m_fCellSize, CellColumn(p), CellRow(p), -1.0f);
}

void ParticleStage::RenderCrossPlanes(RenderContext& ctx, Particle& p)
{
    const f32 s = DrawnSize(*ctx.m_pParms, p, ctx.m_fAge);
    T::RenderCrossPlanes(p.m_vPos, Vector3(s, s, s), p.m_fRotation, ctx.m_vColor, ctx.m_fCellSize, CellColumn(p),
                         CellRow(p));
}

void ParticleStage::RenderCrossPlanesClipped(RenderContext& ctx, Particle& p)
{
    const f32 s = DrawnSize(*ctx.m_pParms, p, ctx.m_fAge);
    T::RenderCrossPlanesClipped(p.m_vPos, Vector3(s, s, s), p.m_fRotation, ctx.m_vColor, ctx.m_fCellSize,
                                CellColumn(p), CellRow(p));
}

void ParticleStage::RenderNoModel(RenderContext&, Particle& p)
{
    // Marks where the particles of a stage whose look names no drawing mode are.
    T::RenderTriBillboardClipped(p.m_vPos, kMarkerSize, true, 0.0f, StdColor::MagentaAlpha, 1.0f, 0, 0, true, -1.0f);
}

// ---------------------------------------------------------------------------------------------
// Shapes in the particle's frame

void ParticleStage::WorldTri(RenderContext& ctx, Particle& p, bool bClipped)
{
    const auto [s, cs, sn] = PlaceInFrame(ctx, p);
    const f32 k1 = kTriCentreShift * s, k2 = kHalfDiagonal * 0.5f * s;
    // A right isosceles triangle with legs of half the size, its right angle at the second
    // corner; the whole texture square, cut along its diagonal.
    const Vector4& c = ctx.m_vColor;
    const Vertex v0 = At(Vector3(-k2 * cs - k1 * sn, -k2 * sn + k1 * cs, 0.0f), Vector2(0.0f, 0.0f), c);
    const Vertex v1 = At(Vector3((k2 - k1) * sn, (k1 - k2) * cs, 0.0f),
                         ctx.m_bTriTexUnflipped ? Vector2(1.0f, 0.0f) : Vector2(0.0f, 1.0f), c);
    const Vertex v2 = At(Vector3(k2 * cs - k1 * sn, k2 * sn + k1 * cs, 0.0f), Vector2(1.0f, 1.0f), c);
    DrawTri(v0, v1, v2, true, true, bClipped);
}

void ParticleStage::RenderWorldTri(RenderContext& ctx, Particle& p)
{
    WorldTri(ctx, p, false);
}

void ParticleStage::RenderWorldTriClipped(RenderContext& ctx, Particle& p)
{
    WorldTri(ctx, p, true);
}

void ParticleStage::WorldQuad(RenderContext& ctx, Particle& p, bool bClipped)
{
    const auto [s, cs, sn] = PlaceInFrame(ctx, p);
    // A square of half the size, turned by the rotation, showing the particle's cell.
    const f32 h = kHalfDiagonal * 0.5f * s;
    const f32 ua = ctx.m_fCellSize * f32(CellColumn(p)), va = ctx.m_fCellSize * f32(CellRow(p));
    const f32 ub = ua + ctx.m_fCellSize, vb = va + ctx.m_fCellSize;
    const Vector4& c = ctx.m_vColor;
    const Vertex q0 = At(Vector3(-h * cs, -h * sn, 0.0f), Vector2(ua, va), c);
    const Vertex q1 = At(Vector3(h * sn, -h * cs, 0.0f), Vector2(ub, va), c);
    const Vertex q2 = At(Vector3(h * cs, h * sn, 0.0f), Vector2(ub, vb), c);
    const Vertex q3 = At(Vector3(-h * sn, h * cs, 0.0f), Vector2(ua, vb), c);
    DrawTri(q0, q1, q2, true, true, bClipped);
    DrawTri(q0, q2, q3, true, true, bClipped);
}

void ParticleStage::RenderWorldQuad(RenderContext& ctx, Particle& p)
{
    WorldQuad(ctx, p, false);
}

void ParticleStage::RenderWorldQuadClipped(RenderContext& ctx, Particle& p)
{
    WorldQuad(ctx, p, true);
}

void ParticleStage::Flap(RenderContext& ctx, Particle& p, bool bClipped)
{
    const u32 look = ctx.m_pParms->m_RenderFlags.m_dwFlags;
    // Facing the camera, or along the particle's orientation.
    Matrix3 frame = (look & SP::RF_FACE_CAMERA) ? ViewRotation() : ParticleFrame(p, look);
    frame.SetTranslation(p.m_vPos);
    T::SetModelPos(&frame, false, false, false);
    // The phase folds to a triangle wave: the wings swing from -A/2 to +A/2 and back.
    f32 phase = p.m_fRotation;
    if (phase > 0.5f)
        phase = 1.0f - phase;
    const f32 swing = ctx.m_pParms->m_fFlapAngle;
    const f32 theta = 2.0f * phase * swing - 0.5f * swing;
    const f32 w = kHalfDiagonal * kHalfDiagonal * 0.5f * DrawnSize(*ctx.m_pParms, p, ctx.m_fAge);
    const f32 x = w * std::cos(theta), y = w * std::sin(theta);
    const Vector4& c = ctx.m_vColor;
    const Vector3 h0(0.0f, 0.0f, -w), h1(0.0f, 0.0f, w);
    const Vector3 la(-x, y, -w), lb(-x, y, w), ra(x, y, -w), rb(x, y, w);
    // Each wing takes its half of the texture, hinged at u = 0.5.
    DrawTri(At(la, Vector2(0.0f, 0.0f), c), At(h0, Vector2(0.5f, 0.0f), c), At(h1, Vector2(0.5f, 1.0f), c), true, true,
            bClipped);
    DrawTri(At(la, Vector2(0.0f, 0.0f), c), At(h1, Vector2(0.5f, 1.0f), c), At(lb, Vector2(0.0f, 1.0f), c), true, true,
            bClipped);
    DrawTri(At(ra, Vector2(1.0f, 0.0f), c), At(h1, Vector2(0.5f, 1.0f), c), At(h0, Vector2(0.5f, 0.0f), c), true, true,
            bClipped);
    DrawTri(At(ra, Vector2(1.0f, 0.0f), c), At(rb, Vector2(1.0f, 1.0f), c), At(h1, Vector2(0.5f, 1.0f), c), true, true,
            bClipped);
}

void ParticleStage::RenderFlap(RenderContext& ctx, Particle& p)
{
    Flap(ctx, p, false);
}

void ParticleStage::RenderFlapClipped(RenderContext& ctx, Particle& p)
{
    Flap(ctx, p, true);
}

// ---------------------------------------------------------------------------------------------
// Shapes in world space

void ParticleStage::RenderStabClipped(RenderContext& ctx, Particle& p)
{
    // A spike from the birth position, widening to the particle's size at the particle, its
    // width across the line on screen.
    const Vector4 base = CameraFacing::ToScreen(p.m_vPos);
    const Vector4 tip = CameraFacing::ToScreen(p.m_vAnchor);
    Vector2 across(base.y / base.w - tip.y / tip.w, tip.x / tip.w - base.x / base.w);
    across.Normalise();
    const f32 h = CameraFacing::ScreenScale(base) * DrawnSize(*ctx.m_pParms, p, ctx.m_fAge);
    const Vector4 offset(h * across.x, h * across.y, 0.0f, 0.0f);
    const Vector4& c = ctx.m_vColor;
    const Vertex t{tip, Vector2(0.0f, 0.0f), c};
    const Vertex b1{Vector4(base.x + offset.x, base.y + offset.y, base.z, base.w), Vector2(1.0f, 0.0f), c};
    const Vertex b2{Vector4(base.x - offset.x, base.y - offset.y, base.z, base.w), Vector2(1.0f, 1.0f), c};
    DrawTri(t, b1, b2, false, false, true);
}

void ParticleStage::RenderPoint(RenderContext& ctx, Particle& p)
{
    T::RenderPoint(p.m_vPos, ctx.m_vColor);
}

void ParticleStage::Line(RenderContext& ctx, Particle& p, bool bClipped)
{
    Vector3 a, b;
    LineEnds(p, DrawnSize(*ctx.m_pParms, p, ctx.m_fAge), a, b);
    DrawLine(At(a, Vector2(0.0f, 0.0f), ctx.m_vColor), At(b, Vector2(0.0f, 0.0f), ctx.m_vColor), true, bClipped);
}

void ParticleStage::RenderLine(RenderContext& ctx, Particle& p)
{
    Line(ctx, p, false);
}

void ParticleStage::RenderLineClipped(RenderContext& ctx, Particle& p)
{
    Line(ctx, p, true);
}

void ParticleStage::RenderMesh(RenderContext& ctx, Particle& p)
{
    Entity* entity = ctx.m_hMeshEntity.Ptr();
    const ParticleStageParms& sp = *ctx.m_pParms;
    // No mesh, or one the skeleton does not have: nothing to draw.
    if (!entity || p.m_nMesh == Particle::kNoMesh || !Skeletons.Valid(sp.m_nSkeleton) ||
        int(p.m_nMesh) >= Skeletons[sp.m_nSkeleton].MeshSets.Count())
        return;
    const u32 look = sp.m_RenderFlags.m_dwFlags;
    // The mesh's forward (-y) at the camera, or along the particle's orientation.
    Quat q;
    q.FromNegYAxisNormal((look & SP::RF_FACE_CAMERA) ? -T::viewDir : OrientationNormal(p, look));
    AnimObjectRequester request{};
    request.m_dwFlags = AnimObjectRequester::MeshSet | AnimObjectRequester::Scale;
    request.m_iMeshSet = p.m_nMesh;
    request.m_fScale = DrawnSize(sp, p, ctx.m_fAge);
    entity->RequestAnimObject(request);
    entity->SetBasePose(Pose(p.m_vPos, q));
    // The entity is in no scene, which its own Render would ask for: its models are drawn
    // straight, clipped.
    GeometryModelContext drawn;
    drawn.clipflags = kAllClipPlanes;
    entity->RenderSkeleton(drawn);
}

// ---------------------------------------------------------------------------------------------
// Trails: where the particle was a blur step ago, fading to nothing

void ParticleStage::RenderBlurPointClipped(RenderContext& ctx, Particle& p)
{
    const Vector3 tail = p.m_vPos - p.m_vVel * ctx.m_pParms->m_fBlurStep;
    DrawLine(At(p.m_vPos, Vector2(0.0f, 0.0f), ctx.m_vColor), At(tail, Vector2(0.0f, 0.0f), Faded(ctx.m_vColor)),
             false, true);
}

void ParticleStage::RenderThinBlurLineClipped(RenderContext& ctx, Particle& p)
{
    Vector3 a, b;
    LineEnds(p, DrawnSize(*ctx.m_pParms, p, ctx.m_fAge), a, b);
    const Vector3 tail = p.m_vPos - p.m_vVel * ctx.m_pParms->m_fBlurStep;
    const Vector4& c = ctx.m_vColor;
    DrawTri(At(a, Vector2(0.0f, 0.0f), c), At(b, Vector2(0.0f, 1.0f), c), At(tail, Vector2(1.0f, 1.0f), Faded(c)), false,
            false, true);
}

void ParticleStage::RenderBlurLineClipped(RenderContext& ctx, Particle& p)
{
    Vector3 a, b;
    LineEnds(p, DrawnSize(*ctx.m_pParms, p, ctx.m_fAge), a, b);
    const Vector3 back = p.m_vVel * ctx.m_pParms->m_fBlurStep;
    const Vector4& c = ctx.m_vColor;
    const Vector4 c0 = Faded(c);
    // The band the line swept over the blur step.
    const Vertex va = At(a, Vector2(0.0f, 0.0f), c);
    const Vertex vbTail = At(b - back, Vector2(1.0f, 1.0f), c0);
    DrawTri(va, At(b, Vector2(0.0f, 1.0f), c), vbTail, false, false, true);
    DrawTri(va, vbTail, At(a - back, Vector2(1.0f, 0.0f), c0), false, false, true);
}

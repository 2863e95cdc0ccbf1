// Camera-facing strips of Transformer: one segment of a strip at a time, its quad widened across
// the projected segment so that it faces the viewer, with widths, colours (optionally lit),
// texture coordinates that run on from segment to segment and corners that joints share through
// the context's offset slots.

#include "Common/render/CameraFacing.h"
#include "Common/render/FacingLineContext.h"
#include "Common/render/Lighter.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Transformer.h"

namespace
{
using namespace CameraFacing;
using T = Transformer;

// Corner order A+, B+, B-, A-; the 3-D triangles and the screen ones (opposite winding), each
// along either diagonal.
const Triangle kModelTris[2][2] = {{{0, 2, 1}, {0, 3, 2}}, {{0, 3, 1}, {1, 3, 2}}};
const Triangle kScreenTris[2][2] = {{{0, 1, 2}, {0, 2, 3}}, {{0, 1, 3}, {1, 2, 3}}};

// With the context's "texture given" the coordinates of the segment before are drawn again.
Vector2 sm_aLastUV[2] = {Vector2::Zero, Vector2::Zero};

// The colours at both points (steps shared by both modes); dir is the unit direction a to b.
void Colours(const Vector3& a, const Vector3& b, const Vector3& dir, FacingLineContext& context)
{
    if (!context.m_bLit)
    {
        context.m_vLitStartColour = context.m_vStartColour;
        context.m_vLitEndColour = context.m_vEndColour;
        return;
    }
    const Vector3 n = dir.CrossProduct(dir.CrossProduct(T::viewDir).GetNormalised());
    if (!context.m_bContinueColour)
        Lighter::LightCalculate(&a, &n, &context.m_vStartColour, &context.m_vLitStartColour, nullptr, 0.0f);
    else
        context.m_vLitStartColour = context.m_vLitEndColour;
    Lighter::LightCalculate(&b, &n, &context.m_vEndColour, &context.m_vLitEndColour, nullptr, 0.0f);
}

// The ends after caps and the length of texture they span, in frames; false when the segment has
// no length.
bool Ends(const Vector3& a, const Vector3& b, FacingLineContext& context, Vector3& e0, Vector3& e1, float& span)
{
    const Vector3 d = b - a;
    if (!context.m_bLengthGiven)
        context.m_fLength = d.Length();
    if (context.m_fLength == 0.0f || d.DotProduct(d) == 0.0f)
        return false;
    const Vector3 dir = d / context.m_fLength;
    Colours(a, b, dir, context);
    e0 = a;
    e1 = b;
    float covered = context.m_fLength;
    if (context.m_bCaps)
    {
        e0 = a - dir * context.m_fStartWidth;
        e1 = b + dir * context.m_fEndWidth;
        covered += context.m_fStartWidth + context.m_fEndWidth;
    }
    span = covered / context.m_fRepeatLength;
    return true;
}

// Moves a screen-mode end in depth: by the bias, or to the fixed depth.
void MoveInDepth(Vector4& p, const FacingLineContext& context)
{
    if (!context.m_bBiasDepth)
    {
        PinDepth(p, context.m_fDepth);
        return;
    }
    float rw = 1.0f / p.w;
    T::ModelBias(p, rw, context.m_fDepth);
}

// p moved by sign x o on x and y.
Vector4 Offset(const Vector4& p, const Vector2& o, float sign)
{
    return Vector4(p.x + sign * o.x, p.y + sign * o.y, p.z, p.w);
}

// The homogeneous corners A+, B+, B-, A- about the projected ends pa and pb.
void Widen(const Vector4& pa, const Vector4& pb, FacingLineContext& context, Vector4* corners)
{
    Vector2 side(pb.y / pb.w - pa.y / pa.w, pa.x / pa.w - pb.x / pb.w);
    side.Normalise();
    const float ka = context.m_fStartWidth * ScreenScale(pa);
    const Vector2 oa = context.m_pStartOffset ? *context.m_pStartOffset : Vector2(side.x * ka, side.y * ka);
    Vector2 ob;
    if (context.m_pEndOffset && !context.m_bNewEndOffset)
        ob = *context.m_pEndOffset;
    else
    {
        const float kb = context.m_fEndWidth * ScreenScale(pb);
        ob = Vector2(side.x * kb, side.y * kb);
        if (context.m_pEndOffset)
            *context.m_pEndOffset = ob;
    }
    corners[0] = context.m_bOneSided ? pa : Offset(pa, oa, 1.0f);
    corners[1] = context.m_bOneSided ? pb : Offset(pb, ob, 1.0f);
    corners[2] = Offset(pb, ob, -1.0f);
    corners[3] = Offset(pa, oa, -1.0f);
}

// The texture coordinates of A+ and B- (unless the caller's are kept), running u on.
void TexCoords(const FacingLineContext& context, float span, Vector2* uv)
{
    if (context.m_bTextureGiven)
    {
        uv[0] = sm_aLastUV[0];
        uv[1] = sm_aLastUV[1];
        return;
    }
    const float frame = context.m_fFrameSize;
    float uA = frame * float(context.m_nFrameX);
    if (context.m_pRunningU)
        uA += *context.m_pRunningU;
    const float vA = frame * float(context.m_nFrameY);
    uv[0] = Vector2(uA, vA);
    uv[1] = Vector2(uA + frame * span, vA + frame);
    if (context.m_pRunningU)
        *context.m_pRunningU = uv[1].x;
    sm_aLastUV[0] = uv[0];
    sm_aLastUV[1] = uv[1];
}

// Texture coordinates and colours of the four corners from the pairs of A+ and B-.
template <class Position>
void Dress(Corner<Position>* corners, const Vector2* uv, const FacingLineContext& context)
{
    corners[0].uv = uv[0];
    corners[1].uv = Vector2(uv[1].x, uv[0].y);
    corners[2].uv = uv[1];
    corners[3].uv = Vector2(uv[0].x, uv[1].y);
    const Vector4& start = context.m_vLitStartColour;
    const Vector4& end = context.m_vLitEndColour;
    corners[0].colour = start;
    corners[1].colour = end;
    corners[2].colour = Vector4(end.r, end.g, end.b, context.m_bFadeEdges ? 0.0f : context.m_vEndColour.a);
    corners[3].colour = Vector4(start.r, start.g, start.b, context.m_bFadeEdges ? 0.0f : context.m_vStartColour.a);
}

void FacingLine(const Vector3& a, const Vector3& b, FacingLineContext& context, bool clipped)
{
    Vector2 uv[2];
    const int diagonal = context.m_bOtherDiagonal ? 1 : 0;
    if (!RendererSupport::bScreenMode)
    {
        Vector3 points[4];
        if (!T::FacingLineSetupWorld(a, b, context, points, uv))
            return;
        ModelCorner corners[4];
        for (int i = 0; i < 4; ++i)
            corners[i].pos = points[i];
        Dress(corners, uv, context);
        DrawModel(corners, kModelTris[diagonal], 2, false);
        return;
    }
    Vector4 points[4];
    if (!T::FacingLineSetup(a, b, context, points, uv))
        return;
    ScreenCorner corners[4];
    for (int i = 0; i < 4; ++i)
        corners[i].pos = points[i];
    Dress(corners, uv, context);
    DrawScreen(corners, 4, kScreenTris[diagonal], 2, false, clipped);
}
}

bool Transformer::FacingLineSetupWorld(const Vector3& a, const Vector3& b, FacingLineContext& context,
                                       Vector3* corners, Vector2* uv)
{
    Vector3 e0, e1;
    float span;
    if (!Ends(a, b, context, e0, e1, span))
        return false;
    Vector4 screen[4];
    Widen(ToScreen(e0), ToScreen(e1), context, screen);
    for (int i = 0; i < 4; ++i)
        corners[i] = ToModel(screen[i]);
    TexCoords(context, span, uv);
    return true;
}

bool Transformer::FacingLineSetup(const Vector3& a, const Vector3& b, FacingLineContext& context, Vector4* corners,
                                  Vector2* uv)
{
    Vector3 e0, e1;
    float span;
    if (!Ends(a, b, context, e0, e1, span))
        return false;
    Vector4 pa = ToScreen(e0), pb = ToScreen(e1);
    MoveInDepth(pa, context);
    MoveInDepth(pb, context);
    Widen(pa, pb, context, corners);
    TexCoords(context, span, uv);
    return true;
}

void Transformer::ModelBias(Vector4& p, float& rw, float bias)
{
    float z = p.z * rw;
    if (z > 0.0f)
        z = z > bias ? z - bias : 0.0f;
    const float w = ortho ? z * depth : -nearDist / (z / fProjQ - 1.0f);
    const float scale = w * rw;
    p.x *= scale;
    p.y *= scale;
    p.z = z * w;
    p.w = w;
    rw = w != 0.0f ? 1.0f / w : 1.0f;
}

void Transformer::RenderFacingLineEx(const Vector3& a, const Vector3& b, FacingLineContext& context)
{
    FacingLine(a, b, context, false);
}

void Transformer::RenderFacingLineClippedEx(const Vector3& a, const Vector3& b, FacingLineContext& context)
{
    FacingLine(a, b, context, true);
}

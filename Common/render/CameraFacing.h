#pragma once
// What billboards, cross planes and camera-facing strips share: the turn of a primitive in the
// view plane, texture frames, the conversions between model space and homogeneous screen space,
// the depth a screen-mode primitive is pinned to, and the drawing of their corners as triangles
// in either mode.

#include "Common/math/Vector.h"

namespace CameraFacing
{
// The part of a texture covered by frame (x, y) of side size.
struct TexFrame
{
    f32 uLo, uHi, vLo, vHi;
};
TexFrame Frame(float size, int x, int y);

// s and c of rotation + pi / 4; rotation exactly 0 needs no sine or cosine.
void Turn(float rotation, float& s, float& c);

// model2screen x (p, 1).
Vector4 ToScreen(const Vector3& p);
// x, y and z of screen2model x p.
Vector3 ToModel(const Vector4& p);
// Homogeneous x or y units per world unit at the screen point p (pixels times w).
float ScreenScale(const Vector4& p);
// A size in pixels as world units at the depth of model-space point pos.
float PixelsToWorld(const Vector3& pos, float pixels);
// Moves p along its line of sight to w = depth x Transformer::depth, keeping its pixel; a
// negative depth leaves p alone.
void PinDepth(Vector4& p, float depth);

// A corner in model space or in homogeneous screen space, with what it is drawn with.
template <class Position>
struct Corner
{
    Position pos;
    Vector2 uv;
    Vector4 colour;
};
using ModelCorner = Corner<Vector3>;
using ScreenCorner = Corner<Vector4>;

// Triangles by corner index.
typedef int Triangle[3];

// Draws the triangles through RenderTri (flat: the first corner's colour everywhere).
void DrawModel(const ModelCorner* corners, const Triangle* tris, int count, bool flat);
// Draws the triangles of screen-space corners, never culled: straight through
// RenderUnClippedTri, or, with clipped, dropped when every corner lies outside one plane and
// otherwise each through the clip list and RenderClippedTri.
void DrawScreen(const ScreenCorner* corners, int cornerCount, const Triangle* tris, int count, bool flat,
                bool clipped);
}

#pragma once
// Immediate-mode drawing of shapes that are not models: coloured or textured lines, triangles and
// quads in model space or in the pixels of the screen-render view, screen markers, circles,
// cylinders, cones and capsules, spheres, boxes and debug text; and the screen-render mode in
// which overlays are drawn in pixel coordinates under an orthographic view. Everything goes
// through the Transformer's line and triangle emitters. Callers are the user interface, the
// scene's portal and shadow drawing and debug displays. Main thread only: the shape buffers and
// the saved screen-render state are shared statics.

#include "Common/math/Bounds.h"
#include "Common/math/Matrix.h"
#include "Common/math/Vector.h"
#include "Common/render/MaterialState.h"
#include "Common/resource/Resource.h"

class Primitives
{
public:
    // Start and stop with the scene system; no drawing depends on work done in them.
    static void Init() {}
    static void Terminate() {}

    // ---- Base emitters ----
    // Screen emitters take x and y in pixels of the screen-render view and z as a fraction of the
    // depth range; model emitters take model-space points. A null material draws colour only.
    // While sm_bMaterialBlanking is set each emitter enables its own state (sorted when
    // alphaSorted) around the drawing and restores the caller's afterwards; otherwise it draws
    // with the state enabled and ignores the material. The depth offset (moves the primitive
    // nearer) and the clip flag act in screen mode only.

    static void RenderScreenLine(const Vector3& p0, const Vector3& p1, const Vector4& c0, const Vector4& c1,
                                 float depthOffset, bool alphaSorted);
    static void RenderModelLine(const Vector3& p0, const Vector3& p1, const Vector4& c0, const Vector4& c1,
                                float depthOffset, bool alphaSorted);
    static void RenderScreenTri(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector2& uv0,
                                const Vector2& uv1, const Vector2& uv2, const Vector4& c0, const Vector4& c1,
                                const Vector4& c2, const ResourceHandle& material, float depthOffset, bool clipFlag,
                                bool alphaSorted);
    // Opaque colours (alpha 0.998), never sorted.
    static void RenderScreenTri(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector2& uv0,
                                const Vector2& uv1, const Vector2& uv2, const Vector3& c0, const Vector3& c1,
                                const Vector3& c2, const ResourceHandle& material, float depthOffset, bool clipFlag);
    static void RenderModelTri(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector2& uv0,
                               const Vector2& uv1, const Vector2& uv2, const Vector4& c0, const Vector4& c1,
                               const Vector4& c2, const ResourceHandle& material, bool alphaSorted, float depthOffset,
                               bool clipFlag);
    // The untextured triangle: no material, texture coordinates (0, 0), no depth offset.
    static void RenderModelTri(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector4& c0,
                               const Vector4& c1, const Vector4& c2, bool alphaSorted, bool clipFlag);
    // Quads are the triangles (p0, p1, p2) and (p0, p2, p3).
    static void RenderScreenQuad(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3,
                                 const Vector2& uv0, const Vector2& uv1, const Vector2& uv2, const Vector2& uv3,
                                 const Vector4& c0, const Vector4& c1, const Vector4& c2, const Vector4& c3,
                                 const ResourceHandle& material, bool clipFlag, bool alphaSorted);
    // One colour for every corner.
    static void RenderScreenQuad(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3,
                                 const Vector2& uv0, const Vector2& uv1, const Vector2& uv2, const Vector2& uv3,
                                 const Vector4& colour, const ResourceHandle& material, bool clipFlag,
                                 bool alphaSorted);
    // One colour and the whole texture: p0 (0, 0), p1 (1, 0), p2 (1, 1), p3 (0, 1).
    static void RenderScreenQuad(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3,
                                 const Vector4& colour, const ResourceHandle& material, bool clipFlag,
                                 bool alphaSorted);
    static void RenderModelQuad(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3,
                                const Vector2& uv0, const Vector2& uv1, const Vector2& uv2, const Vector2& uv3,
                                const Vector4& c0, const Vector4& c1, const Vector4& c2, const Vector4& c3,
                                const ResourceHandle& material, bool alphaSorted, float depthOffset, bool clipFlag);

    // ---- Markers ----
    // Outlines of size pixels about the projected point (nothing when it lies behind the
    // viewer), snapped to whole pixels.
    static void RenderDiamond(const Vector3& pos, int size, const Vector3& colour, float depthOffset);
    static void RenderSquare(const Vector3& pos, int size, const Vector3& colour, float depthOffset);
    // A filled square of side size pixels centred on the projected point.
    static void RenderPoint(const Vector3& pos, float size, const Vector3& colour, float depthOffset);

    // ---- Shapes (model space) ----
    // At most kMaxSpokes spokes (segments) go round circles and cylinders; more are drawn as
    // kMaxSpokes.
    static constexpr int kMaxSpokes = 32;
    // Spheres take a density of at most kMaxDensity; more is reported and drawn as kMaxDensity.
    static constexpr int kMaxDensity = 16;

    // A circle about centre perpendicular to axis: an outline, or filled.
    static void RenderCircle(const Vector3& centre, const Vector3& axis, float radius, const Vector4& colour,
                             bool outline, int segments);
    // A cylinder from p0 (radius r0) to p1 (radius r1): a cone when a radius is 0, a capsule when
    // rounded (hemispherical ends); capRings and bodyRings rings make up the ends and the body
    // (loops of the wire form; at least one each).
    static void RenderCylinder(const Vector3& p0, const Vector3& p1, float r0, float r1, const Vector4& colour,
                               bool rounded, bool wire, int spokes, int capRings, int bodyRings);
    // A sphere of 8 x density x density cells.
    static void RenderSphere(const Vector3& centre, float radius, int density, const Vector4& colour, bool wire,
                             bool alphaSorted);
    // Box modes.
    enum BoxMode
    {
        BoxSolid = 0,
        BoxWire = 1,
        BoxCorners = 2, // each edge's eighth at both ends
    };
    // A box of eight corners, corner i having bit 0 for x, bit 1 for y and bit 2 for z; any
    // other mode draws nothing.
    static void RenderBox(const Vector3* corners, const Vector4& colour, int mode, bool alphaSorted);
    // Corner i takes a's coordinate on the axes whose bit is set in i and b's elsewhere.
    static void RenderMinMaxBox(const Vector3& a, const Vector3& b, const Vector4& colour, int mode,
                                bool alphaSorted);
    static void RenderAABB(const AxisAlignedBoundingBox& box, const Vector3& colour, int mode);

    // ---- Text and state ----
    // Text at pixel (x, y) of the view, y counted from the top.
    static void PrintString(const char* text, const Vector3& colour, int x, int y);
    // Clears the dynamic layers and enables, unlit, a state of that one material.
    static void EnableMaterialState(const ResourceHandle& material, bool alphaSorted);
    // Enters the screen-render mode for a view of width x height pixels (0: the current view
    // size): a pixel-mapped orthographic view with no near distance and the identity model.
    // Does not nest.
    static void BeginScreenRender(int width, int height);
    // Restores what BeginScreenRender changed.
    static void EndScreenRender();
    static void SetModelPos(const Matrix3* m);
    static void IdentityModelPos();

    // Colour-only state of lines while blanking.
    static MaterialState sm_BlankMaterialState;
    // Primitives switch to their own state around each drawing; cleared by callers that keep a
    // material of their own enabled.
    static bool sm_bMaterialBlanking;

    // What BeginScreenRender saved.
    static Matrix4 sm_oldViewMat;
    static int sm_nOldViewWidth;
    static int sm_nOldViewHeight;
    static float sm_fOldNear;
    static bool sm_bOrtho;
    static float sm_fOrthoSize;
    static Matrix3 sm_oldModelPos;

    // Spoke directions perpendicular to the last axis, and two rings of points.
    static Vector3 vSpokes[kMaxSpokes];
    static Vector3 vBufA[kMaxSpokes];
    static Vector3 vBufB[kMaxSpokes];
    static int nLastSpokes;
    static Vector3 vLastAxis;
    // The sphere's quarter circle, scaled by sqrtrad, for lastdensity and lastradius.
    static Vector2 xy[kMaxDensity + 1];
    static int lastdensity;
    static float lastradius;
    static float sqrtrad;

private:
    // Makes vSpokes hold n spokes about axis (n within 0..kMaxSpokes).
    static void Spokes(int n, const Vector3& axis);
    // Rebuilds the quarter-circle table when density or radius changed.
    static void SphereTable(int density, float radius);
};

#pragma once
// Immediate-mode debug drawing. For now it keeps the model matrix of the following drawing and
// notes the last box (and how many) and the last sphere it was asked to draw; the model-space line
// and triangle have their final signatures. The drawing itself comes with the renderer.

#include "Common/math/Bounds.h"
#include "Common/math/Matrix.h"
#include "Common/math/Vector.h"
#include "Common/resource/Resource.h"

class Primitives
{
public:
    // Start and stop with the scene system; no drawing depends on work done in them.
    static void Init() {}
    static void Terminate() {}

    // Makes the identity matrix the model matrix of the following debug drawing.
    static void IdentityModelPos();
    // Sets the model matrix of the following debug drawing.
    static void SetModelPos(const Matrix3* m);
    // Draws the box's edges in the colour.
    static void RenderAABB(const AxisAlignedBoundingBox& box, const Vector3& colour, int mode);

    // Draws a sphere about centre, in model space, in the colour; the mode and the two drawing
    // options are the renderer's (debug drawing passes 1, false, false).
    static void RenderSphere(const Vector3& centre, float radius, int mode, const Vector4& colour, bool bOptionA,
                             bool bOptionB);

    static Matrix3 sm_ModelPos;
    static AxisAlignedBoundingBox sm_LastBox; // the box last given to RenderAABB
    static Vector3 sm_vLastColour;            // and its colour
    static int sm_nBoxes;                     // boxes asked for since start-up
    static Vector3 sm_vLastSphereCentre;      // the sphere last given to RenderSphere, in world space
    static f32 sm_fLastSphereRadius;
    static Vector4 sm_vLastSphereColour;

    // A line from a to b in model space, its colour running from colourA to colourB.
    static void RenderModelLine(const Vector3& a, const Vector3& b, const Vector4& colourA, const Vector4& colourB,
                                f32 depthOffset, bool bAlphaSorted);
    // A triangle in model space with a colour and texture coordinates per corner; a null material
    // draws colour only.
    static void RenderModelTri(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector2& uv0,
                               const Vector2& uv1, const Vector2& uv2, const Vector4& c0, const Vector4& c1,
                               const Vector4& c2, const ResourceHandle& material, bool bAlphaSorted, f32 depthOffset,
                               bool bClip);
    // The untextured triangle: no material, texture coordinates (0, 0), no depth offset.
    static void RenderModelTri(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector4& c0,
                               const Vector4& c1, const Vector4& c2, bool bAlphaSorted, bool bClip);
};

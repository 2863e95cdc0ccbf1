#pragma once
// Immediate-mode debug drawing. For now it keeps the model matrix of the following drawing and
// notes the last box it was asked to draw (and how many); the drawing itself comes with the
// renderer.

#include "Common/math/Bounds.h"
#include "Common/math/Matrix.h"

class Primitives
{
public:
    // Makes the identity matrix the model matrix of the following debug drawing.
    static void IdentityModelPos();
    // Sets the model matrix of the following debug drawing.
    static void SetModelPos(const Matrix3* m);
    // Draws the box's edges in the colour.
    static void RenderAABB(const AxisAlignedBoundingBox& box, const Vector3& colour, int mode);

    static Matrix3 sm_ModelPos;
    static AxisAlignedBoundingBox sm_LastBox; // the box last given to RenderAABB
    static Vector3 sm_vLastColour;            // and its colour
    static int sm_nBoxes;                     // boxes asked for since start-up
};

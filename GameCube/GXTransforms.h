#pragma once
// The renderer's matrices and light vectors in the graphics processor's spaces. The renderer's
// view space looks along +z with y up; the processor's eye space looks along -z, so the camera's
// third row is negated on the way. Lights are given to the processor in eye space, where it
// lights the vertices, and every position matrix comes with its normal matrix.

#include "Common/math/Matrix.h"
#include "Common/math/Vector.h"
#include "Console/GX/MTX.h"

namespace GXTransforms
{
// World to eye space: the camera with its third row negated.
Matrix4 EyeFromWorld(const Matrix4& camera);
// The first three rows of eye x model: model to eye space.
void PositionMatrix(const Matrix4& eye, const Matrix4& model, Mtx out);
// The inverse transpose of position's 3 x 3 part, which carries normals into eye space under any
// scale or shear; the 3 x 3 part itself when it has no inverse.
void NormalMatrix(const Mtx position, Mtx out);
// A projection of the renderer's (depth 0 at near to 1 at far, view z forward) in the processor's
// form (clip z / w from -1 at near to 0 at far, eye z backward): perspective and orthographic
// alike.
void Projection(const Matrix4& stored, Mtx44 out);
// The first three rows of a matrix.
void ToMtx(const Matrix4& m, Mtx out);
// A world point, and a world direction, in eye space.
Vector3 EyePoint(const Matrix4& eye, const Vector3& point);
Vector3 EyeDirection(const Matrix4& eye, const Vector3& direction);
}

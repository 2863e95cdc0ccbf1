/*
 * Turns the renderer's camera, model and projection matrices into the graphics processor's 3 x 4
 * and 4 x 4 arrays. EyeFromWorld's result is the eye matrix that PositionMatrix, EyePoint and
 * EyeDirection take, and each PositionMatrix output is what NormalMatrix takes.
 */
#include "GameCube/GXTransforms.h"

#include <cmath>

Matrix4 GXTransforms::EyeFromWorld(const Matrix4& camera)
{
    // The whole third row is negated, translation included, so a point at view z = 5 lands at eye
    // z = -5.
    Matrix4 eye = camera;
    for (int column = 0; column < 4; ++column)
        eye.m[2][column] = -eye.m[2][column];
    return eye;
}

void GXTransforms::PositionMatrix(const Matrix4& eye, const Matrix4& model, Mtx out)
{
    // Only three rows are summed: Mtx holds no fourth row.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += eye.m[row][k] * model.m[k][column];
            out[row][column] = sum;
        }
}

void GXTransforms::NormalMatrix(const Mtx p, Mtx out)
{
    // Cofactors of the 3 x 3 part: the inverse transpose times the determinant.
    float cofactor[3][3];
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            // The rows and columns are taken cyclically, so each cofactor comes out with its sign
            // already right and needs no (-1)^(row+column); for row 0, column 0 they are rows 1, 2
            // and columns 1, 2.
            const int r0 = (row + 1) % 3, r1 = (row + 2) % 3, c0 = (column + 1) % 3, c1 = (column + 2) % 3;
            cofactor[row][column] = p[r0][c0] * p[r1][c1] - p[r0][c1] * p[r1][c0];
        }
    // The expansion along the first row; for a uniform scale of 2 the cofactors' diagonal is 4,
    // the determinant 8 and the result's diagonal 0.5.
    const float determinant = p[0][0] * cofactor[0][0] + p[0][1] * cofactor[0][1] + p[0][2] * cofactor[0][2];
    // A non-finite or near-zero determinant keeps the 3 x 3 part as it is rather than dividing by
    // it.
    const bool invertible = std::isfinite(determinant) && std::fabs(determinant) > 1.0e-20f;
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            out[row][column] = invertible ? cofactor[row][column] / determinant : p[row][column];
        // Normals are directions, so the translation column is cleared.
        out[row][3] = 0.0f;
    }
}

void GXTransforms::Projection(const Matrix4& stored, Mtx44 out)
{
    // Depth (row 3) less w (row 4) runs from -1 at near to 0 at far after the division by w,
    // for a perspective (w = view z) and an orthographic (w = 1) projection; eye z is -view z.
    for (int column = 0; column < 4; ++column)
    {
        // Column 2 multiplies the incoming z, which is eye z = -view z, so it is negated to read
        // view z again.
        const float sign = column == 2 ? -1.0f : 1.0f;
        out[0][column] = sign * stored.m[0][column];
        out[1][column] = sign * stored.m[1][column];
        // The stored depth over w runs 0 to 1, and (depth - w) / w is that less 1, from -1 to 0.
        out[2][column] = sign * (stored.m[2][column] - stored.m[3][column]);
        out[3][column] = sign * stored.m[3][column];
    }
}

void GXTransforms::ToMtx(const Matrix4& m, Mtx out)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            out[row][column] = m.m[row][column];
}

Vector3 GXTransforms::EyePoint(const Matrix4& eye, const Vector3& p)
{
    // The fourth column adds the translation; EyeDirection below leaves it out.
    return Vector3(eye.m11 * p.x + eye.m12 * p.y + eye.m13 * p.z + eye.m14,
                   eye.m21 * p.x + eye.m22 * p.y + eye.m23 * p.z + eye.m24,
                   eye.m31 * p.x + eye.m32 * p.y + eye.m33 * p.z + eye.m34);
}

Vector3 GXTransforms::EyeDirection(const Matrix4& eye, const Vector3& d)
{
    return Vector3(eye.m11 * d.x + eye.m12 * d.y + eye.m13 * d.z, eye.m21 * d.x + eye.m22 * d.y + eye.m23 * d.z,
                   eye.m31 * d.x + eye.m32 * d.y + eye.m33 * d.z);
}

/*
 * Builds a 3 x 4 identity matrix and a 4 x 4 orthographic projection, each writing every element
 * of the caller's matrix.
 */
#include "Console/GX/MTX.h"

void MTXIdentity(Mtx m)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            m[row][column] = row == column ? 1.0f : 0.0f;
}

void MTXOrtho(Mtx44 m, float top, float bottom, float left, float right, float near, float far)
{
    const float width = right - left;
    const float height = top - bottom;
    const float depth = far - near;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            m[row][column] = 0.0f;
    m[0][0] = 2.0f / width;
    m[0][3] = -(right + left) / width;
    m[1][1] = 2.0f / height;
    m[1][3] = -(top + bottom) / height;
    // An eye z of -near gives (near - far) / depth = -1, and -far gives 0.
    m[2][2] = -1.0f / depth;
    m[2][3] = -far / depth;
    m[3][3] = 1.0f;
}

#pragma once
// Stand-in for the console's matrix library: the two matrix shapes the graphics calls take and
// the two builders the renderer needs.

// A 3 x 4 matrix, row by row, transforming column vectors; the fourth column is the translation.
typedef float Mtx[3][4];
// A 4 x 4 matrix, row by row, transforming column vectors (projections).
typedef float Mtx44[4][4];

// Loads the identity.
void MTXIdentity(Mtx m);

// An orthographic projection of the box top..bottom, left..right, near..far (distances in front
// of the eye, which looks down -z), in the graphics processor's clip convention: x and y map to
// -1..1 (top to +1), w is 1 and z to -1 at near and 0 at far, so that depth = 1 + z.
void MTXOrtho(Mtx44 m, float top, float bottom, float left, float right, float near, float far);

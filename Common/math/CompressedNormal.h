#pragma once
// Unit directions as 10-bit indices into a fixed table of 1014 directions: the six faces of the
// cube [-1, 1]^3 sampled on 13 x 13 grids and normalised. Entry = face * 169 + row * 13 + column;
// faces +x, -x (columns along y, rows along z), +y, -y (x, z), +z, -z (x, y).
// A packed word holds three indices: bits 0-9, 10-19 and 20-29; bits 30 and 31 are not read.
// Indices come from data files: one past the table reads as +Z.

#include "Common/math/Vector.h"

class CompressedNormal
{
public:
    static constexpr u32 N_PER_CUBE = 1014;

    // Builds the table on the first call only.
    static void Initialise();
    static void InitSimpleCube();

    // The index of the table direction nearest to n (any length; the zero vector gives an index
    // within the table too).
    static u32 GetIndex(const Vector3& n) { return GetIndexSimpleCube(n); }
    static u32 GetIndexSimpleCube(const Vector3& n);

    // The direction of an index; an index past the table is reported and gives +Z.
    static Vector3 GetNormal(u32 index);
    // The three directions of a packed word, copied or in place.
    static void GetNormals(u32 packed, Vector3* a, Vector3* b, Vector3* c);
    static void GetNormalPtrs(u32 packed, const Vector3*& a, const Vector3*& b, const Vector3*& c);

    // The 1014 directions, followed by +Z for every other 10-bit index so that a field of a
    // packed word can never read outside the table.
    static Vector3 SimpleCubeTable[1024];

private:
    static const Vector3* Field(u32 packed, int k) { return &SimpleCubeTable[(packed >> (10 * k)) & 0x3FF]; }

    static bool sm_bInitialised;
};

#include "Common/math/CompressedNormal.h"

#include <bit>

#include "Common/base/Diagnostics.h"

Vector3 CompressedNormal::SimpleCubeTable[1024];
bool CompressedNormal::sm_bInitialised = false;

namespace
{
constexpr int kGrid = 13;
constexpr int kPerFace = kGrid * kGrid;
constexpr f32 kGridStep = std::bit_cast<f32>(0x3E2AAAABu); // 1/6

// Per face: the axis of the fixed coordinate, its sign, the column axis and the row axis.
struct CubeFace
{
    int fixed;
    f32 sign;
    int column;
    int row;
};
constexpr CubeFace kFaces[6] = {
    {0, 1.0f, 1, 2}, {0, -1.0f, 1, 2}, {1, 1.0f, 0, 2}, {1, -1.0f, 0, 2}, {2, 1.0f, 0, 1}, {2, -1.0f, 0, 1},
};

f32 Component(const Vector3& v, int axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

void SetComponent(Vector3& v, int axis, f32 value)
{
    (axis == 0 ? v.x : (axis == 1 ? v.y : v.z)) = value;
}

// The grid step nearest to a component projected on the face (the face centre for
// non-finite input).
u32 GridIndex(f32 component, f32 scale)
{
    const f32 g = std::fma(component, scale, 6.0f) + 0.5f;
    return g >= 0.0f && g < f32(kGrid) ? u32(g) : 6u;
}
}

void CompressedNormal::Initialise()
{
    if (sm_bInitialised)
        return;
    sm_bInitialised = true;
    InitSimpleCube();
}

void CompressedNormal::InitSimpleCube()
{
    u32 index = 0;
    for (const CubeFace& face : kFaces)
    {
        // The grid values accumulate the single-precision step, as the table has always held.
        f32 rowValue = -1.0f;
        for (int row = 0; row < kGrid; ++row, rowValue += kGridStep)
        {
            f32 columnValue = -1.0f;
            for (int column = 0; column < kGrid; ++column, columnValue += kGridStep)
            {
                Vector3 p = Vector3::Zero; // the three lines below set all of it, which the optimiser cannot see
                SetComponent(p, face.fixed, face.sign);
                SetComponent(p, face.column, columnValue);
                SetComponent(p, face.row, rowValue);
                SimpleCubeTable[index++] = p.GetNormalised();
            }
        }
    }
    VEK_ASSERT(index==N_PER_CUBE);
    for (u32 i = N_PER_CUBE; i < 1024; ++i)
        SimpleCubeTable[i] = Vector3::AxisZ;
}

u32 CompressedNormal::GetIndexSimpleCube(const Vector3& n)
{
    const f32 ax = std::fabs(n.x);
    const f32 ay = std::fabs(n.y);
    const f32 az = std::fabs(n.z);
    const int axis = ax >= ay && ax >= az ? 0 : (ay >= az ? 1 : 2);
    const f32 chosen = Component(n, axis);
    const u32 face = u32(axis * 2 + (chosen >= 0.0f ? 0 : 1));
    const f32 scale = 6.0f / std::fabs(chosen);
    const CubeFace& f = kFaces[face];
    return face * kPerFace + GridIndex(Component(n, f.row), scale) * kGrid + GridIndex(Component(n, f.column), scale);
}

Vector3 CompressedNormal::GetNormal(u32 index)
{
    if (index < N_PER_CUBE)
        return SimpleCubeTable[index];
    AssertDialog("index>=0 && index<N_PER_CUBE", __FILE__, __LINE__);
    return Vector3::AxisZ;
}

void CompressedNormal::GetNormals(u32 packed, Vector3* a, Vector3* b, Vector3* c)
{
    *a = *Field(packed, 0);
    *b = *Field(packed, 1);
    *c = *Field(packed, 2);
}

void CompressedNormal::GetNormalPtrs(u32 packed, const Vector3*& a, const Vector3*& b, const Vector3*& c)
{
    a = Field(packed, 0);
    b = Field(packed, 1);
    c = Field(packed, 2);
}

#pragma once
// The face callbacks through which the renderer's face lists read a geometry model. One template,
// GeometryModelFaceCB<N>, is instantiated for every feature mask N a drawn instance may need, so
// that each per-face callback does exactly its instance's work and tests no feature per face. The
// model's drawing computes the mask once per render state and takes the set from the table.
// Every callback receives the instance's MeshGeometry as its context.

#include <array>

#include "Common/render/Transformer.h"

// The feature bits of a callback mask.
namespace GeometryModelFaceMask
{
enum : u32
{
    kIndexedColours = 1, // corner colours through the render state's colour indices
    kSkinnedNormals = 2, // corner normals turned into world space by each vertex's bone matrix
    kNormalOverride = 4, // corners marked by secondary physics take its normals
    kVertexRemap = 8,    // corners follow the collapse chain below the instance's vertex count
    kNormalRemap = 16,   // with kVertexRemap: normal indices follow the normal change lists
    kTexRemap = 32,      // with kVertexRemap: texture indices follow the texture change lists
};
// Masks 0 to 63 and the table's one entry past them.
constexpr int kEntries = 65;
}

// The callback set of every mask that exists, null for the masks that cannot occur (remap bits
// without kVertexRemap, and the entry past the masks).
extern const std::array<const Transformer::FaceCBSet*, GeometryModelFaceMask::kEntries> GeometryModelFaceCBSetArray;

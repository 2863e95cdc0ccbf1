#pragma once
// Small patch geometries for the patch tests: one base patch over a 3 x 3 square whose control
// points lie on the grid (i, j) -> (i, j, height(i, j)) (rows along +x, columns along +y), and an
// overlay patch refining its lower quarter, placed as a loaded level would be.

#include <functional>

#include "Common/scene/Patch.h"
#include "Common/scene/TexCoordSet.h"

namespace PatchTest
{
using Height = std::function<f32(int i, int j)>;

inline f32 Flat(int, int)
{
    return 0.0f;
}

// A layer patch naming the 16 control points first .. first + 15 of layer, row by row, with
// corner records first / 4 * 4 + 0 .. 3.
inline void NamePoints(Patch::PatchData& d, Patch* layer, int first)
{
    for (int k = 0; k < 16; ++k)
    {
        d.m_apControlLayer[k] = layer;
        d.m_anControlIndex[k] = u16(first + k);
    }
    for (int c = 0; c < 4; ++c)
        d.m_anTexCoord[c] = u16(first / 4 + c);
}

// Base layer with `patches` patches side by side along +y (patch p over y in [3p, 3p + 3]),
// each with its own 16 points, a lighting store and a flat texture set of four records a patch.
inline void BuildBase(Patch& base, const Height& height = Flat, int patches = 1)
{
    base.SubAlloc(16 * patches, patches, false);
    for (int p = 0; p < patches; ++p)
    {
        for (int k = 0; k < 16; ++k)
        {
            const int i = k / 4, j = k % 4;
            base.m_pBasePositions[16 * p + k] = Vector3(f32(i), f32(j + 3 * p), height(i, j + 3 * p));
            base.m_pControlPoints[16 * p + k].m_vOffset = Vector3(0.0f, 0.0f, 0.0f);
        }
        NamePoints(base.m_pPatches[p], &base, 16 * p);
    }
    base.FeatureRebuildList();
}

// Adds an overlay of one patch refining patch 0 of the base (flags choose the quarter), its
// offsets zero, then places the chain as the loader does.
inline Patch* AddOverlay(Patch& base, u32 flags = 0)
{
    base.NewOverlay();
    Patch* overlay = base.m_pOverlay;
    overlay->SubAlloc(16, 1, false);
    Patch::PatchData& d = overlay->m_pPatches[0];
    NamePoints(d, overlay, 0);
    d.m_dwFlags = flags;
    d.m_pParentLayer = &base;
    d.m_nParentPatch = 0;
    overlay->FeatureRebuildList();
    return overlay;
}

// Sets layer weight m (1..3) of texture record r of a layer's set.
inline void SetWeight(Patch& layer, int record, int m, f32 w)
{
    layer.m_pTexCoords->Record(record)[3 * m - 1] = w;
}

// The direct Bernstein evaluation of a patch's surface at (u, v).
inline Vector3 Bernstein(const Patch::PatchData& d, f32 u, f32 v)
{
    const auto b = [](int n, f32 t) {
        const f32 s = 1.0f - t;
        const f32 w[4] = {s * s * s, 3.0f * t * s * s, 3.0f * t * t * s, t * t * t};
        return w[n];
    };
    Vector3 p(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            p += Patch::Control(&d, 4 * i + j) * (b(i, u) * b(j, v));
    return p;
}
}

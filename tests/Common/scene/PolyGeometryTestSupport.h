#pragma once
// Polygon geometry made by hand for the record, drawing and query tests: arrays from the engine's
// allocator (the geometry frees them), faces from corner indices.

#include <algorithm>
#include <initializer_list>

#include "Common/base/Memory.h"
#include "Common/scene/PolyGeometry.h"
#include "Common/scene/TexCoordSet.h"

template <class T>
T* EngineArray(std::initializer_list<T> items)
{
    T* p = static_cast<T*>(S_Mem::Alloc((unsigned long)(items.size() * sizeof(T)), true));
    std::copy(items.begin(), items.end(), p);
    return p;
}

// Corners (vertex, normal, texture record, colour) all taking the same index per corner.
inline Face SameIndexFace(u16 a, u16 b, u16 c)
{
    return Face{{a, b, c}, {a, b, c}, {a, b, c}, {a, b, c}};
}

// Replaces the geometry's texture records by a grouped set whose group of `layers` layers holds
// the given records (RecordFloats(layers) floats each); the other groups are empty.
inline void GroupedRecords(PolyGeometry& g, int layers, std::initializer_list<f32> floats)
{
    const int stride = TexCoordSet::RecordFloats(layers);
    const int n = int(floats.size()) / stride;
    TexCoordSet flat;
    flat.Alloc(n);
    for (int i = 0; i < n; ++i)
        std::copy(floats.begin() + i * stride, floats.begin() + (i + 1) * stride, flat.Record(i));
    int* layerCounts = static_cast<int*>(S_Mem::Alloc(sizeof(int) * (n ? n : 1), true));
    std::fill(layerCounts, layerCounts + n, layers);
    int* remap[TexCoordSet::kMaxLayers] = {};
    delete g.m_pTexCoords;
    g.m_pTexCoords = new TexCoordSet;
    flat.Compress(layerCounts, g.m_pTexCoords, remap);
    TexCoordSet::FreeRemap(remap);
    S_Mem::Free(layerCounts);
}

// A strip of vertices 0..n-1 along x at height z, with normals, two colour sets and one
// light-map record per face.
inline void Mesh(PolyGeometry& g, std::initializer_list<Vector3> verts, std::initializer_list<Face> faces)
{
    g.m_nVerts = u16(verts.size());
    g.m_pVerts = EngineArray(verts);
    g.m_nNormals = g.m_nVerts;
    g.m_pNormals = static_cast<Vector3*>(S_Mem::Alloc(sizeof(Vector3) * g.m_nVerts, true));
    for (int i = 0; i < g.m_nVerts; ++i)
        g.m_pNormals[i] = Vector3(0.0f, f32(i), 1.0f);
    g.m_nColors = g.m_nVerts;
    g.m_pColors = static_cast<Vector4*>(S_Mem::Alloc(sizeof(Vector4) * 2 * g.m_nColors, true));
    g.m_pPackedColors = static_cast<u32*>(S_Mem::Alloc(sizeof(u32) * 2 * g.m_nColors, true));
    for (int i = 0; i < 2 * g.m_nColors; ++i)
    {
        g.m_pColors[i] = Vector4(f32(i) / 8.0f, 0.5f, 0.25f, 1.0f);
        g.m_pPackedColors[i] = GeometryGroup::PackColor(g.m_pColors[i]);
    }
    g.m_nFaces = u16(faces.size());
    g.m_pFaces = EngineArray(faces);
    g.m_pLightMaps = static_cast<LightMapInfo*>(S_Mem::Alloc(sizeof(LightMapInfo) * g.m_nFaces, true));
    g.m_pTexCoords = new TexCoordSet;
}

#pragma once
// GeometryGroup: the mesh of polygon level geometry: vertex positions, normals, two sets of
// vertex colours (both go into the geometry's lighting data) with the first set also packed, the
// texture coordinates, the faces and one light-map record per face.

#include "Common/base/Types.h"
#include "Common/math/Vector.h"
#include "Common/scene/Face.h"
#include "Common/scene/LightMapInfo.h"

class Archive;
class ResourceHandle;
class LightMapPageArray;
class TexCoordSet;

class GeometryGroup
{
public:
    GeometryGroup();
    ~GeometryGroup();
    GeometryGroup(const GeometryGroup&) = delete;
    GeometryGroup& operator=(const GeometryGroup&) = delete;

    // Reads every version of the record and writes the newest; the faces' light-map tiles go to
    // and come from pPages, by default the page array of the scene being loaded. A count or index
    // that does not fit fails the archive and leaves the group empty.
    // Writing game format stores the grouped copy of a flat set of texture coordinates, with the
    // faces' texture indices remapped into it: each corner of face f is placed in the group of
    // faceLayers[f] layers (its material's layer count; null: 1 layer for every face). A set
    // that is grouped already is written as it stands.
    void Serialize(Archive& ar, ResourceHandle* pMaterials, int nMaterials, const int* faceLayers = nullptr,
                   LightMapPageArray* pPages = nullptr);
    // Releases every array and the texture coordinates and zeroes the counts.
    void Free();

    // A colour packed as R << 24 | G << 16 | B << 8 | A, each channel 255 x the value truncated,
    // saturated to 0..255 (NaN as 0).
    static u32 PackColor(const Vector4& colour);

    Vector3* m_pVerts;
    Vector3* m_pNormals;
    Vector4* m_pColors;       // two sets of m_nColors
    u32* m_pPackedColors;     // the first set packed
    TexCoordSet* m_pTexCoords;
    Face* m_pFaces;
    LightMapInfo* m_pLightMaps; // one per face
    u16 m_nVerts;
    u16 m_nNormals;
    u16 m_nColors;
    u16 m_nFaces;

private:
    bool Read(Archive& ar, ResourceHandle* pMaterials, int nMaterials, LightMapPageArray* pPages);
    bool ReadColors(Archive& ar);
    bool ReadFaces(Archive& ar, ResourceHandle* pMaterials, int nMaterials);
    bool ReadLightMaps(Archive& ar, LightMapPageArray* pPages);
    void Write(Archive& ar, ResourceHandle* pMaterials, int nMaterials, const int* faceLayers, LightMapPageArray* pPages);
    void WriteGameTexCoords(Archive& ar, ResourceHandle* pMaterials, int nMaterials, const int* faceLayers);
    void WriteFaces(Archive& ar, ResourceHandle* pMaterials, int nMaterials, int** remap, const int* layers);
    void SerializeLightMaps(Archive& ar, LightMapPageArray* pPages);
};

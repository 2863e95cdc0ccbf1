#pragma once
// Face: one triangle of polygon level geometry: per corner the indices of its vertex, normal,
// texture-coordinate record (in the face's group of its set) and colour.

#include "Common/base/Types.h"

class Archive;
class ResourceHandle;

class Face
{
public:
    // Game format before version 15: two u32 dropped; then vertex, texture, normal and colour
    // indices, three u16 each. The other arguments are not used.
    void Serialize(Archive& ar, ResourceHandle* pMaterials, int nMaterials);

    // True when every vertex index lies below its count, and every normal and colour index too
    // where the geometry has normals or colours (without them the arrays are absent). Texture
    // indices are the geometry's to check: their range depends on the layout of its set.
    bool IndicesBelow(u16 nVerts, u16 nNormals, u16 nColors) const;

    u16 m_anVert[3];
    u16 m_anNormal[3];
    u16 m_anTex[3];
    u16 m_anColor[3];
};

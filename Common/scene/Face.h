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

    // True when every index lies below its count (a texture index is checked by the drawing
    // group, whose size depends on the face's material).
    bool IndicesBelow(u16 nVerts, u16 nNormals, u16 nColors) const;

    u16 m_anVert[3];
    u16 m_anNormal[3];
    u16 m_anTex[3];
    u16 m_anColor[3];
};

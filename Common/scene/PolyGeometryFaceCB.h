#pragma once
// The face callbacks through which the renderer's face-list drawers read polygon geometry. Set N
// of PolyGeometryFaceCB applies the vertex collapses below PolyGeometry::sm_nMaxVert: bit 1
// carries corner positions down the collapse chain, bit 2 changes normal indices with them and
// bit 4 texture-record indices. Set 0 hands out the faces as stored. A face's indices are worked
// out once, by FacePtr, into the corner scratch; the other callbacks of the face read it.

#include "Common/base/Types.h"
#include "Common/render/Transformer.h"

class PolyGeometry;
class TexCoordSet;

// What the drawers pass to every callback: the geometry and the face being drawn.
struct PolyGeometryFaceContext
{
    PolyGeometry* m_pGeometry;
    int m_nFace;
};

class PolyGeometryFaceCB
{
public:
    // Set n (0, 1, 3, 5 or 7); set 0 for any other.
    static const Transformer::FaceCBSet* Set(int n);
    // Texture records of c layers (1 to 4) for the coming faces: a grouped set's group c, or a
    // flat set's records.
    static void SelectTexCoords(const TexCoordSet* set, int c);
    // An index after vertex v's change list: the new index of the pair whose old index is it.
    static u16 ApplyChanges(const PolyGeometry& geometry, const u16* table, u32 v, u16 index);

    // The corner scratch: positions, normals and texture records in use.
    static u16 sm_anRemap[3];
    static u16 sm_anRemapNorm[3];
    static u16 sm_anRemapTex[3];
    // Records in the selected texture records.
    static int sm_nFastRecords;
};

// The Transformer's face lists: the projected-vertex buffer and the default face callbacks.
#include "Common/render/Transformer.h"

// Defines the face-list globals: the counter of faces considered, the projected-vertex buffer, and
// the default callback set, which faceCBSet points to until something replaces it. The default
// callbacks read a DefaultFaceContext in which each face is twelve u16 indices: positions at 0-2,
// normals at 3-5, texture pairs at 6-8 and colours at 9-11. Each callback turns those indices into
// pointers into the context's arrays. ProjVerts uses the position indices directly as projBuff
// slots, so ProjectVertices must have filled those slots from the same position array before the
// list is drawn.
int totalConsideredTris = 0;

Transformer::DefaultFaceContext Transformer::defaultFaceContext = {};
ProjectedVertex Transformer::projBuff[kProjBuffSize];

namespace
{
const Transformer::DefaultFaceContext& Context(void* context)
{
    return *static_cast<const Transformer::DefaultFaceContext*>(context);
}

const u16* Face(const void* face)
{
    return static_cast<const u16*>(face);
}

int DefaultFaceCBFacePtr(void* context, int first, int index, const void*& face)
{
    // Faces are twelve u16 apart; for example, first 10 and index 2 give an offset of 144.
    // Returning 0 means every face is drawn, and the list never stops by itself.
    face = Context(context).m_pFaces + 12 * (first + index);
    return 0;
}

// A vertex index outside the projection buffer rejects the face.
bool DefaultFaceCBProjVerts(void* context, const void* face, const ProjectedVertex*& p0, const ProjectedVertex*& p1,
                      const ProjectedVertex*& p2)
{
    const u16* f = Face(face);
    // A u16 index can reach 65535, but projBuff has only 32768 slots, so this check keeps the
    // lookup in bounds.
    if (f[0] >= Transformer::kProjBuffSize || f[1] >= Transformer::kProjBuffSize || f[2] >= Transformer::kProjBuffSize)
        return true;
    p0 = &Transformer::projBuff[f[0]];
    p1 = &Transformer::projBuff[f[1]];
    p2 = &Transformer::projBuff[f[2]];
    return false;
}

template <class T>
void Pick(const T* array, const u16* indices, const T** out)
{
    for (int n = 0; n < 3; ++n)
        out[n] = array + indices[n];
}

void DefaultFaceCBColor(void* context, const void* face, const Vector4** colours)
{
    Pick(Context(context).m_pColours, Face(face) + 9, colours);
}

void DefaultFaceCBVerts(void* context, const void* face, const Vector3** positions)
{
    Pick(Context(context).m_pPositions, Face(face), positions);
}

void DefaultFaceCBAutoTexCoords(void* context, const void* face, const Vector3** positions, const Vector3** normals)
{
    DefaultFaceCBVerts(context, face, positions);
    Pick(Context(context).m_pNormals, Face(face) + 3, normals);
}

void DefaultFaceCBLightingData(void* context, const void* face, const Vector3** positions, const Vector3** normals,
                         const Vector4** colours)
{
    DefaultFaceCBAutoTexCoords(context, face, positions, normals);
    DefaultFaceCBColor(context, face, colours);
}

void DefaultFaceCBTexCoords(void* context, const void* face, const float** rows)
{
    // Each index names a u, v pair, so the row starts at twice the index; for example, pair 5
    // starts at float 10.
    for (int n = 0; n < 3; ++n)
        rows[n] = Context(context).m_pTexCoords + 2 * Face(face)[6 + n];
}

bool DefaultFaceCBLightMap(void*, const void*, Vector2*)
{
    // Default faces carry no light-map coordinates, so uv is left unwritten.
    return false;
}
}

// The initialisers fill the members in FaceCBSet's declaration order, so the two must stay in
// step.
const Transformer::FaceCBSet Transformer::defaultFaceCBSet = {
    DefaultFaceCBFacePtr, DefaultFaceCBProjVerts, DefaultFaceCBColor,  DefaultFaceCBLightingData,
    DefaultFaceCBTexCoords, DefaultFaceCBAutoTexCoords, DefaultFaceCBVerts, DefaultFaceCBLightMap,
};
const Transformer::FaceCBSet* Transformer::faceCBSet = &Transformer::defaultFaceCBSet;

// The Transformer's state for the face-list routines: render state, layers, matrices, the
// default face callbacks and the per-vertex texture and fade helpers.
#include "Common/render/Transformer.h"

int totalConsideredTris = 0;

u32 Transformer::renderState = 0;
Transformer::DefaultFaceContext Transformer::defaultFaceContext = {};
ProjectedVertex Transformer::projBuff[kProjBuffSize];
ReAllocArray<Transformer::RenderLayer> Transformer::sm_aRenderLayer;
MaterialState Transformer::sm_CurMaterialState;
Matrix3 Transformer::model2world = Matrix3::I;
bool Transformer::model2worldIdent = true;
Matrix3 Transformer::world2model = Matrix3::I;
Matrix4 Transformer::model2screen(Matrix3::I);
Matrix4 Transformer::screen2world(Matrix3::I);
Vector3 Transformer::viewPos(0.0f, 0.0f, 0.0f);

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

int DefaultFacePtr(void* context, int first, int index, const void*& face)
{
    face = Context(context).m_pFaces + 12 * (first + index);
    return 0;
}

// A vertex index outside the projection buffer rejects the face.
bool DefaultProjVerts(void* context, const void* face, const ProjectedVertex*& p0, const ProjectedVertex*& p1,
                      const ProjectedVertex*& p2)
{
    const u16* f = Face(face);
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

void DefaultColor(void* context, const void* face, const Vector4** colours)
{
    Pick(Context(context).m_pColours, Face(face) + 9, colours);
}

void DefaultVerts(void* context, const void* face, const Vector3** positions)
{
    Pick(Context(context).m_pPositions, Face(face), positions);
}

void DefaultAutoTexCoords(void* context, const void* face, const Vector3** positions, const Vector3** normals)
{
    DefaultVerts(context, face, positions);
    Pick(Context(context).m_pNormals, Face(face) + 3, normals);
}

void DefaultLightingData(void* context, const void* face, const Vector3** positions, const Vector3** normals,
                         const Vector4** colours)
{
    DefaultAutoTexCoords(context, face, positions, normals);
    DefaultColor(context, face, colours);
}

void DefaultTexCoords(void* context, const void* face, const float** rows)
{
    for (int n = 0; n < 3; ++n)
        rows[n] = Context(context).m_pTexCoords + 2 * Face(face)[6 + n];
}

bool DefaultLightMap(void*, const void*, Vector2*)
{
    return false;
}
}

const Transformer::FaceCBSet Transformer::defaultFaceCBSet = {
    DefaultFacePtr, DefaultProjVerts, DefaultColor,  DefaultLightingData,
    DefaultTexCoords, DefaultAutoTexCoords, DefaultVerts, DefaultLightMap,
};
const Transformer::FaceCBSet* Transformer::faceCBSet = &Transformer::defaultFaceCBSet;

void Transformer::TexCoordEnvMap(const Vector3& pos, const Vector3& normal, Vector2& uv)
{
    const Vector3 e = (pos - viewPos).Normalise();
    const Vector3 r = normal * (2.0f * e.DotProduct(normal) / normal.DotProduct(normal)) - e;
    uv = Vector2(0.5f * r.x * std::fabs(r.x) + 0.5f, 0.5f * r.y * std::fabs(r.y) + 0.5f);
}

void Transformer::RenderLayer::SetDirection(const Vector3& d)
{
    m_fBlendLevel = d.x;
    m_fDetailNear = d.y;
    m_fDetailFar = d.z;
}

void Transformer::RenderLayer::SetColour(const Vector4& c)
{
    m_fDetailLevel = c.x;
    m_fDetailScale = c.y;
    m_fMacroNear = c.z;
    m_fMacroFar = c.w;
}

void Transformer::DetailAlphaCalc(float& alpha, float dist, const RenderLayer* layer)
{
    const float t = layer->m_fDetailScale * (dist - layer->m_fDetailNear);
    if (t <= 0.0f)
        alpha *= layer->m_fDetailLevel;
    else if (t < 1.0f)
        alpha *= layer->m_fDetailLevel * (1.0f - t);
    else
        alpha = 0.0f;
}

void Transformer::MacroAlphaCalc(float& alpha, float dist, const RenderLayer* layer)
{
    const float t = layer->m_fMacroScale * (dist - layer->m_fMacroNear);
    if (t >= 1.0f)
        alpha = 0.0f;
    else if (t > 0.0f)
        alpha *= 1.0f - t;
}

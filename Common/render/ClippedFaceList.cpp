// The clipped face-list entry. Outside screen mode the graphics processor transforms, lights and
// clips, so the call is handed to the face-list drawer. In screen mode every face is fetched
// through the face callbacks, culled and given all its per-layer values on its three vertices
// (colours, texture coordinates, facing values) before clipping, so that the clipper
// interpolates finished values; the surviving polygon goes to the clipped emitters.

#include "Common/render/FaceList.h"
#include "Common/render/FaceListSupport.h"
#include "Common/render/Lighter.h"

using namespace FaceListSupport;

namespace
{
using TF = Transformer;
using RS = RendererSupport;

constexpr int kMaxFacing = 8;
// A packed channel byte as a float channel: 255 reads as 0.998.
constexpr float kByteToChannel = kFull / 255.0f;

void SetPair(ClipVertex& v, int k, const Vector2& uv)
{
    v.tex[k] = uv.x;
    v.tex[k + 1] = uv.y;
}

void SetColour(f32* channels, const Vector4& c)
{
    channels[0] = c.r;
    channels[1] = c.g;
    channels[2] = c.b;
    channels[3] = c.a;
}

// A packed face colour word (red in the top byte) as a float colour.
Vector4 Unpack(u32 word)
{
    return Vector4(float(word >> 24) * kByteToChannel, float(word >> 16 & 0xFF) * kByteToChannel,
                   float(word >> 8 & 0xFF) * kByteToChannel, float(word & kAlphaMask) * kByteToChannel);
}

// One face of the run, with what its callbacks gave.
class ClippedFace
{
public:
    ClippedFace(const TF::FaceCBSet& cb, void* data) : m_cb(cb), m_pData(data) {}

    // Fetches face index (FacePtr, ProjVerts); 2 ends the run, any other non-zero value skips the
    // face.
    int Fetch(int base, int index)
    {
        const int result = m_cb.FacePtr(m_pData, base, index, m_pFace);
        if (result != 0)
            return result;
        return m_cb.ProjVerts(m_pData, m_pFace, m_apProj[0], m_apProj[1], m_apProj[2]) ? 1 : 0;
    }

    // Outcodes, positions and rw into clip-list slots 0..2; false when all three lie outside
    // one plane. any is the OR of the outcodes.
    bool Place(u32& any) const
    {
        u32 all = ~0u;
        any = 0;
        for (int i = 0; i < 3; ++i)
        {
            ClipVertex& v = TF::clipList[i];
            const ProjectedVertex& p = *m_apProj[i];
            v.pos = Vector4(p.x, p.y, p.z, p.w);
            v.rw = p.rhw;
            TF::outcodeFunc(v.pos, v);
            any |= v.outcode;
            all &= v.outcode;
        }
        return all == 0;
    }

    // A face turned away from the viewer. With a vertex behind the near plane the projected
    // area means nothing: the model-space normal is compared with the direction from the camera.
    bool FacesAway(u32 any) const
    {
        if (any & 1u)
        {
            const Vector3* p[3];
            m_cb.Verts(m_pData, m_pFace, p);
            const Vector3 normal = (*p[1] - *p[0]).CrossProduct(*p[2] - *p[0]);
            return normal.DotProduct(*p[0] - TF::viewModelPos) > 0.0f;
        }
        float x[3], y[3];
        for (int i = 0; i < 3; ++i)
        {
            x[i] = m_apProj[i]->x * m_apProj[i]->rhw;
            y[i] = m_apProj[i]->y * m_apProj[i]->rhw;
        }
        return !((x[2] - x[1]) * (y[0] - y[1]) - (x[0] - x[1]) * (y[2] - y[1]) < 0.0f);
    }

    // Texture data, environment-map pairs and normals as the state needs them.
    void FetchInputs()
    {
        const u32 rs = TF::renderState;
        m_bNormals = (rs & TF::RS_EnvMap) || HasFacingLayer();
        if (m_bNormals)
            m_cb.AutoTexCoords(m_pData, m_pFace, m_apPositions, m_apNormals);
        m_bEnv = rs & TF::RS_EnvMap;
        for (int i = 0; m_bEnv && i < 3; ++i)
            TF::TexCoordEnvMap(*m_apPositions[i], *m_apNormals[i], m_avEnv[i]);
        m_bRows = rs & TF::RS_TexCoords;
        if (m_bRows)
            m_cb.TexCoords(m_pData, m_pFace, m_apRows);
    }

    // Each layer's coordinates and facing values on the three slots.
    void LayerValues() const
    {
        int facing = 0;
        for (int p = 0; p < LayerCount(); ++p)
        {
            const TF::RenderLayer& layer = TF::sm_aRenderLayer[p];
            if (!(layer.m_dwFlags & TF::LF_Dynamic))
            {
                if ((layer.m_dwFlags & TF::LF_Base) && (layer.m_dwFlags & TF::LF_Textured))
                    MaterialCoords(layer);
            }
            else if (layer.m_TexMatrix.Is(TextureMatrix::Facing))
                FacingValues(layer, facing++);
        }
    }

    // The light-map pairs; false when the face has none.
    bool LightMapPairs() const
    {
        Vector2 uv[3];
        if (!m_cb.LightMap(m_pData, m_pFace, uv))
            return false;
        for (int i = 0; i < 3; ++i)
            SetPair(TF::clipList[i], ClipVertex::sm_nLMIdx, uv[i]);
        return true;
    }

    void EnvMapPairs() const
    {
        for (int i = 0; m_bEnv && i < 3; ++i)
            SetPair(TF::clipList[i], ClipVertex::sm_nEMIdx, m_avEnv[i]);
    }

    // Lit colours (and the specular colour), or the face's fixed colours.
    void Colours() const
    {
        const u32 rs = TF::renderState;
        const bool bSpecular = rs & TF::RS_Specular;
        const Vector3* positions[3];
        const Vector3* normals[3];
        const Vector4* colours[3];
        if (!(rs & TF::RS_VertexColours) || bSpecular)
            m_cb.LightingData(m_pData, m_pFace, positions, normals, colours);
        else
            m_cb.Colors(m_pData, m_pFace, colours);
        for (int i = 0; i < 3; ++i)
        {
            ClipVertex& v = TF::clipList[i];
            Vector4 diffuse(0.0f, 0.0f, 0.0f, 0.0f), specular(0.0f, 0.0f, 0.0f, 0.0f);
            const bool bLit = !(rs & TF::RS_VertexColours);
            if (bLit || bSpecular)
                Lighter::LightCalculate(positions[i], normals[i], colours[i], bLit ? &diffuse : nullptr,
                                        bSpecular ? &specular : nullptr, bSpecular ? m_apProj[i]->w : 0.0f);
            if (bSpecular)
                SetColour(v.afColor + 4, specular);
            SetColour(v.afColor, bLit ? diffuse : FixedColour(colours[i], bSpecular));
        }
    }

private:
    static bool HasFacingLayer()
    {
        for (int p = 0; p < LayerCount(); ++p)
            if ((TF::sm_aRenderLayer[p].m_dwFlags & TF::LF_Dynamic) && TF::sm_aRenderLayer[p].m_TexMatrix.Is(TextureMatrix::Facing))
                return true;
        return false;
    }

    // A material layer's alpha and pair: its own, through its texture matrix, or the
    // environment map's. A source the face lacks leaves the values unwritten.
    void MaterialCoords(const TF::RenderLayer& layer) const
    {
        const int t = layer.m_nTexCoordSlot;
        const bool bMatrix = layer.m_dwFlags & TF::LF_TexMatrix;
        const bool bEnvPair = layer.m_dwFlags & TF::LF_EnvMap;
        for (int i = 0; i < 3; ++i)
        {
            ClipVertex& v = TF::clipList[i];
            if (m_bRows && t > 0)
                v.tex[t - 1] = m_apRows[i][t - 1];
            if (bEnvPair)
            {
                Vector2 uv = m_avEnv[i];
                if (bMatrix)
                    layer.m_TexMatrix.Project(m_avEnv[i], uv);
                if (m_bEnv)
                    SetPair(v, t, uv);
                continue;
            }
            const Vector2 own = m_bRows ? Vector2(m_apRows[i][t], m_apRows[i][t + 1]) : Vector2(0.0f, 0.0f);
            if (bMatrix && (m_bRows || layer.m_TexMatrix.Is(TextureMatrix::FromPosition)))
                SetPair(v, t, TexMatrixUV(layer.m_TexMatrix, own, v.pos));
            else if (!bMatrix && m_bRows)
                SetPair(v, t, own);
        }
    }

    // Facing value k of each slot: the layer's direction, in model space, against the normal.
    void FacingValues(const TF::RenderLayer& layer, int k) const
    {
        if (k >= kMaxFacing || !m_bNormals)
            return;
        const Matrix3& m = TF::world2model;
        const Vector3 dir = TF::model2worldIdent ? layer.Direction() : m.TransformVector(layer.Direction()) * m.ooScale;
        for (int i = 0; i < 3; ++i)
            TF::clipList[i].dot[k] = dir.DotProduct(*m_apNormals[i]);
    }

    // A fixed face colour: white with the face's alpha on a light-mapped face, else the colour
    // (a packed word of Colors unpacked) with the object alpha applied when the state has one.
    // Only Colors hands out packed words.
    Vector4 FixedColour(const Vector4* given, bool bFromLightingData) const
    {
        const bool bPacked = !bFromLightingData && (TF::renderState & TF::RS_PackedColours);
        Vector4 c = bPacked ? Unpack(*reinterpret_cast<const u32*>(given)) : *given;
        if (TF::renderState & TF::RS_LightMap)
            return Vector4(kFull, kFull, kFull, c.a);
        if (TF::sm_CurMaterialState.TestFlag(MaterialState::ObjectAlpha))
            c.a *= Lighter::alphaComponent;
        return c;
    }

    const TF::FaceCBSet& m_cb;
    void* m_pData;
    const void* m_pFace = nullptr;
    const ProjectedVertex* m_apProj[3] = {};
    const float* m_apRows[3] = {};
    const Vector3* m_apPositions[3] = {};
    const Vector3* m_apNormals[3] = {};
    Vector2 m_avEnv[3];
    bool m_bRows = false;
    bool m_bNormals = false;
    bool m_bEnv = false;
};

// The screen-mode body.
void RenderClippedFaces(void* data, int base, int count)
{
    const bool bDeferred = TF::renderState & TF::RS_AlphaSorted;
    if (!bDeferred)
        RS::SetPrimType(RS::IndexedTri);
    const int texCount = ClipVertex::sm_nTCount;
    const bool bLightMaps = TF::renderState & TF::RS_LightMap;
    const bool bTwoSided = TF::renderState & TF::RS_TwoSided;
    ClippedFace face(*TF::faceCBSet, data);
    for (int index = 0; index < count; ++index)
    {
        const int result = face.Fetch(base, index);
        if (result == 2)
            break;
        if (result != 0)
            continue;
        ++totalConsideredTris;
        u32 any;
        if (!face.Place(any) || (!bTwoSided && face.FacesAway(any)))
            continue;
        face.FetchInputs();
        face.LayerValues();
        if (bLightMaps)
        {
            // A face without light-map coordinates is drawn without the light-map layer.
            const bool bMapped = face.LightMapPairs();
            ClipVertex::sm_nTCount = bMapped ? texCount : texCount - 2;
            TF::renderState = bMapped ? TF::renderState | TF::RS_LightMap : TF::renderState & ~TF::RS_LightMap;
        }
        if (TF::renderState & TF::RS_EnvMapLayer)
            face.EnvMapPairs();
        face.Colours();
        const int n = TF::Clip(3, any);
        if (n < 3)
            continue;
        if (bDeferred)
            TF::ClippedTri_EmitDeferred(n);
        else
            TF::ClippedTri_Emit(n);
    }
    if (bLightMaps)
    {
        ClipVertex::sm_nTCount = texCount;
        TF::renderState |= TF::RS_LightMap;
    }
}
}

void Transformer::RenderFaceListClipped(void* data, int base, int count)
{
    if (RendererSupport::bScreenMode)
        RenderClippedFaces(data, base, count);
    else
        FaceListFunctions::Render(data, base, count);
}

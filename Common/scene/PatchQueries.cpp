// The ray and box queries of a patch geometry: each patch of the run is tessellated into the
// query grid and its 128 triangles are tested. Two-sided surfaces follow the faces' contract of
// the polygon geometry: rays also test the reversed triangle, boxes gather the reversed twin
// only when the query asks for it (0x40), and every record says two-sided (0x40) and reversed
// (0x20). The blend weights of an overlay patch come from its own layer's texture set, where
// its corner records were stored.
#include <algorithm>

#include "Common/effects/ContainContext.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/render/Material.h"
#include "Common/resource/Resource.h"
#include "Common/scene/Patch.h"
#include "Common/scene/SceneNode.h"
#include "Common/scene/TexCoordSet.h"

namespace
{
constexpr u32 QUERY_WEIGHTS = 0x10;
constexpr u32 QUERY_BLEND = 0x8 | 0x10 | 0x20;
constexpr u32 QUERY_REVERSED_TOO = 0x40;
constexpr u32 FACE_REVERSED = CollisionFace::BACK_HIT;
constexpr u32 FACE_TWO_SIDED = CollisionFace::TWO_SIDED;

// One query over a run: the material state's first material and the weights wanted. The step
// constants are set for the query grid while it lives and put back for 9 steps after.
class PatchQuery
{
public:
    explicit PatchQuery(u32 queryFlags)
        : m_Lock(SceneNode::sm_CurrentMaterialState.m_nMatCount ? SceneNode::sm_CurrentMaterialState.m_ahMat[0]
                                                                 : ResourceHandle()),
          m_nBlend(0)
    {
        Patch::SetSteps(Patch::worldsteps);
        const int layers = std::clamp<int>(SceneNode::sm_CurrentMaterialState.m_nMatCount, 1, TexCoordSet::kMaxLayers);
        if (queryFlags & QUERY_BLEND)
            m_nBlend = layers - 1;
    }
    ~PatchQuery() { Patch::SetSteps(Patch::worldstepsReset); }
    PatchQuery(const PatchQuery&) = delete;
    PatchQuery& operator=(const PatchQuery&) = delete;

    // A geometry without texture set answers nothing; a run whose material cannot be locked is
    // queried as one-sided.
    static bool Answers(const Patch& base) { return base.m_pTexCoords != nullptr; }
    bool TwoSided() const { return m_Lock.Get() && m_Lock.Get()->TestFlags(Material::DoubleSided); }
    int Blend() const { return m_nBlend; }

    // Calls test(a, b, c, wa, wb, wc) for every triangle of the run in walk order until it
    // returns true; true then.
    template <class Test>
    bool EachTriangle(Patch& base, const ScenePrimitive& primitive, Test test) const
    {
        const u32 end = std::min<u32>(u32(primitive.m_nFirst) + primitive.m_nCount, base.m_nPrimitives);
        for (u32 e = primitive.m_nFirst; e < end; ++e)
        {
            const PatchRef& entry = base.m_pPrimitives[e];
            entry.m_pLayer->WorldTesselatePatch(&entry.m_pLayer->m_pPatches[entry.m_nPatch], int(entry.m_nPatch),
                                                m_nBlend);
            for (int i = 0; i < Patch::worldsteps - 1; ++i)
                for (int j = 0; j < Patch::worldsteps - 1; ++j)
                    for (int t = 0; t < 2; ++t)
                    {
                        Vector3 a(0.0f, 0.0f, 0.0f), b = a, c = a;
                        f32 wa[Patch::kMaxBlend] = {}, wb[Patch::kMaxBlend] = {}, wc[Patch::kMaxBlend] = {};
                        Patch::ContainGetTri(i, j, t, a, b, c, wa, wb, wc, m_nBlend);
                        if (test(a, b, c, wa, wb, wc))
                            return true;
                    }
        }
        return false;
    }

    // The query extras of a record: material with 0x8, the corners' weights with 0x10.
    void Fill(CollisionFace& face, u32 queryFlags, const f32* const weights[3]) const
    {
        if (queryFlags & CollisionContext::FACE_MATERIALS)
            face.m_MaterialState = SceneNode::sm_CurrentMaterialState;
        if (queryFlags & QUERY_WEIGHTS)
            for (int k = 0; k < 3; ++k)
                std::copy(weights[k], weights[k] + m_nBlend, face.m_aafVertexData[k]);
    }

private:
    ResourcePtr<Material> m_Lock;
    int m_nBlend;
};

u32 FaceSides(bool twoSided, bool reversed)
{
    return (twoSided ? FACE_TWO_SIDED : 0u) | (reversed ? FACE_REVERSED : 0u);
}
}

bool Patch::Collide(RayCollisionContext& ctx, ScenePrimitive& primitive)
{
    const PatchQuery query(ctx.m_dwFlags);
    if (!query.Answers(*this))
        return false;
    const bool twoSided = query.TwoSided();
    const RayCollisionContext::TriTest triTest = ctx.m_pfnTriTest;
    bool result = false;
    const bool ended = query.EachTriangle(*this, primitive, [&](Vector3& a, Vector3& b, Vector3& c, f32* wa, f32* wb,
                                                                  f32* wc) {
        CollisionFace* record = nullptr;
        bool reversed = false;
        bool hit = (ctx.*triTest)(a, b, c, &record);
        if (!hit && twoSided)
            hit = reversed = (ctx.*triTest)(a, c, b, &record);
        if (!hit)
            return false;
        if (record)
        {
            const f32* const weights[3] = {wa, reversed ? wc : wb, reversed ? wb : wc};
            record->m_nKind = (record->m_nKind & ~(FACE_TWO_SIDED | FACE_REVERSED)) | FaceSides(twoSided, reversed);
            query.Fill(*record, ctx.m_dwFlags, weights);
            // As polygon geometry does: the root the scene graph is walking.
            if (ctx.m_dwFlags & CollisionContext::ROOT_ID)
                record->m_dwRootID = SceneNode::sm_dwCurrentRootID;
        }
        result = true;
        return (ctx.m_dwFlags & CollisionContext::ANY_HIT) != 0;
    });
    return ended || result;
}

bool Patch::Contain(ContainContext& ctx, ScenePrimitive& primitive, const Matrix3* toWorld)
{
    const PatchQuery query(ctx.m_dwFlags);
    if (!query.Answers(*this))
        return false;
    const bool twoSided = query.TwoSided();
    const int passes = twoSided && (ctx.m_dwFlags & QUERY_REVERSED_TOO) ? 2 : 1;
    bool result = false;
    return query.EachTriangle(*this, primitive, [&](Vector3& a, Vector3& b, Vector3& c, f32* wa, f32* wb, f32* wc) {
        if (!ctx.m_Box.Intersect(a, b, c))
            return false;
        if (ctx.m_pfnTriangleCallback && ctx.m_pfnTriangleCallback(a, b, c, twoSided, toWorld, ctx.m_pTriangleData))
            return false;
        if (ctx.m_dwFlags & CollisionContext::ANY_HIT)
            return true;
        result = true;
        for (int pass = 0; pass < passes; ++pass)
        {
            CollisionFace* out = ctx.m_aFaces.Append();
            if (!out)
                return true;
            const Vector3 corners[3] = {a, pass ? c : b, pass ? b : c};
            const f32* const weights[3] = {wa, pass ? wc : wb, pass ? wb : wc};
            std::copy(corners, corners + 3, out->m_aVertex);
            query.Fill(*out, ctx.m_dwFlags, weights);
            out->m_nKind = u32(CollisionFace::KIND_POLYGON) | FaceSides(twoSided, pass != 0);
        }
        return false;
    }) || result;
}

// Drawing one instance of a model: its vertices prepared, the model placed, shadows, lights and
// caustics set up, and each render state of the appearance drawn through the face-callback set of
// the instance's features; or, for a collision request, the prepared mesh handed over instead.

#include "Common/anim/AnimObject.h"
#include "Common/base/Diagnostics.h"
#include "Common/geometry/GeometryModel.h"
#include "Common/geometry/GeometryModelFaceCB.h"
#include "Common/geometry/GeometryModelWorld.h"
#include "Common/geometry/SecondaryController.h"
#include "Common/math/Color.h"
#include "Common/render/FaceList.h"
#include "Common/render/Lighter.h"
#include "Common/render/Primitives.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Transformer.h"

namespace
{
// The bone matrix that places the model; none (world coordinates) without matrices.
const Matrix3* ModelMatrix(const GeometryModelContext& ctx)
{
    return ctx.pMatrices ? &ctx.pMatrices[ctx.boneindex] : nullptr;
}

// Lights for the instance, with the projected-light layers off during the setup: in world space
// at the model's position, or from the model matrix.
void SetUpLights(const GeometryModelContext& ctx)
{
    const u32 saved = Lighter::calcFlags & Lighter::CF_NoProjected;
    Lighter::calcFlags |= Lighter::CF_NoProjected;
    const AxisAlignedBoundingBox* pBox = ctx.pOwner ? &ctx.pOwner->m_Bounds : nullptr;
    const Matrix3* pMatrix = ModelMatrix(ctx);
    if (ctx.bWorldLight)
    {
        const Vector3 position = pMatrix ? pMatrix->GetTranslation() : Vector3::Zero;
        Lighter::LightSetup(nullptr, &position, false, pBox);
    }
    else
        Lighter::LightSetup(pMatrix, nullptr, false, pBox);
    Lighter::calcFlags = (Lighter::calcFlags & ~u32(Lighter::CF_NoProjected)) | saved;
}

// The feature mask of the instance's face callbacks (colours aside, chosen per render state); for
// a skinned model the face callbacks' bone statics too.
u32 FaceCallbackMask(const GeometryModel& model, const GeometryModelContext& ctx)
{
    using namespace GeometryModelFaceMask;
    u32 mask = 0;
    if (model.m_pLodVertexRemap && ctx.lodvertices < model.Vertices.Count())
    {
        mask |= kVertexRemap;
        if (model.m_pLodNormalRemap)
            mask |= kNormalRemap;
        if (model.m_pLodTexRemap)
            mask |= kTexRemap;
    }
    if (model.SkinStream.Count() > 0)
    {
        mask |= kSkinnedNormals;
        MeshFace::pVertexBones = model.VertexBones.Count() > 0 ? &model.VertexBones[0] : nullptr;
        MeshFace::pMatrices = ctx.pMatrices;
    }
    if (GeometryModel::NormalOverride)
        mask |= kNormalOverride;
    return mask;
}

// One face list per render state, each with the callback set of its colours.
void DrawRenderStates(MeshGeometry& mesh, const GMAppearance& appearance, u32 mask)
{
    for (int s = 0; s < appearance.GMRenderStates.Count(); ++s)
    {
        const GMRenderState& state = appearance.GMRenderStates[s];
        const bool bOneColour = state.m_aColours.Count() == 1;
        Transformer::faceCBSet = GeometryModelFaceCBSetArray[bOneColour ? mask : mask + GeometryModelFaceMask::kIndexedColours];
        mesh.pColour = bOneColour ? &state.m_aColours[0] : nullptr;
        Transformer::EnableMaterialState(state.m_MaterialState, false);
        mesh.pRenderState = &state;
        if (mesh.pContext->clipflags)
            Transformer::RenderFaceListClipped(&mesh, state.m_nFirstFace, state.m_nFaceCount);
        else
            FaceListFunctions::Render(&mesh, state.m_nFirstFace, state.m_nFaceCount);
    }
}

// The debug boxes of the model's bounds, each in its bone's space.
void RenderBounds(const GeometryModel& model, const Matrix3* pMatrices)
{
    for (int i = 0; i < model.GeometryBounds.Count(); ++i)
    {
        Primitives::SetModelPos(&pMatrices[model.GeometryBounds[i].m_dwBone]);
        Primitives::RenderAABB(model.GeometryBounds[i].m_Box, StdColor::Red, 1);
    }
}

// The normals secondary physics makes for the instance, and its map of the vertices they replace.
const u8* SecondaryNormals(const GeometryModelContext& ctx)
{
    return hCurSC.IsValid() ? hCurSC->GenerateNormals(GeometryModel::NormalBuffer, u16(ctx.lodvertices)) : nullptr;
}

// The line meshes of secondary physics and its debug view.
void RenderSecondary()
{
    if (hCurSC.IsValid())
    {
        hCurSC->RenderDirect();
        hCurSC->DebugRender();
    }
}
} // namespace

void GeometryModel::Render(GeometryModelContext& ctx) const
{
    if (ctx.appearanceindex >= u32(GMAppearances.Count()))
    {
        AssertDialog("rGMC.appearanceindex<GMAppearances.Count()", __FILE__, __LINE__);
        return;
    }
    const GMAppearance& appearance = GMAppearances[int(ctx.appearanceindex)];
    if (appearance.GMRenderStates.Count() == 0)
    {
        AssertDialog("GMAppearances[rGMC.appearanceindex].GMRenderStates.Count()", __FILE__, __LINE__);
        return;
    }
    GetVertices(ctx);
    MeshGeometry mesh;
    mesh.pModel = this;
    mesh.pRenderState = &appearance.GMRenderStates[0];
    mesh.pContext = &ctx;
    mesh.pVerts = ctx.bModelVerts ? ctx.pVertices : VertexBuffer;
    mesh.pTexCoords = TexCoords.Count() > 0 ? &TexCoords[0] : &MeshGeometry::kNoTexCoord;
    if (ctx.pECC)
    {
        ctx.pECC->m_pfnCallback(&mesh);
        return;
    }
    Transformer::SetModelPos(ctx.bWorldVerts ? nullptr : ModelMatrix(ctx), false, false, false);
    GeometryModelWorld* pWorld = GeometryModelWorld::Get();
    if (pWorld && ctx.pOwner)
        pWorld->ReceiveShadows(*ctx.pOwner);
    if (RendererSupport::bScreenMode)
        Transformer::ProjectVertices(ctx.pVertices, ctx.lodvertices);
    NormalOverride = ctx.bSecondary ? SecondaryNormals(ctx) : nullptr;
    if (NormalOverride)
        ctx.bWorldLight = 1;
    SetUpLights(ctx);
    if (ctx.pOwner && GeometryModelWorld::IsUnderwaterActor(*ctx.pOwner))
        Lighter::EnableCaustic();
    DrawRenderStates(mesh, appearance, FaceCallbackMask(*this, ctx));
    if (ctx.bSecondary)
        RenderSecondary();
    hCurSC = Handle<SecondaryController>();
    if (BaseObject::sm_bRenderBounds && ctx.pMatrices)
        RenderBounds(*this, ctx.pMatrices);
    if (pWorld)
        pWorld->LateSpawn(mesh);
}


/*
 * Fills a ModelSkin from a locked GeometryModel: pointers into its skin-weight and vertex-bone
 * arrays (null when empty) and whether it deforms. An invalid handle or another resource type
 * returns false.
 */
#include "Common/scene/ModelSkin.h"

#include "Common/geometry/GeometryModel.h"

bool ModelSkin::Read(const ResourceHandle& hModel, ModelSkin& out)
{
    const GeometryModel* pModel =
        hModel.IsValid() ? dynamic_cast<const GeometryModel*>(hModel.m_pResource->Lock()) : nullptr;
    if (!pModel)
        return false;
    out.m_nSkinStream = pModel->SkinStream.Count();
    out.m_pSkinStream = out.m_nSkinStream > 0 ? &pModel->SkinStream[0] : nullptr;
    out.m_nVertexBones = pModel->VertexBones.Count();
    out.m_pVertexBones = out.m_nVertexBones > 0 ? &pModel->VertexBones[0] : nullptr;
    out.m_bDeforms = out.m_nSkinStream > 0 || pModel->MorphTargets.Count() > 0;
    return true;
}

// Entity drawing: the level of detail chosen from the screen share with hysteresis, culling, and
// each mesh descriptor's model run through a GeometryModelContext (which collision shares).

#include <cmath>

#include "Common/anim/Skeleton.h"
#include "Common/base/Diagnostics.h"
#include "Common/object/SceneBase.h"
#include "Common/render/Lighter.h"
#include "Common/scene/Entity.h"
#include "Common/geometry/GeometryModel.h"
#include "Common/geometry/SecondaryController.h"

namespace
{
// Frustum planes an entity is culled against: all six.
constexpr unsigned long kAllPlanes = 0x3F;
// How far past the next level boundary the level must go before a coarser level is taken.
constexpr f32 kHysteresis = 1.1f;
// The level offset: a box filling the view draws at level 0 with some margin.
constexpr f32 kLODOffset = 0.75f;
}

void Entity::ChooseLOD(f32 c)
{
    if (sm_fLodBias == 0.0f)
    {
        m_fMeshLOD = 0.0f;
        m_iMeshLOD = 0;
    }
    const int previous = int(std::floor(m_fMeshLOD));
    // One level per factor e by which the projected radius shrinks; c = 0 gives +infinity.
    const f32 f = -std::log(std::sqrt(c / sm_fLodBias)) - kLODOffset;
    m_fMeshLOD = std::isnan(f) ? 0.0f : (f < 0.0f ? 0.0f : (f > kMaxLOD ? kMaxLOD : f));
    m_iMeshLOD = u8(std::floor(m_fMeshLOD));
    // Coarser levels are taken only well past the boundary; finer ones at once.
    if (m_iMeshLOD > previous && m_fMeshLOD < f32(previous) + kHysteresis)
    {
        m_fMeshLOD = f32(previous) + 0.999f;
        m_iMeshLOD = u8(previous);
    }
}

bool Entity::WhiteOut()
{
    return Lighter::whiteOut;
}

void Entity::Render()
{
    BaseObject::Render();
    if (IsHidden())
        return;
    Handle<SceneBase> scene = GetScene();
    if (scene.IsNull())
        return;
    if (!sm_bQuickRender)
        ChooseLOD(scene->Contribution(m_Bounds));
    if (m_iMeshLOD >= kHiddenLOD)
        return;
    unsigned long dwClipFlags = 0;
    if (scene->Cull_VOP(SceneRootID(), m_Bounds, &dwClipFlags, true, kAllPlanes))
        return;
    GeometryModelContext ctx;
    ctx.clipflags = u32(dwClipFlags);
    RenderSkeleton(ctx);
}

void Entity::RenderSkeleton(GeometryModelContext& ctx)
{
    // An entity without a skeleton (not yet given one) has nothing to draw. One outside a scene
    // (the shape of mesh particles) draws without the scene's shadows.
    if (!Skeletons.Valid(mSkel))
        return;
    if (mMeshSet >= Skeletons[mSkel].MeshSets.Count())
        AssertDialog("mMeshSet<rSkel.MeshSets.Count()", __FILE__, __LINE__);
    VEK_ASSERT(ctx.pECC == nullptr);
    int n = 0;
    const MeshDescriptor* pDesc = MeshDescriptors(n);
    if (n == 0)
        return;
    const f32 fAlpha = CalculateAlpha();
    if (fAlpha <= 0.0f)
        return;
    Lighter::SetAlpha(fAlpha);
    const s32 savedShadowMode = Lighter::shadowMode;
    if (mGeneralFlags.TestFlags(GF_LIGHT_SHADOWING))
    {
        Lighter::shadowMode = 1;
        CalculateShadowCache();
    }
    if (mGeneralFlags.TestFlags(GF_DROP_SHADOW))
        RenderCheapShadow();
    for (SecondaryController* c = FirstSecondary(mControllers.Ptr()); c; c = FirstSecondary(c->m_hNext.Ptr()))
        c->m_flags.ClearFlags(SecondaryController::CONTROLLER_USED);
    ctx.pOwner = this;
    ctx.pMatrices = Matrices();
    ctx.pBones = SkeletonBones();
    for (int i = 0; i < n && ctx.pMatrices; ++i)
    {
        ctx.meshindex = s32(i);
        ctx.lod = m_iMeshLOD;
        RenderModel(ctx, pDesc[i], pDesc[i].ahGeometryModel[m_iMeshLOD]);
    }
    DestroyUnusedSecondaries();
    // The lights are shared: this entity's shadowing must not reach the next thing lit.
    Lighter::ClearShadowing();
    Lighter::shadowMode = savedShadowMode;
    Lighter::alphaSet = false;
    Lighter::alphaComponent = 0.998f;
    Lighter::lockOnLight = false;
}

void Entity::DestroyUnusedSecondaries()
{
    SecondaryController* c = FirstSecondary(mControllers.Ptr());
    while (c)
    {
        SecondaryController* next = FirstSecondary(c->m_hNext.Ptr());
        if (!c->m_flags.TestFlags(SecondaryController::CONTROLLER_USED))
            c->Destroy();
        c = next;
    }
}

namespace
{
// The level-of-detail blend of a progressive model: the place of the continuous level in the run
// of slots holding the same model as the drawn slot, 1 at its start.
f32 ProgressiveBlend(const MeshDescriptor& desc, int lod, f32 fLOD)
{
    int lo = lod;
    while (lo > 0 && desc.ahGeometryModel[lo - 1] == desc.ahGeometryModel[lod])
        --lo;
    int hi = lod;
    while (hi + 1 < MeshDescriptor::kLevels && desc.ahGeometryModel[hi + 1] == desc.ahGeometryModel[lod])
        ++hi;
    const f32 t = (fLOD - f32(lo)) / f32(hi - lo + 1);
    const f32 blend = 1.0f - t;
    return blend < 0.0f ? 0.0f : (blend > 1.0f ? 1.0f : blend);
}
}

void Entity::RenderModel(GeometryModelContext& ctx, const MeshDescriptor& desc, const ResourceHandle& hModel)
{
    const GeometryModel* pModel = GeometryModel::Lock(hModel);
    if (!pModel || m_iMeshLOD >= kHiddenLOD)
        return;
    // A descriptor naming a bone the entity has no matrix for or an appearance the model lacks, or
    // a model moved by bones the entity does not have, is not drawn.
    if (desc.mBone < 0 || desc.mBone >= MatrixCount() || pModel->BonesNeeded() > MatrixCount() ||
        desc.GMAppearanceIndices[m_iMeshLOD] >= pModel->GMAppearances.Count())
        return;
    ctx.lodfactor = pModel->HasLod() ? ProgressiveBlend(desc, m_iMeshLOD, m_fMeshLOD) : 1.0f;
    if (sm_fLodBias == 0.0f)
        ctx.lodfactor = 1.0f;
    ctx.boneindex = desc.mBone;
    ctx.appearanceindex = desc.GMAppearanceIndices[m_iMeshLOD];
    pModel->Render(ctx);
}

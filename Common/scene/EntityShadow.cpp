// Entity shadows: the per-light shadowing and average light direction kept in the entity's render
// cache, and the blob shadows dropped on the ground below it.

#include <cmath>

#include "Common/anim/Skeleton.h"
#include "Common/render/Lighter.h"
#include "Common/scene/Entity.h"
#include "Common/scene/EntityRenderCache.h"
#include "Common/scene/Scene.h"

namespace
{
// The blob's radius as a share of the half-diagonal of the world box's ground footprint.
constexpr f32 kDropRadiusShare = 0.25f;
}

void Entity::CalculateShadowCache()
{
    const Handle<SceneBase> scene = GetScene();
    const Matrix3* m = Matrices();
    if (scene.IsNull() || !m)
        return;
    // The translations of the sample bones, else of the root.
    ReAllocArray<Vector3> points;
    const Bone* bones = SkeletonBones();
    const int nBones = bones ? Skeletons[mSkel].Bones.Count() : 0;
    for (int i = 0; i < nBones && i < MatrixCount(); ++i)
        if (bones[i].mFlags.TestFlags(BONE_SHADOW_SAMPLE) && points.Append())
            points[points.Count() - 1] = m[i].GetTranslation();
    const Vector3 root = m[0].GetTranslation();
    const Vector3* pPoints = points.Count() ? &points[0] : &root;
    const int count = points.Count() ? points.Count() : 1;

    const f32 t = scene->m_fTotalTime;
    if (!m_pRenderCache)
    {
        m_pRenderCache = new EntityRenderCache;
        if (!m_pRenderCache)
            return;
        m_pRenderCache->StartLights(t, pPoints, count);
    }
    else
        m_pRenderCache->UpdateLights(t, pPoints, count);
    if (mGeneralFlags.TestFlags(GF_PROJECTED_SHADOW))
        m_pRenderCache->UpdateDirection(t, m_Bounds.Center());
}

bool Entity::ShadowDir(Vector3& dir, float& strength)
{
    if (!m_pRenderCache)
        return false;
    dir = m_pRenderCache->m_vCurDir;
    strength = m_pRenderCache->m_fCurStrength;
    return true;
}

void Entity::RenderCheapShadow()
{
    Handle<Scene> scene;
    scene = GetScene();
    const Matrix3* m = Matrices();
    if (scene.IsNull() || !m)
        return;
    // The blobs fall along the lights the scene activated for this entity, set up at its centre,
    // not along whatever was lit last.
    const Vector3 centre = m_Bounds.Center();
    Lighter::LightSetup(nullptr, &centre, false, nullptr);
    const Vector3 root = m[0].GetTranslation();
    const Vector3 h = (m_Bounds.m_vecMax - m_Bounds.m_vecMin) * 0.5f;
    const f32 radius = kDropRadiusShare * std::sqrt(h.x * h.x + h.y * h.y);
    const Bone* bones = SkeletonBones();
    const int nBones = bones ? Skeletons[mSkel].Bones.Count() : 0;
    bool marked = false;
    for (int i = 1; i < nBones && i < MatrixCount(); ++i)
        if (bones[i].mFlags.TestFlags(BONE_DROP_SHADOW))
        {
            scene->DropShadow(m[i].GetTranslation(), &root, radius);
            marked = true;
        }
    if (!marked)
        scene->DropShadow(root, nullptr, radius);
}

/*
 * Binds an entity to the sub-scene it carries and moves that sub-scene with it. Carried resolves
 * the stored ID's high 16 bits in the entity's scene, or in the loading scene while the proxy
 * belongs to none. CalculateMatrices binds the sub-scene on first use and hands it the last matrix
 * without scale. Fixup drops IDs the loading scene lacks before placing the sub-scene, and Destroy
 * unbinds it.
 */
#include "Common/scene/SubSceneProxy.h"

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/math/Matrix.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SubScene.h"

VEK_DEFINE_CLASS(SubSceneProxy, Entity, CLASS_SUB_SCENE_PROXY, "Subscene Proxy")

namespace
{
// For example 0x00030005 gives sub-scene 3.
u32 SubSceneIndexOf(u32 dwRootID)
{
    return dwRootID >> 16;
}
}

void SubSceneProxy::Serialize(Archive& ar)
{
    u32 dwVersion = kRecordVersion;
    ar.Serialize(dwVersion);
    // Writing always passes, since dwVersion starts at kRecordVersion.
    if (dwVersion != 1 && dwVersion != kRecordVersion)
    {
        // Nothing more of the proxy can be read in step: the load fails.
        ErrorDialog("Unknown Version in SubSceneProxy::Serialize()", "SubSceneProxy", 48);
        ar.Fail();
        return;
    }
    Entity::Serialize(ar);
    // A version 1 record has no ID, so the proxy carries nothing.
    if (dwVersion == kRecordVersion)
        ar.Serialize(m_dwSubSceneID);
    else
        m_dwSubSceneID = 0;
}

SubScene* SubSceneProxy::Carried() const
{
    if (SubSceneIndexOf(m_dwSubSceneID) == 0)
        return nullptr;
    // A proxy just read is not filed yet: its scene is the one being loaded.
    Handle<Scene> scene;
    scene = GetScene();
    if (scene.IsNull())
        scene = Scene::LoadingScene();
    return scene.IsValid() ? scene->GetSubScene(m_dwSubSceneID) : nullptr;
}

void SubSceneProxy::CalculateMatrices()
{
    Entity::CalculateMatrices();
    SubScene* pSubScene = Carried();
    // Without valid matrices there is no transform to hand on.
    if (!pSubScene || !mGeneralFlags.TestFlags(GF_MATRICES_VALID))
        return;
    if (pSubScene->GetProxy().IsNull())
        pSubScene->SetProxy(Handle<BaseObject>(this));
    // A sub-scene carried by another proxy stays where its carrier puts it.
    if (!(pSubScene->GetProxy() == Handle<BaseObject>(this)))
    {
        AssertDialog("pSubScene->GetProxy () == this", __FILE__, __LINE__);
        return;
    }
    Matrix3 m = Matrices()[MatrixCount() - 1];
    m.RemoveScale();
    pSubScene->SetTransform(&m);
}

AxisAlignedBoundingBox SubSceneProxy::CalculateBounds()
{
    if (SubScene* pSubScene = Carried())
    {
        Matrices();
        AxisAlignedBoundingBox box;
        pSubScene->GetBounds(box);
        // A box whose minimum lies above its maximum on any axis counts as empty.
        if (box.m_vecMin.x <= box.m_vecMax.x && box.m_vecMin.y <= box.m_vecMax.y && box.m_vecMin.z <= box.m_vecMax.z)
            return box;
    }
    return Entity::CalculateBounds();
}

void SubSceneProxy::Destroy()
{
    if (SubScene* pSubScene = Carried())
    {
        pSubScene->ClearProxy(Handle<BaseObject>(this));
        // Cleared so that Carried yields null from here on.
        m_dwSubSceneID = 0;
    }
    Entity::Destroy();
}

void SubSceneProxy::Fixup(Archive& ar)
{
    const Handle<Scene> scene = Scene::LoadingScene();
    const u32 index = SubSceneIndexOf(m_dwSubSceneID);
    // For example, index 5 in a loading scene of 3 sub-scenes is dropped, and so is any nonzero
    // index when there is no loading scene.
    if (index != 0 && (scene.IsNull() || index >= u32(scene->m_nSubSceneCount)))
        m_dwSubSceneID = 0;
    if (SubSceneIndexOf(m_dwSubSceneID) != 0)
        CalculateMatrices();
    Entity::Fixup(ar);
}

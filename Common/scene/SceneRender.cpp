// The scene's rendering driver: the listener and the sounds of the frame, the frame's
// preparation, the drawing of the sky, the sub-scenes, the plug-ins, the deferred and
// depth-sorted transparent objects and the overlays, and the frame's end.

#include "Common/effects/SoundDriver.h"
#include "Common/render/Lighter.h"
#include "Common/render/Primitives.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Transformer.h"
#include "Common/scene/Camera.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SceneMaterialGeometry.h"
#include "Common/scene/SceneOverlay.h"
#include "Common/scene/SubScene.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr s32 kAudibilityFrames = 100;
constexpr f32 kFarthestDepth = -3.4028235e38f;
constexpr u32 kAllClipPlanes = 31;
constexpr int kZTestSky = 1;
constexpr int kZTestWorld = 3;
constexpr s32 kDeferSortSpare = 10;

void AdvanceFrameCounter(u32& counter)
{
    if (++counter == 0)
        counter = 1;
}

// ---- Renderer calls the scene makes that the renderer core has not built yet; each keeps the
// call's place in the frame and does nothing until then. ----

// Support flag 16: the frame is cleared to the background colour.
void SetColourClear(bool)
{
}
// True when support flag 1 (fill mode) is set.
bool FillMode()
{
    return false;
}
// The frame's background colour and fog range and colour; the fog switch follows on.
void SetFrameFog(const Vector3&, f32, f32, const Vector3&)
{
}
bool FogOn()
{
    return false;
}
void SetFog(bool)
{
}
void SetZWrite(bool)
{
}
void SetZTest(int)
{
}
// Places the following drawing by the model matrix (null: world space).
void SetModelPos(const Matrix3*)
{
}
void EnableMaterialState(const MaterialState&)
{
}
// Sorts the cached transparent faces back to front.
void AlphaCacheSort()
{
}
// Draws the cached transparent faces farther than depth (all with the last one).
void AlphaCacheFlushToDepth(f32, bool)
{
}
// The buffer of a tiled screenshot; null while none is asked for.
void* ScreenShotBuffer()
{
    return nullptr;
}

// The depth of a world point in the sort scale of the alpha cache: by the model-to-screen
// matrix of world-space drawing.
f32 SortDepth(const Vector3& c)
{
    const Matrix4& m = Transformer::model2screen;
    const f32 z = m.m31 * c.x + m.m32 * c.y + m.m33 * c.z + m.m34;
    const f32 w = m.m41 * c.x + m.m42 * c.y + m.m43 * c.z + m.m44;
    return 3.0f * z / w;
}

// The transparent entries of the deferred list sorted back to front by their depths (the
// transformer's depth sort).
void SortByDepth(const f32* depth, u16* indices, int n)
{
    for (int i = 0; i < n; ++i)
        indices[i] = u16(i);
    std::stable_sort(indices, indices + n, [depth](u16 a, u16 b) { return depth[a] > depth[b]; });
}
}

void Scene::Audibility()
{
    const Handle<Camera> camera = m_hCamera;
    if (camera.IsValid())
    {
        const Pose pose = camera->m_nMode == Camera::kModeListenerAtPose ? camera->m_FinalPose.m_TargetPose
                                                                         : camera->Matrices()[1].GetTransform();
        if (GpSoundDriver)
            GpSoundDriver->PlaceMicrophone(pose, Vector3::Zero);
        for (int i = 0; i < m_nSubSceneCount; ++i)
            if (m_paSubScenes[i])
                m_paSubScenes[i]->Audibility(pose.Pos);
    }
    if (++sm_nAudibilityFrame == kAudibilityFrames)
        sm_nAudibilityFrame = 0;
}

void Scene::BeginFrame()
{
    if (sm_hLoadingScene.IsValid())
        return;
    sceneRendTimer.Start();
    if (m_nVisibilityFrame != m_nFrame)
    {
        sceneRendTimer.Stop();
        Visibility();
        sceneRendTimer.Start();
    }
    PreRenderExtras();
    DestroyShadows();
    if (sm_bShadows)
        BuildShadows();
    if (m_pShadows)
        SetupCamera(m_bDynamicFar != 0);
    SetColourClear(m_nCurrentSky < 0 || FillMode() || !sm_bRenderFrames);
    Lighter::ambient = m_AmbientColor;
    if (FogOn())
        SetFog(false);
    SetFrameFog(m_BackgroundColor, m_fFogNear, m_fFogFar, m_FogColor);
    if ((m_bFogOn != 0) != FogOn())
        SetFog(m_bFogOn != 0);
    totalConsideredTris = 0;
    RendererSupport::BeginFrame();
    RendererSupport::BeginScene();
    sceneRendTimer.Stop();
}

void Scene::BuildShadows()
{
    // Each visible shadow-casting object records its volume into m_pShadows; the casters and
    // their volumes come with the projected shadows.
}

void Scene::Render()
{
    if (ScreenShotBuffer())
        RenderTiledScreenShot();
    else
        RenderInternal();
}

void Scene::RenderTiledScreenShot()
{
    // The large screenshot drawn as a grid of tiles that the back end stores one by one. Nothing
    // asks for one and the back end stores no image; the tiling waits for the transformer's
    // window, viewport and projection calls.
    RendererSupport::EndScene();
    RenderInternal();
    RendererSupport::BeginFrame();
    RendererSupport::BeginScene();
}

void Scene::RenderInternal()
{
    if (sm_hLoadingScene.IsValid())
        return;
    if (!sm_bRenderFrames)
    {
        VEK_Timer::NextFrame();
        VEK_Timer::TimerDisplay();
        VEK_Timer::TimerReset();
        return;
    }
    const Handle<Camera> camera = m_hCamera;
    if (camera.IsNull())
        return;
    if (camera->GetScene().Ptr() != this)
        AssertDialog("m_hCamera->GetScene () == this", "scene", 756);
    if (!camera->m_pSceneGraphNode || m_nSubSceneCount == 0)
        return;
    sm_bInRenderPhase = true;
    sceneRendTimer.Start();
    if (m_nVisibilityFrame != m_nFrame)
    {
        sceneRendTimer.Stop();
        Visibility();
        sceneRendTimer.Start();
    }
    AdvanceFrameCounter(m_nFrame);
    ResetCullingLists();
    if (m_bSkyOn)
        RenderSky();
    RenderSubScenes(SubSceneIndex(camera->m_pSceneGraphNode->RootID()));
    RenderExtras();
    RenderDeferredObjectList();
    SceneOverlay::Render();
    sceneRendTimer.Stop();
    sm_bInRenderPhase = false;
}

void Scene::RenderSubScenes(u32 eyeSubScene)
{
    if (eyeSubScene < u32(m_nSubSceneCount) && m_paSubScenes[eyeSubScene])
        m_paSubScenes[eyeSubScene]->Render();
    for (int i = 0; i < m_nSubSceneCount; ++i)
    {
        SubScene* sub = m_paSubScenes[i];
        if (u32(i) != eyeSubScene && sub && sub->m_dwVisibilityPass == m_nVisibilityPass)
            sub->Render();
    }
}

void Scene::RenderSky()
{
    if (u32(m_nCurrentSky) >= u32(m_pSkys.Count()))
        return;
    SceneMaterialGeometry* sky = m_pSkys[m_nCurrentSky];
    if (!sky || !sky->m_pGeometry)
        return;
    // The sky moves with the eye.
    Matrix3 model = Matrix3::I;
    model.SetTranslation(Transformer::viewPos);
    SetModelPos(&model);
    sky->m_pGeometry->Project(&model, true);
    const bool fog = FogOn();
    SetZWrite(false);
    SetZTest(kZTestSky);
    SetFog(false);
    u32 first = 0;
    const int groups = std::min(sky->m_aStates.Count(), sky->m_anFaceCounts.Count());
    for (int i = 0; i < groups; ++i)
    {
        EnableMaterialState(sky->m_aStates[i]);
        ScenePrimitive run{u16(first), sky->m_anFaceCounts[i]};
        sky->m_pGeometry->RenderPrimitiveClipped(run, kAllClipPlanes);
        first += sky->m_anFaceCounts[i];
    }
    AlphaCacheSort();
    AlphaCacheFlushToDepth(kFarthestDepth, true);
    SetZWrite(true);
    SetZTest(kZTestWorld);
    SetFog(fog);
}

void Scene::RenderDeferred(DeferredRenderObject* entry)
{
    BaseObject* obj = entry->m_hObject.Ptr();
    if (!obj)
        return;
    if (entry->m_Flags.TestFlags(DeferredRenderObject::NO_LIGHTS) ||
        ActivateObjectLighting(entry->m_hObject))
        obj->Render();
}

void Scene::RenderDeferredObjectList()
{
    m_bInDeferred = 1;
    // The opaque entries are drawn at once; the transparent ones stay, in list order.
    int n = 0;
    DeferredRenderObject** link = &m_pDRO;
    while (DeferredRenderObject* entry = *link)
    {
        if (entry->m_Flags.TestFlags(DeferredRenderObject::TRANSPARENT))
        {
            ++n;
            link = &entry->m_pNext;
            continue;
        }
        *link = entry->m_pNext;
        RenderDeferred(entry);
        delete entry;
    }
    if (n > 0 && (n <= sm_nDeferSortMax || AllocDeferSort(n + kDeferSortSpare)))
        RenderSortedDeferred(n);
    else
        AlphaCacheSort();
    AlphaCacheFlushToDepth(kFarthestDepth, true);
    FreeDeferredList();
    m_bInDeferred = 0;
}

void Scene::RenderSortedDeferred(int n)
{
    SetModelPos(nullptr);
    int i = 0;
    for (DeferredRenderObject* entry = m_pDRO; entry && i < n; entry = entry->m_pNext, ++i)
    {
        sm_pDeferSortObj[i] = entry;
        sm_pDeferSortDepth[i] =
            entry->m_hObject.IsValid() ? SortDepth(entry->m_hObject->m_Bounds.Center()) : kFarthestDepth;
    }
    SortByDepth(sm_pDeferSortDepth, sm_pDeferSortIndices, i);
    AlphaCacheSort();
    for (int k = 0; k < i; ++k)
    {
        const u16 index = sm_pDeferSortIndices[k];
        AlphaCacheFlushToDepth(sm_pDeferSortDepth[index], false);
        RenderDeferred(sm_pDeferSortObj[index]);
    }
}

void Scene::EndFrame()
{
    if (sm_hLoadingScene.IsNull())
        RendererSupport::EndScene();
}

void Scene::RenderBounds(const AxisAlignedBoundingBox& box, const Vector3& colour)
{
    Primitives::IdentityModelPos();
    Primitives::RenderAABB(box, colour, 1);
}

// The scene's rendering driver: the listener and the sounds of the frame, the frame's
// preparation, the drawing of the sky, the sub-scenes, the plug-ins, the deferred and
// depth-sorted transparent objects and the overlays, and the frame's end.

#include "Common/base/BitVector.h"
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
// Audibility wraps its frame counter when it reaches this value, so the counter cycles through 0
// to 99.
constexpr s32 kAudibilityFrames = 100;
// This is the lowest finite f32. It is the flush depth that closes each alpha-cache pass, and the
// sort depth given to deferred entries whose object handle is no longer valid.
constexpr f32 kFarthestDepth = -3.4028235e38f;
// 31 has the low five bits set. It is the clip-plane mask passed for every sky run.
constexpr u32 kAllClipPlanes = 31;
// The sky is drawn with this test and without depth writes; RenderSky then restores kZTestWorld
// for the rest of the frame.
constexpr RendererSupport::TestFunc kZTestSky = RendererSupport::TestFunc_Always;
constexpr RendererSupport::TestFunc kZTestWorld = RendererSupport::TestFunc_LessEqual;
// When the sort arrays hold fewer than n entries, AllocDeferSort is asked for n plus this many.
// For example, 12 transparent entries request 22 slots.
constexpr s32 kDeferSortSpare = 10;

void AdvanceFrameCounter(u32& counter)
{
    // On wrap-around the counter skips zero: 0xFFFFFFFF is followed by 1, not 0.
    if (++counter == 0)
        counter = 1;
}

// ---- The renderer's state as the frame changes it: a change sends the pending vertices first,
// then sets the value and tells the back end. ----

void SetZWrite(bool on)
{
    RendererSupport::ChangeState(RendererSupport::zwrite, on, RendererSupport::RastSetZWrite);
}
void SetZTest(RendererSupport::TestFunc test)
{
    RendererSupport::ChangeState(RendererSupport::ztest, test, RendererSupport::RastSetZTest);
}
void SetFog(bool on)
{
    RendererSupport::ChangeState(RendererSupport::fogOn, on, RendererSupport::RastSetFog);
}
// The frame's fog range and colour, each sent once.
void SetFogValues(f32 fogNear, f32 fogFar, const Vector3& colour)
{
    // A single flush comes before all three changes, so the pending vertices keep the old fog.
    // RastSetFog then follows each assignment, and the back end sees every value as it is set.
    RendererSupport::Flush();
    RendererSupport::fogNear = fogNear;
    RendererSupport::RastSetFog();
    RendererSupport::fogFar = fogFar;
    RendererSupport::RastSetFog();
    RendererSupport::fogColor = colour;
    RendererSupport::RastSetFog();
}


// The depth of a world point in the sort scale of the alpha cache: by the model-to-screen
// matrix of world-space drawing.
f32 SortDepth(const Vector3& c)
{
    // Only the third and fourth rows are applied, because the sort needs only depth over w. For
    // example, z = 1 and w = 2 give 3 * 1 / 2 = 1.5. The caller must set model2screen for
    // world-space drawing first.
    const Matrix4& m = Transformer::model2screen;
    const f32 z = m.m31 * c.x + m.m32 * c.y + m.m33 * c.z + m.m34;
    const f32 w = m.m41 * c.x + m.m42 * c.y + m.m43 * c.z + m.m44;
    return 3.0f * z / w;
}

}

void Scene::Audibility()
{
    const Handle<Camera> camera = m_hCamera;
    if (camera.IsValid())
    {
        // A following camera places the listener at its target pose. Any other mode uses the
        // transform of its second matrix.
        const Pose pose = camera->m_nMode == Camera::MODE_FOLLOW ? camera->m_FinalPose.m_TargetPose
                                                                         : camera->Matrices()[1].GetTransform();
        // The sound driver may be absent, but the sub-scenes are still told the listener's
        // position.
        if (GpSoundDriver)
            GpSoundDriver->PlaceMicrophone(pose, Vector3::Zero);
        for (int i = 0; i < m_nSubSceneCount; ++i)
            if (m_paSubScenes[i])
                m_paSubScenes[i]->Audibility(pose.Pos);
    }
    // The counter advances even when there is no valid camera.
    if (++sm_nAudibilityFrame == kAudibilityFrames)
        sm_nAudibilityFrame = 0;
}

void Scene::BeginFrame()
{
    if (sm_hLoadingScene.IsValid())
        return;
    sceneRendTimer.Start();
    // Visibility is recomputed only when it is stale. The timer is stopped around it, so its cost
    // is not counted as render time.
    if (m_nVisibilityFrame != m_nFrame)
    {
        sceneRendTimer.Stop();
        Visibility();
        sceneRendTimer.Start();
    }
    PreRenderExtras();
    // Shadows are torn down every frame and rebuilt only while shadows are enabled. When shadows
    // exist, the camera is set up again.
    DestroyShadows();
    if (sm_bShadows)
        BuildShadows();
    if (m_pShadows)
        SetupCamera(m_bDynamicFar != 0);
    // A sky covers the background: the colour is cleared only without one.
    if (m_nCurrentSky < 0 || RendererSupport::GetSupportFlag(RendererSupport::SF_FillMode) || !sm_bRenderFrames)
        RendererSupport::SetSupportFlag(RendererSupport::SF_ColorClear);
    else
        RendererSupport::ClearSupportFlag(RendererSupport::SF_ColorClear);
    Lighter::ambient = m_AmbientColor;
    SetFog(false);
    RendererSupport::SetBackgroundColor(m_BackgroundColor.x, m_BackgroundColor.y, m_BackgroundColor.z);
    SetFogValues(m_fFogNear, m_fFogFar, m_FogColor);
    SetFog(m_bFogOn != 0);
    totalConsideredTris = 0;
    RendererSupport::BeginFrame();
    RendererSupport::BeginScene();
    sceneRendTimer.Stop();
}

// A pending screenshot buffer switches the frame to the tiled path.
void Scene::Render()
{
    if (RendererSupport::sm_pScreenShotBuffer)
        RenderTiledScreenShot();
    else
        RenderInternal();
}

void Scene::RenderTiledScreenShot()
{
    // The large screenshot drawn as a grid of tiles that the back end stores one by one (nothing
    // asks for one, and the back end stores no image).
    const ScreenShotTiling& t = sm_ScreenShotTiling;
    // The caller's BeginFrame has already opened a scene. It is closed here, and each tile opens
    // and closes its own.
    RendererSupport::EndScene();
    const u8 useGuard = t.m_pbUseGuard ? *t.m_pbUseGuard : 0;
    if (t.m_pbUseGuard)
        *t.m_pbUseGuard = 0;
    // Each tile sees its share of the field of view.
    Transformer::fovX = 2.0f * std::atan2(Transformer::nearDist * std::tan(0.5f * Transformer::fovX) / f32(t.m_nXTiles),
                                          Transformer::nearDist);
    const int window[4] = {Transformer::windowX, Transformer::windowY, Transformer::windowWidth,
                           Transformer::windowHeight};
    const int view[4] = {Transformer::viewX, Transformer::viewY, Transformer::viewWidth, Transformer::viewHeight};
    const Vector2 translate = Transformer::viewTranslate;
    Transformer::SetWindow(0, 0, t.m_nTileWidth, t.m_nTileHeight);
    Transformer::SetViewPort(0, 0, t.m_nTileWidth, t.m_nTileHeight);
    for (int y = 0; y < t.m_nYTiles; ++y)
    {
        RendererSupport::sm_nSSCurYTile = y;
        for (int x = 0; x < t.m_nXTiles; ++x)
        {
            RendererSupport::sm_nSSCurXTile = x;
            // This offsets the projection so each tile frames its own cell. With 3 columns, x = 0,
            // 1, 2 gives 1.5, 0.5, -0.5.
            Transformer::viewTranslate = Vector2(0.5f * f32(t.m_nXTiles) - f32(x), 0.5f * f32(t.m_nYTiles) - f32(y));
            SetupProjection();
            totalConsideredTris = 0;
            RendererSupport::BeginFrame();
            RendererSupport::BeginScene();
            RenderInternal();
            RendererSupport::EndScene();
            // The back end stores the tile identified by sm_nSSCurXTile and sm_nSSCurYTile, both
            // set above.
            RendererSupport::RastSaveScreenShot(nullptr);
        }
    }
    if (t.m_pbUseGuard)
        *t.m_pbUseGuard = useGuard;
    Transformer::SetWindow(window[0], window[1], window[2], window[3]);
    Transformer::SetViewPort(view[0], view[1], view[2], view[3]);
    Transformer::viewTranslate = translate;
    // A scene is reopened so that the caller's EndFrame has one to close.
    RendererSupport::BeginFrame();
    RendererSupport::BeginScene();
}

void Scene::SetupProjection()
{
    if (m_hCamera.IsNull())
        return;
    // The zoom is copied even for a perspective camera.
    Transformer::orthoSize = m_hCamera->m_FinalPose.m_fZoom;
    if (m_hCamera->TestFlags(Camera::ORTHOGRAPHIC))
        Transformer::SetOrthoProjection();
    else
        Transformer::SetPerspProjection();
}

void Scene::RenderInternal()
{
    if (sm_hLoadingScene.IsValid())
        return;
    if (!sm_bRenderFrames)
    {
        // With frame drawing off, the timers still advance, display and reset.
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
    // The pass's portal and occluder frusta stay: the leaves' portal bits index them while the
    // sub-scenes are drawn. Only the choice among them starts afresh.
    if (currentPortals)
        currentPortals->Clear();
    sm_nSmallestPortal = -1;
    sm_dwCurrentRootPortalsID = kNoRoot;
    // The sky goes first: it writes no depth and passes every depth test, so the world drawn
    // afterwards covers it.
    if (m_bSkyOn)
        RenderSky();
    // The eye's sub-scene is selected by the root ID of the camera's scene-graph node.
    RenderSubScenes(SubSceneIndex(camera->m_pSceneGraphNode->RootID()));
    RenderExtras();
    RenderDeferredObjectList();
    SceneOverlay::Render();
    sceneRendTimer.Stop();
    sm_bInRenderPhase = false;
}

void Scene::RenderSubScenes(u32 eyeSubScene)
{
    // The eye's sub-scene is drawn whatever its visibility pass, and an out-of-range index skips
    // it. Every other sub-scene is drawn only if the current visibility pass reached it, and the
    // index test keeps the eye's sub-scene from being drawn twice.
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
    // The unsigned cast turns -1 (no sky) into 0xFFFFFFFF, so "no sky" and "too large" fail the
    // same test.
    if (u32(m_nCurrentSky) >= u32(m_pSkys.Count()))
        return;
    SceneMaterialGeometry* sky = m_pSkys[m_nCurrentSky];
    if (!sky || !sky->m_pGeometry)
        return;
    // The sky moves with the eye.
    Matrix3 model = Matrix3::I;
    model.SetTranslation(Transformer::viewPos);
    Transformer::SetModelPos(&model, false, false, false);
    sky->m_pGeometry->Project(&model, true);
    // The caller's fog state is saved here and restored at the end, since the sky is drawn
    // unfogged.
    const bool fog = RendererSupport::fogOn;
    SetZWrite(false);
    SetZTest(kZTestSky);
    SetFog(false);
    u32 first = 0;
    // Each state applies to a consecutive run of faces. For example, face counts {4, 6} draw faces
    // 0 to 3 and then 4 to 9.
    const int groups = std::min(sky->m_aStates.Count(), sky->m_anFaceCounts.Count());
    for (int i = 0; i < groups; ++i)
    {
        Transformer::EnableMaterialState(sky->m_aStates[i], true);
        ScenePrimitive run{u16(first), sky->m_anFaceCounts[i]};
        sky->m_pGeometry->RenderPrimitiveClipped(run, kAllClipPlanes);
        first += sky->m_anFaceCounts[i];
    }
    Transformer::AlphaCacheSort();
    // Any sky faces held in the alpha cache are sorted and flushed before the world is drawn.
    Transformer::AlphaCacheFlushToDepth(kFarthestDepth, false, true);
    SetZWrite(true);
    SetZTest(kZTestWorld);
    SetFog(fog);
}

void Scene::RenderDeferred(DeferredRenderObject* entry)
{
    BaseObject* obj = entry->m_hObject.Ptr();
    if (!obj)
        return;
    // A NO_LIGHTS entry is drawn directly. Any other entry is drawn only when
    // ActivateObjectLighting returns true.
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
    // link points at the pointer that holds the current entry. Removing an opaque entry rewrites
    // that pointer in place, so link already addresses the next entry, and only a kept transparent
    // entry advances it.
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
    // If the sort arrays cannot be grown, the transparent entries are not drawn here; only the
    // alpha cache is sorted and flushed.
    if (n > 0 && (n <= sm_nDeferSortMax || AllocDeferSort(n + kDeferSortSpare)))
        RenderSortedDeferred(n);
    else
        Transformer::AlphaCacheSort();
    Transformer::AlphaCacheFlushToDepth(kFarthestDepth, false, true);
    // This frees whatever entries remain on the list, which are the transparent ones.
    FreeDeferredList();
    m_bInDeferred = 0;
}

void Scene::RenderSortedDeferred(int n)
{
    // A null model position makes model2screen world-space, as SortDepth requires.
    Transformer::SetModelPos(nullptr, false, false, false);
    int i = 0;
    for (DeferredRenderObject* entry = m_pDRO; entry && i < n; entry = entry->m_pNext, ++i)
    {
        sm_pDeferSortObj[i] = entry;
        sm_pDeferSortDepth[i] =
            entry->m_hObject.IsValid() ? SortDepth(entry->m_hObject->m_Bounds.Center()) : kFarthestDepth;
    }
    for (int k = 0; k < i; ++k)
        sm_pDeferSortIndices[k] = u32(k);
    if (i > 0)
        Transformer::DepthSort(sm_pDeferSortDepth, sm_pDeferSortIndices, 0, i - 1);
    // The cache is sorted once. Before each object is drawn, cached faces are then flushed down to
    // that object's depth, so cached faces and deferred objects interleave by depth.
    Transformer::AlphaCacheSort();
    for (int k = 0; k < i; ++k)
    {
        const u32 index = sm_pDeferSortIndices[k];
        Transformer::AlphaCacheFlushToDepth(sm_pDeferSortDepth[index], false, false);
        RenderDeferred(sm_pDeferSortObj[index]);
    }
}

void Scene::EndFrame()
{
    // This is skipped during loading, matching BeginFrame, which opens no scene then.
    if (sm_hLoadingScene.IsNull())
        RendererSupport::EndScene();
}

void Scene::RenderBounds(const AxisAlignedBoundingBox& box, const Vector3& colour)
{
    // With an identity model position, the box is drawn in world coordinates.
    Primitives::IdentityModelPos();
    Primitives::RenderAABB(box, colour, 1);
}

/*
 * Builds and tears down the scene object and starts and stops the scene system. Init brings up the
 * timer, the material manager and the renderer, then the Transformer, primitives, lighter and
 * patches, and then allocates the shared portal bit vectors and deferred-sort buffers; Terminate
 * undoes this in reverse, and only after an Init that succeeded. Per scene, Destroy and the
 * destructor empty shadows, sub-scenes, unfiled objects, plug-ins and animation lists; the shared
 * culling lists are emptied by Destroy and by each Init. The file also sizes the sub-scene array,
 * makes level-file nodes by class ID, and answers the sky and level-start messages.
 */
#include "Common/scene/Scene.h"

#include "Common/base/BitVector.h"
#include "Common/base/Memory.h"
#include "Common/object/Class.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarTypes.h"
#include "Common/render/Lighter.h"
#include "Common/render/MaterialManager.h"
#include "Common/render/Primitives.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Transformer.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/scene/Camera.h"
#include "Common/scene/Patch.h"
#include "Common/scene/SceneDebug.h"
#include "Common/scene/SceneExtra.h"
#include "Common/scene/SceneNode.h"
#include "Common/scene/SubScene.h"

VEK_DEFINE_CLASS(Scene, SceneBase, 4015, "Scene")

Handle<Scene> Scene::sm_hLoadingScene;
u32 Scene::sm_dwRecordEnd = 0;
Handle<Scene> Scene::sm_hCurrentVisibilityScene;
ReAllocArray<Scene::ActiveFrustum> Scene::aPortals;
ReAllocArray<Scene::ActiveFrustum> Scene::aOccluders;
BitVector* Scene::currentPortals = nullptr;
BitVector* Scene::currentRootPortals = nullptr;
BitVector* Scene::sm_pOuterPortals = nullptr;
s32 Scene::sm_nSmallestPortal = -1;
u32 Scene::sm_dwCurrentRootPortalsID = kNoRoot;
u32 Scene::sm_dwCurrentEyeRootID = kNoRoot;
bool Scene::sm_bOuterPortalsOn = false;
bool Scene::sm_bRootPortaling = false;
bool Scene::sm_bInnerEyeCurrent = false;
bool Scene::portalsOff = true;
f32* Scene::sm_pDeferSortDepth = nullptr;
Scene::DeferredRenderObject** Scene::sm_pDeferSortObj = nullptr;
u32* Scene::sm_pDeferSortIndices = nullptr;
s32 Scene::sm_nDeferSortMax = 0;
ResourceHandle Scene::sm_shadowMat;
s32 Scene::snShadowCount = 0;
ReAllocArray<Scene::LightFixup> Scene::sm_paLightFixup;
Archive* Scene::sm_pLightMapArchive = nullptr;
bool Scene::sm_bInAnimatePhase = false;
bool Scene::sm_bInRenderPhase = false;
s32 Scene::sm_nAudibilityFrame = 0;
u32 Scene::sm_nRenderID = 0;
bool Scene::sm_bRenderFrames = true;
bool Scene::sm_bShadows = true;
bool Scene::sm_bAVIactive = false;
ReAllocArray<ResourceHandle> Scene::saTextures;
ReAllocArray<ResourceHandle> Scene::saMaterials;
bool Scene::sm_bSystemStarted = false;
const f32* Scene::sm_pProximityRanges = nullptr;
Scene::ScreenShotTiling Scene::sm_ScreenShotTiling;

VEK_Timer sceneControlTimer;
VEK_Timer sceneCollideTimer;
VEK_Timer sceneContainTimer;
VEK_Timer sceneRendTimer;
VEK_Timer sceneVisTimer;
u32 ObjectTimers::nMicroStep = 0;

namespace
{
// The scene nodes that level files name by class ID. 4007 and 4008 are scene geometry, made by
// their own factory; 4015 is the scene, made by the class registry.
constexpr u32 kNodeClassIDs[] = {4001, 4002, 4003, 4004, 4005, 4006, 4011, 4012, 4016, 4017};

// The default micro-step, 1/30 s as the float 0x3D088889.
constexpr f32 kMicrostep = 1.0f / 30.0f;
// With the 1/30 s step, the longest frame time accepted is 5/30 s, about 0.167 s.
constexpr int kMaxIntervalSteps = 5;
// Init allocates the deferred-sort buffers only when fewer than 20 entries are available, and then
// allocates room for 30.
constexpr s32 kMinDeferSort = 20;
constexpr s32 kDeferSortStart = 30;
constexpr u32 kMaterialClassID = 8003;

// The pointer is nulled so a later Init or Terminate finds nothing to free twice.
void FreeBitVector(BitVector*& bv)
{
    S_Mem::Free(bv);
    bv = nullptr;
}

template <class T>
void FreeBuffer(T*& p)
{
    S_Mem::Free(p);
    p = nullptr;
}

void ReleaseNodeMaterials()
{
    // Empties the node material state shared by all nodes, so no material stays referenced after
    // the system stops.
    MaterialState& state = SceneNode::sm_CurrentMaterialState;
    for (ResourceHandle& material : state.m_ahMat)
        material = ResourceHandle();
    state.m_nMatCount = 0;
}
// True when the renderer could set up its render passes.
bool RendererHasPasses()
{
    return RendererSupport::sm_paRenderPass.Count() >= 1;
}
}

Scene::Scene()
    : m_paSubScenes(nullptr), m_nSubSceneCount(0), m_nFrame(0), m_nVisibilityFrame(0xFFFFFFFF),
      m_nVisibilityPass(0), m_nCurrentSky(-1), m_bSkyOn(1), m_bSkyLimiting(0),
      m_BackgroundColor(0.6875f, 0.6875f, 0.6875f), m_AmbientColor(0.0f, 0.0f, 0.0f), m_bFogOn(0), m_fFogNear(1.0f),
      m_fFogFar(10000.0f), m_FogColor(0.0f, 0.0f, 0.0f), m_pDRO(nullptr), m_pShadows(nullptr), m_bInDeferred(0),
      m_bDynamicFar(0), m_fPlaybackSpeed(1.0f), m_fMicrostepInterval(kMicrostep),
      m_fMaximumInterval(kMaxIntervalSteps * kMicrostep), m_fSyncBase(0.0f), m_fSyncElapsed(0.0f), m_dwAnimateID(0),
      m_bRenderNext(0), m_bCameraValid(0), m_fTimeRemainder(0.0f), m_pfnProcessInput(nullptr), m_pExtras(nullptr)
{
    // The plug-in table exists from construction, before any level is read.
    CreateExtras();
}

Scene::~Scene()
{
    // What Destroy has not emptied (a scene deleted without it).
    FreeDeferredList();
    DestroyShadows();
    DestroySubScenes();
    DestroyExtras();
    RemoveListedObjects();
    DiscardHangingObjects();
}

Handle<Scene> Scene::Create()
{
    return Handle<Scene>(CreateObject());
}

BaseCommon* Scene::CreateObject(u32 classID)
{
    // Each node class registers itself; an ID of the family whose class is not in the program
    // makes nothing, as an unknown one.
    for (const u32 known : kNodeClassIDs)
    {
        if (known != classID)
            continue;
        const Class* pClass = Class::Find(classID);
        return pClass && pClass->m_pfnFactory ? pClass->m_pfnFactory() : nullptr;
    }
    return nullptr;
}

bool Scene::Init(long platformWindow, int width, int height)
{
    VEK_Timer::Startup(true, 0.000001f);
    MaterialManager::Init();
    // A renderer that starts without any render pass counts as failed. Only the three modules
    // started so far are stopped, in reverse order.
    if (!RendererSupport::Init(platformWindow, width, height) || !RendererHasPasses())
    {
        // Leave nothing of a failed start running.
        RendererSupport::Terminate();
        MaterialManager::Terminate();
        VEK_Timer::Shutdown();
        return false;
    }
    Transformer::Init();
    Primitives::Init();
    Lighter::Init();
    Patch::SystemInit();

    // One bit per portal entry the list can hold at this point; the old vectors are freed first,
    // so a repeated Init replaces them.
    const u16 bits = u16(aPortals.m_nCapacity);
    FreeBitVector(currentPortals);
    FreeBitVector(currentRootPortals);
    FreeBitVector(sm_pOuterPortals);
    currentPortals = BitVector::New(bits, false);
    currentRootPortals = BitVector::New(bits, false);
    sm_pOuterPortals = BitVector::New(bits, false);
    ResetCullingLists();
    if (sm_nDeferSortMax < kMinDeferSort)
        AllocDeferSort(kDeferSortStart);
    sm_shadowMat = G_ResourceDirectory.Add(kMaterialClassID, "dropshadow.mat");
    // Set only at the end, so Terminate does nothing after an Init that failed.
    sm_bSystemStarted = true;
    return true;
}

void Scene::Terminate()
{
    if (!sm_bSystemStarted)
        return;
    SceneDebug::ShowTextures(true);
    // The portal and occluder lists go with their bit vectors, so that a later pass grows both
    // from nothing.
    aPortals.Free();
    aOccluders.Free();
    FreeBitVector(currentPortals);
    FreeBitVector(currentRootPortals);
    FreeBitVector(sm_pOuterPortals);
    FreeBuffer(sm_pDeferSortDepth);
    FreeBuffer(sm_pDeferSortObj);
    FreeBuffer(sm_pDeferSortIndices);
    sm_nDeferSortMax = 0;
    snShadowCount = 0;
    saTextures.Clear();
    saMaterials.Clear();
    sm_shadowMat = ResourceHandle();
    // The node materials, patches, lighter, primitives, Transformer, material manager, renderer
    // and timer are stopped in the reverse of Init's order.
    ReleaseNodeMaterials();
    Patch::SystemTerminate();
    Lighter::Terminate();
    Primitives::Terminate();
    Transformer::Terminate();
    MaterialManager::Terminate();
    RendererSupport::Terminate();
    VEK_Timer::Shutdown();
    sm_bSystemStarted = false;
}

void Scene::ResetCullingLists()
{
    aOccluders.Clear();
    aPortals.Clear();
    // Only the current portal bits are cleared; the root and outer portal bits keep their values.
    if (currentPortals)
        currentPortals->Clear();
    sm_nSmallestPortal = -1;
    // With no current root, no root's portals count as activated.
    sm_dwCurrentRootPortalsID = kNoRoot;
}

// Capacity is reported as 0 until all three buffers exist. After a partial failure it stays 0, and
// the buffers that were allocated are freed by the next call or by Terminate.
bool Scene::AllocDeferSort(s32 capacity)
{
    FreeBuffer(sm_pDeferSortDepth);
    FreeBuffer(sm_pDeferSortObj);
    FreeBuffer(sm_pDeferSortIndices);
    sm_nDeferSortMax = 0;
    sm_pDeferSortDepth = static_cast<f32*>(S_Mem::Alloc(capacity * sizeof(f32), false));
    sm_pDeferSortObj = static_cast<DeferredRenderObject**>(S_Mem::Alloc(capacity * sizeof(void*), false));
    sm_pDeferSortIndices = static_cast<u32*>(S_Mem::Alloc(capacity * sizeof(u32), false));
    if (!sm_pDeferSortDepth || !sm_pDeferSortObj || !sm_pDeferSortIndices)
        return false;
    sm_nDeferSortMax = capacity;
    return true;
}

void Scene::Destroy()
{
    DestroyShadows();
    ResetCullingLists();
    DestroySubScenes();
    DiscardHangingObjects();
    // The active camera is dropped before the plug-ins and animation lists go.
    SetActiveCamera(Handle<Camera>());
    DestroyExtras();
    RemoveListedObjects();
    SceneBase::Destroy();
}

void Scene::RemoveListedObjects()
{
    // Each removal must advance the list head, or these loops would not end.
    while (m_StandardList.m_hHead.IsValid())
        m_StandardList.RemoveObject(m_StandardList.m_hHead);
    while (m_FirstList.m_hHead.IsValid())
        m_FirstList.RemoveObject(m_FirstList.m_hHead);
}

void Scene::DestroySubScenes()
{
    AllocSubScenes(0);
}

void Scene::AllocSubScenes(int n)
{
    // A negative count or the current count changes nothing.
    if (n == m_nSubSceneCount || n < 0)
        return;
    // Shrinking deletes the surplus sub-scenes before the array is resized. Growing, for example
    // from 3 to 5, adds slots 3 and 4 as null.
    for (int i = n; i < m_nSubSceneCount; ++i)
        delete m_paSubScenes[i];
    if (n == 0)
    {
        FreeBuffer(m_paSubScenes);
        m_nSubSceneCount = 0;
        return;
    }
    auto** grown = static_cast<SubScene**>(S_Mem::Realloc(m_paSubScenes, n * sizeof(SubScene*)));
    if (!grown)
    {
        // Out of memory: the surplus is gone all the same, the array keeps what it held.
        m_nSubSceneCount = n < m_nSubSceneCount ? n : m_nSubSceneCount;
        return;
    }
    for (int i = m_nSubSceneCount; i < n; ++i)
        grown[i] = nullptr;
    m_paSubScenes = grown;
    m_nSubSceneCount = n;
}

bool Scene::MessageProc(const VarMessage& msg, Var*& result)
{
    switch (u32(msg.m_nID))
    {
    case MSG_SET_SKY:
    {
        const VarInt sky(Handle<ControlledObject>(this), msg);
        // The unsigned compare rejects negative indices as well. For example, -1 with two skies is
        // ignored, yet the message still counts as handled.
        if (u32(sky.m_nInt) < u32(m_pSkys.Count()))
            m_nCurrentSky = sky.m_nInt;
        return true;
    }
    case MSG_GET_SKY:
        result = new VarInt(m_nCurrentSky);
        return true;
    case MSG_LEVEL_START:
        // The cut-scene sync sound is dropped, and every object of the scene, with no box limiting
        // the search, is told that the level starts.
        m_hSyncSample = Handle<SceneSound>();
        ContainObjects(CLASSOF(BaseObject), &Scene::LevelStartCB, this, nullptr);
        return true;
    default:
        return SceneBase::MessageProc(msg, result);
    }
}

Handle<BaseTarget> Scene::LevelStartCB(Handle<BaseTarget> obj, const AxisAlignedBoundingBox*, void* scene)
{
    Handle<ControlledObject> receiver;
    receiver = obj;
    // Only objects that can be taken as a ControlledObject receive the message; the null return
    // keeps the search offering every object.
    if (receiver.IsValid())
        receiver->MessageSend(Handle<ControlledObject>(static_cast<Scene*>(scene)), MSG_LEVEL_START, nullptr, false);
    return Handle<BaseTarget>();
}

void Scene::FreeDeferredList()
{
    while (m_pDRO)
    {
        // The next link is read before the entry is deleted.
        DeferredRenderObject* next = m_pDRO->m_pNext;
        delete m_pDRO;
        m_pDRO = next;
    }
}

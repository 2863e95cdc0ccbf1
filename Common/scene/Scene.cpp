#include "Common/scene/Scene.h"

#include "Common/base/Timer.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/input/InputManager.h"
#include "Common/render/Primitives.h"
#include "Common/render/RendererSupport.h"

VEK_DEFINE_CLASS(Scene, SceneBase, 4015, "Scene")

bool Scene::sm_bSystemStarted = false;

Scene::Scene() : m_pfnProcessInput(nullptr), m_SubScene(*this)
{
}

Scene::~Scene()
{
    RemoveAllObjects();
}

void Scene::Destroy()
{
    RemoveAllObjects();
    SceneBase::Destroy();
}

// The objects keep a pointer to the scene's node: none may stay in the graph of a scene that
// goes. They are unlinked quietly (also while the scene is being deleted, when no handle to it
// may be made).
void Scene::RemoveAllObjects()
{
    m_FirstList.RemoveAll();
    m_StandardList.RemoveAll();
    Handle<BaseObject>& head = m_SubScene.m_Root.m_Data.m_hObjects;
    while (head.IsValid())
    {
        const Handle<BaseObject> obj = head;
        head = obj->m_hSceneNext;
        obj->m_hSceneNext.SetHandle(nullptr);
        obj->m_pSceneGraphNode = nullptr;
    }
}

void Scene::SGAddBaseObject(Handle<BaseObject> obj, unsigned long)
{
    m_SubScene.m_Root.m_Data.AddObject(obj, &m_SubScene.m_Root);
}

void Scene::ActivateAnimatingObject(Handle<BaseObject> obj)
{
    obj->mFlags.ClearFlags(LEAVE_ANIM_LIST);
    if (obj->mFlags.TestFlag(IN_ANIM_LIST))
        return;
    (obj->StandardAnimationList() ? m_StandardList : m_FirstList).AddObject(obj);
}

bool Scene::Cull_VOP(unsigned long, const AxisAlignedBoundingBox&, unsigned long* planes, bool, unsigned long)
{
    if (planes)
        *planes = 0;
    return false;
}

void Scene::RenderBounds(const AxisAlignedBoundingBox& box, const Vector3& colour)
{
    Primitives::IdentityModelPos();
    Primitives::RenderAABB(box, colour, 1);
}

Handle<BaseTarget> Scene::FindObject(const VEK_GUID& guid)
{
    for (BaseObject* o = m_SubScene.m_Root.m_Data.m_hObjects.Ptr(); o; o = o->m_hSceneNext.Ptr())
        if (o->m_GUID == guid)
            return Handle<BaseTarget>(o);
    return Handle<BaseTarget>();
}

void Scene::UpdateObjects(float dt)
{
    m_FirstList.Prepare();
    m_StandardList.Prepare();
    mFlags.SetFlags(UPDATE_PENDING);
    Update(dt);
    m_bFirstListAnimate = true;
    m_FirstList.Update(dt);
    m_bFirstListAnimate = false;
    m_StandardList.Update(dt);
}

Handle<Scene> Scene::Create()
{
    return Handle<Scene>(CreateObject());
}

bool Scene::Init(long hWindow, int width, int height)
{
    VEK_Timer::Startup(true, 0.000001f);
    if (!RendererSupport::Init(hWindow, width, height))
    {
        VEK_Timer::Shutdown();
        return false;
    }
    sm_bSystemStarted = true;
    return true;
}

void Scene::Terminate()
{
    if (!sm_bSystemStarted)
        return;
    RendererSupport::Terminate();
    VEK_Timer::Shutdown();
    sm_bSystemStarted = false;
}

void Scene::Animate()
{
    f32 dt = f32(Timer::ElapsedTime());
    if (dt <= 0.0f)
        return;
    // The controller is read at the end of the step; a playback may give the step itself, or a
    // negative one once it has ended.
    InputManager::Animate(m_fTotalTime, dt, true);
    if (dt <= 0.0f)
        return;
    m_fTotalTime += dt;
    UpdateObjects(dt);
    if (m_pfnProcessInput)
        m_pfnProcessInput();
}

bool Scene::Collide(RayCollisionContext& ctx, Handle<BaseObject>)
{
    constexpr f32 kMinDeltaSquared = 0.01f;
    if (!StartQuery(ctx, ctx.m_Ray.Delta.DotProduct(ctx.m_Ray.Delta) >= kMinDeltaSquared) || !ctx.m_pfnCallback)
        return false;
    // One sub-scene with one root node, so every root is that node.
    bool bHit = false;
    for (Handle<BaseObject> o = m_SubScene.m_Root.m_Data.m_hObjects; o.IsValid(); o = o->m_hSceneNext)
        if ((ctx.*ctx.m_pfnBoxTest)(o->m_Bounds) && ctx.Collide(o))
            bHit = true;
    return bHit;
}

bool Scene::StartQuery(CollisionContext& ctx, bool bLargeEnough)
{
    if (!bLargeEnough || (ctx.m_dwRequired & ctx.m_dwRejected) || !(ctx.m_dwAccepted & ~ctx.m_dwRejected))
        return false;
    if (ctx.m_dwRequired == 0 && ctx.m_dwAccepted == 0xFFFFFFFF && ctx.m_dwRejected == 0)
        ctx.m_dwFlags |= CollisionContext::NO_MASKS;
    else
        ctx.m_dwFlags &= ~CollisionContext::NO_MASKS;
    return true;
}

Handle<BaseTarget> Scene::ContainObjects(const Class* filter, ContainCallback callback, void* pData,
                                         const AxisAlignedBoundingBox* pBox)
{
    for (Handle<BaseObject> o = m_SubScene.m_Root.m_Data.m_hObjects; o.IsValid(); o = o->m_hSceneNext)
    {
        if ((filter && !o->IsA(filter)) || (pBox && !o->m_Bounds.Intersect(*pBox)))
            continue;
        if (Handle<BaseTarget> found = callback(Handle<BaseTarget>(o), pBox, pData); found.IsValid())
            return found;
    }
    return Handle<BaseTarget>();
}

void Scene::Audibility()
{
}

void Scene::BeginFrame()
{
    RendererSupport::BeginFrame();
    RendererSupport::BeginScene();
}

void Scene::Render()
{
}

void Scene::EndFrame()
{
    RendererSupport::EndScene();
}

bool Scene::Serialize(const char*, const char*, bool, bool, bool, bool, bool*, bool, bool)
{
    return false;
}

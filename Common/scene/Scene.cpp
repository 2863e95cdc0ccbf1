#include "Common/scene/Scene.h"

#include "Common/input/InputManager.h"
#include "Common/base/Timer.h"
#include "Common/render/RendererSupport.h"

VEK_DEFINE_CLASS(Scene, ControlledObject, 4015, "Scene")

bool Scene::sm_bSystemStarted = false;

namespace
{
// Walks a scene's objects for the object model; other lookups stay as the model's own.
class SceneObjectsLookup : public SceneLookup
{
public:
    Handle<BaseTarget> ContainObjects(ControlledObject& scene, ContainCallback callback, void* pData) const override
    {
        if (!scene.DynamicClass()->IsA(CLASSOF(Scene)))
            return Handle<BaseTarget>();
        return static_cast<Scene&>(scene).ContainObjects(nullptr, callback, pData, nullptr);
    }
};

const SceneObjectsLookup s_Lookup;
const SceneLookup* s_pPreviousLookup = nullptr;
}

const SceneLookup& Scene::Lookup()
{
    return s_Lookup;
}

Scene::Scene() : m_fTotalTime(0.0f), m_pfnProcessInput(nullptr)
{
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
    s_pPreviousLookup = SceneLookup::Install(&s_Lookup);
    sm_bSystemStarted = true;
    return true;
}

void Scene::Terminate()
{
    if (!sm_bSystemStarted)
        return;
    SceneLookup::Install(s_pPreviousLookup);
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
    mFlags.SetFlags(UPDATE_PENDING);
    Update(dt);
    if (m_pfnProcessInput)
        m_pfnProcessInput();
}

Handle<BaseTarget> Scene::ContainObjects(const Class*, ContainCallback, void*, const AxisAlignedBoundingBox*)
{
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

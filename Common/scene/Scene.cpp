#include "Common/scene/Scene.h"

#include "Common/core/InputManager.h"
#include "Common/core/Timer.h"
#include "Common/render/RendererSupport.h"
#include "Common/ui/TimeHistoryBar.h"

VEK_DEFINE_CLASS(Scene, ControlledObject, 4015, "Scene")

bool Scene::sm_bSystemStarted = false;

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
    VEK_Timer::RegisterTimerDisplay(TimeHistoryBar::TimerDisplay);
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

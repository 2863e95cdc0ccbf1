#include "Common/water/WaterSystem.h"

#include "Common/render/Lighter.h"
#include "Common/render/Transformer.h"
#include "Common/scene/Scene.h"
#include "Common/scene/WaterMorphHooks.h"
#include "Common/scene/WaterSet.h"
#include "Common/water/WaterController.h"
#include "Common/water/WaterGeometry.h"
#include "Common/water/WaterPlane.h"
#include "Common/water/WaterVolumeBox.h"

namespace
{
class WaterSetWork : public WaterBodies
{
public:
    WaterGeometry* NewPointStore() const override { return new WaterGeometry; }
    void DeletePointStore(WaterGeometry* pGeom) const override { delete pGeom; }
    void RenderDefer(WaterSet& set, WaterController* pController) const override;
    void Render(WaterSet& set) const override;

private:
    // Each queued controller's planes in face order, the render index counting on.
    static void RenderPlanes(WaterController& controller, u16& index);
    static void SetUpLights(WaterSet& set, WaterController& controller);
};

// A lit controller goes right after the first listed one whose box hangs in the scene graph and
// is drawn with the lights set up then; when there is none it is appended and sets up its own.
void WaterSetWork::RenderDefer(WaterSet& set, WaterController* pController) const
{
    const WaterVolumeBox* box = pController->Box();
    pController->m_pNext = nullptr;
    if (box && box->m_WaterFlags.TestFlags(WaterVolumeBox::WATERBOX_LIT))
    {
        WaterController** link = &set.m_pLitList;
        for (; *link; link = &(*link)->m_pNext)
        {
            const WaterVolumeBox* listed = (*link)->Box();
            if (listed && listed->m_pSceneGraphNode)
            {
                pController->m_pNext = (*link)->m_pNext;
                (*link)->m_pNext = pController;
                ++set.m_nDeferred;
                return;
            }
        }
        *link = pController;
        pController->SetState(WaterController::WC_LIGHT_PENDING);
    }
    else
    {
        pController->m_pNext = set.m_pUnlitList;
        set.m_pUnlitList = pController;
    }
    ++set.m_nDeferred;
}

void WaterSetWork::RenderPlanes(WaterController& controller, u16& index)
{
    for (int face = 0; face < WaterController::kFaces; ++face)
        if (WaterPlane* plane = controller.GetPlane(face))
            plane->Render(index++, controller.TestState(WaterController::WC_CLIPPED));
}

void WaterSetWork::SetUpLights(WaterSet& set, WaterController& controller)
{
    controller.ClearState(WaterController::WC_LIGHT_PENDING);
    if (!Lighter::allDisabled)
        Lighter::ClearActiveLights();
    if (set.GetScene().IsValid() && controller.Box())
        set.GetScene()->ActivateObjectLighting(Handle<BaseObject>(controller.Box()));
    Lighter::LightSetup(nullptr, nullptr, true, nullptr);
}

// Water is built in world coordinates. Every queued plane runs its pre-render pass, then all
// points are projected once, then the planes draw: unlit first, lit second.
void WaterSetWork::Render(WaterSet& set) const
{
    if (!set.m_pGeom)
        return;
    Transformer::SetModelPos(nullptr, false, false, false);
    for (WaterController* list : {set.m_pUnlitList, set.m_pLitList})
        for (WaterController* c = list; c; c = c->m_pNext)
        {
            VEK_ASSERT(c->IsRendered());
            for (int face = 0; face < WaterController::kFaces; ++face)
                if (WaterPlane* plane = c->GetPlane(face); plane && plane->IsRendered())
                    plane->PreRenderPass();
        }
    set.m_pGeom->PreRenderPass();
    u16 index = 1;
    WaterPlane::RenderCBSet(false);
    for (WaterController* c = set.m_pUnlitList; c; c = c->m_pNext)
        RenderPlanes(*c, index);
    WaterPlane::RenderCBSet(true);
    for (WaterController* c = set.m_pLitList; c; c = c->m_pNext)
    {
        if (c->TestState(WaterController::WC_LIGHT_PENDING))
            SetUpLights(set, *c);
        RenderPlanes(*c, index);
    }
    if (!Lighter::allDisabled)
        Lighter::ClearActiveLights();
}

const WaterSetWork s_Work;
}

void WaterSystem::Install()
{
    WaterSet::InstallBodies(&s_Work);
    WaterMorphHooks::InstallMorphHooks(&WaterController::Morph, &WaterController::EndMorph);
}

void WaterSystem::Uninstall()
{
    if (WaterSet::Bodies() == &s_Work)
        WaterSet::InstallBodies(nullptr);
    WaterMorphHooks::InstallMorphHooks(nullptr, nullptr);
}

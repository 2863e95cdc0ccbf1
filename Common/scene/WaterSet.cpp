/*
 * Ties a scene's water plug-in to the installed WaterBodies. Construction asks it for a point
 * store, destruction gives the store back, and drawing hands queueing and rendering over to it.
 */
#include "Common/scene/WaterSet.h"

const WaterBodies* WaterSet::sm_pBodies = nullptr;

WaterSet::WaterSet(Handle<Scene> hScene)
    : SceneExtra(hScene), m_pGeom(nullptr), m_pUnlitList(nullptr), m_pLitList(nullptr), m_nDeferred(0), m_nActive(0),
      m_pGeomMaker(sm_pBodies)
{
    if (m_pGeomMaker)
        m_pGeom = m_pGeomMaker->NewPointStore();
}

WaterSet::~WaterSet()
{
    // The store goes back to the maker recorded at construction, even if InstallBodies has since
    // replaced sm_pBodies.
    if (m_pGeomMaker && m_pGeom)
        m_pGeomMaker->DeletePointStore(m_pGeom);
}

void WaterSet::RenderDefer(WaterController* pController)
{
    if (sm_pBodies && pController)
        sm_pBodies->RenderDefer(*this, pController);
}

void WaterSet::Render()
{
    if (sm_pBodies && m_nDeferred)
        sm_pBodies->Render(*this);
    // The lists and the count are cleared even with nothing installed, so each frame starts with
    // no queued controllers.
    m_pUnlitList = nullptr;
    m_pLitList = nullptr;
    m_nDeferred = 0;
}

const WaterBodies* WaterSet::InstallBodies(const WaterBodies* pBodies)
{
    const WaterBodies* previous = sm_pBodies;
    sm_pBodies = pBodies;
    return previous;
}

WaterSet* GetCurWaterSet(Handle<Scene> hScene)
{
    if (hScene.IsNull() || !hScene->m_pExtras)
        return nullptr;
    return dynamic_cast<WaterSet*>(hScene->m_pExtras[WaterSet::kSlot]);
}

#include "Common/scene/WaterSet.h"

WaterSet::WaterSet(Handle<Scene> hScene)
    : SceneExtra(hScene), m_pUnlitList(nullptr), m_pLitList(nullptr), m_nDeferred(0), m_nActive(0)
{
}

void WaterSet::Render()
{
    m_pUnlitList = nullptr;
    m_pLitList = nullptr;
    m_nDeferred = 0;
}

WaterSet* GetCurWaterSet(Handle<Scene> hScene)
{
    if (hScene.IsNull() || !hScene->m_pExtras)
        return nullptr;
    return dynamic_cast<WaterSet*>(hScene->m_pExtras[WaterSet::kSlot]);
}

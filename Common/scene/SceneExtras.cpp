#include "Common/base/Memory.h"
#include "Common/scene/GlobalVariableManager.h"
#include "Common/scene/LegacySceneExtras.h"
#include "Common/scene/LightMapPageArray.h"
#include "Common/scene/Scene.h"
#include "Common/scene/Subtitles.h"
#include "Common/scene/VolumeBoxData.h"
#include "Common/scene/VolumeBoxMorph.h"
#include "Common/scene/WaterSet.h"

namespace
{
// Constructs a plug-in for the scene into its slot; an allocation that fails leaves the slot empty.
template <class T>
void MakeExtra(SceneExtra** table, u32 slot, Scene* scene)
{
    table[slot] = new T(Handle<Scene>(scene));
}

// Calls fn on every plug-in, slots 0 to 9, skipping empty slots (and a missing table).
template <class... Params, class... Args>
void ForEachExtra(SceneExtra** table, void (SceneExtra::*fn)(Params...), Args&&... args)
{
    for (u32 i = 0; table && i < Scene::kPluginSlots; ++i)
        if (table[i])
            (table[i]->*fn)(args...);
}
}

void Scene::CreateExtras()
{
    m_pExtras = static_cast<SceneExtra**>(S_Mem::Alloc(kPluginSlots * sizeof(SceneExtra*), false));
    if (!m_pExtras)
        return;
    for (u32 i = 0; i < kPluginSlots; ++i)
        m_pExtras[i] = nullptr;
    // The plug-ins take handles to the scene while it is being made: the constructor holds a
    // reference of its own meanwhile, so that no handle can be the last one.
    AddHandleRef();
    // In their order of creation.
    MakeExtra<WaterSet>(m_pExtras, WaterSet::kSlot, this);
    MakeExtra<GlobalVariableManager>(m_pExtras, GlobalVariableManager::kSlot, this);
    MakeExtra<LEGACYScriptManager>(m_pExtras, LEGACYScriptManager::kSlot, this);
    MakeExtra<LEGACYInteractionManager>(m_pExtras, LEGACYInteractionManager::kSlot, this);
    MakeExtra<VolumeBoxMorphList>(m_pExtras, VolumeBoxMorphList::kSlot, this);
    MakeExtra<VolumeBoxData>(m_pExtras, VolumeBoxData::kSlot, this);
    MakeExtra<Subtitles>(m_pExtras, Subtitles::kSlot, this);
    MakeExtra<LightMapPageArray>(m_pExtras, LightMapPageArray::kSlot, this);
    m_RefCnt -= 2;
}

void Scene::SerializeExtras(Archive& ar)
{
    ForEachExtra(m_pExtras, &SceneExtra::Serialize, ar);
}

void Scene::FixupExtras(bool loading)
{
    ForEachExtra(m_pExtras, &SceneExtra::Fixup, loading);
}

void Scene::AnimateExtras(float dt, bool)
{
    ForEachExtra(m_pExtras, &SceneExtra::Animate, dt);
}

void Scene::PreRenderExtras()
{
    ForEachExtra(m_pExtras, &SceneExtra::PreRender);
}

void Scene::RenderExtras()
{
    ForEachExtra(m_pExtras, &SceneExtra::Render);
}

void Scene::DestroyExtras()
{
    if (!m_pExtras)
        return;
    for (u32 i = 0; i < kPluginSlots; ++i)
    {
        delete m_pExtras[i];
        m_pExtras[i] = nullptr;
    }
    S_Mem::Free(m_pExtras);
    m_pExtras = nullptr;
}

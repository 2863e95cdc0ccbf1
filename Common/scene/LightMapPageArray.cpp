/*
 * Owns a scene's light-map pages as a growable block of page pointers. It publishes itself to
 * G_LightMapManager before drawing and withdraws that pointer when destroyed.
 */
#include "Common/scene/LightMapPageArray.h"

#include "Common/base/Memory.h"
#include "Common/render/LightMapManager.h"
#include "Common/render/LightMapPage.h"
#include "Common/render/Texture.h"

LightMapPageArray::LightMapPageArray(Handle<Scene> hScene) : SceneExtra(hScene), m_ppPages(nullptr), m_nPages(0) {}

LightMapPageArray::~LightMapPageArray()
{
    // Cleared first, so the manager does not keep pointing at a destroyed array.
    if (G_LightMapManager.m_pPages == this)
        G_LightMapManager.m_pPages = nullptr;
    while (m_nPages > 0)
        delete m_ppPages[--m_nPages];
    S_Mem::Free(m_ppPages);
}

LightMapPageArray* LightMapPageArray::Of(Handle<Scene> hScene)
{
    // The cast gives null when slot 9 holds another type.
    if (hScene.IsNull() || !hScene->m_pExtras)
        return nullptr;
    return dynamic_cast<LightMapPageArray*>(hScene->m_pExtras[kSlot]);
}

bool LightMapPageArray::Grow(int count)
{
    if (count <= m_nPages)
        return true;
    auto* grown = static_cast<LightMapPage**>(S_Mem::Realloc(m_ppPages, (unsigned long)count * sizeof(LightMapPage*)));
    if (!grown)
        return false;
    m_ppPages = grown;
    // The block is reallocated before any page is made. When a page or its image fails, the pages
    // made so far stay counted and false is returned.
    while (m_nPages < count)
    {
        LightMapPage* page = new LightMapPage;
        if (!page || !page->Image())
        {
            delete page;
            return false;
        }
        m_ppPages[m_nPages++] = page;
    }
    return true;
}

void LightMapPageArray::Fixup(bool loading)
{
    if (!loading)
        return;
    // Pages without a texture are skipped.
    for (int i = 0; i < m_nPages; ++i)
        if (Texture* texture = m_ppPages[i]->GetTexture())
            texture->DynamicUpload();
}

void LightMapPageArray::PreRender()
{
    G_LightMapManager.m_pPages = this;
}

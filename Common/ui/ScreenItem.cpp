/*
 * Keeps a singly linked list of screen items, each node holding a handle to its item, and runs
 * Animate and Render over it for the scene overlay. The proxy forwards both calls to the menu page
 * or scene object it holds. The overlay hooks are installed during static initialisation, so they
 * are in place before main runs. Adding walks to the tail, so items are animated and drawn in the
 * order they were added.
 */
#include "Common/ui/ScreenItem.h"

#include "Common/object/BaseObject.h"
#include "Common/render/Transformer.h"
#include "Common/scene/SceneOverlay.h"
#include "Common/ui/MenuPage.h"
#include "Common/ui/ScreenEffecter.h"

VEK_DEFINE_REGISTERED_ABSTRACT_CLASS(ScreenItem, BaseTarget, "Screen Item")
VEK_DEFINE_CLASS(ScreenItemProxy, ScreenItem, 5017, "Screen Item Proxy")

ScreenItems::ListItem* ScreenItems::m_pItems = nullptr;

namespace
{
// The scene animates and draws the screen items and the screen effect over every scene, and lets
// the effect lay out its viewport, from the program's start.
[[maybe_unused]] const bool s_bInstalled =
    (SceneOverlay::Install({&ScreenItems::Animate, &ScreenEffecter::Animate, &ScreenItems::Render,
                            &ScreenEffecter::Render, &ScreenEffecter::SetupViewport}),
     true);
}

void ScreenItems::AddItem(Handle<ScreenItem> item)
{
    // Duplicate adds are ignored, so each item appears at most once and a single RemoveItem takes
    // it off.
    if (IsListed(item))
        return;
    // Walking a pointer to the link to fill handles the empty list and the tail alike.
    ListItem** link = &m_pItems;
    while (*link)
        link = &(*link)->m_pNext;
    ListItem* node = new ListItem;
    if (!node)
        return;
    node->SetItem(item);
    *link = node;
}

void ScreenItems::RemoveItem(Handle<ScreenItem> item)
{
    // Iterating over links rather than nodes lets the head be unlinked without a special case.
    for (ListItem** link = &m_pItems; *link; link = &(*link)->m_pNext)
    {
        if ((*link)->m_hItem == item)
        {
            ListItem* node = *link;
            *link = node->m_pNext;
            // Deleting the node drops the reference its handle held.
            delete node;
            return;
        }
    }
}

void ScreenItems::RemoveAll()
{
    // Each pass removes the current head, so the loop ends once the list is empty.
    while (m_pItems)
        RemoveItem(m_pItems->m_hItem);
}

bool ScreenItems::IsListed(const Handle<ScreenItem>& item)
{
    for (const ListItem* node = m_pItems; node; node = node->m_pNext)
    {
        if (node->m_hItem == item)
            return true;
    }
    return false;
}

void ScreenItems::Animate(float dt)
{
    for (ListItem* node = m_pItems; node;)
    {
        ListItem* next = node->m_pNext;
        // GetItem returns a copy of the handle, so the item stays referenced while it runs even if
        // it removes itself from the list.
        if (Handle<ScreenItem> item = node->GetItem(); item.IsValid())
            item->Animate(dt);
        node = next;
    }
}

void ScreenItems::Render()
{
    Transformer::sm_bDeferNone = true;
    for (ListItem* node = m_pItems; node;)
    {
        ListItem* next = node->m_pNext;
        if (Handle<ScreenItem> item = node->GetItem(); item.IsValid())
            item->Render();
        node = next;
    }
    // Cleared afterwards, so later drawing by the scene is deferred again.
    Transformer::sm_bDeferNone = false;
}

void ScreenItemProxy::Animate(float dt)
{
    // The local copy keeps the object referenced while it animates, even if m_hObject is replaced
    // meanwhile.
    const Handle<BaseTarget> object = m_hObject;
    if (object.IsNull())
        return;
    // MenuPage is checked before BaseObject, so an object that is both is treated as a page.
    if (object->IsA(CLASSOF(MenuPage)))
        static_cast<MenuPage*>(object.Ptr())->Animate(dt);
    else if (object->IsA(CLASSOF(BaseObject)))
        static_cast<BaseObject*>(object.Ptr())->Animate(dt);
}

void ScreenItemProxy::Render()
{
    const Handle<BaseTarget> object = m_hObject;
    if (object.IsNull())
        return;
    if (object->IsA(CLASSOF(MenuPage)))
        static_cast<MenuPage*>(object.Ptr())->Render();
    else if (object->IsA(CLASSOF(BaseObject)))
        static_cast<BaseObject*>(object.Ptr())->Render();
}

void ScreenItemProxy::Destroy()
{
    // The handle is cleared before the base Destroy, so the proxy no longer references the object
    // once it ends.
    m_hObject = Handle<BaseTarget>();
    ScreenItem::Destroy();
}

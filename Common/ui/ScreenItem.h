#pragma once
// Screen items: the 2D overlays drawn after the 3D view (gauges, bars, title and list boxes, the
// command menu). ScreenItems is the one ordered list of the items shown at the moment; an owner
// adds its item to show it and removes it to hide it, and the list holds a reference to each
// item. Once a frame the scene animates the listed items, and draws them after its transparent
// pass. ScreenItemProxy shows an object that is not a screen item itself (a list page).

#include "Common/base/HeapObject.h"
#include "Common/math/Vector.h"
#include "Common/object/BaseTarget.h"
#include "Common/object/Handle.h"

class ScreenItem : public BaseTarget
{
    VEK_DECLARE_ABSTRACT_CLASS(ScreenItem)

public:
    ScreenItem() : m_vPos(Vector3::Zero) {}

    // Draws the item in screen pixels; nothing here.
    virtual void Render() {}
    // Advances the item by the frame time; nothing here.
    virtual void Animate(float dt) {}

    Vector3 m_vPos; // where the item stands on the screen; each kind uses it as it needs
};

class ScreenItems
{
public:
    // One node of the list; it owns a reference to its item.
    struct ListItem : HeapObject
    {
        // A copy of the item's handle (a reference of the caller's own).
        Handle<ScreenItem> GetItem() const { return m_hItem; }
        void SetItem(const Handle<ScreenItem>& item) { m_hItem = item; }

        Handle<ScreenItem> m_hItem;
        ListItem* m_pNext = nullptr;
    };

    // Appends the item unless it is already listed.
    static void AddItem(Handle<ScreenItem> item);
    // Unlinks the first node holding the item; nothing when it is not listed.
    static void RemoveItem(Handle<ScreenItem> item);
    static void RemoveAll();
    static bool IsListed(const Handle<ScreenItem>& item);

    // Each listed item's Animate, in list order. An item may remove itself or others meanwhile:
    // each node's successor is read before its item runs.
    static void Animate(float dt);
    // Each listed item's Render, in list order, with transparent drawing done at once (not
    // deferred to the depth-sorted pass); as Animate, the successor is read first.
    static void Render();

    static ListItem* m_pItems; // head, in insertion order
};

// Shows a menu page or a scene object among the screen items: animating and drawing the proxy
// animate and draw the object.
class ScreenItemProxy : public ScreenItem
{
    VEK_DECLARE_CLASS(ScreenItemProxy)

public:
    // Replaces the object shown.
    void SetObject(Handle<BaseTarget> object) { m_hObject = object; }
    // A page's Animate or an object's own update body; nothing for anything else.
    void Animate(float dt) override;
    // A page's or an object's Render; nothing for anything else.
    void Render() override;
    // Lets the object go, then ends the proxy.
    void Destroy() override;

    Handle<BaseTarget> m_hObject;
};

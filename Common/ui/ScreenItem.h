#pragma once
// Screen items: the 2D overlays drawn after the 3D view (gauges, bars, title and subtitle
// boxes). ScreenItems is the one ordered list of the items shown at the moment; an owner adds its
// item to show it and removes it to hide it, and the list holds a reference to each item. For now
// an item is only listed: its layout, animation and drawing come with the user interface.

#include "Common/base/HeapObject.h"
#include "Common/object/BaseTarget.h"
#include "Common/object/Handle.h"

class ScreenItem : public BaseTarget
{
    VEK_DECLARE_ABSTRACT_CLASS(ScreenItem)
};

class ScreenItems
{
public:
    // One node of the list; it owns a reference to its item.
    struct ListItem : HeapObject
    {
        Handle<ScreenItem> m_hItem;
        ListItem* m_pNext = nullptr;
    };

    // Appends the item unless it is already listed.
    static void AddItem(Handle<ScreenItem> item);
    // Unlinks the item's node; nothing when it is not listed.
    static void RemoveItem(Handle<ScreenItem> item);
    static void RemoveAll();
    static bool IsListed(const Handle<ScreenItem>& item);

    static ListItem* m_pItems; // head, in insertion order
};

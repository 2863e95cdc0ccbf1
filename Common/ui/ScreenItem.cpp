#include "Common/ui/ScreenItem.h"

VEK_DEFINE_ABSTRACT_CLASS(ScreenItem, BaseTarget, "Screen Item")

ScreenItems::ListItem* ScreenItems::m_pItems = nullptr;

void ScreenItems::AddItem(Handle<ScreenItem> item)
{
    if (IsListed(item))
        return;
    ListItem** link = &m_pItems;
    while (*link)
        link = &(*link)->m_pNext;
    ListItem* node = new ListItem;
    if (!node)
        return;
    node->m_hItem = item;
    *link = node;
}

void ScreenItems::RemoveItem(Handle<ScreenItem> item)
{
    for (ListItem** link = &m_pItems; *link; link = &(*link)->m_pNext)
    {
        if ((*link)->m_hItem == item)
        {
            ListItem* node = *link;
            *link = node->m_pNext;
            delete node;
            return;
        }
    }
}

void ScreenItems::RemoveAll()
{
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

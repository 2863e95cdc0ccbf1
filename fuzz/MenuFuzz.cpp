// Arbitrary bytes as a menu file ("MUS" chunk). The first byte picks the file: even, the item
// file (icon sections, definitions, head items, constants), read into the menu's statics; odd, a
// page tree, read into a menu object. What is read whole is written back, then let go. The texts
// of the list definitions go through the level path the menu's level entries make of them, and
// the quantity entries' counts through the gamma table.

#include "Common/base/ArchiveStream.h"
#include "Common/base/ArchiveVersions.h"
#include "Common/ui/Menu.h"
#include "Common/ui/MenuCallbacks.h"
#include "Common/ui/MenuRing.h"
#include "Common/ui/MenuRingItem.h"
#include "fuzz/FuzzInput.h"

namespace
{
template <class Fn>
void WriteBack(Fn write)
{
    static u8 s_abBuffer[1 << 16];
    MemoryArchiveStream stream(s_abBuffer, sizeof(s_abBuffer));
    Archive ar;
    if (ar.Open(&stream, Archive::Writing, Menu::kMagic, MenuLoadVersions))
    {
        write(ar);
        ar.Close();
    }
}

void MakeLevelPaths()
{
    for (int i = 0; i < Menu::NumItems(); ++i)
        if (MenuItem* item = Menu::m_pItemList[i]; item && item->IsA(CLASSOF(ListBoxItem)))
        {
            char path[ListBoxItem::kTextSize + 1];
            MenuCallbacks::NormaliseLevelPath(static_cast<ListBoxItem*>(item)->m_szText, ListBoxItem::kTextSize, path);
        }
}

// Every quantity entry of the ring and of its rings below (to depth), its count read as a gamma.
void ReadCounts(const MenuRing& ring, int depth)
{
    for (int i = 0; i < ring.ItemCount(); ++i)
    {
        const Handle<MenuItemInstance> item = ring.GetItem(i);
        if (item.IsNull() || !item->IsA(CLASSOF(MenuRingItem)))
            continue;
        const auto* entry = static_cast<const MenuRingItem*>(item.Ptr());
        if (entry->IsA(CLASSOF(MenuRingMultiItem)))
            MenuCallbacks::GammaAt(static_cast<const MenuRingMultiItem*>(entry)->m_iCount);
        if (const MenuRing* child = MenuRing::Of(entry->NextPage()); child && depth > 0)
            ReadCounts(*child, depth - 1);
    }
}

void ReadItems(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size, 0, Menu::kMagic, MenuItemLoadVersions);
    if (input.m_bOpen && Menu::SerializeItems(input.m_Archive) && input.m_Archive.Close())
    {
        Menu::GetHeadItem(0);
        MakeLevelPaths();
        WriteBack([](Archive& ar) { Menu::SerializeItems(ar); });
    }
    Menu::ResetItems();
}

void ReadPageTree(const uint8_t* data, size_t size)
{
    Handle<Menu> menu;
    menu = BaseObject::Create(CLASS_MENU);
    {
        FuzzInput input(data, size, 0, Menu::kMagic, MenuLoadVersions);
        if (input.m_bOpen)
        {
            menu->Serialize(input.m_Archive);
            if (input.m_Archive.Close() && menu->m_hRootRing.IsValid())
            {
                menu->m_hRootRing->AssignSlots();
                ReadCounts(*menu->m_hRootRing, 4);
                WriteBack([&](Archive& ar) { menu->Serialize(ar); });
            }
        }
    }
    menu->Destroy();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & 1)
        ReadPageTree(data + 1, size - 1);
    else
        ReadItems(data + 1, size - 1);
    return 0;
}

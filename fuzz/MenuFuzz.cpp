// Arbitrary bytes as a menu file ("MUS" chunk). The first byte picks the file: even, the item
// file (icon sections, definitions, head items, constants), read into the menu's statics; odd, a
// page tree, read into a menu object. What is read whole is written back, then let go.

#include "Common/base/ArchiveStream.h"
#include "Common/base/ArchiveVersions.h"
#include "Common/ui/Menu.h"
#include "Common/ui/MenuRing.h"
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

void ReadItems(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size, 0, Menu::kMagic, MenuItemLoadVersions);
    if (input.m_bOpen && Menu::SerializeItems(input.m_Archive) && input.m_Archive.Close())
    {
        Menu::GetHeadItem(0);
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

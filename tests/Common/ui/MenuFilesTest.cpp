// The menu files: the item file and the page trees written by the menu's own Serialize and read
// back, older item files and damaged files as hand-made bytes, and the files read from the menu
// folder as the menu reads them (a file that cannot be read whole is refused as a whole).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "Common/base/ArchiveVersions.h"
#include "Common/base/DataPaths.h"
#include "Common/scene/Scene.h"
#include "Common/ui/Menu.h"
#include "Common/ui/MenuCallbacks.h"
#include "Common/ui/MenuListBox.h"
#include "Common/ui/MenuRing.h"
#include "Common/ui/MenuRingIconSection.h"
#include "Common/ui/MenuRingItem.h"
#include "Common/ui/UIClassIDs.h"
#include "tests/Common/ui/UITestSupport.h"
#include "tests/support/ByteWriter.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/TestPaths.h"

namespace
{
// ---- Hand-made bytes ----

// An identity or a stored handle: the class and a GUID numbered n.
ByteWriter& Id(ByteWriter& w, u32 classID, u32 n)
{
    w.U32(classID);
    return classID ? w.U32(n).U16(0x5445).U16(0x5354).Zeros(8) : w;
}

// The item file's body at a version: sections (section 9 on skeleton 2, the rest none), a ring
// definition of class ringClass (callback 2, icon section 9, replay, info type 2) and a list
// definition (callback 20, value 3, extra text, "level.gcx"), head item {4, 1}, the constants 1-7.
Bytes ItemFile(u16 version, u16 ringClass = CLASS_MENU_RING_ITEM_INFO, u16 section = 9)
{
    ByteWriter body;
    for (int i = 0; i < MenuRingIconSection::kSections; ++i)
        for (int f = 0; f < 4; ++f)
            body.U32(i == 9 ? u32(f == 0 ? 2 : f) : 0xFFFFFFFF);
    body.U32(2);
    body.U16(ringClass).U32(2).U8(1).U16(section).U8(1).U32(2);
    body.U16(CLASS_LIST_BOX_ITEM).U32(20).U32(3).U32(1).Text("level.gcx", 128);
    if (version >= 5)
        body.U32(1).U32(4).U32(1);
    for (u32 i = 1; version >= 7 && i <= Menu::kConstants; ++i)
        body.U32(i);
    return ByteWriter().Chunk(Menu::kMagic, version, body.bytes).bytes;
}

// A page-tree record of the menu (n 1) with the given root ring bytes after it.
Bytes PageTreeFile(const Bytes& root, s32 sceneData = -1)
{
    ByteWriter body;
    Id(body, CLASS_MENU, 1).Zeros(40).U16(0).U32(u32(sceneData)).Raw(root);
    return ByteWriter().Chunk(Menu::kMagic, 1, body.bytes).bytes;
}

// A ring (n) of the entries, its parent parentN (0: none), naming the menu menuN.
Bytes RingRecord(u32 n, u32 parentN, const std::vector<Bytes>& entries, u32 menuN = 1)
{
    ByteWriter w;
    Id(w, CLASS_MENU_RING, n);
    Id(w, CLASS_MENU, menuN);
    Id(w, parentN ? u32(CLASS_MENU_RING) : 0u, parentN).U32(0).U8(u8(entries.size()));
    for (const Bytes& e : entries)
        w.Raw(e);
    return w.F32(0).F32(0).F32(0).U32(0xFFFFFFFF).bytes;
}

// A ring entry of the class (n) on ring ringN at the slot, leading to the page of pageClass.
Bytes EntryRecord(u16 classID, u32 n, u32 ringN, u32 slot, u32 pageClass = 0, const Bytes& page = {})
{
    ByteWriter w;
    w.U16(classID);
    Id(w, classID, n).U32(0);
    Id(w, CLASS_MENU_RING, ringN).U32(slot).U8(pageClass ? 1 : 0);
    if (pageClass)
        w.U32(pageClass).Raw(page);
    if (classID == CLASS_MENU_RING_MULTI_ITEM)
        w.U32(16);
    return w.bytes;
}

// ---- Files on the disc ----

class MenuFiles : public testing::Test
{
protected:
    void Insert(const std::vector<std::pair<std::string, Bytes>>& files)
    {
        for (const auto& [name, bytes] : files)
            m_Disc.File("Menu/" + name, uitest::Text(bytes));
        ASSERT_TRUE(m_Disc.Insert());
        m_pLog = LogRecorder::Install();
        MakeAllAssetPaths("");
    }
    void TearDown() override
    {
        Menu::ResetItems();
        FileIO::Cleanup();
    }
    bool Logged(const std::string& line) const { return m_pLog->Count(line) == 1; }

    DiscFolder m_Disc;
    LogRecorder* m_pLog = nullptr;
};

Handle<Menu> NewMenu()
{
    Handle<Menu> menu;
    menu = BaseObject::Create(CLASS_MENU);
    return menu;
}

bool ReadTree(Menu& menu, const Bytes& bytes)
{
    MemoryReader reader(bytes);
    if (!reader.Open(0, Menu::kMagic, MenuLoadVersions))
        return false;
    menu.Serialize(*reader);
    return reader->Close();
}

MenuRingItem* RingEntry(const Handle<MenuPage>& page, int i)
{
    return static_cast<MenuRingItem*>(page->GetItem(i).Ptr());
}
}

// Everything of the item file survives the round trip through the menu's own Serialize: the
// sections, both kinds of definition with every callback of the table (an ID past it reads as
// none), a text of all 128 bytes, the head items and the constants.
TEST(MenuItemFile, WrittenAtVersion7AndReadBack)
{
    MenuRingIconSection::m_ActualList[5] = MenuRingIconSection{1, 2, 3, -1};
    std::vector<MenuItem*> items;
    for (u32 id = 0; id < MenuItem::kCallbacks; ++id)
        items.push_back(uitest::RingDefinition({u16(id % 64), 7}, MenuItem::CallbackOf(id), s32(id % 3)));
    items.push_back(uitest::RingDefinition({}));
    auto* list = new ListBoxItem;
    list->m_iValue = 6;
    list->m_pfnRender = &ListBoxItem::RenderExtraText;
    std::memset(list->m_szText, 'z', ListBoxItem::kTextSize);
    items.push_back(list);
    items.push_back(new ListBoxItem);
    uitest::Definitions definitions(items);
    Menu::m_HeadItems.Allocate(2);
    Menu::m_HeadItems[0] = {3, 7};
    Menu::m_HeadItems[1] = {5, 9};
    Menu::m_iMonkeyMesh = 77;
    const Bytes bytes = WriteArchive(0, Menu::kMagic, MenuItemLoadVersions, [](Archive& ar) { EXPECT_TRUE(Menu::SerializeItems(ar)); });
    Menu::ResetItems();
    EXPECT_EQ(MenuRingIconSection::m_ActualList[5].m_iMeshSet, -1);

    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(0, Menu::kMagic, MenuItemLoadVersions));
    EXPECT_EQ(reader->Version(), 7);
    EXPECT_TRUE(Menu::SerializeItems(*reader));
    EXPECT_TRUE(reader->Close());
    EXPECT_EQ(MenuRingIconSection::m_ActualList[5].m_iInAnimation, 3);
    EXPECT_EQ(MenuRingIconSection::m_ActualList[6].m_iSkeleton, -1);
    ASSERT_EQ(Menu::NumItems(), 43);
    for (u32 id = 0; id < MenuItem::kCallbacks; ++id)
    {
        ASSERT_TRUE(Menu::m_pItemList[int(id)]->IsA(CLASSOF(MenuRingItemInfo)));
        const auto& info = *static_cast<MenuRingItemInfo*>(Menu::m_pItemList[int(id)]);
        EXPECT_EQ(info.m_pfnCallback, MenuItem::CallbackOf(id)) << id;
        EXPECT_EQ(info.m_nIcons, 2);
        EXPECT_EQ(info.m_paIconSections[1], 7);
        EXPECT_EQ(info.m_iInfoType, s32(id % 3));
    }
    const auto& none = *static_cast<MenuRingItemInfo*>(Menu::m_pItemList[40]);
    EXPECT_EQ(none.m_pfnCallback, nullptr);
    EXPECT_EQ(none.m_paIconSections, nullptr);
    ASSERT_TRUE(Menu::m_pItemList[41]->IsA(CLASSOF(ListBoxItem)));
    const auto& read = *static_cast<ListBoxItem*>(Menu::m_pItemList[41]);
    EXPECT_EQ(read.m_iValue, 6);
    EXPECT_EQ(read.m_pfnRender, &ListBoxItem::RenderExtraText);
    EXPECT_EQ(std::string(read.m_szText), std::string(128, 'z'));
    EXPECT_EQ(static_cast<ListBoxItem*>(Menu::m_pItemList[42])->m_pfnRender, nullptr);
    EXPECT_EQ(Menu::GetHeadItem(5), 9);
    EXPECT_EQ(Menu::GetHeadItem(4), -1);
    EXPECT_EQ(Menu::m_iMonkeyMesh, 77);
}

// Versions 4 to 6 carry every section and the definitions; head items come from 5, the constants
// only at 7 (before, they stay -1 and every head-item key finds nothing).
TEST(MenuItemFile, OlderVersionsReadWhatTheyHold)
{
    for (u16 version : {4, 5, 6, 7})
    {
        SCOPED_TRACE(version);
        MemoryReader reader(ItemFile(version));
        ASSERT_TRUE(reader.Open(0, Menu::kMagic, MenuItemLoadVersions));
        EXPECT_TRUE(Menu::SerializeItems(*reader));
        EXPECT_TRUE(reader->Close());
        EXPECT_EQ(MenuRingIconSection::m_ActualList[9].m_iSkeleton, 2);
        ASSERT_EQ(Menu::NumItems(), 2);
        const auto& ring = *static_cast<MenuRingItemInfo*>(Menu::m_pItemList[0]);
        EXPECT_EQ(ring.m_pfnCallback, &MenuCallbacks::SelectItem);
        EXPECT_EQ(ring.m_paIconSections[0], 9);
        EXPECT_EQ(ring.m_bReplayOutAnimation, 1);
        EXPECT_EQ(ring.m_iInfoType, MenuRingItemInfo::kInfoSlot);
        const auto& list = *static_cast<ListBoxItem*>(Menu::m_pItemList[1]);
        EXPECT_EQ(list.m_pfnCallback, &MenuCallbacks::LoadLevel);
        EXPECT_STREQ(list.m_szText, "level.gcx");
        EXPECT_EQ(Menu::GetHeadItem(4), version >= 5 ? 1 : -1);
        EXPECT_EQ(Menu::m_iHumanSkelID, version >= 7 ? 1 : -1);
        EXPECT_EQ(Menu::m_iMonkeyMesh, version >= 7 ? 7 : -1);
        Menu::ResetItems();
    }
}

// A file that cannot be read whole (or at all) leaves the menu with nothing of it: no
// definitions, no head items, every section none; one line of the log names the file and why.
TEST_F(MenuFiles, AnItemFileThatCannotBeReadWholeIsRefused)
{
    Bytes huge = ItemFile(7);
    huge[12 + 64 * 16] = 0xFF; // the definition count's low byte (after the chunk header): 255 definitions
    const Bytes whole = ItemFile(7);
    const struct
    {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"it holds a definition of another class", ItemFile(7, CLASS_MENU_RING)},
        {"an entry's icon lies outside the icon sections", ItemFile(7, CLASS_MENU_RING_ITEM_INFO, 64)},
        {"a count in it is larger than the data left", huge},
        {"it is cut short", Bytes(whole.begin(), whole.end() - 10)},
        {"it is cut short", Bytes(whole.begin(), whole.begin() + 4)},
        {"it is empty", Bytes()},
    };
    std::vector<std::pair<std::string, Bytes>> files;
    for (size_t i = 0; i < std::size(cases); ++i)
        files.push_back({"Items" + std::to_string(i) + ".gmu", cases[i].bytes});
    Insert(files);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        DialogRecorder dialogs;
        const std::string path = std::string(szMenuPath) + "\\Items" + std::to_string(i) + ".gmu";
        EXPECT_FALSE(Menu::ReadItemFile(path.c_str()));
        EXPECT_TRUE(Logged("Menu item file " + path + " could not be used: " + cases[i].what + "; the menu has no items"));
        EXPECT_EQ(Menu::NumItems(), 0);
        EXPECT_EQ(MenuRingIconSection::m_ActualList[9].m_iSkeleton, -1);
        EXPECT_EQ(Menu::GetHeadItem(4), -1);
    }
    const std::string missing = std::string(szMenuPath) + "\\Missing.gmu";
    EXPECT_FALSE(Menu::ReadItemFile(missing.c_str()));
    EXPECT_TRUE(Logged("Menu item file " + missing + " could not be used: it cannot be opened; the menu has no items"));
}

// A page tree written by the menu and read into another menu: the pages and entries are linked by
// their stored handles (menu, parent, ring and list page), a list page and an empty ring come back,
// and a quantity entry keeps its maximum but not its count.
TEST(MenuPageTree, WrittenAndReadBackWithItsLinks)
{
    auto identity = [n = 0u](BaseTarget& t) mutable { t.m_GUID.Set(++n, 0x54455354, 0, 0); };
    Handle<Menu> written = NewMenu();
    identity(*written);
    Handle<MenuRing> root(MenuRing::CreateObject());
    identity(*root);
    root->Init(written, Handle<MenuRing>());
    root->m_vPosition = Vector3(1, 2, 3);
    root->m_pfnFillCallback = &MenuCallbacks::AddGroupMembers;
    Handle<MenuListBox> list(MenuListBox::CreateObject());
    identity(*list);
    list->Init(written, root);
    list->m_aItems.Allocate(2);
    for (int i = 0; i < 2; ++i)
    {
        Handle<MenuListItemInstance> entry(MenuListItemInstance::CreateObject());
        identity(*entry);
        entry->Initialise(list, 10 + i);
        list->m_aItems[i] = entry;
    }
    Handle<MenuRing> child(MenuRing::CreateObject());
    identity(*child);
    child->Init(written, root);
    Handle<MenuRingItem> toList(MenuRingItem::CreateObject());
    Handle<MenuRingMultiItem> quantity(MenuRingMultiItem::CreateObject());
    Handle<MenuRingInventoryItem> toChild(MenuRingInventoryItem::CreateObject());
    const Handle<MenuRingItem> entries[] = {toList, quantity, toChild};
    const Handle<MenuPage> next[] = {list, Handle<MenuPage>(), child};
    root->m_aItems.Allocate(3);
    for (int i = 0; i < 3; ++i)
    {
        identity(*entries[i]);
        entries[i]->m_iItemInfo = i;
        entries[i]->SetRing(root);
        entries[i]->m_iSlotID = 2 * i;
        entries[i]->SetNextPage(next[i]);
        root->m_aItems[i] = entries[i];
    }
    quantity->m_iMaxCount = 12;
    quantity->m_iCount = 5;
    written->m_hRootRing = root;
    const Bytes bytes = WriteArchive(0, Menu::kMagic, MenuLoadVersions, [&](Archive& ar) { written->Serialize(ar); });
    written->Destroy();

    Handle<Menu> menu = NewMenu();
    ASSERT_TRUE(ReadTree(*menu, bytes));
    const Handle<MenuRing> read = menu->m_hRootRing;
    ASSERT_TRUE(read.IsValid());
    EXPECT_TRUE(menu->CurrentPage() == read);
    EXPECT_TRUE(read->GetMenu() == menu);
    EXPECT_TRUE(read->ParentRing().IsNull());
    EXPECT_EQ(read->m_vPosition.z, 3.0f);
    EXPECT_EQ(read->m_pfnFillCallback, &MenuCallbacks::AddGroupMembers);
    ASSERT_EQ(read->ItemCount(), 3);
    const u32 classes[] = {CLASS_MENU_RING_ITEM, CLASS_MENU_RING_MULTI_ITEM, CLASS_MENU_RING_INVENTORY_ITEM};
    for (int i = 0; i < 3; ++i)
    {
        MenuRingItem& entry = *RingEntry(read, i);
        EXPECT_EQ(entry.DynamicClass()->m_dwID, classes[i]);
        EXPECT_EQ(entry.m_iItemInfo, i);
        EXPECT_EQ(entry.GetSlotID(), 2 * i);
        EXPECT_TRUE(entry.m_hRing == read);
        EXPECT_TRUE(entry.GetMenu() == menu);
    }
    const auto& readQuantity = *static_cast<MenuRingMultiItem*>(RingEntry(read, 1));
    EXPECT_EQ(readQuantity.m_iMaxCount, 12);
    EXPECT_EQ(readQuantity.m_iCount, 0);
    EXPECT_TRUE(readQuantity.NextPage().IsNull());
    const Handle<MenuPage> readList = RingEntry(read, 0)->NextPage();
    ASSERT_TRUE(readList.IsValid() && readList->IsA(CLASSOF(MenuListBox)));
    EXPECT_TRUE(readList->ParentRing() == read);
    ASSERT_EQ(readList->ItemCount(), 2);
    const auto& listEntry = *static_cast<MenuListItemInstance*>(readList->GetItem(1).Ptr());
    EXPECT_EQ(listEntry.m_iItemInfo, 11);
    EXPECT_TRUE(listEntry.m_hListBox == readList);
    EXPECT_TRUE(listEntry.GetMenu() == menu);
    const Handle<MenuPage> readChild = RingEntry(read, 2)->NextPage();
    ASSERT_TRUE(readChild.IsValid() && readChild->IsA(CLASSOF(MenuRing)));
    EXPECT_EQ(readChild->ItemCount(), 0);
    EXPECT_EQ(static_cast<MenuRing*>(readChild.Ptr())->m_pfnFillCallback, nullptr);
    menu->Destroy();
}

// Hand-made trees: a fill-callback word other than 0 gives no fill callback, and the stored scene
// data of the menu object names nothing of a level.
TEST(MenuPageTree, AnyFillWordButZeroMeansNoneAndSceneDataIsDropped)
{
    Bytes root = RingRecord(2, 0, {EntryRecord(CLASS_MENU_RING_ITEM, 3, 2, 0)});
    root[root.size() - 4] = 5;
    root[root.size() - 3] = root[root.size() - 2] = root[root.size() - 1] = 0;
    Handle<Menu> menu = NewMenu();
    ASSERT_TRUE(ReadTree(*menu, PageTreeFile(root, 12345)));
    EXPECT_EQ(menu->m_hRootRing->m_pfnFillCallback, nullptr);
    EXPECT_EQ(menu->m_iSceneData, 0);
    EXPECT_TRUE(menu->m_hRootRing->GetMenu() == menu);
    menu->Destroy();
}

// A page tree that cannot be read whole, or whose rings or their entries reach no menu, leaves the
// menu without pages; the log names the file.
TEST_F(MenuFiles, APageTreeThatCannotBeReadWholeIsRefused)
{
    std::function<Bytes(int)> nested = [&](int depth) {
        const u32 n = u32(10 + 2 * depth);
        return depth == 0 ? RingRecord(n, n + 2, {})
                          : RingRecord(n, n + 2, {EntryRecord(CLASS_MENU_RING_ITEM, n + 1, n, 0, CLASS_MENU_RING, nested(depth - 1))});
    };
    const struct
    {
        const char* what;
        Bytes root;
    } cases[] = {
        {"a page holds an entry of a class a page cannot hold",
         RingRecord(2, 0, {EntryRecord(CLASS_MULTI_MENU_RING_INVENTORY_ITEM, 3, 2, 0)})},
        {"an entry leads to a page of a class it cannot lead to",
         RingRecord(2, 0, {EntryRecord(CLASS_MENU_RING_ITEM, 3, 2, 0, 5004, {})})},
        {"its pages are nested too deep", nested(MenuRingItem::kMaxDepth + 1)},
        // Handles that name no object: the front end could never choose anything.
        {"MenuRing 00000002-5445-5354-0000-000000000000 names no menu",
         RingRecord(2, 0, {EntryRecord(CLASS_MENU_RING_ITEM, 3, 2, 0)}, 9)},
        {"MenuRingItem 00000003-5445-5354-0000-000000000000 names no ring",
         RingRecord(2, 0, {EntryRecord(CLASS_MENU_RING_ITEM, 3, 7, 0)})},
        {"MenuRing 00000004-5445-5354-0000-000000000000 names no menu",
         RingRecord(2, 0, {EntryRecord(CLASS_MENU_RING_ITEM, 3, 2, 0, CLASS_MENU_RING, RingRecord(4, 2, {}, 9))})},
        {"a quantity entry has more counters than the ring holds",
         [] {
             Bytes b = RingRecord(2, 0, {EntryRecord(CLASS_MENU_RING_MULTI_ITEM, 3, 2, 0)});
             b[b.size() - 20] = MenuRingMultiItem::kMaxCounters + 1;
             return b;
         }()},
    };
    std::vector<std::pair<std::string, Bytes>> files{{"Deep.gmu", PageTreeFile(nested(MenuRingItem::kMaxDepth))}};
    for (size_t i = 0; i < std::size(cases); ++i)
        files.push_back({"Tree" + std::to_string(i) + ".gmu", PageTreeFile(cases[i].root)});
    Insert(files);
    Handle<Menu> deep = NewMenu();
    EXPECT_TRUE(deep->Load("\\Deep.gmu"));
    deep->Destroy();
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        DialogRecorder dialogs;
        Handle<Menu> menu = NewMenu();
        const std::string name = "\\Tree" + std::to_string(i) + ".gmu";
        EXPECT_FALSE(menu->Load(name.c_str()));
        EXPECT_TRUE(Logged("Menu file " + std::string(szMenuPath) + name + " could not be used: " + cases[i].what +
                           "; the menu has no pages"));
        EXPECT_TRUE(menu->m_hRootRing.IsNull());
        EXPECT_TRUE(menu->CurrentPage().IsNull());
        menu->Destroy();
    }
    EXPECT_FALSE(NewMenu()->Load("\\Missing.gmu"));
    EXPECT_TRUE(Logged("Menu file " + std::string(szMenuPath) + "\\Missing.gmu could not be used: it cannot be opened; the "
                       "menu has no pages"));
}

// A menu scene that is missing, not a level or cut short is reported once, naming the file, and
// the menu goes on in the scene as it was: empty.
TEST_F(MenuFiles, AMenuSceneThatCannotBeReadIsReportedOnceAndLeftEmpty)
{
    const std::string report =
        "Menu scene \\Graphics\\Levels\\Game Saves\\menu.GCX could not be read: the menu goes on without it";
    // The sample data's menu scene, cut short after its room.
    std::ifstream in(SampleDataFolder() / "Graphics/Levels/Game Saves/menu.GCX", std::ios::binary);
    const std::string whole(std::istreambuf_iterator<char>(in), {});
    ASSERT_GT(whole.size(), 100u);
    for (const std::string& bytes : {std::string(), std::string("RXCG not a level"), whole.substr(0, whole.size() - 8)})
    {
        SCOPED_TRACE(bytes.size());
        if (!bytes.empty())
            m_Disc.File("Graphics/Levels/Game Saves/menu.GCX", bytes);
        Insert({});
        Handle<Scene> scene = Scene::Create();
        EXPECT_FALSE(Menu::LoadMenuScene(scene));
        EXPECT_EQ(m_pLog->Count(report), 1);
        EXPECT_EQ(scene->m_nSubSceneCount, 0);
        scene->Destroy();
        FileIO::Cleanup();
    }
}

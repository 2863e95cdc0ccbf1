// The sample data's menu files, text tables and menu scene (SampleMenu.h), made in memory with
// the menu's own classes and written with their own Serialize.

#include "tools/sampledata/SampleMenu.h"

#include <cstdio>
#include <initializer_list>

#include "Common/base/Archive.h"
#include "Common/base/ArchiveVersions.h"
#include "Common/base/Memory.h"
#include "Common/scene/Scene.h"
#include "Common/ui/Menu.h"
#include "Common/ui/MenuCallbacks.h"
#include "Common/ui/MenuListBox.h"
#include "Common/ui/MenuRing.h"
#include "Common/ui/MenuRingIconSection.h"
#include "Common/ui/MenuRingItem.h"
#include "Common/ui/TextBlock.h"
#include "Common/ui/UIClassIDs.h"
#include "tools/sampledata/SampleLevel.h"

namespace fs = std::filesystem;

namespace
{
using namespace MenuCallbacks;

// The menu scene's ambient light, a warm white that shows the brass of the icons.
const Vector3 kMenuAmbient(0.9f, 0.85f, 0.75f);
// A dark background: the list boxes' highlighted entry, written in white, stands out from the
// others, written in blue, through their half-clear white window.
const Vector3 kMenuBackground(0.08f, 0.08f, 0.12f);
// Half the edge of the menu scene's room, a cube about the origin holding every ring and camera.
constexpr f32 kMenuRoomHalfSize = 5000.0f;

// ---- Definitions ----

// How a definition is made: a ring entry with its icon section (kList for a list entry), its
// callback, and for ring entries the info type.
constexpr int kList = -1;
struct DefinitionRow
{
    const char* m_szName;
    MenuCallback m_pfnCallback;
    int m_iIconSection;
    s32 m_iInfoType;
};

const DefinitionRow kRows[SampleMenu::kDefinitions] = {
    {"Start", OpenListMenu, 1, -1},
    {"Vek", ChangeMenuRings, 2, -1},
    {"Sample level", LoadLevel, kList, -1},
    {"Options", ChangeMenuRings, 3, -1},
    {"Exit", ExitGame, 4, -1},
    {"Back", CloseListMenu, kList, -1},
    {"Resume", QuitMenu, 5, -1},
    {"Party", ChangeMenuRings, 6, -1},
    {"Effects volume", ChangeEffectVolume, 7, -1},
    {"Music volume", ChangeMusicVolume, 7, -1},
    {"Detail", ChangeDetailLevel, 7, -1},
    {"Controls", OpenListMenu, 8, -1},
    {"Jump button", SelectJumpButton, kList, -1},
    {"Action button", SelectActionButton, kList, -1},
    {"Look button", SelectLookButton, kList, -1},
    {"Menu button", SelectMenuButton, kList, -1},
    {"Action key", SelectActionKey, kList, -1},
    {"Jump key", SelectJumpKey, kList, -1},
    {"Look key", SelectLookKey, kList, -1},
    {"Menu key", SelectMenuKey, kList, -1},
    {"Display", OpenListMenu, 9, -1},
    {"640 x 480", SetDisplayResolution640x480, kList, -1},
    {"800 x 600", SetDisplayResolution800x600, kList, -1},
    {"1024 x 768", SetDisplayResolution1024x768, kList, -1},
    {"1152 x 864", SetDisplayResolution1152x864, kList, -1},
    {"1280 x 1024", SetDisplayResolution1280x1024, kList, -1},
    {"Stereo", SetSterio, 10, -1},
    {"Mono", SetMono, 10, -1},
    {"Everyone", ChangeMenuRings, 11, -1},
    {"Subtitles on", SubtitlingOff, 12, -1},
    {"Subtitles off", SubtitlingOn, 13, -1},
    {"Subtitles on", SubtitlingOff, 12, -1},
    {"Subtitles off", SubtitlingOn, 13, -1},
    {"Brightness", ChangeGamma, 14, -1},
    {"Companion", ChangeMenuRings, 15, MenuRingItemInfo::kInfoObject},
    {"Escape", SendEscapeCommandToGroup, 16, -1},
    {"Follow", SendComeCommandToGroup, 16, MenuRingItemInfo::kInfoSlot},
    {"Guard", SendProtectCommandToGroup, 16, -1},
    {"Back", ChangeMenuRings, 2, -1},
    {"Attack", SendAttackCommandToGroup, 16, -1},
};

MenuItem* MakeDefinition(int i)
{
    const DefinitionRow& row = kRows[i];
    if (row.m_iIconSection == kList)
    {
        ListBoxItem* list = new ListBoxItem;
        list->m_pfnCallback = row.m_pfnCallback;
        list->m_iValue = 0;
        // The button and key entries show their recorded button beside the name.
        list->m_pfnRender = row.m_pfnCallback == SelectJumpButton || row.m_pfnCallback == SelectJumpKey
                                ? &ListBoxItem::RenderExtraText
                                : &ListBoxItem::RenderText;
        if (i == SampleMenu::kLevelEntry)
            std::snprintf(list->m_szText, sizeof list->m_szText, "%s", SampleMenu::kLevelText);
        return list;
    }
    MenuRingItemInfo* ring = new MenuRingItemInfo;
    ring->m_pfnCallback = row.m_pfnCallback;
    ring->m_nIcons = 1;
    ring->m_paIconSections = static_cast<u16*>(S_Mem::Alloc(sizeof(u16), false));
    ring->m_paIconSections[0] = u16(row.m_iIconSection);
    ring->m_iInfoType = row.m_iInfoType;
    return ring;
}

// Section i shows the icon skeleton's mesh set with its animations (none: -1).
void SetSection(int i, s32 meshSet, bool bAnimated)
{
    MenuRingIconSection& section = MenuRingIconSection::m_ActualList[i];
    section.m_iSkeleton = SampleMenu::kIconSkeleton;
    section.m_iMeshSet = meshSet;
    section.m_iInAnimation = bAnimated ? SampleMenu::kInAnimation : -1;
    section.m_iOutAnimation = bAnimated ? SampleMenu::kOutAnimation : -1;
}

// The class-wide menu data in the menu's statics, as the item file holds it.
bool MakeItems()
{
    using S = MenuRingIconSection;
    constexpr int kEntrySections = 16; // sections 1 to 16 are the entries' icons
    constexpr s32 kWidestBase = 7;      // the ring bases' first mesh set
    SetSection(S::kCentre, 0, true);
    for (int i = 1; i <= kEntrySections; ++i)
        SetSection(i, 0, true);
    for (int i : {int(S::kSpikeStart), int(S::kSpikeEnd), int(S::kEmptyCounter), int(S::kFullCounter), int(S::kArrow)})
        SetSection(i, 0, false);
    SetSection(S::kRingBase, kWidestBase, false);
    SetSection(S::kCentreBase, 0, true);
    if (!Menu::m_pItemList.Allocate(SampleMenu::kDefinitions) || !Menu::m_HeadItems.Allocate(1))
        return false;
    for (int i = 0; i < SampleMenu::kDefinitions; ++i)
        Menu::m_pItemList[i] = MakeDefinition(i);
    Menu::m_HeadItems[0] = Menu::HeadItem{0, SampleMenu::kCompanion};
    Menu::m_iHumanSkelID = 0;
    Menu::m_iMirelMesh = Menu::m_iCrewMesh = Menu::m_iBosunMesh = Menu::m_iSabethMesh = 0;
    return true;
}

// ---- Page trees ----

// The pages of one file in the making, each object given the next identity of the file's tag.
struct PageTree
{
    Handle<Menu> m_hMenu;
    u32 m_dwTag;
    u32 m_nNext = 0;

    template <class T>
    Handle<T> Make(T* object)
    {
        Handle<T> h(object);
        if (h.IsValid())
            SampleLevel::SetIdentity(*h, m_dwTag, ++m_nNext);
        return h;
    }
};

void SetItems(MenuPage& page, std::initializer_list<Handle<MenuItemInstance>> items)
{
    page.m_aItems.Allocate(int(items.size()));
    int i = 0;
    for (const Handle<MenuItemInstance>& item : items)
        page.m_aItems[i++] = item;
}

Handle<MenuRing> MakeRing(PageTree& tree, Handle<MenuPage> parent, const Vector3& position, bool bParty)
{
    Handle<MenuRing> ring = tree.Make(MenuRing::CreateObject());
    ring->MenuPage::Init(tree.m_hMenu, parent);
    ring->m_vPosition = position;
    ring->m_pfnFillCallback = bParty ? &AddGroupMembers : nullptr;
    return ring;
}

Handle<MenuListBox> MakeList(PageTree& tree, Handle<MenuPage> parent, std::initializer_list<int> definitions)
{
    Handle<MenuListBox> list = tree.Make(MenuListBox::CreateObject());
    list->Init(tree.m_hMenu, parent);
    list->m_aItems.Allocate(int(definitions.size()));
    int i = 0;
    for (int definition : definitions)
    {
        Handle<MenuListItemInstance> item = tree.Make(MenuListItemInstance::CreateObject());
        item->Initialise(list, definition);
        list->m_aItems[i++] = item;
    }
    return list;
}

// A ring entry of the class on the ring, leading to next.
template <class T = MenuRingItem>
Handle<MenuItemInstance> Entry(PageTree& tree, Handle<MenuRing> ring, int definition, int slot,
                               Handle<MenuPage> next = Handle<MenuPage>())
{
    Handle<T> item = tree.Make(T::CreateObject());
    item->m_iItemInfo = definition;
    item->SetRing(ring);
    item->m_iSlotID = slot;
    item->SetNextPage(next);
    return item;
}

// Where a child ring stands: out from its parent in the direction of the entry leading to it,
// and farther from the camera.
Vector3 ChildRingAt(const MenuRing& parent, int slot)
{
    constexpr f32 kOut = 350.0f;
    constexpr f32 kBack = 300.0f;
    Matrix3 m;
    m.Identity();
    m.Rotate(Y_AXIS, MenuRing::GetRotationAtSlot(slot));
    return parent.m_vPosition + m.TransformVector(Vector3(0.0f, 0.0f, kOut)) + Vector3(0.0f, kBack, 0.0f);
}

// The options ring: subtitles, brightness and the controls' list.
Handle<MenuRing> MakeOptions(PageTree& tree, Handle<MenuRing> parent, int slot)
{
    Handle<MenuRing> options = MakeRing(tree, parent, ChildRingAt(*parent, slot), false);
    Handle<MenuListBox> controls =
        MakeList(tree, options, {SampleMenu::kBack, 12, 13, 14, 15, 16, 17, 18, 19});
    Handle<MenuRingMultiItem> gamma = tree.Make(MenuRingMultiItem::CreateObject());
    gamma->m_iItemInfo = SampleMenu::kGamma;
    gamma->SetRing(options);
    gamma->m_iSlotID = 3;
    gamma->m_iMaxCount = SampleMenu::kGammaCounters;
    SetItems(*options, {Entry(tree, options, SampleMenu::kSubtitlesOff, 0), gamma,
                        Entry(tree, options, SampleMenu::kControls, 5, controls)});
    return options;
}

// The front end: start (the level list), options, exit.
Handle<MenuRing> MakeIntro(PageTree& tree)
{
    Handle<MenuRing> root = MakeRing(tree, Handle<MenuPage>(), Vector3::Zero, false);
    Handle<MenuListBox> levels = MakeList(tree, root, {SampleMenu::kLevelEntry, SampleMenu::kBack});
    SetItems(*root, {Entry(tree, root, SampleMenu::kStart, 0, levels),
                     Entry(tree, root, SampleMenu::kOptions, 3, MakeOptions(tree, root, 3)),
                     Entry(tree, root, SampleMenu::kExit, 5)});
    return root;
}

// The in-game menu: resume, options, the party (everyone and one companion, each leading to the
// orders), quit.
Handle<MenuRing> MakeMain(PageTree& tree)
{
    Handle<MenuRing> root = MakeRing(tree, Handle<MenuPage>(), Vector3::Zero, false);
    Handle<MenuRing> party = MakeRing(tree, root, ChildRingAt(*root, 4), true);
    Handle<MenuRing> orders[2];
    for (int i = 0; i < 2; ++i)
    {
        orders[i] = MakeRing(tree, party, ChildRingAt(*party, 4 * i), false);
        SetItems(*orders[i], {Entry(tree, orders[i], 35, 0), Entry(tree, orders[i], 36, 2),
                              Entry(tree, orders[i], 37, 4), Entry(tree, orders[i], 39, 6)});
    }
    SetItems(*party, {Entry(tree, party, SampleMenu::kEveryone, 0, orders[0]),
                      Entry<MenuRingInventoryItem>(tree, party, SampleMenu::kCompanion, 4, orders[1])});
    SetItems(*root, {Entry(tree, root, SampleMenu::kResume, 0),
                     Entry(tree, root, SampleMenu::kOptions, 2, MakeOptions(tree, root, 2)),
                     Entry(tree, root, SampleMenu::kParty, 4, party), Entry(tree, root, SampleMenu::kExit, 6)});
    return root;
}

// ---- Files ----

bool Fail(const fs::path& path)
{
    std::fprintf(stderr, "sampledata: cannot write %s\n", path.string().c_str());
    return false;
}

template <class Body>
bool WriteChunk(const fs::path& path, u32 magic, const u16* versions, u32 flags, Body write)
{
    std::error_code failed;
    fs::create_directories(path.parent_path(), failed);
    Archive ar;
    if (failed || !ar.Open(path.string().c_str(), Archive::Writing | flags, magic, versions))
        return Fail(path);
    const bool written = write(ar);
    return (ar.Close() && written) || Fail(path);
}

bool WritePageTree(const fs::path& path, u32 tag, Handle<MenuRing> (*make)(PageTree&))
{
    PageTree tree;
    tree.m_dwTag = tag;
    tree.m_hMenu = BaseObject::Create(CLASS_MENU);
    if (tree.m_hMenu.IsNull())
        return Fail(path);
    SampleLevel::SetIdentity(*tree.m_hMenu, tag, 0);
    Handle<MenuRing> root = make(tree);
    tree.m_hMenu->m_hRootRing = root;
    tree.m_hMenu->m_hCurrPage = root;
    const bool written = WriteChunk(path, Menu::kMagic, MenuLoadVersions, 0, [&](Archive& ar) {
        tree.m_hMenu->Serialize(ar);
        return true;
    });
    tree.m_hMenu->Destroy();
    return written;
}

bool WriteItemFile(const fs::path& path)
{
    const bool written = MakeItems() && WriteChunk(path, Menu::kMagic, MenuItemLoadVersions, 0, Menu::SerializeItems);
    Menu::ResetItems();
    return written;
}

// A text table of the strings, each 8-bit character a 16-bit one.
bool WriteTextTable(const fs::path& path, const std::vector<const char*>& strings)
{
    std::u16string characters;
    TextBlock table;
    table.m_nStrings = int(strings.size());
    table.m_pOffsets = static_cast<u32*>(S_Mem::Alloc(strings.size() * sizeof(u32), false));
    int i = 0;
    for (const char* text : strings)
    {
        for (const char* c = text; *c; ++c)
            characters.push_back(char16_t(u8(*c)));
        table.m_pOffsets[i++] = u32(characters.size());
    }
    table.m_pText = static_cast<u16*>(S_Mem::Alloc(characters.size() * sizeof(u16), false));
    S_Mem::Copy(table.m_pText, characters.data(), characters.size() * sizeof(u16));
    const u16 versions[] = {1, 0};
    return WriteChunk(path, TextBlock::kMagic, versions, Archive::GameFormat,
                      [&](Archive& ar) { return table.Serialize(ar); });
}

bool WriteNames(const fs::path& path)
{
    // Definition i's name is string i.
    std::vector<const char*> names;
    for (const DefinitionRow& row : kRows)
        names.push_back(row.m_szName);
    return WriteTextTable(path, names);
}

// The menu scene's one room: an empty region round the rings and the camera, so that the menu's
// objects and camera have a room to stand in, and the scene's colours are stored.
void AddMenuRoom(Handle<Scene> scene)
{
    SampleLevel::AddRoom(*SampleLevel::AddSubScene(scene),
                         {Vector3(-kMenuRoomHalfSize, -kMenuRoomHalfSize, -kMenuRoomHalfSize),
                          Vector3(kMenuRoomHalfSize, kMenuRoomHalfSize, kMenuRoomHalfSize)});
    scene->m_AmbientColor = kMenuAmbient; // the scene has no lights: the icons are lit by this alone
    scene->m_BackgroundColor = kMenuBackground;
}

bool WriteMenuScene(const fs::path& path)
{
    std::error_code failed;
    fs::create_directories(path.parent_path(), failed);
    Handle<Scene> scene = Scene::Create();
    if (scene.IsValid())
        AddMenuRoom(scene);
    const bool written =
        !failed && scene.IsValid() && scene->Serialize("", path.string().c_str(), false, true, false, false, nullptr, false, false);
    if (scene.IsValid())
        scene->Destroy();
    return written || Fail(path);
}
}

const char* SampleMenu::DefinitionName(int i)
{
    return kRows[i].m_szName;
}

bool SampleMenu::Write(const fs::path& data)
{
    const fs::path menu = data / "Menu";
    const fs::path text = data / "Text" / TextBlock::kLanguageFolder;
    return WriteItemFile(menu / "MenuItems.gmu") && WritePageTree(menu / "IntroMenu.gmu", 0x494E5452, MakeIntro) && // "INTR"
           WritePageTree(menu / "MainMenu.gmu", 0x4D41494E, MakeMain) &&                                            // "MAIN"
           WriteNames(text / "MenuItemText.txmi") &&
           WriteTextTable(text / "LoadMessages.txmi", {"Loading", "Loading the level", "Starting the level"}) &&
           WriteMenuScene(data / "Graphics" / "Levels" / "Game Saves" / "menu.GCX");
}

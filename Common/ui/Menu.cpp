/*
 * Reads and writes the class-wide menu data, loads page-tree files and builds or tears down a menu
 * on a scene. PreInit must run before Create: it reads the item file, and Create refuses to build
 * a menu while no definitions were read. The item file is read in a fixed order: icon sections,
 * definitions, head items from version 5, then constants at version 7. Any failure resets all of
 * it, so no part of a refused file is kept. Load reads a page tree, and only once the archive has
 * closed does RingPartWithoutMenu walk the tree to check that every ring and entry reaches a menu.
 */
#include "Common/ui/Menu.h"

#include <cstdio>
#include <string>

#include "Common/base/ArchiveVersions.h"
#include "Common/base/DataPaths.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/GeneralLog.h"
#include "Common/scene/Camera.h"
#include "Common/scene/Entity.h"
#include "Common/scene/Scene.h"
#include "Common/ui/CounterBar.h"
#include "Common/ui/DestroyHandle.h"
#include "Common/ui/MenuObject.h"
#include "Common/ui/MenuRing.h"
#include "Common/ui/MenuRingIconSection.h"
#include "Common/ui/MenuRingItem.h"
#include "Common/ui/MenuTitleBox.h"
#include "Common/ui/UIClassIDs.h"

VEK_DEFINE_CLASS(Menu, BaseObject, CLASS_MENU, "Menu")

Handle<MenuTitleBox> Menu::m_hInfoBox;
OneAllocArray<MenuItem*, MemAllocator, ArrayHelpers::OwnedPointers<MenuItem>> Menu::m_pItemList;
MenuInfo Menu::m_ItemData;
Handle<Entity> Menu::m_hMenuOwner;
// Each constant stays -1 until a version-7 item file is read, and ResetItems puts it back to -1.
s32 Menu::m_iHumanSkelID = -1;
s32 Menu::m_iMonkeySkelID = -1;
s32 Menu::m_iMirelMesh = -1;
s32 Menu::m_iCrewMesh = -1;
s32 Menu::m_iBosunMesh = -1;
s32 Menu::m_iSabethMesh = -1;
s32 Menu::m_iMonkeyMesh = -1;
OneAllocArray<Menu::HeadItem> Menu::m_HeadItems;
// Stays kNone until Create succeeds, and Cleanup returns it to kNone.
int Menu::sm_nKind = Menu::kNone;

namespace
{
// The fewest bytes of a stored definition: its class and callback.
constexpr u32 kMinItemBytes = 2 + 4;
// The size of one stored head-item pair, two s32 values. It is handed to CheckCount with the count
// before the table is allocated.
constexpr u32 kHeadItemBytes = 8;
// The camera stands this far from a ring's centre, on its -Y side.
const Vector3 kCameraFromRing(0.0f, -400.0f, 0.0f);

// The order of these pointers is the order of the constants in the file: reordering them changes
// which field each stored value lands in. ResetItems walks the same table.
s32* const kConstantFields[Menu::kConstants] = {&Menu::m_iHumanSkelID, &Menu::m_iMonkeySkelID, &Menu::m_iMirelMesh,
                                                &Menu::m_iCrewMesh,    &Menu::m_iBosunMesh,    &Menu::m_iSabethMesh,
                                                &Menu::m_iMonkeyMesh};

// A definition of a class the item file may hold; null (reported, the archive failed) otherwise.
MenuItem* CreateDefinition(Archive& ar, u16 classID)
{
    MenuItem* item = nullptr;
    // Only the two known classes are created. A class 0, as written for a null slot, or any other
    // ID fails the archive.
    if (classID == CLASS_MENU_RING_ITEM_INFO)
        item = new MenuRingItemInfo;
    else if (classID == CLASS_LIST_BOX_ITEM)
        item = new ListBoxItem;
    else
    {
        AssertDialog("Menu item file holds a definition of another class", __FILE__, __LINE__);
        ar.Fail("it holds a definition of another class");
    }
    if (!item)
        ar.Fail();
    return item;
}

void SerializeDefinitions(Archive& ar)
{
    u32 count = u32(Menu::m_pItemList.Count());
    ar.Serialize(count);
    // On loading, the stored count is checked and the array is allocated to that many slots before
    // any definition is read. On saving, count is simply the current size.
    if (ar.IsLoading() && (!ar.CheckCount(count, kMinItemBytes) || !Menu::m_pItemList.Allocate(int(count))))
    {
        ar.Fail();
        return;
    }
    // The loop stops at the first failure; slots after it keep whatever Allocate left in them.
    for (u32 i = 0; i < count && !ar.IsFailed(); ++i)
    {
        MenuItem*& item = Menu::m_pItemList[int(i)];
        // A null slot is saved as class 0 with no body, and reading it back makes the whole file
        // fail.
        u16 classID = item ? u16(item->DynamicClass()->m_dwID) : 0;
        ar.Serialize(classID);
        if (ar.IsLoading())
            item = CreateDefinition(ar, classID);
        if (item)
            item->Serialize(ar);
    }
}

void SerializeHeadItems(Archive& ar)
{
    u32 count = u32(Menu::m_HeadItems.Count());
    ar.Serialize(count);
    if (ar.IsLoading())
    {
        // The old table is freed first, so a successful read replaces it and a failed one leaves
        // it empty.
        Menu::m_HeadItems.Free();
        if (!ar.CheckCount(count, kHeadItemBytes) || !Menu::m_HeadItems.Allocate(int(count)))
        {
            ar.Fail();
            return;
        }
    }
    for (int i = 0; i < Menu::m_HeadItems.Count() && !ar.IsFailed(); ++i)
    {
        ar.Serialize(Menu::m_HeadItems[i].m_iKey);
        ar.Serialize(Menu::m_HeadItems[i].m_iItem);
    }
}

// Why a menu file was refused, for its line in the log.
const char* WhyRefused(const Archive& ar)
{
    // A failure recorded without a reason is logged with generic text.
    return ar.FailureReason() ? ar.FailureReason() : "it cannot be read";
}

// Once the page tree's handles are bound: the first ring, or entry of a ring, of the tree from
// the ring on that reaches no menu, described for the log; empty when each reaches one.
std::string RingPartWithoutMenu(const MenuRing& ring)
{
    // Searches depth first and returns only the first problem found. Null entries are skipped
    // rather than reported.
    if (ring.GetMenu().IsNull())
        return ring.IdentityText() + " names no menu";
    for (int i = 0; i < ring.ItemCount(); ++i)
    {
        const Handle<MenuItemInstance> item = ring.GetItem(i);
        if (item.IsNull())
            continue;
        if (item->GetMenu().IsNull())
            return item->IdentityText() + " names no ring";
        const auto* ringItem = dynamic_cast<const MenuRingItem*>(item.Ptr());
        // An entry that is not a ring item, or whose next page Of turns into no ring, ends its
        // branch and is not followed further.
        const MenuRing* next = ringItem ? MenuRing::Of(ringItem->NextPage()) : nullptr;
        if (std::string part = next ? RingPartWithoutMenu(*next) : std::string(); !part.empty())
            return part;
    }
    return std::string();
}

// path := the menu folder, then name (which begins with a backslash); false when it does not fit.
bool MenuPath(char* path, const char* name)
{
    // snprintf returns the full length it needed, so a result of kMaxPath or more means the path
    // was cut short. A null name also gives false.
    return name && std::snprintf(path, kMaxPath, "%s%s", szMenuPath, name) < kMaxPath;
}
}

Menu::Menu()
    : m_iState(kNavigating), m_vLastStick(Vector2::Zero), m_fArrowPitch(0.0f), m_fArrowYaw(0.0f), m_iSelectedSlot(-1),
      m_iPreviousSlot(-1), m_nArrowMode(0), m_nNextArrowMode(0), m_fArrowTime(0.0f)
{
}

Menu::~Menu() = default;

void Menu::PreInit(MenuSceneHost& host)
{
    // A scene is made only when the host has none yet. If Scene::Create fails, none is registered,
    // but the item file is still read.
    if (host.MenuScene() < 0)
    {
        Handle<Scene> scene = Scene::Create();
        if (scene.IsValid())
            host.SetMenuScene(host.AddScene(scene, "Menu"));
    }
    MenuTitleBox::PreInit();
    char path[kMaxPath];
    if (MenuPath(path, kItemFile))
        ReadItemFile(path);
}

bool Menu::ReadItemFile(const char* path)
{
    Archive ar;
    const bool opened = ar.Open(path, 0, kMagic, MenuItemLoadVersions);
    const bool read = opened && SerializeItems(ar);
    // Close runs even when Open failed, and a failing Close also refuses the file.
    if (ar.Close() && read)
        return true;
    Common::M_Log << "Menu item file " << path << " could not be used: " << WhyRefused(ar) << "; the menu has no items"
                  << endl;
    // Clears everything read so far, so a file refused partway leaves no mix of old and new data.
    ResetItems();
    return false;
}

bool Menu::SerializeItems(Archive& ar)
{
    for (MenuRingIconSection& section : MenuRingIconSection::m_ActualList)
        section.Serialize(ar);
    SerializeDefinitions(ar);
    // Head items are skipped once the definitions have failed. The constants at version 7 are read
    // without that check.
    if (ar.Version() >= 5 && !ar.IsFailed())
        SerializeHeadItems(ar);
    if (ar.Version() >= 7)
        for (s32* field : kConstantFields)
            ar.Serialize(*field);
    return !ar.IsFailed();
}

void Menu::ResetItems()
{
    MenuRingIconSection::ResetAll();
    m_pItemList.Free();
    m_HeadItems.Free();
    for (s32* field : kConstantFields)
        *field = -1;
}

// A linear search that returns the first matching key.
int Menu::GetHeadItem(int key)
{
    for (int i = 0; i < m_HeadItems.Count(); ++i)
        if (m_HeadItems[i].m_iKey == key)
            return m_HeadItems[i].m_iItem;
    return -1;
}

bool Menu::LoadMenuScene(Handle<Scene> scene)
{
    if (scene.IsNull())
        return false;
    char path[kMaxPath];
    ConcatenatePath(path, szScenePath, "Game Saves\\menu.GCX");
    scene->m_bSkyLimiting = 1;
    if (scene->Serialize("", path, true, true, false, false, nullptr, false, false))
        return true;
    // What a file cut short left of its rooms goes: the menu stands in the empty scene.
    scene->AllocSubScenes(0);
    Common::M_Log << "Menu scene " << path << " could not be read: the menu goes on without it" << endl;
    return false;
}

void Menu::Create(Handle<Scene> scene, int kind)
{
    // Cleared first, so every early return leaves the kind as none.
    sm_nKind = kNone;
    if (scene.IsNull())
        return;
    Handle<Menu> menu;
    menu.SetHandle(static_cast<Menu*>(BaseObject::Create(CLASS_MENU).Ptr()));
    if (menu.IsNull())
        return;
    menu->AddToScene(scene, 0);
    const char* file = kind == kInGame ? kMainFile : kIntroFile;
    // Without its definitions or its pages the menu could do nothing: it ends, and so does the
    // run, as failed (the file at fault was named when it was read).
    if (NumItems() == 0)
        Common::M_Log << "Menu file " << szMenuPath << file << " cannot be shown: the menu has no items" << endl;
    // The || chain short-circuits: without definitions Load is never called, and a failed Load
    // skips the root-ring check.
    if (NumItems() == 0 || !menu->Load(file) || menu->m_hRootRing.IsNull())
    {
        menu->Destroy();
        if (MenuSceneHost* host = MenuSceneHost::Get())
            host->EndForFailure("the menu could not be shown");
        return;
    }
    // The kind is recorded only when the page tree is in place, before the rest of the menu is
    // built.
    sm_nKind = kind;
    menu->CreateCamera();
    menu->InitialiseRings();
    menu->CreateMainListBox();
    menu->CreateArrow();
    menu->m_iState = kNavigating;
    menu->Activate();
}

void Menu::Cleanup()
{
    MenuTitleBox::Cleanup();
    MenuItem::CleanupText();
    CounterBar::CleanupText();
    m_ItemData.Destroy();
    m_pItemList.Free();
    m_hMenuOwner = Handle<Entity>();
    sm_nKind = kNone;
}

Handle<Entity> Menu::MenuOwner()
{
    return m_hMenuOwner;
}

void Menu::SetMenuOwner(Handle<Entity> owner)
{
    m_hMenuOwner = owner;
}

Handle<MenuTitleBox> Menu::InfoBox()
{
    return m_hInfoBox;
}

bool Menu::Load(const char* name)
{
    char path[kMaxPath];
    if (!MenuPath(path, name))
    {
        Common::M_Log << "Menu file " << (name ? name : "") << " could not be used: its path is too long" << endl;
        return false;
    }
    Archive ar;
    const bool opened = ar.Open(path, 0, kMagic, MenuLoadVersions);
    if (opened)
        Serialize(ar);
    // The handles are bound as the archive closes.
    const bool read = ar.Close() && opened;
    // The tree is checked only after a clean read and close, because only then are its handles
    // bound.
    const MenuRing* root = read ? MenuRing::Of(m_hRootRing) : nullptr;
    const std::string missing = root ? RingPartWithoutMenu(*root) : std::string();
    if (read && missing.empty())
        return true;
    // The missing part becomes the failure reason, so the log line names it.
    if (!missing.empty())
        ar.FailWith(missing);
    Common::M_Log << "Menu file " << path << " could not be used: " << WhyRefused(ar) << "; the menu has no pages" << endl;
    // Leaves the menu with no root ring and no current page. Create relies on the null root to
    // refuse the menu.
    DestroyAndRelease(m_hRootRing);
    m_hCurrPage = Handle<MenuPage>();
    return false;
}

void Menu::Serialize(Archive& ar)
{
    BaseObject::Serialize(ar);
    if (ar.IsLoading())
    {
        // The stored scene data names a portal of a level; a menu read from its own file straddles
        // none.
        m_iSceneData = 0;
        // The old tree is destroyed before the new root is made, and the current page then points
        // at the new root.
        DestroyAndRelease(m_hRootRing);
        m_hRootRing.SetHandle(MenuRing::CreateObject());
        m_hCurrPage = m_hRootRing;
    }
    // When saving, the root's record follows only if a root exists. When loading, it is skipped
    // after a failure.
    if (m_hRootRing.IsValid() && !ar.IsFailed())
        m_hRootRing->Serialize(ar);
}

void Menu::Destroy()
{
    // Guards against a second Destroy ending the pages and objects twice.
    if (IsDestroyed())
        return;
    BaseObject::Destroy();
    if (m_hCurrPage.IsValid())
        m_hCurrPage->EndScreen();
    // The title box is taken off the screen items before its handle is released.
    ScreenItems::RemoveItem(Handle<ScreenItem>(m_hInfoBox));
    m_hCurrPage = Handle<MenuPage>();
    DestroyAndRelease(m_hRootRing);
    // The centre entry is hidden before it is released.
    if (m_hCenterItem.IsValid())
        m_hCenterItem->SetVisible(false, false);
    DestroyAndRelease(m_hCenterItem);
    DestroyAndRelease(m_hInfoBox);
    DestroyAndRelease(m_hArrow);
    DestroyAndRelease(m_hCamera);
    m_iState = kNavigating;
}

AxisAlignedBoundingBox Menu::CalculateBounds()
{
    return AxisAlignedBoundingBox{Vector3::Zero, Vector3::Zero};
}

Handle<MenuPage> Menu::CurrentPage() const
{
    return m_hCurrPage;
}

void Menu::SetCurrentPage(Handle<MenuPage> page)
{
    m_hCurrPage = page;
}

Handle<MenuRingItem> Menu::CenterItem() const
{
    return m_hCenterItem;
}

Handle<MenuItemInstance> Menu::CurrentItem() const
{
    if (m_hCurrPage.IsNull())
        return Handle<MenuItemInstance>();
    // A ring picks its entry by the selected slot; any other page reports its own current entry.
    if (m_hCurrPage->IsA(CLASSOF(MenuRing)))
        return static_cast<MenuRing*>(m_hCurrPage.Ptr())->GetItemAtSlot(m_iSelectedSlot);
    return m_hCurrPage->CurrentItem();
}

void Menu::AddObjectToScene(Handle<BaseObject> object)
{
    if (object.IsValid())
        object->AddToScene(GetScene(), 0);
}

Vector3 Menu::RequiredCameraPosition(Handle<MenuRing> ring)
{
    // An invalid ring counts as the origin. For a ring at (100, 0, 50), the eye is (100, -400,
    // 50).
    return (ring.IsValid() ? ring->m_vPosition : Vector3::Zero) + kCameraFromRing;
}

void Menu::SetRotation(f32 r)
{
    const Handle<MenuItemInstance> item = CurrentItem();
    const int slot = item.IsValid() ? item->GetSlotID() : -1;
    // With no current item, or an item at slot -1, the yaw is r alone. Otherwise the slot's own
    // rotation is added to it.
    m_fArrowYaw = r + (slot == -1 ? 0.0f : MenuRing::GetRotationAtSlot(slot));
}

void Menu::EndCloseListMenu()
{
    // The handle is copied first because m_hCurrPage is overwritten with the parent ring.
    const Handle<MenuPage> list = m_hCurrPage;
    if (list.IsNull())
        return;
    list->EndScreen();
    m_hCurrPage = list->ParentRing();
    VEK_ASSERT(m_hCurrPage.IsValid() && m_hCurrPage->IsA(CLASSOF(MenuRing)));
    // Forced selection of the centre (-1), so the previous selection is not checked.
    SetCurrentItem(-1, true);
    SetArrowModes(4, 0);
}

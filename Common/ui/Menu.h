#pragma once
// The 3D ring menu (class 1025): the front end (kind 0, "\IntroMenu.gmu") and the in-game menu
// (kind 1, "\MainMenu.gmu"), an object of the menu scene that owns a tree of pages (rings and list
// pages), a centre entry, a selection arrow, a title box and a camera. What both menus share is
// class-wide and read once at system start from "\MenuItems.gmu": the 64 icon sections, the item
// definitions, the head-item table and seven character constants.
//
// Menu files are "MUS" chunks in the menu folder. The item file (versions 7 to 4): the 64 icon
// sections (4 x s32 each), u32 definition count and each definition after its u16 class (5000
// ring, 5001 list; MenuItem.h), from version 5 the u32 head-item count and its pairs {s32 mesh-set
// key, s32 definition}, at version 7 the seven constants. A page-tree file (version 1): the menu
// object's own record, then the root ring's (MenuRing.h) without a class in front. A file that
// cannot be read whole is refused as a whole: the menu then has nothing of it.
//
// Each micro-step the menu advances its arrow, answers the select buttons by its state (running
// the chosen entry's callback once per press) and turns the stick into the selected slot. Camera
// moves between rings, to list pages and to quantity entries are short-lived controllers on the
// menu (MenuMovementController.h).

#include "Common/base/Archive.h"
#include "Common/base/Array.h"
#include "Common/math/Vector.h"
#include "Common/object/BaseObject.h"
#include "Common/ui/MenuItem.h"
#include "Common/ui/MenuSceneHost.h"

class Camera;
class Entity;
class MenuObject;
class MenuPage;
class MenuRing;
class MenuListBox;
class MenuRingInventoryItem;
class MenuRingItem;
class MenuRingMultiItem;
class MenuTitleBox;
class Scene;

class Menu : public BaseObject
{
    VEK_DECLARE_CLASS(Menu)

public:
    static constexpr int kNone = -1;
    static constexpr int kFrontEnd = 0;
    static constexpr int kInGame = 1;

    // Menu states (m_iState).
    enum State : s32
    {
        kNavigating,     // ring or list navigation; select buttons run the current entry's callback
        kBusy,           // a movement is under way; input ignored
        kQuantityAdjust, // the stick changes the chosen quantity
        kQuantityStart,  // the next update starts the zoom to the quantity entry
        kPadConfig,      // the current entry's callback runs at every update
        kKeyConfig,
    };

    static constexpr u32 kMagic = ArchiveMagic("MUS");
    static constexpr const char* kItemFile = "\\MenuItems.gmu";
    static constexpr const char* kIntroFile = "\\IntroMenu.gmu";
    static constexpr const char* kMainFile = "\\MainMenu.gmu";
    static constexpr int kConstants = 7;
    // The priority of the menu's own requests: its actions and failures.
    static constexpr int kFailurePriority = 100;

    // The definition that stands for a party member of a mesh set.
    struct HeadItem
    {
        s32 m_iKey;  // the member's mesh set
        s32 m_iItem; // the definition
    };

    Menu();
    ~Menu() override;

    // At system start: the menu scene, named "Menu", made in host the first time; the title box's
    // materials; the item file read.
    static void PreInit(MenuSceneHost& host);
    // Loads "Game Saves\menu.GCX" under the scene folder into scene, with its sky; a scene that
    // cannot be read is reported and the menu goes on in it as it is. True when it was read.
    static bool LoadMenuScene(Handle<Scene> scene);
    // Builds the menu of the given kind on scene: the page tree of the kind's file, the camera,
    // the centre entry, the title box and the arrow. Without definitions (the item file could not
    // be used), or with a page file that cannot be read, the menu ends (logged) and asks the game
    // to end the run as failed.
    static void Create(Handle<Scene> scene, int kind);
    // At shutdown: the title box's materials, the text tables, the callback record, the
    // definitions and the owner let go.
    static void Cleanup();

    // The item file's body in the archive's direction; reading replaces what was read before.
    // False when it could not be read whole (the archive then failed).
    static bool SerializeItems(Archive& ar);
    // Reads the item file at path; a file that cannot be read whole (or is missing) is refused,
    // logged with the reason, and the menu has no definitions, sections or head items. True when
    // it was read.
    static bool ReadItemFile(const char* path);
    // Every definition, section, head item and constant back to none.
    static void ResetItems();
    static int NumItems() { return m_pItemList.Count(); }
    // The definition of the first head item whose key is key, else -1.
    static int GetHeadItem(int key);

    static Handle<Entity> MenuOwner();
    static void SetMenuOwner(Handle<Entity> owner);
    static Handle<MenuTitleBox> InfoBox();

    // Reads the page-tree file name (beginning with a backslash) of the menu folder into the
    // menu. A file that cannot be read whole (or is missing) is refused, logged with the reason:
    // the menu then has no pages. So is one with a ring, or an entry of a ring, that reaches no
    // menu (a handle of its record names no object, as only damage leaves it): nothing could be
    // chosen on it.
    // True when it was read.
    bool Load(const char* name);
    // The menu object's record, then the root ring's; reading makes a new root ring (ending the
    // pages held before), which becomes the current page.
    void Serialize(Archive& ar) override;
    // Ends the pages, the centre entry, the title box, the arrow and the camera.
    void Destroy() override;
    // A point at the origin.
    AxisAlignedBoundingBox CalculateBounds() override;
    // The menu is updated in the scene's first animation list, before the camera.
    bool StandardAnimationList() const override { return false; }

    Handle<MenuPage> CurrentPage() const;
    void SetCurrentPage(Handle<MenuPage> page);
    Handle<MenuRingItem> CenterItem() const;
    // On a ring, its entry at the selected slot (the centre entry for -1); otherwise the page's
    // current entry.
    Handle<MenuItemInstance> CurrentItem() const;
    // Adds the object to the menu's scene.
    void AddObjectToScene(Handle<BaseObject> object);
    // The camera's eye for a ring: 400 units from its centre on its -Y side.
    static Vector3 RequiredCameraPosition(Handle<MenuRing> ring);
    // The arrow turns with a ring turned by r.
    void SetRotation(f32 r);
    // Told by a list page when its closing ends: the page's screen ends and its parent ring
    // becomes the current page.
    void EndCloseListMenu();

    // ---- Navigation (MenuPages.cpp) ----
    // Turns to the ring next (a child or the parent of the current one).
    void ChangeRings(Handle<MenuRing> next);
    void ChangeMenuRings(Handle<MenuRing> next);
    // The ring change is over: old is hidden as needed and the arrow and title come back.
    void EndRingChange(Handle<MenuRing> oldRing);
    // Flies to the current entry and opens its list page.
    void OpenListMenu(Handle<MenuListBox> list);
    void OpenListBox(Handle<MenuListBox> list);
    // Closes the open list page: the camera flies back out.
    void StartCloseListMenu();
    // The camera's eye (the eye stays on the camera's heading from its target).
    void SetCameraPosition(const Vector3& eye);
    void ExpandCentreIcon();
    void ContractCentreIcon();

    // ---- Input (MenuInput.cpp) ----
    // The arrow, the select buttons by state, then the stick.
    void Animate(float dt) override;
    void RespondToInput();
    // Whether a select press may take the current entry now. On a ring only when the stick points
    // at it in this update and the title box has settled on it (open and naming it; for an entry
    // without a name, resting without a name as long as a name takes to open): a press in the
    // update the stick moves, or before the title has caught up with the stick, takes nothing,
    // and the player presses again. A list page takes its current row.
    bool SelectionSettled() const;
    void AssessUserInput();
    // Selects slot (-1: the centre); forced, the previous selection is not checked.
    void SetCurrentItem(int slot, bool force);
    void SetArrowModes(u8 mode, u8 next);
    void SetCurrentArrowMode(u8 mode);
    void SetNextArrowMode(u8 next) { m_nNextArrowMode = next; }
    // The arrow stands at the ring's centre, a little in front of it.
    void SetPosition(Handle<MenuRing> ring);
    // What was chosen, into m_ItemData, before the entry's callback runs.
    void StoreSelectionInfo();
    // After the callback of the selected entry: an entry that now stands for another definition
    // (a subtitle or sound entry showing its new choice) is named anew, so that the title names
    // what the next press does.
    void RenameChangedEntry(Handle<MenuItemInstance> item, const MenuItem* before);
    void StoreObjectInfo(Handle<MenuRingInventoryItem> item);
    // States 2 and 3: the quantity entry's change.
    void ItemQuantityChange(Handle<MenuItemInstance> item);
    void InitialiseQuantityChange(Handle<MenuRingMultiItem> item, int& original, float& change);
    void ChangeItemValue(Handle<MenuRingMultiItem> item, float& change, int& original);
    void CreateZoomController(Handle<MenuRingMultiItem> item);

    Handle<MenuRing> m_hRootRing;
    Handle<MenuPage> m_hCurrPage;
    s32 m_iState;
    Vector2 m_vLastStick; // the stick last used to choose a slot
    Handle<MenuRingItem> m_hCenterItem;
    Handle<Camera> m_hCamera;
    Handle<MenuObject> m_hArrow;
    f32 m_fArrowPitch;
    f32 m_fArrowYaw;
    s32 m_iSelectedSlot; // -1 none
    s32 m_iPreviousSlot;
    u8 m_nArrowMode;
    u8 m_nNextArrowMode;
    f32 m_fArrowTime;

    static Handle<MenuTitleBox> m_hInfoBox;
    static OneAllocArray<MenuItem*, MemAllocator, ArrayHelpers::OwnedPointers<MenuItem>> m_pItemList;
    static MenuInfo m_ItemData;
    static Handle<Entity> m_hMenuOwner;
    // The seven constants of the item file; -1 until read; nothing reads them.
    static s32 m_iHumanSkelID, m_iMonkeySkelID, m_iMirelMesh, m_iCrewMesh, m_iBosunMesh, m_iSabethMesh, m_iMonkeyMesh;
    static OneAllocArray<HeadItem> m_HeadItems;

    static int sm_nKind; // the kind Create was asked for, or kNone

private:
    void CreateCamera();
    void InitialiseRings();
    void CreateMainListBox();
    void CreateArrow();
    // The arrow's base pose from its position, yaw and pitch.
    void ApplyArrowPose();
};

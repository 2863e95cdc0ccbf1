#pragma once
// Ring entries: the entries of a ring page, shown as 3D objects of the menu scene. An entry
// stands on an icon base (whose mesh tells how wide a gap it spans) with its definition's icons
// above it; each icon is a MenuObject moved by its own MenuItemController between a rest position
// and a selected one pushed out toward the camera. An entry may lead to a next page (a child ring
// or a list page) and be bound to a game object; a quantity entry (MenuRingMultiItem) shows its
// count as a row of counters between two spikes.
//
// Stored form, after the entry record (MenuItemInstance.h): the ring as a stored handle, the s32
// slot (-1 none), a u8 next-page flag and, when set, the u32 page class (5002 ring, 5003 list
// page) and the page's record; a quantity entry then its u32 maximum count. Pages may nest at most
// kMaxDepth deep.

#include "Common/base/Array.h"
#include "Common/math/Matrix.h"
#include "Common/ui/MenuItemInstance.h"
#include "Common/ui/MenuPage.h"

class Entity;
class MenuObject;
class MenuRing;
class MenuRingItemInfo;

class MenuRingItem : public MenuItemInstance
{
    VEK_DECLARE_CLASS(MenuRingItem)

public:
    // Where an entry's icons stand from its ring's centre, in the slot's direction.
    static const Vector3 vItemOffset;
    // The deepest nesting of pages a page-tree file may hold.
    static constexpr int kMaxDepth = 32;

    MenuRingItem();
    ~MenuRingItem() override;

    using MenuItemInstance::Initialise;

    void Serialize(Archive& ar) override;
    // The menu of the ring.
    Handle<Menu> GetMenu() const override;
    int GetSlotID() const override { return m_iSlotID; }
    // Each icon's controller takes the state; its move starts over for states 1 and 3.
    void SetIconState(u16 state) override;
    // Marks the entry destroyed, destroys its base and icons, and ends the page it leads to.
    void Destroy() override;
    // Definition and ring, then SetInitialValue (no menu of the system calls it).
    virtual void Initialise(int definition, Handle<MenuRing> ring);
    // The base shown or destroyed; the icons shown (with their controllers) or destroyed; an empty
    // entry has no icons.
    virtual void SetVisible(bool bBase, bool bIcons);
    // Places the base on the ring (at its slot's angle, turned by turn) and the icons' rest
    // positions above it.
    virtual void SetPosAndRot(f32 turn);
    // A subtitle entry (definition 29 or 30) shows the current subtitle setting.
    virtual void SetInitialValue();

    Handle<MenuPage> NextPage() const { return m_hNextPage; }
    void SetNextPage(Handle<MenuPage> page) { m_hNextPage = page; }
    void SetRing(Handle<MenuRing> ring);
    bool AnimInProgress() const { return false; }
    // The ring definition of the entry; null when the definition is missing or not of a ring.
    MenuRingItemInfo* RingDefinition() const;

    // The base from the icon section, unless there is one.
    void CreateIconBase(int section);
    void DestroyIconBase();
    // The definition's icons, unless they exist; each added to the menu's scene.
    void CreateItemIcons();
    // A MenuItemController for each icon that has none.
    void CreateControllers();
    void DestroyItemIcons();
    bool HasIcons() const { return m_aItemIcons.Count() > 0; }
    void SetIconBaseMesh(u16 meshSet);
    // The out (in) animation of the icon's section on the icon; nothing for an icon not of this
    // entry.
    void RunIconOutAnimation(Handle<BaseObject> icon);
    void RunIconInAnimation(Handle<BaseObject> icon);

    // Base and icons take the alpha, held to 0..0.998; nothing without a base.
    void SetAlpha(f32 alpha);
    // The icons take the alpha, held to 0..0.998.
    void SetIconAlpha(f32 alpha);
    // Puts the base, and with bAll the icons, on the scene's animation lists.
    void Activate(bool bAll);
    // Takes the base and the icons off the animation lists.
    void Deactivate();
    // Icons that are selected start back.
    void CheckForDeselection();
    // The icons' rest position.
    void SetIconPosition(const Vector3& pos);
    // Switches to another definition: the icons change their look in place, or are made again
    // for a definition of another icon count.
    void ReInitialise(u16 definition);

    // The direction in which the icons of an entry in the slot move out when it is selected.
    static Vector3 GetItemOffset(int slot);

    Handle<MenuObject> m_hIconBase;
    OneAllocArray<Handle<MenuObject>> m_aItemIcons; // one per icon of the definition, or none
    Handle<MenuRing> m_hRing;
    s32 m_iSlotID;
    Handle<MenuPage> m_hNextPage;

protected:
    // Steps 1-4 of the placement; the matrix as they leave it.
    Matrix3 PlaceItem(f32 turn);
    // A new menu object showing the section, added to the menu's scene; null when none can be made.
    Handle<MenuObject> MakeIcon(int section) const;

private:
    // The section of the entry's icon i.
    int IconSection(int i) const;
    // The index of the icon among the entry's icons, or -1.
    int IconIndex(const Handle<BaseObject>& icon) const;

    // How deep pages are nested in the page tree being read.
    static int sm_nDepth;
};

// A quantity entry: its count, 0 to the stored maximum, shown as counters along an arc.
class MenuRingMultiItem : public MenuRingItem
{
    VEK_DECLARE_CLASS(MenuRingMultiItem)

public:
    // The most counters an entry shows: as many as fit round the ring.
    static constexpr s32 kMaxCounters = 53;
    // The angle from one counter to the next, radians.
    static constexpr f32 kCounterStep = 0.116937056f;

    MenuRingMultiItem();
    ~MenuRingMultiItem() override;

    // The entry's record, then the maximum count (above kMaxCounters fails the archive).
    void Serialize(Archive& ar) override;
    // The entry's teardown, then the spikes and counters.
    void Destroy() override;
    // As the entry's; the spikes and counters exist while base and icons are both shown.
    void SetVisible(bool bBase, bool bIcons) override;
    // As the entry's, then the spikes at the ends of the arc and the counters along it.
    void SetPosAndRot(f32 turn) override;
    // The gamma entry (definition 33) starts at the count of gamma 1.0.
    void SetInitialValue() override;

    // The count to n, at most the maximum; false (nothing changed) for n below 0, or above the
    // maximum when the count is already there.
    bool SetNumItems(int n);

    s32 m_iCount;
    s32 m_iMaxCount;
    Handle<MenuObject> m_hSpikeStart;
    Handle<MenuObject> m_hSpikeEnd;
    OneAllocArray<Handle<MenuObject>> m_aCounters; // one per unit of the maximum, or none

private:
    void CreateSpikes();
    void CreateCounters();
    void DestroySpikesAndCounters();
};

// An entry bound to a game object (a party member).
class MenuRingInventoryItem : public MenuRingItem
{
    VEK_DECLARE_CLASS(MenuRingInventoryItem)

public:
    MenuRingInventoryItem();
    ~MenuRingInventoryItem() override;

    void SetGameObject(Handle<Entity> object);
    Handle<Entity> GetGameObject() const;

    Handle<Entity> m_hGameObject;
};

// A quantity entry bound to a game object; made only by its class factory.
class MultiMenuRingInventoryItem : public MenuRingMultiItem
{
    VEK_DECLARE_CLASS(MultiMenuRingInventoryItem)

public:
    MultiMenuRingInventoryItem();
    ~MultiMenuRingInventoryItem() override;

    Handle<Entity> m_hGameObject;
};

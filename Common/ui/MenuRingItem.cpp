/*
 * Builds and drives ring-page entries as objects of the menu scene. Each entry owns an icon base
 * and one MenuObject per icon section of its ring definition. MakeIcon gives each its section's
 * look and adds it to the menu's scene, and CreateControllers then binds a MenuItemController to
 * every icon already made, so it must follow CreateItemIcons. PlaceItem composes one matrix from
 * ring position, slot angle and turn, poses the base and sets the icons' rest positions; the
 * quantity entry reuses that matrix for its spikes and counters. Serialize handles the entry and,
 * recursively, the page it leads to, with one depth count shared by all entries.
 */
#include "Common/ui/MenuRingItem.h"

#include "Common/anim/AnimObjectRequester.h"
#include "Common/base/Diagnostics.h"
#include "Common/object/BaseController.h"
#include "Common/scene/Entity.h"
#include "Common/scene/Subtitles.h"
#include "Common/ui/DestroyHandle.h"
#include "Common/ui/Menu.h"
#include "Common/ui/MenuCallbacks.h"
#include "Common/ui/MenuItem.h"
#include "Common/ui/MenuItemController.h"
#include "Common/ui/MenuListBox.h"
#include "Common/ui/MenuObject.h"
#include "Common/ui/MenuRing.h"
#include "Common/ui/MenuRingIconSection.h"
#include "Common/ui/UIClassIDs.h"

VEK_DEFINE_CLASS(MenuRingItem, MenuItemInstance, CLASS_MENU_RING_ITEM, "MenuRingItem")
VEK_DEFINE_CLASS(MenuRingMultiItem, MenuRingItem, CLASS_MENU_RING_MULTI_ITEM, "MenuRingMultiItemInstance")
VEK_DEFINE_CLASS(MenuRingInventoryItem, MenuRingItem, CLASS_MENU_RING_INVENTORY_ITEM, "MultiMenuRingInventoryItem")
VEK_DEFINE_CLASS(MultiMenuRingInventoryItem, MenuRingMultiItem, CLASS_MULTI_MENU_RING_INVENTORY_ITEM,
                 "MultiMenuRingInventoryItem")

const Vector3 MenuRingItem::vItemOffset(0.0f, 0.0f, 117.717f);
// Shared by every entry: raised only around the nested page read, so it is back to its earlier
// value once each page record returns, failed or not.
int MenuRingItem::sm_nDepth = 0;

namespace
{
// The definitions whose look follows a setting.
constexpr int kSubtitlesShown = 29;
constexpr int kSubtitlesHidden = 30;
constexpr int kGammaEntry = 33;
// The upper bound ClampAlpha holds every icon and base alpha to.
constexpr f32 kFullAlpha = 0.998f;
// The arc of a full row of counters.
constexpr int kFullRow = 16;

f32 ClampAlpha(f32 a)
{
    // For example, 1.2 becomes 0.998, -0.5 becomes 0 and 0.4 stays 0.4.
    return a < 0.0f ? 0.0f : (a > kFullAlpha ? kFullAlpha : a);
}

MenuItemController* ControllerOf(const Handle<MenuObject>& icon)
{
    // An invalid icon and an icon without a controller of this class both give null; the
    // static_cast relies on the lookup being by the controller's class ID.
    Handle<BaseController> c = icon.IsValid() ? icon->GetController(CLASS_MENU_ITEM_CONTROLLER) : Handle<BaseController>();
    return c.IsValid() ? static_cast<MenuItemController*>(c.Ptr()) : nullptr;
}

// The controller of each icon; an icon without one is reported and skipped.
template <class Fn>
void ForEachController(const OneAllocArray<Handle<MenuObject>>& icons, Fn fn)
{
    // A null icon handle is reported as well, since ControllerOf gives null for it.
    for (int i = 0; i < icons.Count(); ++i)
        if (MenuItemController* c = ControllerOf(icons[i]); VEK_ASSERT(c))
            fn(*c);
}

void DestroyObjects(OneAllocArray<Handle<MenuObject>>& objects)
{
    // Each object is destroyed and its handle released before the array is freed, so Count becomes
    // 0 and HasIcons-style checks allow the objects to be made again.
    for (int i = 0; i < objects.Count(); ++i)
        DestroyAndRelease(objects[i]);
    objects.Free();
}

// A new page of a class a ring entry may lead to; null (reported, the archive failed) otherwise.
Handle<MenuPage> CreatePage(Archive& ar, u32 classID)
{
    // Stays null for a class other than ring or list page, and also when the factory makes
    // nothing; either way the archive is failed.
    Handle<MenuPage> page;
    if (classID == CLASS_MENU_RING)
        page.SetHandle(MenuRing::CreateObject());
    else if (classID == CLASS_MENU_LIST_BOX)
        page.SetHandle(MenuListBox::CreateObject());
    else
    {
        AssertDialog("Menu page of a class an entry cannot lead to", __FILE__, __LINE__);
        ar.Fail("an entry leads to a page of a class it cannot lead to");
    }
    if (page.IsNull())
        ar.Fail();
    return page;
}
}

MenuRingItem::MenuRingItem() : m_iSlotID(-1)
{
}

MenuRingItem::~MenuRingItem() = default;

// The order here is the stored form both ways. On save, bNext and classID come from the current
// page; on load, the values read overwrite them.
void MenuRingItem::Serialize(Archive& ar)
{
    MenuItemInstance::Serialize(ar);
    m_hRing.Serialize(ar);
    ar.Serialize(m_iSlotID);
    u8 bNext = m_hNextPage.IsValid() ? 1 : 0;
    ar.Serialize(bNext);
    // Nothing more follows without a next page, or once the archive has failed.
    if (!bNext || ar.IsFailed())
        return;
    u32 classID = m_hNextPage.IsValid() ? m_hNextPage->DynamicClass()->m_dwID : 0;
    ar.Serialize(classID);
    if (ar.IsLoading())
    {
        // Checked only while reading. With kMaxDepth 32, a page record nested 33 deep fails the
        // archive before its page is made.
        if (sm_nDepth >= kMaxDepth)
        {
            AssertDialog("Menu pages nested too deep", __FILE__, __LINE__);
            ar.Fail("its pages are nested too deep");
            return;
        }
        m_hNextPage = CreatePage(ar, classID);
    }
    // On save the page is valid because bNext was 1; on load a null page here means CreatePage
    // already failed the archive.
    if (m_hNextPage.IsNull())
        return;
    // Entries inside the child page see one level more while it is read.
    ++sm_nDepth;
    m_hNextPage->Serialize(ar);
    --sm_nDepth;
}

Handle<Menu> MenuRingItem::GetMenu() const
{
    return m_hRing.IsValid() ? m_hRing->GetMenu() : Handle<Menu>();
}

void MenuRingItem::SetRing(Handle<MenuRing> ring)
{
    m_hRing = ring;
}

MenuRingItemInfo* MenuRingItem::RingDefinition() const
{
    MenuItem* item = GetMenuItem();
    // The definition is used only when it really is a MenuRingItemInfo, checked with IsA.
    return item && item->IsA(CLASSOF(MenuRingItemInfo)) ? static_cast<MenuRingItemInfo*>(item) : nullptr;
}

int MenuRingItem::IconSection(int i) const
{
    const MenuRingItemInfo* info = RingDefinition();
    // Out-of-range i, including the -1 that IconIndex gives for an icon of another entry, yields
    // -1.
    return info && i >= 0 && i < info->m_nIcons ? info->m_paIconSections[i] : -1;
}

int MenuRingItem::IconIndex(const Handle<BaseObject>& icon) const
{
    for (int i = 0; i < m_aItemIcons.Count(); ++i)
        if (m_aItemIcons[i] == icon)
            return i;
    return -1;
}

Handle<MenuObject> MenuRingItem::MakeIcon(int section) const
{
    Handle<MenuObject> icon;
    // A section outside 0..63 gives a null handle, which CreateItemIcons then stores for that
    // icon.
    if (section < 0 || section >= MenuRingIconSection::kSections)
        return icon;
    icon = BaseObject::Create(CLASS_MENU_OBJECT);
    if (icon.IsNull())
        return icon;
    MenuRingIconSection::m_List[section].SetIcon(icon);
    // Without a menu (no ring, or a ring without one) the icon is made and given its look but not
    // added to any scene.
    if (Handle<Menu> menu = GetMenu(); menu.IsValid())
        menu->AddObjectToScene(Handle<BaseObject>(icon));
    return icon;
}

void MenuRingItem::CreateIconBase(int section)
{
    // An existing base is kept and the section is then ignored.
    if (m_hIconBase.IsNull())
        m_hIconBase = MakeIcon(section);
}

void MenuRingItem::DestroyIconBase()
{
    DestroyAndRelease(m_hIconBase);
}

void MenuRingItem::CreateItemIcons()
{
    const MenuRingItemInfo* info = RingDefinition();
    // Nothing is done when icons already exist, the definition is not a ring definition, or the
    // array cannot be allocated.
    if (HasIcons() || !info || !m_aItemIcons.Allocate(info->m_nIcons))
        return;
    for (int i = 0; i < m_aItemIcons.Count(); ++i)
        m_aItemIcons[i] = MakeIcon(info->m_paIconSections[i]);
}

void MenuRingItem::CreateControllers()
{
    for (int i = 0; i < m_aItemIcons.Count(); ++i)
    {
        const Handle<MenuObject>& icon = m_aItemIcons[i];
        if (icon.IsNull())
            continue;
        // An icon that already has a controller is reported and left with it.
        if (!VEK_ASSERT(!ControllerOf(icon)))
            continue;
        Handle<MenuItemController> c;
        c = BaseController::Create(CLASS_MENU_ITEM_CONTROLLER);
        if (c.IsValid())
            c->Init(Handle<MenuRingItem>(this), Handle<Entity>(icon));
    }
}

void MenuRingItem::DestroyItemIcons()
{
    DestroyObjects(m_aItemIcons);
}

void MenuRingItem::SetIconBaseMesh(u16 meshSet)
{
    if (m_hIconBase.IsNull())
        return;
    AnimObjectRequester request{};
    // The request names only a mesh set, with the Quiet flag set.
    request.m_dwFlags = AnimObjectRequester::MeshSet | AnimObjectRequester::Quiet;
    request.m_iMeshSet = meshSet;
    m_hIconBase->RequestAnimObject(request);
}

void MenuRingItem::RunIconOutAnimation(Handle<BaseObject> icon)
{
    // An icon not of this entry gives index -1, hence section -1, and nothing runs.
    const int i = IconIndex(icon);
    if (const int section = IconSection(i); section >= 0)
        MenuRingIconSection::m_List[section].RunOutAnimation(m_aItemIcons[i]);
}

void MenuRingItem::RunIconInAnimation(Handle<BaseObject> icon)
{
    const int i = IconIndex(icon);
    if (const int section = IconSection(i); section >= 0)
        MenuRingIconSection::m_List[section].RunInAnimation(m_aItemIcons[i]);
}

void MenuRingItem::SetAlpha(f32 alpha)
{
    if (m_hIconBase.IsNull())
        return;
    // The base takes the clamped alpha; SetIconAlpha clamps again for each icon.
    m_hIconBase->m_fAlpha = ClampAlpha(alpha);
    SetIconAlpha(alpha);
}

void MenuRingItem::SetIconAlpha(f32 alpha)
{
    for (int i = 0; i < m_aItemIcons.Count(); ++i)
        if (m_aItemIcons[i].IsValid())
            m_aItemIcons[i]->m_fAlpha = ClampAlpha(alpha);
}

void MenuRingItem::Activate(bool bAll)
{
    if (m_hIconBase.IsValid())
        m_hIconBase->Activate();
    // bAll is part of the loop test, so without it no icon is touched.
    for (int i = 0; bAll && i < m_aItemIcons.Count(); ++i)
        if (m_aItemIcons[i].IsValid())
            m_aItemIcons[i]->Activate();
}

void MenuRingItem::Deactivate()
{
    // Without a base, the icons are not flagged either.
    if (m_hIconBase.IsNull())
        return;
    m_hIconBase->mFlags.SetFlags(ControlledObject::LEAVE_ANIM_LIST);
    for (int i = 0; i < m_aItemIcons.Count(); ++i)
        if (m_aItemIcons[i].IsValid())
            m_aItemIcons[i]->mFlags.SetFlags(ControlledObject::LEAVE_ANIM_LIST);
}

void MenuRingItem::SetIconState(u16 state)
{
    // Selecting and deselecting restart the move at time 0; every other state sets the time to 1.
    const bool bStarts = state == MenuItemController::kSelecting || state == MenuItemController::kDeselecting;
    ForEachController(m_aItemIcons, [&](MenuItemController& c) {
        c.m_iIconState = state;
        c.m_fTime = bStarts ? 0.0f : 1.0f;
    });
}

void MenuRingItem::CheckForDeselection()
{
    // Only icons in kSelected change, to kDeselecting from time 0; the others keep their state and
    // time.
    ForEachController(m_aItemIcons, [](MenuItemController& c) {
        if (c.m_iIconState != MenuItemController::kSelected)
            return;
        c.m_iIconState = MenuItemController::kDeselecting;
        c.m_fTime = 0.0f;
    });
}

void MenuRingItem::SetIconPosition(const Vector3& pos)
{
    ForEachController(m_aItemIcons, [&](MenuItemController& c) { c.SetOriginalPos(pos); });
}

void MenuRingItem::ReInitialise(u16 definition)
{
    m_iItemInfo = definition;
    const MenuRingItemInfo* info = RingDefinition();
    const int nIcons = info ? info->m_nIcons : 0;
    // Same icon count: the icons keep their objects and controllers and only change look, then are
    // put back on the animation lists.
    if (HasIcons() && nIcons == m_aItemIcons.Count())
    {
        for (int i = 0; i < nIcons; ++i)
        {
            MenuRingIconSection::m_List[info->m_paIconSections[i]].SetIcon(m_aItemIcons[i]);
            if (m_aItemIcons[i].IsValid())
                m_aItemIcons[i]->Activate();
        }
        return;
    }
    // No icons yet, or a definition of another icon count: the icons are made for it, where the
    // old ones rested.
    const MenuItemController* old = HasIcons() ? ControllerOf(m_aItemIcons[0]) : nullptr;
    const bool bWasShown = HasIcons();
    const Vector3 rest = old ? old->m_vRestPos : Vector3::Zero;
    DestroyItemIcons();
    CreateItemIcons();
    CreateControllers();
    // An entry that had no icons still gets new icons and controllers here, but they are neither
    // positioned nor activated.
    if (!bWasShown)
        return;
    SetIconPosition(rest);
    Activate(true);
}

void MenuRingItem::Initialise(int definition, Handle<MenuRing> ring)
{
    m_iItemInfo = definition;
    m_hRing = ring;
    SetInitialValue();
}

void MenuRingItem::SetInitialValue()
{
    // Only the two subtitle definitions change: for example, definition 29 with subtitles off
    // becomes 30.
    if (m_iItemInfo == kSubtitlesShown || m_iItemInfo == kSubtitlesHidden)
        ReInitialise(Subtitles::sm_bShowSubtitles ? kSubtitlesShown : kSubtitlesHidden);
}

void MenuRingItem::SetVisible(bool bBase, bool bIcons)
{
    if (bBase)
        CreateIconBase(MenuRingIconSection::kRingBase);
    else
        DestroyIconBase();
    // An empty entry has its icons destroyed even when bIcons asks for them.
    if (!m_bEmpty && bIcons)
    {
        CreateItemIcons();
        CreateControllers();
    }
    else
        DestroyItemIcons();
}

Matrix3 MenuRingItem::PlaceItem(f32 turn)
{
    Matrix3 m;
    m.Identity();
    // Steps: move to the ring's centre, turn by the slot's angle (slotted entries only), then by
    // turn.
    m.Translate(m_hRing.IsValid() ? m_hRing->m_vPosition : Vector3::Zero);
    if (m_iSlotID != -1)
        m.Rotate(Y_AXIS, MenuRing::GetRotationAtSlot(m_iSlotID));
    m.Rotate(Y_AXIS, turn);
    // Without a base, the icons' rest positions are not set and the matrix is returned after the
    // rotations only.
    if (m_hIconBase.IsValid())
    {
        m_hIconBase->SetBasePose(m.GetTransform());
        // For a slotted entry the returned matrix includes vItemOffset, so the quantity entry's
        // spikes and counters stand where the icons rest.
        if (m_iSlotID != -1)
            m.Translate(vItemOffset);
        SetIconPosition(m.GetTranslation());
    }
    return m;
}

void MenuRingItem::SetPosAndRot(f32 turn)
{
    PlaceItem(turn);
}

void MenuRingItem::Destroy()
{
    Target::Destroy();
    DestroyIconBase();
    DestroyItemIcons();
    m_hRing = Handle<MenuRing>();
    DestroyAndRelease(m_hNextPage);
}

Vector3 MenuRingItem::GetItemOffset(int slot)
{
    static const Vector3 kOffset[MenuRing::kSlots] = {
        Vector3(0, -175, -54), Vector3(-36, -175, -36), Vector3(-54, -175, 0), Vector3(-36, -175, 36),
        Vector3(0, -175, 54),  Vector3(36, -175, 36),   Vector3(54, -175, 0),  Vector3(36, -175, -36),
    };
    // A slot outside the table, for example -1, gives (0, -116.666664, 0).
    return slot >= 0 && slot < MenuRing::kSlots ? kOffset[slot] : Vector3(0.0f, -116.666664f, 0.0f);
}

// ---- Quantity entries ----

MenuRingMultiItem::MenuRingMultiItem() : m_iCount(0), m_iMaxCount(0)
{
}

MenuRingMultiItem::~MenuRingMultiItem() = default;

void MenuRingMultiItem::Serialize(Archive& ar)
{
    MenuRingItem::Serialize(ar);
    ar.Serialize(m_iMaxCount);
    // Checked after reading only, for example a stored 60 resets the maximum to 0 and fails the
    // archive.
    if (ar.IsLoading() && (m_iMaxCount < 0 || m_iMaxCount > kMaxCounters))
    {
        AssertDialog("Menu quantity entry with more counters than the ring holds", __FILE__, __LINE__);
        m_iMaxCount = 0;
        ar.Fail("a quantity entry has more counters than the ring holds");
    }
}

void MenuRingMultiItem::Destroy()
{
    MenuRingItem::Destroy();
    DestroySpikesAndCounters();
}

void MenuRingMultiItem::SetVisible(bool bBase, bool bIcons)
{
    MenuRingItem::SetVisible(bBase, bIcons);
    // Spikes and counters need both flags; dropping either destroys them.
    if (bBase && bIcons)
    {
        CreateSpikes();
        CreateCounters();
    }
    else
        DestroySpikesAndCounters();
}

void MenuRingMultiItem::CreateSpikes()
{
    if (m_hSpikeStart.IsNull())
        m_hSpikeStart = MakeIcon(MenuRingIconSection::kSpikeStart);
    if (m_hSpikeEnd.IsNull())
        m_hSpikeEnd = MakeIcon(MenuRingIconSection::kSpikeEnd);
}

void MenuRingMultiItem::CreateCounters()
{
    // Existing counters are kept; the array's size is the maximum at the time it is made.
    if (m_aCounters.Count() > 0 || !m_aCounters.Allocate(m_iMaxCount))
        return;
    for (int i = 0; i < m_aCounters.Count(); ++i)
        m_aCounters[i] = MakeIcon(i < m_iCount ? MenuRingIconSection::kFullCounter : MenuRingIconSection::kEmptyCounter);
}

void MenuRingMultiItem::DestroySpikesAndCounters()
{
    DestroyAndRelease(m_hSpikeStart);
    DestroyAndRelease(m_hSpikeEnd);
    DestroyObjects(m_aCounters);
}

void MenuRingMultiItem::SetPosAndRot(f32 turn)
{
    Matrix3 m = PlaceItem(turn);
    if (m_hSpikeStart.IsValid())
    {
        // The start spike takes the whole pose. The end spike takes only the position here, and
        // its rotation after the arc is worked out, and gets the position only while a start spike
        // exists.
        m_hSpikeStart->SetBasePose(m.GetTransform());
        if (m_hSpikeEnd.IsValid())
            m_hSpikeEnd->SetBasePosition(m.GetTranslation());
    }
    Matrix3 counter = m;
    for (int i = 0; i < m_aCounters.Count(); ++i)
    {
        if (m_aCounters[i].IsValid())
            m_aCounters[i]->SetBasePose(counter.GetTransform());
        // Counter i stands at i steps of -kCounterStep from the entry's angle.
        counter.Rotate(Y_AXIS, -kCounterStep);
    }
    // The end spike is turned by (16 - maximum) steps, for example a maximum of 10 gives 6 ×
    // 0.116937 ≈ 0.7016 radians.
    m.Rotate(Y_AXIS, kCounterStep * f32(kFullRow - m_iMaxCount));
    if (m_hSpikeEnd.IsValid())
        m_hSpikeEnd->SetBaseRotation(m.GetRotation());
}

void MenuRingMultiItem::SetInitialValue()
{
    if (m_iItemInfo != kGammaEntry)
        return;
    // The loop runs downward, so the count ends at the lowest index whose gamma is at least 1.0,
    // or kGammaValues when none is.
    m_iCount = kGammaValues;
    for (int i = kGammaValues - 1; i >= 0; --i)
        if (GammaTable[i] >= 1.0f)
            m_iCount = i;
}

bool MenuRingMultiItem::SetNumItems(int n)
{
    // For example, with maximum 5 and count 3, n = 8 gives count 5 and true; a second n = 8 then
    // gives false.
    if (n < 0 || (n > m_iMaxCount && m_iCount == m_iMaxCount))
        return false;
    m_iCount = n < m_iMaxCount ? n : m_iMaxCount;
    // Existing counters change look in place; while none exist, only the count changes.
    for (int i = 0; i < m_aCounters.Count(); ++i)
        MenuRingIconSection::m_List[i < m_iCount ? MenuRingIconSection::kFullCounter : MenuRingIconSection::kEmptyCounter]
            .SetIcon(m_aCounters[i]);
    return true;
}

// ---- Entries bound to game objects ----

MenuRingInventoryItem::MenuRingInventoryItem() = default;
MenuRingInventoryItem::~MenuRingInventoryItem() = default;

void MenuRingInventoryItem::SetGameObject(Handle<Entity> object)
{
    m_hGameObject = object;
}

Handle<Entity> MenuRingInventoryItem::GetGameObject() const
{
    return m_hGameObject;
}

MultiMenuRingInventoryItem::MultiMenuRingInventoryItem() = default;
MultiMenuRingInventoryItem::~MultiMenuRingInventoryItem() = default;

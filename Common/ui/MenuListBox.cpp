/*
 * Runs a list page. It owns a title box window and a screen-item proxy that points back at the
 * page, and it sizes the window to its entries. Each update animates the window, reads the stick
 * while it is open and tells the menu once it has closed. Drawing lays out the window's text
 * lines, then the visible entries, each drawn by its own definition's render function around the
 * window's centre. The held-stick state is static, so its timing is shared by every list box.
 */
#include "Common/ui/MenuListBox.h"

#include "Common/base/GeneralLog.h"
#include "Common/input/InputDevice.h"
#include "Common/input/InputManager.h"
#include "Common/math/Color.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Transformer.h"
#include "Common/ui/DestroyHandle.h"
#include "Common/ui/Menu.h"
#include "Common/ui/MenuItem.h"
#include "Common/ui/MenuItemInstance.h"
#include "Common/ui/MenuTitleBox.h"
#include "Common/ui/TextBlock.h"
#include "Common/ui/UIClassIDs.h"

VEK_DEFINE_CLASS(MenuListBox, MenuPage, CLASS_MENU_LIST_BOX, "Menu List Box")

MenuListBox::InputRepeat MenuListBox::sm_Input;

// Indexed by the selected entry; entries at index 11 or beyond are not logged.
const char* const MenuListBox::sm_aszLocationNames[kLocationNames] = {
    "Harbour", "Old Town", "Lighthouse", "Quarry", "Mill", "Orchard", "Bridge", "Marsh", "Watchtower", "Caves", "Summit",
};

namespace
{
constexpr f32 kStickHeld = 0.75f;
constexpr f32 kFirstRepeat = 0.5f;
constexpr f32 kRepeat = 0.15f;
// The entries' names start this far left of the window's centre.
constexpr f32 kTextLeft = 180.0f;

// Two thirds of the window's height in rows of the given height.
f32 RowsInWindow(int rowHeight)
{
    // With a 480-pixel window and 24-pixel rows this gives 320 / 24 = 13.33 rows.
    return f32(2 * Transformer::windowHeight) / 3.0f / f32(rowHeight);
}
}

MenuListBox::MenuListBox() : m_iFirstVisible(0)
{
    m_hWindow.SetHandle(MenuTitleBox::CreateObject());
    m_hProxy.SetHandle(ScreenItemProxy::CreateObject());
    // The proxy refers back to this page so the screen items can reach it.
    if (m_hProxy.IsValid())
        m_hProxy->SetObject(Handle<BaseTarget>(this));
}

MenuListBox::~MenuListBox() = default;

int MenuListBox::RowHeight()
{
    return 3 * RendererSupport::RastTextHeight();
}

void MenuListBox::Destroy()
{
    // The window and the proxy are released before the page's own teardown.
    DestroyAndRelease(m_hWindow);
    DestroyAndRelease(m_hProxy);
    MenuPage::Destroy();
}

void MenuListBox::Show(bool bUnused)
{
    if (m_hWindow.IsValid())
        m_hWindow->Show(bUnused);
}

void MenuListBox::Hide()
{
    if (m_hWindow.IsValid())
        m_hWindow->Hide();
}

void MenuListBox::BeginScreen()
{
    if (m_hProxy.IsValid())
        ScreenItems::AddItem(Handle<ScreenItem>(m_hProxy));
}

void MenuListBox::EndScreen()
{
    if (m_hProxy.IsValid())
        ScreenItems::RemoveItem(Handle<ScreenItem>(m_hProxy));
}

void MenuListBox::CenterBox()
{
    if (m_hWindow.IsNull())
        return;
    const int nRow = RowHeight();
    const int nMost = int(RowsInWindow(nRow));
    // The box is two rows taller than the entries, capped by the window: 3 entries with 24-pixel
    // rows give 5 rows and a half-height h of 60, and the box is two thirds of the window wide.
    const int nRows = ItemCount() + 2 < nMost ? ItemCount() + 2 : nMost;
    m_hWindow->m_vPos = Vector3(f32(Transformer::windowWidth / 2), f32(Transformer::windowHeight / 2), 0.0f);
    const f32 w = f32(Transformer::windowWidth) / 3.0f;
    const f32 h = 0.5f * f32(nRows * nRow);
    // The corners are offsets from the window position set above, so the box is centred on the
    // screen.
    const Vector2 corners[4] = {Vector2(-w, -h), Vector2(-w, h), Vector2(w, -h), Vector2(w, h)};
    m_hWindow->Position(corners);
}

void MenuListBox::Animate(float dt)
{
    if (m_hWindow.IsNull())
        return;
    // The state is read before and after the window's update to catch the update in which it
    // finishes closing. Input is read only while the window is open and has at least one entry,
    // since wrapping an empty list would leave the selection at -1.
    const u8 before = m_hWindow->m_nState;
    m_hWindow->Animate(dt);
    const u8 after = m_hWindow->m_nState;
    if (before == MenuTitleBox::kClosing && after == MenuTitleBox::kHidden)
    {
        if (Handle<Menu> menu = GetMenu(); menu.IsValid())
            menu->EndCloseListMenu();
    }
    else if (after == MenuTitleBox::kOpen && ItemCount() > 0)
        ProcessUserInput(dt);
}

void MenuListBox::Render()
{
    if (m_hWindow.IsNull())
        return;
    m_hWindow->Render();
    RenderText();
}

void MenuListBox::RenderText()
{
    const MenuTitleBox& window = *m_hWindow;
    const TextLines& lines = window.m_Lines;
    for (int i = 0; i < lines.m_nLines; ++i)
        RenderDoubleByteText(lines.m_pText, Vector2(window.m_vTextPos.x, window.m_vTextPos.y + f32(MenuTitleBox::kLineStep * i)),
                             lines.m_paLines[i].m_iStart, lines.m_paLines[i].m_iEnd, StdColor::White);
    const int nRow = RowHeight();
    // Two rows fewer than fit are used for entries; with 13.33 rows per window, 11 entries show.
    const int nVisible = int(RowsInWindow(nRow) - 2.0f);
    int first = 0;
    int rows = ItemCount();
    if (ItemCount() > nVisible)
    {
        // The first visible entry moves only as far as needed: with 11 visible, first 0 and
        // selection 15, it becomes 15 - 11 + 1 = 5, so entries 5 to 15 show with the selection in
        // the last row.
        if (m_iCurrentItem < m_iFirstVisible)
            m_iFirstVisible = m_iCurrentItem;
        else if (m_iCurrentItem - m_iFirstVisible >= nVisible)
            m_iFirstVisible = m_iCurrentItem - nVisible + 1;
        first = m_iFirstVisible;
        rows = nVisible;
    }
    // Row k is drawn (k - half) rows from the window's centre; with 11 rows half is 5, so row 5
    // sits at the centre.
    const int half = rows / 2;
    for (int k = 0; k < rows; ++k)
    {
        const int i = first + k;
        const Handle<MenuItemInstance> item = GetItem(i);
        MenuItem* definition = item.IsValid() ? item->GetMenuItem() : nullptr;
        // An entry without a definition, or whose definition is not a list definition, leaves its
        // row empty.
        if (!definition || !definition->IsA(CLASSOF(ListBoxItem)))
            continue;
        const Vector2 at(window.m_vPos.x - kTextLeft, window.m_vPos.y + f32(nRow * (k - half)));
        // The definition index is passed on, and the render function uses it as the string index
        // into the entry-name table.
        static_cast<ListBoxItem*>(definition)->RunRenderCall(item->m_iItemInfo, i == m_iCurrentItem, at);
    }
}

void MenuListBox::MoveSelection(int step)
{
    m_iCurrentItem += step;
    // Wraps around: stepping up from the first entry selects the last, and stepping down from the
    // last selects the first.
    if (m_iCurrentItem < 0)
        m_iCurrentItem = ItemCount() - 1;
    else if (m_iCurrentItem >= ItemCount())
        m_iCurrentItem = 0;
}

void MenuListBox::ProcessUserInput(float dt)
{
    const InputDevice* device = InputManager::sm_pCurrentDevice;
    const f32 y = device ? device->m_Axis[InputDevice::AXIS_MAIN].m_vAxis.y : 0.0f;
    // Only a push past 0.75 either way counts; up (positive y) moves the selection to a lower
    // index.
    const bool bPushed = y > kStickHeld || y < -kStickHeld;
    const int step = y > kStickHeld ? -1 : 1;
    if (!sm_Input.m_bHeld)
    {
        if (bPushed)
        {
            sm_Input.m_bHeld = true;
            sm_Input.m_fTimeHeld = 0.0f;
            MoveSelection(step);
        }
    }
    else if (!bPushed)
        sm_Input.m_bHeld = false;
    else
    {
        sm_Input.m_fTimeHeld += dt;
        // After 0.5 s held, a move is made and 0.15 s is taken off, so the time crosses 0.5 again
        // 0.15 s later: moves come at 0, about 0.5, 0.65, 0.8 s and so on.
        if (sm_Input.m_fTimeHeld > kFirstRepeat)
        {
            sm_Input.m_fTimeHeld -= kRepeat;
            MoveSelection(step);
        }
    }
    // A zero step keeps the selection within the entries, wrapping it if the number of entries has
    // changed.
    MoveSelection(0);
    // A name is logged only when the selection changes; the starting value of -10000 makes the
    // first selection log.
    if (m_iCurrentItem == sm_Input.m_iLastLogged)
        return;
    if (m_iCurrentItem >= 0 && m_iCurrentItem < kLocationNames)
        Common::M_Log << sm_aszLocationNames[m_iCurrentItem] << endl;
    sm_Input.m_iLastLogged = m_iCurrentItem;
}

#pragma once
// MenuListBox (class 5003): a menu page that shows its entries as a vertical, scrolling list
// inside a title box, drawn among the screen items through a proxy while its screen is begun.
// The main stick moves the selection: at once, again after half a second held, then every 0.15
// second. It stores nothing of its own: its record is the page's (MenuPage.h).

#include "Common/ui/MenuPage.h"

class MenuTitleBox;
class ScreenItemProxy;

class MenuListBox : public MenuPage
{
    VEK_DECLARE_CLASS(MenuListBox)

public:
    // The selection's repeat while the stick is held, shared by all list boxes (one is shown at a
    // time), and the selection last logged.
    struct InputRepeat
    {
        bool m_bHeld = false;
        f32 m_fTimeHeld = 0.0f;
        int m_iLastLogged = -10000;
    };
    // The names logged as the selection moves: position i names entry i.
    static constexpr int kLocationNames = 11;
    static const char* const sm_aszLocationNames[kLocationNames];

    MenuListBox();
    ~MenuListBox() override;

    // Ends the window and the proxy, then the page.
    void Destroy() override;
    // Open or close the window.
    void Show(bool bUnused) override;
    void Hide() override;
    // The page joins the screen items, or leaves them.
    void BeginScreen() override;
    void EndScreen() override;
    // The window's animation; the menu is told when the window has closed, and the stick moves
    // the selection while it is open.
    void Animate(float dt) override;
    // The window, then the entries.
    void Render() override;

    // Sizes the window to the entries (at most two thirds of the window's height) and centres it.
    void CenterBox();
    // The window's text, then the visible entries, the list scrolled to keep the selection shown.
    void RenderText();
    void ProcessUserInput(float dt);

    Handle<MenuTitleBox> m_hWindow;
    Handle<ScreenItemProxy> m_hProxy;
    int m_iFirstVisible;

    static InputRepeat sm_Input;

private:
    // Rows of entries: three character heights each.
    static int RowHeight();
    // Moves the selection by step, wrapped into the entries.
    void MoveSelection(int step);
};

#pragma once
// The title box: a framed, half-transparent window that opens and closes with a short scaling
// animation and shows a few lines of 16-bit text. The menu names the entry under the cursor in
// one, and each list page draws its entries in one. TextLines breaks a run of text into lines
// that fit the screen.

#include "Common/object/Handle.h"
#include "Common/resource/Resource.h"
#include "Common/ui/ScreenItem.h"

class MenuRingItem;

class TextLines
{
public:
    struct Line
    {
        int m_iStart; // first character
        int m_iEnd;   // one past the last
    };

    TextLines() = default;
    ~TextLines() { Free(); }
    TextLines(const TextLines&) = delete;
    TextLines& operator=(const TextLines&) = delete;

    // Breaks count characters of the text from start into lines of at most 19/20 of the view's
    // width: the number of lines is fixed by the length first, then each line ends after its
    // last space within the width; a line without a space there is cut at the width. Text that
    // breaking pushes past the last line is not shown.
    void MoveToNextLine(int count, int start);
    void Free();

    const u16* m_pText = nullptr; // not owned
    Line* m_paLines = nullptr;    // owned
    int m_nLines = 0;
};

class MenuTitleBox : public ScreenItem
{
    VEK_DECLARE_CLASS(MenuTitleBox)

public:
    enum State : u8
    {
        kHidden,
        kOpening,
        kOpen,
        kClosing,
        kRetitling, // closing, then opening again
    };
    // The frame's width inside the outline, in pixels.
    static constexpr f32 kFrame = 5.0f;
    // Pixels from one line of text to the next.
    static constexpr int kLineStep = 17;

    MenuTitleBox();
    ~MenuTitleBox() override;

    // Shows characters start to end - 1 of text from pos on: the lines are broken again; resize
    // fits the box to the text (two characters wider, three character heights each way);
    // retitle collapses the box and opens it again. Nothing for a null text.
    void SetTitle(const u16* text, int start, int end, const Vector2& pos, bool resize, bool retitle);
    // Opens the box from nothing (the argument is not used).
    virtual void Show(bool bUnused);
    // Closes the box.
    virtual void Hide();
    // The four target corners, as offsets from m_vPos.
    void Position(const Vector2* corners);
    // Names the ring entry: its definition's name from the entry-name table; an entry the table
    // has no name for closes the box and drops its text (it names nothing rather than the entry
    // before, even when opened again).
    void Update(Handle<MenuRingItem> item, bool bUnused);
    // Whether the box is open and shows the name Update gives the entry (while it opens or
    // closes it shows no text).
    bool Names(const MenuRingItem& item) const;
    // Whether the box has settled on the entry: a named entry once the box names it; an entry
    // without a name once Update was last given it, a transition's time (1/8 second, as long as
    // a name takes to open) has passed since, and the box rests, hidden or open, showing no text.
    bool SettledOn(const MenuRingItem& item) const;

    // Each transition takes 1/8 second.
    void Animate(float dt) override;
    // Lets the entry go, then ends the box.
    void Destroy() override;
    // The window and its frame (faded while the box opens or closes), and the text while open.
    void Render() override;

    // At the menu's start and end: the border material "Menu Interface\Polished Brass.mat"
    // registered or released (the window is plain colour).
    static void PreInit();
    static void Cleanup();

    u8 m_nState;
    TextLines m_Lines;
    f32 m_fTime;         // 0 to 1 through the current transition
    Handle<MenuRingItem> m_hEntry; // the entry Update was last given
    f32 m_fEntryTime;    // 0 to 1 over a transition's time since then
    Vector2 m_vTextPos;  // where the first line starts
    Vector2 m_avCorners[4]; // the corners as drawn, screen pixels
    Vector2 m_avTarget[4];  // the open box's corners, offsets from m_vPos

    static ResourceHandle m_hWinMaterial;
    static ResourceHandle m_hBorderMaterial;
};

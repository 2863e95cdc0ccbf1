/*
 * Draws and animates a screen box naming a ring entry. SetTitle breaks the name into lines with
 * TextLines and sets the box's target half-size; Show, Hide and retitling set a state whose
 * eighth-second clock Animate advances, scaling the target corners about m_vPos by an eased
 * factor. Render draws the window, the brass frame and, only when fully open, the lines. Update
 * binds the box to an entry and hands its name to MenuItem or closes the box, and Names and
 * SettledOn tell whether the box has finished showing what that entry calls for. PreInit sets the
 * two static materials and Cleanup clears them.
 */
#include "Common/ui/MenuTitleBox.h"

#include "Common/anim/Anim_Track.h"
#include "Common/base/Memory.h"
#include "Common/math/Color.h"
#include "Common/render/MaterialState.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Transformer.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/ui/MenuItem.h"
#include "Common/ui/MenuRingItem.h"
#include "Common/ui/TextBlock.h"
#include "Common/ui/UIClassIDs.h"

VEK_DEFINE_CLASS(MenuTitleBox, ScreenItem, CLASS_MENU_TITLE_BOX, "Title Box")

ResourceHandle MenuTitleBox::m_hWinMaterial;
ResourceHandle MenuTitleBox::m_hBorderMaterial;

namespace
{
constexpr const char* kBorderMaterial = "Menu Interface\\Polished Brass.mat";
constexpr u8 kSpace = 32;

// The box's corners for a half-size: 0 (-w, -h), 1 (-w, h), 2 (w, -h), 3 (w, h).
void Corners(Vector2* corners, f32 w, f32 h)
{
    corners[0] = Vector2(-w, -h);
    corners[1] = Vector2(-w, h);
    corners[2] = Vector2(w, -h);
    corners[3] = Vector2(w, h);
}

// A transition's clock: 0 to 1 over 1/8 second, then held at 1.
void Advance(f32& t, f32 dt)
{
    // For example, at dt = 1/60 the clock gains 0.133 a frame and is held at 1 from the eighth
    // frame.
    t = t + 8.0f * dt < 1.0f ? t + 8.0f * dt : 1.0f;
}

Vector2 Offset(const Vector2& v, f32 dx, f32 dy)
{
    return Vector2(v.x + dx, v.y + dy);
}

// One screen triangle in pixels, all three corners in the first colour.
struct ScreenTri
{
    // Points into the caller's corner arrays, which must outlive the triangle.
    const Vector2* p[3];
    Vector2 uv[3];
};

void Draw(const ScreenTri& t, const Vector4& colour)
{
    auto at = [](const Vector2& v) { return Vector4(v.x, v.y, 0.0f, 1.0f); };
    Transformer::RenderUnClippedTri(at(*t.p[0]), at(*t.p[1]), at(*t.p[2]), t.uv[0], t.uv[1], t.uv[2], colour, colour,
                                    colour, false, true);
}
}

void TextLines::Free()
{
    // The text pointer is kept; only the line table goes.
    S_Mem::Free(m_paLines);
    m_paLines = nullptr;
    m_nLines = 0;
}

void TextLines::MoveToNextLine(int count, int start)
{
    Free();
    const int nCharWidth = RendererSupport::RastTextWidth();
    // Lines span 19/20 of the view width, for example 608 pixels and 76 characters of 8 pixels on
    // a 640-wide view.
    const int nWidth = (19 * Transformer::viewWidth) / 20;
    const int nPerLine = nCharWidth > 0 ? nWidth / nCharWidth : 0;
    if (!m_pText || count < 0 || nPerLine <= 0)
        return;
    // At most one line more than characters: a line holds at least one.
    const int nLines = int((s64(count) * nCharWidth - 1) / nWidth + 1);
    m_paLines = static_cast<Line*>(S_Mem::Alloc(static_cast<unsigned long>(nLines) * sizeof(Line), false));
    if (!m_paLines)
        return;
    m_nLines = nLines;
    int at = start;
    int used = 0;
    for (int i = 0; i < nLines; ++i)
    {
        const int left = count - used;
        // A line ends at most nPerLine characters on, or where the text ends.
        int end = at + (left < nPerLine ? left : nPerLine);
        if (left > nPerLine)
        {
            // Break after the last space within the width; a line without one is cut there.
            int space = end;
            while (space > at && (m_pText[space] & 0xFF) != kSpace)
                --space;
            if ((m_pText[space] & 0xFF) == kSpace)
                end = space + 1;
        }
        m_paLines[i] = Line{at, end};
        // used counts the characters taken so far, so the last line takes what is left.
        used += end - at;
        at = end;
    }
}

MenuTitleBox::MenuTitleBox() : m_nState(kHidden), m_fTime(0.0f), m_fEntryTime(0.0f), m_vTextPos(Vector2::Zero)
{
    for (int k = 0; k < 4; ++k)
        m_avCorners[k] = m_avTarget[k] = Vector2::Zero;
}

MenuTitleBox::~MenuTitleBox() = default;

void MenuTitleBox::SetTitle(const u16* text, int start, int end, const Vector2& pos, bool resize, bool retitle)
{
    // A null text changes nothing, neither lines nor size nor state.
    if (!text)
        return;
    m_Lines.m_pText = text;
    m_Lines.MoveToNextLine(end - start, start);
    m_vTextPos = pos;
    if (resize)
    {
        // The half-size leaves a character each side, for example 10 characters 8 wide and 16 high
        // give a half-size of 48 by 48.
        const int w = ((end - start + 2) * RendererSupport::RastTextWidth()) / 2;
        Corners(m_avTarget, f32(w), f32(3 * RendererSupport::RastTextHeight()));
    }
    if (retitle)
    {
        // Retitling first shrinks the box and then reopens it, as Animate does.
        m_nState = kRetitling;
        m_fTime = 0.0f;
    }
}

void MenuTitleBox::Show(bool)
{
    m_nState = kOpening;
    // Restarts the opening even when the box is already open.
    m_fTime = 0.0f;
}

void MenuTitleBox::Hide()
{
    m_nState = kClosing;
    m_fTime = 0.0f;
}

void MenuTitleBox::Position(const Vector2* corners)
{
    for (int k = 0; k < 4; ++k)
        m_avTarget[k] = corners[k];
}

void MenuTitleBox::Update(Handle<MenuRingItem> item, bool)
{
    if (item.IsNull())
        return;
    m_hEntry = item;
    // Every update restarts the entry clock that SettledOn waits on.
    m_fEntryTime = 0.0f;
    if (MenuItem::m_TextBlock.Has(item->m_iItemInfo))
    {
        MenuItem::SetNameToInfoBox(item->m_iItemInfo, Handle<MenuTitleBox>(this));
        return;
    }
    // Without a name for the entry the box closes and forgets the name it showed: it must not go
    // on naming the entry before, nor name it again when it is next opened.
    m_Lines.Free();
    // A box already hidden or closing is left alone, so its closing is not restarted.
    if (m_nState != kHidden && m_nState != kClosing)
        Hide();
}

bool MenuTitleBox::Names(const MenuRingItem& item) const
{
    const TextBlock& names = MenuItem::m_TextBlock;
    const int index = item.m_iItemInfo;
    // The box must be open and showing lines taken from the names block itself.
    if (m_nState != kOpen || !names.Has(index) || m_Lines.m_pText != names.m_pText || m_Lines.m_nLines <= 0)
        return false;
    // The lines run from the name's first character to its last, or to where breaking cut it.
    const int start = m_Lines.m_paLines[0].m_iStart, end = m_Lines.m_paLines[m_Lines.m_nLines - 1].m_iEnd;
    const int nameStart = int(names.Start(index)), nameEnd = int(names.End(index));
    // Both must be empty or both non-empty, so an empty name never matches lines that hold text.
    return start == nameStart && end <= nameEnd && (end > start) == (nameEnd > nameStart);
}

bool MenuTitleBox::SettledOn(const MenuRingItem& item) const
{
    if (MenuItem::m_TextBlock.Has(item.m_iItemInfo))
        return Names(item);
    // For an entry without a name the box must be bound to this entry, at least 1/8 second past
    // Update, at rest and holding no lines.
    const bool bResting = m_nState == kHidden || m_nState == kOpen;
    return m_hEntry.Ptr() == &item && m_fEntryTime >= 1.0f && bResting && m_Lines.m_nLines == 0;
}

void MenuTitleBox::Animate(float dt)
{
    // Both clocks advance every frame, whatever the state.
    Advance(m_fTime, dt);
    Advance(m_fEntryTime, dt);
    f32 e;
    switch (m_nState)
    {
    case kOpening:
        if (m_fTime >= 1.0f)
            m_nState = kOpen;
        e = EaseTime(m_fTime, 0.15f, 0.8f);
        break;
    case kClosing:
        if (m_fTime >= 1.0f)
            m_nState = kHidden;
        // Closing and retitling ease on 1 - t, so the box shrinks as the clock runs.
        e = EaseTime(1.0f - m_fTime, 0.85f, 0.5f);
        break;
    case kRetitling:
        if (m_fTime >= 1.0f)
        {
            // The clock restarts, so the box now grows again from the opening's start.
            m_nState = kOpening;
            m_fTime = 0.0f;
        }
        e = EaseTime(1.0f - m_fTime, 0.85f, 0.5f);
        break;
    default:
        // Hidden and open boxes keep their last corners.
        return;
    }
    for (int k = 0; k < 4; ++k)
        m_avCorners[k] = Vector2(m_vPos.x + e * m_avTarget[k].x, m_vPos.y + e * m_avTarget[k].y);
}

void MenuTitleBox::Destroy()
{
    // The entry handle is dropped before the base teardown.
    m_hEntry = Handle<MenuRingItem>();
    ScreenItem::Destroy();
}

void MenuTitleBox::Render()
{
    if (m_nState == kHidden)
        return;
    const Vector2* O = m_avCorners;
    // The inner corners lie kFrame inside the outer ones, each moved toward the centre by the
    // corner's layout.
    const Vector2 I[4] = {Offset(O[0], kFrame, kFrame), Offset(O[1], kFrame, -kFrame), Offset(O[2], -kFrame, kFrame),
                          Offset(O[3], -kFrame, -kFrame)};
    const f32 fFull = StdColor::kFull;
    // The fade is 1 when open, the clock while opening, and 1 minus it while closing or retitling;
    // the border is capped at kFull and the window at a quarter of both.
    const f32 fFade = m_nState == kOpen ? 1.0f : m_nState == kOpening ? m_fTime : 1.0f - m_fTime;
    const f32 fBorder = fFade < fFull ? fFade : fFull;
    const f32 fWindow = 0.25f * fFade < 0.25f * fFull ? 0.25f * fFade : 0.25f * fFull;
    const Vector4 window(fFull, fFull, fFull, fWindow);
    const Vector4 border(0.5f, 0.5f, 0.5f, fBorder);

    MaterialState state;
    state.SetFlags(MaterialState::AlphaSorted);
    state.m_nMatCount = 1;
    state.SetMaterial(0, m_hWinMaterial);
    // One state object serves both passes; only its material changes between them.
    Transformer::EnableMaterialState(state, false);
    const ScreenTri aWindow[] = {
        {{&I[0], &I[1], &I[3]}, {Vector2(0, 0), Vector2(0, 1), Vector2(1, 1)}},
        {{&I[0], &I[3], &I[2]}, {Vector2(0, 0), Vector2(1, 1), Vector2(1, 0)}},
    };
    for (const ScreenTri& t : aWindow)
        Draw(t, window);

    state.SetMaterial(0, m_hBorderMaterial);
    Transformer::EnableMaterialState(state, false);
    // The frame's long edges repeat the border texture.
    const ScreenTri aFrame[] = {
        {{&I[0], &O[0], &O[1]}, {Vector2(1, 1), Vector2(0, 0), Vector2(0, 18)}},
        {{&I[0], &O[1], &I[1]}, {Vector2(1, 1), Vector2(0, 19), Vector2(1, 18)}},
        {{&O[2], &O[0], &I[0]}, {Vector2(19, 0), Vector2(0, 0), Vector2(1, 1)}},
        {{&O[2], &I[0], &I[2]}, {Vector2(19, 0), Vector2(1, 1), Vector2(18, 1)}},
        {{&O[3], &O[2], &I[3]}, {Vector2(1, 19), Vector2(1, 0), Vector2(0, 18)}},
        {{&O[2], &I[2], &I[3]}, {Vector2(1, 0), Vector2(0, 1), Vector2(0, 18)}},
        {{&I[1], &O[1], &I[3]}, {Vector2(1, 0), Vector2(0, 1), Vector2(18, 0)}},
        {{&I[3], &O[1], &O[3]}, {Vector2(18, 0), Vector2(0, 1), Vector2(19, 1)}},
    };
    for (const ScreenTri& t : aFrame)
        Draw(t, border);

    // Text is drawn only when the box is fully open.
    if (m_nState != kOpen)
        return;
    for (int i = 0; i < m_Lines.m_nLines; ++i)
        RenderDoubleByteText(m_Lines.m_pText, Vector2(m_vTextPos.x, m_vTextPos.y + f32(kLineStep * i)),
                             m_Lines.m_paLines[i].m_iStart, m_Lines.m_paLines[i].m_iEnd, StdColor::White);
}

void MenuTitleBox::PreInit()
{
    // The window material is an empty handle; only the border material is registered from its
    // path.
    m_hWinMaterial = ResourceHandle();
    m_hBorderMaterial = G_ResourceDirectory.Add(CLASS_MATERIAL, kBorderMaterial);
}

void MenuTitleBox::Cleanup()
{
    // Both materials are released back to empty handles; PreInit must run again before the next
    // Render.
    m_hWinMaterial = ResourceHandle();
    m_hBorderMaterial = ResourceHandle();
}

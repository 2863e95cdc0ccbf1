#pragma once
// Counter and progress bars (the loading bar among them): a band shaded like a cylinder whose
// filled length is a pixel count, in a bevelled frame over a translucent window, with a label
// from the loading-message table "LoadMessages.txmi" under it. m_vPos is the middle of the bar's
// left end. The creator of a bar sets its fields; the table is read at system start.

#include "Common/resource/Resource.h"
#include "Common/ui/ScreenItem.h"
#include "Common/ui/TextBlock.h"

class CounterBar : public ScreenItem
{
    VEK_DECLARE_CLASS(CounterBar)

public:
    // The band, then the frame, window and label, in screen pixels.
    void Render() override;
    // The filled band between the corners (c0, c1 the left end, c2, c3 the right).
    void RenderCounter(const Vector3* corners) const;
    // The frame 1.8 pixels outside the corners, the window behind the band, and the label.
    void RenderBorder(const Vector3* corners) const;

    // List the bar in the screen items, or take it out.
    void Show();
    void Hide();

    // Deletes the bars that exist.
    static void Cleanup();
    // Reads (false) or writes the loading-message table; true when it was.
    static bool SerializeText(bool write);
    static void CleanupText();

    s16 m_iLabel = 0;      // the loading message under the bar
    f32 m_fWidth = 0.0f;   // pixels
    f32 m_fHeight = 0.0f;  // pixels
    int m_iValue = 0;      // the filled length, pixels from the left end
    u32 m_dwUnused = 0;
    Vector3 m_vColour = Vector3::Zero; // of the band's middle line

    // The frame's and the window's materials; none until a bar's creator gives them.
    static ResourceHandle m_hBorderMaterial;
    static ResourceHandle m_hWinMaterial;

    static constexpr const char* kTextName = "\\LoadMessages.txmi";
    static TextBlock m_TextBlock;

    // The three bar slots; empty until a bar is made.
    static CounterBar* m_pLoadBar;
    static CounterBar* m_pHealthBar;
    static CounterBar* m_pOxygenBar;
};

#pragma once
// Counter and progress bars (the loading bar among them) with a label from the loading-message
// table "LoadMessages.txmi". For now a bar draws nothing; the table is read at system start.

#include "Common/ui/ScreenItem.h"
#include "Common/ui/TextBlock.h"

class CounterBar : public ScreenItem
{
    VEK_DECLARE_CLASS(CounterBar)

public:
    // List the bar in the screen items, or take it out.
    void Show();
    void Hide();

    // Deletes the bars that exist.
    static void Cleanup();
    // Reads (false) or writes the loading-message table; true when it was.
    static bool SerializeText(bool write);
    static void CleanupText();

    static constexpr const char* kTextName = "\\LoadMessages.txmi";
    static TextBlock m_TextBlock;

    // The three bar slots; empty until a bar is made.
    static CounterBar* m_pLoadBar;
    static CounterBar* m_pHealthBar;
    static CounterBar* m_pOxygenBar;
};

#pragma once
// Counter and progress bars (the loading bar among them) with a label from the loading-message
// table. For now a bar draws nothing and the table is not read: both come with the user
// interface.

#include "Common/ui/ScreenItem.h"

class CounterBar : public ScreenItem
{
    VEK_DECLARE_CLASS(CounterBar)

public:
    // List the bar in the screen items, or take it out.
    void Show();
    void Hide();

    // Deletes the bars that exist.
    static void Cleanup();
    // Reads (false) or writes the loading-message table.
    static bool SerializeText(bool write);

    // The three bar slots; empty until a bar is made.
    static CounterBar* m_pLoadBar;
    static CounterBar* m_pHealthBar;
    static CounterBar* m_pOxygenBar;
};

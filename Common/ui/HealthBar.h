#pragma once
// The life gauge shown over the scene during play. There is one, made at system start. For now it
// draws nothing: its gauge and materials come with the user interface.

#include "Common/ui/ScreenItem.h"

class HealthBar : public ScreenItem
{
    VEK_DECLARE_CLASS(HealthBar)

public:
    // Makes the gauge.
    static void PreInitialise();
    // Lists the gauge in the screen items (true) or takes it out (false).
    static void Show(bool show);
    // Frees the gauge.
    static void Cleanup();

    static Handle<HealthBar> m_hHBar;
};

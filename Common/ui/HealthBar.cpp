#include "Common/ui/HealthBar.h"

VEK_DEFINE_CLASS(HealthBar, ScreenItem, 5014, "HealthBar")

Handle<HealthBar> HealthBar::m_hHBar;

void HealthBar::PreInitialise()
{
    m_hHBar.SetHandle(CreateObject());
}

void HealthBar::Show(bool show)
{
    if (m_hHBar.IsNull())
        return;
    if (show)
        ScreenItems::AddItem(m_hHBar);
    else
        ScreenItems::RemoveItem(m_hHBar);
}

void HealthBar::Cleanup()
{
    m_hHBar.SetHandle(nullptr);
}

#include "Common/ui/CounterBar.h"

VEK_DEFINE_CLASS(CounterBar, ScreenItem, 5006, "CounterBar")

TextBlock CounterBar::m_TextBlock;
CounterBar* CounterBar::m_pLoadBar = nullptr;
CounterBar* CounterBar::m_pHealthBar = nullptr;
CounterBar* CounterBar::m_pOxygenBar = nullptr;

void CounterBar::Show()
{
    ScreenItems::AddItem(Handle<ScreenItem>(this));
}

void CounterBar::Hide()
{
    ScreenItems::RemoveItem(Handle<ScreenItem>(this));
}

void CounterBar::Cleanup()
{
    for (CounterBar** slot : {&m_pOxygenBar, &m_pHealthBar, &m_pLoadBar})
    {
        // A bar slot holds the bar's one reference.
        if (*slot)
            static_cast<Target*>(*slot)->Target_Release_Ref();
        *slot = nullptr;
    }
}

bool CounterBar::SerializeText(bool write)
{
    return m_TextBlock.SerializeText(kTextName, write);
}

void CounterBar::CleanupText()
{
    m_TextBlock.CleanupText();
}

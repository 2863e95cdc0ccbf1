#include "Common/ui/TimeHistoryBar.h"

void TimeHistoryBar::TimerDisplay(bool)
{
}

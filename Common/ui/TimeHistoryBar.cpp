/*
 * Resets the scene's profiling timers, the five scene-wide ones and every per-object one, together
 * with the shared micro-step count; without reset the call returns at once.
 */
#include "Common/ui/TimeHistoryBar.h"

#include "Common/object/ControlledObject.h"
#include "Common/scene/Scene.h"

namespace
{
void Zero(VEK_Timer& timer)
{
    timer.m_dwTotal = 0;
    timer.m_dwCount = 0;
}
}

void TimeHistoryBar::TimerDisplay(bool reset)
{
    if (!reset)
        return;
    for (VEK_Timer* timer : {&sceneControlTimer, &sceneCollideTimer, &sceneContainTimer, &sceneRendTimer, &sceneVisTimer})
        Zero(*timer);
    for (VEK_Timer& timer : sceneObjTimer)
        Zero(timer);
    ObjectTimers::nMicroStep = 0;
}

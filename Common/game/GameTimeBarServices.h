#pragma once
// The time-bar services the game installs at start-up: the look-at and point-at controllers take
// their targets, and the AI input commands come from the game constants. Snapping, bounds, hard
// points and actors are answered by the services' defaults until their subsystems install them.

#include "Common/resource/TimeBarServices.h"

class GameTimeBarServices : public TimeBarServices
{
public:
    void SetControllerTarget(BaseController& controller, Handle<BaseTarget> target, s16 index) const override;
    u8 AIInputCommand(int i) const override;

    // Installs the game's services once.
    static void Install();
};

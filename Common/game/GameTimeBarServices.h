#pragma once
// The time-bar services the game installs at start-up: animated objects snap to their targets,
// actors are told when bars start and end, the look-at and point-at controllers take their
// targets, hard points give their poses, and the AI input commands come from the game constants.
// With them the game installs the last step of playing a time bar from an object message. Bounds
// are answered by the services' default.

#include "Common/resource/TimeBarServices.h"

class GameTimeBarServices : public TimeBarServices
{
public:
    void SnapToObject(ControlledObject& object, Handle<BaseTarget> target) const override;
    void SetControllerTarget(BaseController& controller, Handle<BaseTarget> target, s16 index) const override;
    bool HardPointPose(BaseTarget& object, Pose& pose) const override;
    void OnTimebarStart(ControlledObject& actor) const override;
    void OnTimebarEnd(ControlledObject& actor) const override;
    u8 AIInputCommand(int i) const override;

    // Installs the game's services and the time-bar starter.
    static void Install();
};

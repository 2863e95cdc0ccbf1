/*
 * Bridges the time-bar layer to the game's classes. Each call checks the object's runtime class
 * and forwards only to the matching type (animated object, hard point, actor, targeted
 * controller); any other object is left alone. AI input commands come from the game constants.
 * Install registers one static instance together with the time-bar starter.
 */
#include "Common/game/GameTimeBarServices.h"

#include "Common/actor/Actor.h"
#include "Common/anim/AnimObject.h"
#include "Common/anim/PACWithTarget.h"
#include "Common/game/Game.h"
#include "Common/object/HardPoint.h"
#include "Common/resource/TimeBarController.h"

void GameTimeBarServices::SnapToObject(ControlledObject& object, Handle<BaseTarget> target) const
{
    // The target is passed on through a BaseObject handle. The snap happens only when that handle
    // is valid and the object is an AnimObject.
    Handle<BaseObject> to;
    to = target;
    if (object.IsA(CLASSOF(AnimObject)) && to.IsValid())
        static_cast<AnimObject&>(object).SnapToObject(to);
}

bool GameTimeBarServices::HardPointPose(BaseTarget& object, Pose& pose) const
{
    if (!object.IsA(CLASSOF(HardPoint)))
        return false;
    pose = static_cast<HardPoint&>(object).GetPose();
    return true;
}

void GameTimeBarServices::OnTimebarStart(ControlledObject& actor) const
{
    if (actor.IsA(CLASSOF(Actor)))
        static_cast<Actor&>(actor).OnTimebarStart();
}

void GameTimeBarServices::OnTimebarEnd(ControlledObject& actor) const
{
    if (actor.IsA(CLASSOF(Actor)))
        static_cast<Actor&>(actor).OnTimebarEnd();
}

void GameTimeBarServices::SetControllerTarget(BaseController& controller, Handle<BaseTarget> target, s16 index) const
{
    if (!controller.IsA(CLASSOF(PACWithTarget)))
        return;
    Handle<ControlledObject> object;
    object = target;
    // The target is set with a zero offset.
    static_cast<PACWithTarget&>(controller).SetTarget(object, index, Vector3::Zero);
}

u8 GameTimeBarServices::AIInputCommand(int i) const
{
    // A missing game or an out-of-range index gives 0 instead of reading past the table; for
    // example, i equal to kInputCommands returns 0.
    if (!GpGame || i < 0 || i >= AIGeneralData::kInputCommands)
        return 0;
    return GpGame->Consts.m_GeneralData.m_AIInputComamnds[i];
}

void GameTimeBarServices::Install()
{
    static const GameTimeBarServices s_Services;
    TimeBarServices::Install(&s_Services);
    ControlledObject::InstallTimeBarStarter(&TimeBarController::Start);
}

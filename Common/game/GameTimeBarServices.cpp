#include "Common/game/GameTimeBarServices.h"

#include "Common/anim/PACWithTarget.h"
#include "Common/game/Game.h"

void GameTimeBarServices::SetControllerTarget(BaseController& controller, Handle<BaseTarget> target, s16 index) const
{
    if (!controller.IsA(CLASSOF(PACWithTarget)))
        return;
    Handle<ControlledObject> object;
    object = target;
    static_cast<PACWithTarget&>(controller).SetTarget(object, index, Vector3::Zero);
}

u8 GameTimeBarServices::AIInputCommand(int i) const
{
    if (!GpGame || i < 0 || i >= AIGeneralData::kInputCommands)
        return 0;
    return GpGame->Consts.m_GeneralData.m_AIInputComamnds[i];
}

void GameTimeBarServices::Install()
{
    static const GameTimeBarServices s_Services;
    TimeBarServices::Install(&s_Services);
}

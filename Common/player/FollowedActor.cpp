#include "Common/player/FollowedActor.h"

#include "Common/actor/Actor.h"
#include "Common/anim/MotionRecords.h"

namespace
{
const FollowedActor s_BuiltIn;
}

const FollowedActor* FollowedActor::sm_pAnswers = &s_BuiltIn;

const FollowedActor* FollowedActor::Install(const FollowedActor* answers)
{
    const FollowedActor* previous = sm_pAnswers;
    sm_pAnswers = answers ? answers : &s_BuiltIn;
    return previous;
}

u32 FollowedActor::MovementModeClassID(const Actor& actor) const
{
    const MovementMode* mode = actor.GetCurrMovementMode();
    return mode ? mode->DynamicClass()->m_dwID : 0;
}

f32 FollowedActor::BlockedTime(const Actor&, const AnimContext& ctx) const
{
    return ctx.mTime;
}

const f32* FollowedActor::CurrBlend(const Actor&) const
{
    return nullptr;
}

bool FollowedActor::RunningTransition(const Actor&, Transition&) const
{
    return false;
}

bool FollowedActor::GetCameraDir(Actor&, f32, const Vector3&, const Quat&, Quat&) const
{
    return false;
}

/*
 * Each question of the built-in answerer goes straight to the actor. Get reads through the
 * installed pointer. That pointer starts at the built-in answerer, and only Install changes it.
 * Install puts the built-in answerer back when given null, so the pointer is never left null by
 * it.
 */
#include "Common/player/FollowedActor.h"

#include "Common/actor/Actor.h"
#include "Common/actor/ActorEventAction.h"

namespace
{
const FollowedActor s_BuiltIn;
}

const FollowedActor* FollowedActor::sm_pAnswers = &s_BuiltIn;

const FollowedActor* FollowedActor::Install(const FollowedActor* answers)
{
    const FollowedActor* previous = sm_pAnswers;
    // Null falls back to the built-in answerer, so Get has an answerer to dereference after any
    // call here.
    sm_pAnswers = answers ? answers : &s_BuiltIn;
    return previous;
}

u32 FollowedActor::MovementModeClassID(const Actor& actor) const
{
    return actor.GetCurrMovementModeClassID();
}

f32 FollowedActor::BlockedTime(const Actor& actor, const AnimContext& ctx) const
{
    return actor.GetBlockedTime(ctx);
}

const f32* FollowedActor::CurrBlend(Actor& actor) const
{
    return actor.GetCurrBlend();
}

bool FollowedActor::RunningTransition(const Actor& actor, Transition& out) const
{
    const ActorEventAction* action = actor.m_pAction;
    // No transition is given unless the head action exists, has started, is a transition and has a
    // duration above zero.
    if (!action || !action->IsStarted() || action->GetClass() != ActorEventClassID::kTransition ||
        action->m_fDuration <= 0.0f)
        return false;
    // A started transition has made its target the actor's current context and keeps the one
    // it replaced.
    const AnimStateContext* left = static_cast<const ActorEventActionTransition*>(action)->m_pFromASC;
    // The state left must still have an animation context that plays an animation, or there is
    // nothing to sample the camera from.
    if (!left || !left->m_pAC || left->m_pAC->mAnim < 0)
        return false;
    // The context is copied into the answer, so the camera can set its time without touching the
    // actor's state.
    out.m_Context = *left->m_pAC;
    out.m_afBlend[0] = left->m_afBlendAdjusted[0];
    out.m_afBlend[1] = left->m_afBlendAdjusted[1];
    out.m_fT = action->GetT();
    return true;
}

bool FollowedActor::GetCameraDir(Actor& actor, f32 dt, const Vector3& position, const Quat& previous,
                                 Quat& direction) const
{
    return actor.GetCameraDir(dt, position, previous, direction);
}

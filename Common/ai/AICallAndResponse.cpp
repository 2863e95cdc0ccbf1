/*
 * Routes call-and-response requests through a replaceable player function. The six Run functions
 * each fill a CommandResponseCall with an actor, an optional other actor, object or position and a
 * type, then pass it to the installed player. The default player looks up the set at the actor's
 * AI state group index in its skeleton's call-and-response sets and runs it. The distance passed
 * is between the two actors' centres, or kOneActorDistance otherwise.
 */
#include "Common/ai/AICallAndResponse.h"

#include "Common/actor/Actor.h"
#include "Common/ai/AIStateInfo.h"
#include "Common/ai/AIUtils.h"
#include "Common/anim/Skeleton.h"

namespace
{
// The distance a one-actor run reports.
constexpr f32 kOneActorDistance = 1000.0f;

// Starts as the default player; installing null makes every Run call do nothing.
CommandResponsePlayer s_pfnPlay = &PlayCommandResponse;

void Play(Handle<Actor> actor, Handle<Actor> other, Handle<Entity> object, const Vector3& position, u8 type,
          bool bTwoActors)
{
    if (!s_pfnPlay)
        return;
    CommandResponseCall call;
    call.m_hActor = actor;
    call.m_hOther = other;
    call.m_hObject = object;
    call.m_vPosition = position;
    call.m_iType = type;
    call.m_bTwoActors = bTwoActors;
    s_pfnPlay(call);
}
}

// Returns the previous player so a caller can put it back afterwards.
CommandResponsePlayer InstallCommandResponsePlayer(CommandResponsePlayer pfnPlay)
{
    const CommandResponsePlayer pfnOld = s_pfnPlay;
    s_pfnPlay = pfnPlay;
    return pfnOld;
}

void PlayCommandResponse(const CommandResponseCall& call)
{
    if (!Present(call.m_hActor))
        return;
    const Skeleton* pSkeleton = SkeletonOf(call.m_hActor);
    // The set is the one of the actor's AI set index (its call-and-response group is not asked).
    const u8 iSet = call.m_hActor->m_iAIStateInfoGroupIndx;
    // A missing skeleton or an index past its sets plays nothing.
    if (!pSkeleton || iSet >= pSkeleton->m_aCallAndResponseSet.Count())
        return;
    CandRParamInput input;
    input.m_OtherActor.m_hBT = call.m_hOther;
    input.m_TargetObject.m_hBT = call.m_hObject;
    input.m_vPosition = call.m_vPosition;
    input.m_fDistance = kOneActorDistance;
    // A two-actor call whose other actor is not present keeps the one-actor distance of 1000.
    if (call.m_bTwoActors && Present(call.m_hOther))
        input.m_fDistance = (CalcRefPos(call.m_hActor, AIUtils_Ref_Centre) - CalcRefPos(call.m_hOther, AIUtils_Ref_Centre)).Length();
    pSkeleton->m_aCallAndResponseSet[iSet].Run(Handle<ControlledObject>(call.m_hActor), call.m_iType, input);
}

void RunActorCommandResponse(Handle<Actor> actor, u8 type)
{
    // Calls without a position pass the zero vector, and absent handles are null.
    Play(actor, Handle<Actor>(), Handle<Entity>(), Vector3::Zero, type, false);
}

void RunOneActorOnePositionCommandResponse(Handle<Actor> actor, const Vector3& position, u8 type)
{
    Play(actor, Handle<Actor>(), Handle<Entity>(), position, type, false);
}

void RunOneActorOneObjectCommandResponse(Handle<Actor> actor, Handle<Entity> object, u8 type)
{
    Play(actor, Handle<Actor>(), object, Vector3::Zero, type, false);
}

void RunTwoActorCommandResponse(Handle<Actor> actor, Handle<Actor> other, u8 type)
{
    Play(actor, other, Handle<Entity>(), Vector3::Zero, type, true);
}

void RunTwoActorAndPositionCommandResponse(Handle<Actor> actor, Handle<Actor> other, const Vector3& position, u8 type)
{
    Play(actor, other, Handle<Entity>(), position, type, true);
}

void RunTwoActorAndObjectCommandResponse(Handle<Actor> actor, Handle<Actor> other, Handle<Entity> object, u8 type)
{
    Play(actor, other, object, Vector3::Zero, type, true);
}

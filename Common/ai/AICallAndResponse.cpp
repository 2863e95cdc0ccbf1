#include "Common/ai/AICallAndResponse.h"

#include "Common/actor/Actor.h"

namespace
{
CommandResponsePlayer s_pfnPlay = nullptr;

void Play(Handle<Actor> actor, Handle<Actor> other, Handle<Entity> object, const Vector3& position, u8 type)
{
    if (!s_pfnPlay)
        return;
    CommandResponseCall call;
    call.m_hActor = actor;
    call.m_hOther = other;
    call.m_hObject = object;
    call.m_vPosition = position;
    call.m_iType = type;
    s_pfnPlay(call);
}
}

CommandResponsePlayer InstallCommandResponsePlayer(CommandResponsePlayer pfnPlay)
{
    const CommandResponsePlayer pfnOld = s_pfnPlay;
    s_pfnPlay = pfnPlay;
    return pfnOld;
}

void RunActorCommandResponse(Handle<Actor> actor, u8 type)
{
    Play(actor, Handle<Actor>(), Handle<Entity>(), Vector3::Zero, type);
}

void RunOneActorOnePositionCommandResponse(Handle<Actor> actor, const Vector3& position, u8 type)
{
    Play(actor, Handle<Actor>(), Handle<Entity>(), position, type);
}

void RunOneActorOneObjectCommandResponse(Handle<Actor> actor, Handle<Entity> object, u8 type)
{
    Play(actor, Handle<Actor>(), object, Vector3::Zero, type);
}

void RunTwoActorCommandResponse(Handle<Actor> actor, Handle<Actor> other, u8 type)
{
    Play(actor, other, Handle<Entity>(), Vector3::Zero, type);
}

void RunTwoActorAndPositionCommandResponse(Handle<Actor> actor, Handle<Actor> other, const Vector3& position, u8 type)
{
    Play(actor, other, Handle<Entity>(), position, type);
}

void RunTwoActorAndObjectCommandResponse(Handle<Actor> actor, Handle<Actor> other, Handle<Entity> object, u8 type)
{
    Play(actor, other, object, Vector3::Zero, type);
}

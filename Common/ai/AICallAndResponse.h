#pragma once
// The runners of the scripted exchanges acted out when an order is given: the leader calls the
// order out, the companion answers. Party orders and move actions start them here; each runner
// fills one call and hands it to the installed player. The player in place plays the first
// actor's call-and-response set of its skeleton (the set of its AI set index) with the call's
// input; tests install a recorder instead.

#include "Common/anim/AIRecords.h"
#include "Common/math/Vector.h"
#include "Common/object/Handle.h"

class Actor;
class Entity;

// One run: whose set plays (the first actor) and what the response is about. The runners leave
// the inputs they do not take null, or (0, 0, 0) for the position.
struct CommandResponseCall
{
    Handle<Actor> m_hActor;
    Handle<Actor> m_hOther;    // the two-actor runners
    Handle<Entity> m_hObject;  // the object runners
    Vector3 m_vPosition = Vector3::Zero;
    u8 m_iType = DEFAULT_RESPONSE;
    bool m_bTwoActors = false; // the distance is then the one between the actors
};

using CommandResponsePlayer = void (*)(const CommandResponseCall& call);
// Installs the player of every run (null: runs play nothing); returns the previous one.
CommandResponsePlayer InstallCommandResponsePlayer(CommandResponsePlayer pfnPlay);
// The player in place at start-up: the first actor's set plays the call.
void PlayCommandResponse(const CommandResponseCall& call);

void RunActorCommandResponse(Handle<Actor> actor, u8 type);
void RunOneActorOnePositionCommandResponse(Handle<Actor> actor, const Vector3& position, u8 type);
void RunOneActorOneObjectCommandResponse(Handle<Actor> actor, Handle<Entity> object, u8 type);
void RunTwoActorCommandResponse(Handle<Actor> actor, Handle<Actor> other, u8 type);
void RunTwoActorAndPositionCommandResponse(Handle<Actor> actor, Handle<Actor> other, const Vector3& position, u8 type);
void RunTwoActorAndObjectCommandResponse(Handle<Actor> actor, Handle<Actor> other, Handle<Entity> object, u8 type);

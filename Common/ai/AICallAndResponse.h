#pragma once
// The scripted exchanges acted out when an order is given: the leader calls the order out, the
// companion answers. Party orders and move actions start them through the runners here; the
// runners fill one call and hand it to the installed player, which chooses and starts the time
// bar of the first actor's response set. No player is installed until the response sets can be
// played: until then the runners play nothing.

#include "Common/base/Types.h"
#include "Common/math/Vector.h"
#include "Common/object/Handle.h"

class Actor;
class Entity;

enum CallAndResponseType : u8
{
    DEFAULT_RESPONSE,
    GOTO_OBJECT_ORDER,
    GROUP_GOTO_OBJECT_ORDER,
    GOTO_POSITION_ORDER,
    GROUP_GOTO_POSITION_ORDER,
    GOTO_ORDER_FAILURE_RESPONSE,
    GOTO_ORDER_SUCCESS_RESPONSE,
    COME_ORDER,
    GROUP_COME_ORDER,
    USE_ORDER,
    GROUP_USE_ORDER,
    USE_ORDER_FAILURE_RESPONSE,
    USE_ORDER_SUCCESS_RESPONSE,
    JUMP_DOWN_TO_CATCH_ORDER,
    JUMP_DOWN_TO_CATCH_ORDER_FAILURE_RESPONSE,
    JUMP_DOWN_TO_CATCH_ORDER_SUCCESS_RESPONSE,
    JUMP_UP_TO_CATCH_ORDER,
    JUMP_UP_TO_CATCH_ORDER_FAILURE_RESPONSE,
    JUMP_UP_TO_CATCH_ORDER_SUCCESS_RESPONSE,
    HEAL_ORDER,
    HEAL_ORDER_FAILURE_RESPONSE,
    HEAL_ORDER_SUCCESS_RESPONSE,
    BOOST_ORDER,
    BOOST_FAILURE_RESPONSE,
    BOOST_SUCCESS_RESPONSE,
    STARE_AT_RESPONSE,
    NumCallAndResponses
};

// One run: whose set plays (the first actor) and what the response is about. The runners leave
// the inputs they do not take null, or (0, 0, 0) for the position.
struct CommandResponseCall
{
    Handle<Actor> m_hActor;
    Handle<Actor> m_hOther;    // the two-actor runners
    Handle<Entity> m_hObject;  // the object runners
    Vector3 m_vPosition = Vector3::Zero;
    u8 m_iType = DEFAULT_RESPONSE;
};

using CommandResponsePlayer = void (*)(const CommandResponseCall& call);
// Installs the player of every run (null: runs play nothing); returns the previous one.
CommandResponsePlayer InstallCommandResponsePlayer(CommandResponsePlayer pfnPlay);

void RunActorCommandResponse(Handle<Actor> actor, u8 type);
void RunOneActorOnePositionCommandResponse(Handle<Actor> actor, const Vector3& position, u8 type);
void RunOneActorOneObjectCommandResponse(Handle<Actor> actor, Handle<Entity> object, u8 type);
void RunTwoActorCommandResponse(Handle<Actor> actor, Handle<Actor> other, u8 type);
void RunTwoActorAndPositionCommandResponse(Handle<Actor> actor, Handle<Actor> other, const Vector3& position, u8 type);
void RunTwoActorAndObjectCommandResponse(Handle<Actor> actor, Handle<Actor> other, Handle<Entity> object, u8 type);

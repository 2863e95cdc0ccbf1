#pragma once
// An actor's view of its skeleton's AI section: the AI records of its current state and its
// skeleton set, the next slower macro state, and the jump sticks. Every lookup answers null for an
// actor whose skeleton has no AI section or whose indices lie outside its tables.

#include "Common/anim/AIRecords.h"
#include "Common/object/Handle.h"

class Actor;
class InputState;
class Skeleton;

// The total time of the actor's scene, the time of the AI's presses and releases; 0 outside one.
f32 ActorSceneTime(const Handle<Actor>& hActor);
// The actor's skeleton (its index in the project's skeletons); null outside them.
const Skeleton* SkeletonOf(const Handle<Actor>& hActor);
// The AI section of the actor's skeleton; null without one.
const AIStateInfoSetGroup* GetAIStateInfoGroup(const Handle<Actor>& hActor);
// Logs that an actor's skeleton has no AI data (damaged or missing), the first time only: the
// code that asks every step does without it.
void SayNoAIData();
// The general state of an index, or of the actor's current animation state.
const AIGeneralStateInfo* GetGeneralStateInfo(const Handle<Actor>& hActor, u8 index);
const AIGeneralStateInfo* GetGeneralStateInfo(const Handle<Actor>& hActor);
// The macro-state record of the actor's skeleton set in its current movement mode, for a macro
// state or for that of its current state.
const AISpecificMacroStateInfo* GetMacroStateInfo(const Handle<Actor>& hActor, u8 iMacroState);
const AISpecificMacroStateInfo* GetMacroStateInfo(const Handle<Actor>& hActor);
// The stick methods of a macro state, or of the current state's, in the actor's current movement
// mode; null without a mode.
const AIGeneralMacroStateInfo* GetGeneralMacroStateInfo(const Handle<Actor>& hActor, u8 iMacroState);
const AIGeneralMacroStateInfo* GetGeneralMacroStateInfo(const Handle<Actor>& hActor);
// An escape option of a set (-1: none) in the actor's current movement mode.
const AIStuckEscapeOption* GetEscapeOption(const Handle<Actor>& hActor, int iSet, u8 iOption);
// The next slower and next faster macro states of the forward chains: 0, 1, 2 and the stationary
// 3, fastest first; 5 above 4 above 3; 6, 7, 11 and 12 between 2 and 3. Another state is logged
// and kept.
u8 GetSlowerState(u8 iMacroState);
u8 GetFasterState(u8 iMacroState);
// The limits of a general state's zone in the actor's controller maps; false, outputs untouched,
// without a zone.
bool GetThresholds(const AIGeneralStateInfo& info, const Handle<Actor>& hActor, f32& fAngle0, f32& fAngle1,
                   f32& fRing0, f32& fRing1);

// The jump's stick and a press of AI input command 1 at the actor's scene time.
void SetStick(const AIJumpInfo& jump, const Handle<Actor>& hActor, InputState& input);
// The stick magnitude that carries the actor at the jump's take-off speed: between the ring's
// start and end of its state's zone as that speed lies between the next slower macro state's
// speed and its own. 0.1 in a state of no speed; the ring's start when the slower state is as
// fast; a dead stick in a state without a zone.
void SetStickToVelocity(const AIJumpInfo& jump, const Handle<Actor>& hActor, InputState& input);

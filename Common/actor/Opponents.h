#pragma once
// The opponents around an evaluating actor, shared by every component that fights: the entities
// whose reference point lies within the skeleton's opponent radius of the actor's current anchor,
// gathered once per evaluation of a transition list (into TransListContext::m_aOpponents) and
// sorted nearest first, so that a sector test can stop at the first one out of its range.
//
// Also the data events of kind 11 through which the fight and grapple components name the
// opponent they chose to the rest of the chain (and, through the built action's copies, to the
// actor).

#include "Common/actor/Evaluator.h"

class ActorEventData;

// Fills the list context's opponents unless this evaluation has gathered them already; true when
// there is at least one.
bool CalcOpponents(ComponentListContext& clc);
// The scene walk's callback (its data: the search of CalcOpponents): appends the object when it
// is an opponent. Always null, so that the walk visits every object.
Handle<BaseTarget> OpponentCB(Handle<BaseTarget> hObject, const AxisAlignedBoundingBox* pBox, void* pData);
// The order of two opponent records: -1 when the first is nearer, 1 when farther, 0 at equal
// distances.
int OpponentArraySortCB(const void* pA, const void* pB);
// Sorts by OpponentArraySortCB keeping opponents at equal distances in the order they were found
// (the scene's visiting order), so that an evaluation repeats exactly.
void SortOpponents(ReAllocArray<Opponent>& aOpponents);

// A new data event of kind 11 holding the object's handle, linked at the head of the context's
// data chain.
ActorEventData* LinkNominated(ComponentListContext& clc, Handle<BaseObject> hObject);
// Takes such an event out of the context's data chain and deletes it (the built action holds
// copies).
void UnlinkNominated(ComponentListContext& clc, ActorEventData* pData);

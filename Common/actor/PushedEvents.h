#pragma once
// The motions and data events a component adds to the transition while it has the rest of its
// chain evaluated: they live on the component's stack, join the heads of the evaluation's chains
// (where later components and the action being built see them; the action keeps copies) and
// leave again when the pusher goes, wherever in the chains they then lie.

#include "Common/math/Vector.h"

class ActorEventData;
class ActorEventMotion;
class ComponentListContext;

class PushedEvents
{
public:
    explicit PushedEvents(ComponentListContext& clc) : m_clc(clc) {}
    // Unlinks what it pushed. Declare the events before the pusher, so that they outlive it.
    ~PushedEvents();
    PushedEvents(const PushedEvents&) = delete;
    PushedEvents& operator=(const PushedEvents&) = delete;

    // At the head of the context's motions (data events); an event that is already linked is
    // reported ("!NextMotion()", "!NextData()") and linked over its successor.
    void Push(ActorEventMotion& motion);
    void Push(ActorEventData& data);

private:
    ComponentListContext& m_clc;
    ActorEventMotion* m_pMotion = nullptr;
    ActorEventData* m_pData = nullptr;
};

// Makes the event a data event of kind 4 (the velocity a transition hands on) holding v in the
// world.
void InitHandedVelocity(ActorEventData& data, const Vector3& v);

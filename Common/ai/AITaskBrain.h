#pragma once
// The two ways a brain drives its actor. The brain task generator (generator kind 1) is the
// controller's own: its brain runs every frame beside the tasks and its integrators post orders to
// the actor as the actor's own (which become its idle task) and commands of group 0x11. The brain
// task (task 13), ordered with 0xB0016, is an ordinary task whose whole behaviour is a brain of
// its own; it stays WORKING until it is replaced, pre-empted or cleared.

#include "Common/ai/AITask.h"

class AIBrain;

class AITaskGenBrain : public AITaskGen
{
public:
    ~AITaskGenBrain() override;

    void Init(Handle<Actor> owner) override;
    // The generator's record; reading makes an empty brain. From level 147 the brain's record
    // follows (the controller's fixup then makes the brain afresh from its resource).
    void Serialize(Archive& ar) override;
    int GetClassID() const override { return CLASS_AITASKGEN_BRAIN; }
    void Animate(float dt) override;
    // 0x130001 resets the brain (taken with or without one); the rest goes to the brain.
    bool MessageProc(const VarMessage& msg, Var*& result) override;
    void Reset() override;
    // A fresh brain of the resource (priority 0, exclusive) in place of the old one; none for a
    // null resource or one that cannot be used.
    void SetBrain(const ResourceHandle& hResource) override;

    Handle<AIBrain> m_hBrain;
};

class AITaskBrain : public AITask
{
public:
    static constexpr u32 MSG_ORDER = 0xB0016; // [priority, brain, brain priority, exclusive]

    ~AITaskBrain() override;

    using AITask::Init;
    // The order's priority, brain resource, brain priority and exclusive flag, the sender the
    // origin. Refused when the brain's name leaves the brain folder.
    bool Init(Handle<Actor> owner, const VarMessage& order) override;
    // The task and a new brain of the resource; false when the brain's name was refused.
    bool Init(Handle<Actor> owner, Handle<ControlledObject> origin, int priority, const ResourceHandle& hBrain,
              int iBrainPriority, bool bExclusive);
    // The task's record, then the brain's handle.
    void Serialize(Archive& ar) override;
    int GetClassID() const override { return CLASS_AITASK_BRAIN; }
    void Animate(float dt, InputState& input) override;
    // The brain's answer when it takes the message, else the action's.
    bool MessageProc(const VarMessage& msg, Var*& result) override;

    Handle<AIBrain> m_hBrain;
};

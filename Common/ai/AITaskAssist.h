#pragma once
// The partner-assist tasks, which the party's Boost, ThrowSelf and Catch orders give a companion
// with the leader as its partner. They speak to the partner only through AI attributes, bits of
// the two actors' attributes that their animation data tests.
//   - Boost (task 11, 0xB0014): walk to just ahead of the partner (the partner's attribute 5 on
//     meanwhile); once the actor's animation enters macro state 14 hold the stick forward until
//     it leaves it. 60 seconds in all.
//   - Throw-self (task 12, 0xB0015): lock on to the partner and run at it until within 200 or in
//     macro state 20; 20 seconds standing (macro state 3) without a break fail it.
//   - Lift-up (task 14, 0xB0018): a pull-up with a partner at another height: approach it locked
//     on (attribute 0 on) until in position (attributes 6 on the actor and 8 on the partner), then
//     the animations do the rest (macro states 16, then 17).

#include "Common/ai/AITaskPartner.h"

class AITaskBoost : public AIPartnerTask
{
public:
    enum AITaskBoostMode : u8
    {
        UNINITIALISED = AITASK_MODE_UNINITIALISED,
        FAIL = AITASK_MODE_FAIL,
        SUCCEDED = AITASK_MODE_SUCCEDED,
        GOTO_PARTNER,
        BOOST,
    };
    static constexpr u8 kBoostMacroState = 14;
    static constexpr int kPartnerWaitsAttribute = 5;
    static constexpr f32 kTimeLimit = 60.0f;
    // The walk: magnitude cap, slow-down and success radii, the goal ahead of the partner.
    static constexpr f32 kWalkMagnitude = 1.0f, kWalkSlowDown = 400.0f, kWalkSuccess = 0.0f, kWalkAhead = 100.0f;

    // Deletes the walk; the partner's attribute 5 off.
    ~AITaskBoost() override;
    int GetClassID() const override { return CLASS_AITASK_BOOST; }
    void Animate(float dt, InputState& input) override;

    f32 m_fTimer = kTimeLimit; // seconds left, from construction

protected:
    void EnterMode(u8 iMode) override;
    u8 LastMode() const override { return BOOST; }
    u8 ModeOnMacroState(u8 iMacroState) const override;
};

class AITaskThrowSelf : public AIPartnerTask
{
public:
    enum AITaskThrowSelfMode : u8
    {
        UNINITIALISED = AITASK_MODE_UNINITIALISED,
        FAIL = AITASK_MODE_FAIL,
        SUCCEDED = AITASK_MODE_SUCCEDED,
        THROW_SELF,
    };
    static constexpr u8 kThrownMacroState = 20;
    static constexpr f32 kReachDistance = 200.0f;
    static constexpr f32 kStandLimit = 20.0f;

    // Destroys the actor's first lock-on controller (class 2021), whatever it targets.
    ~AITaskThrowSelf() override;
    int GetClassID() const override { return CLASS_AITASK_THROWSELF; }
    void Animate(float dt, InputState& input) override;

    f32 m_fTimer = 0.0f; // seconds spent standing without a break

protected:
    void EnterMode(u8 iMode) override;
    u8 LastMode() const override { return THROW_SELF; }
    u8 ModeOnMacroState(u8 iMacroState) const override;

private:
    void DestroyLockon();
};

class AITaskLiftUp : public AIPartnerTask
{
public:
    enum AITaskLiftUpMode : u8
    {
        UNINITIALISED = AITASK_MODE_UNINITIALISED,
        FAIL = AITASK_MODE_FAIL,
        SUCCEDED = AITASK_MODE_SUCCEDED,
        APPROACH,
        LIFTING,
        FINISHING,
    };
    static constexpr u8 kPartnerLiftsMacroState = 14;
    static constexpr u8 kLiftingMacroState = 16;
    static constexpr u8 kFinishingMacroState = 17;
    static constexpr int kDangerousAttribute = 0;
    static constexpr int kInPositionAttribute = 6;
    static constexpr int kPartnerInPositionAttribute = 8;
    // The walk: this share of the top of the slowest moving state's stick zone (general state 2).
    static constexpr f32 kApproachShare = 0.95f;
    static constexpr u8 kApproachStateInfo = 2;

    // Ends the lock-on; attributes 6 and 0 of the actor and 8 of the partner off.
    ~AITaskLiftUp() override;
    int GetClassID() const override { return CLASS_AITASK_LIFTUP; }
    void Animate(float dt, InputState& input) override;

protected:
    void EnterMode(u8 iMode) override;
    u8 LastMode() const override { return FINISHING; }
    u8 ModeOnMacroState(u8 iMacroState) const override;
};

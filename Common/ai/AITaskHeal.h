#pragma once
// The heal task (task 15, order 0xB0019 [priority, patient]): the actor walks to a point behind
// the patient, locks on to it and presses the heal command (AI input command 4) until its own
// animation enters the heal state (macro state 18), and succeeds when it leaves that state.

#include "Common/ai/AITaskPartner.h"

class AITaskHeal : public AIPartnerTask
{
public:
    enum AITaskHealMode : u8
    {
        UNINITIALISED = AITASK_MODE_UNINITIALISED,
        FAIL = AITASK_MODE_FAIL,
        SUCCEDED = AITASK_MODE_SUCCEDED,
        GOTO_PATIENT, // walking to 150 behind the patient
        ATTEMPT_HEAL, // locked on, pressing heal
        HEAL,         // the heal animation plays
    };
    static constexpr u8 kHealMacroState = 18;
    static constexpr int kHealCommand = 4;
    // The walk: its magnitude, slow-down and success radii, and where it aims along the patient's
    // heading (behind it).
    static constexpr f32 kWalkMagnitude = 1.0f, kWalkSlowDown = 500.0f, kWalkSuccess = 100.0f, kWalkOffset = -150.0f;
    // Beyond this the healer walks again; beyond kStandDistance it steps toward the patient.
    static constexpr f32 kWalkAgainDistance = 800.0f;
    static constexpr f32 kStandDistance = 400.0f;
    static constexpr f32 kStepMagnitude = 0.5f;

    // Deletes the walk and ends the lock-on on the patient.
    ~AITaskHeal() override;
    int GetClassID() const override { return CLASS_AITASK_HEAL; }
    void Animate(float dt, InputState& input) override;

protected:
    void EnterMode(u8 iMode) override;
    u8 LastMode() const override { return HEAL; }
    u8 ModeOnMacroState(u8 iMacroState) const override;

private:
    f32 DistanceToPatient() const;
};

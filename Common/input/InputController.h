#pragma once
// InputController: the base of the controllers that steer an actor (the player's and the AI's).
// Each fills an InputState, which the actor reads through GetInput as its pad.

#include "Common/input/InputState.h"
#include "Common/object/BaseController.h"

class InputController : public BaseController
{
    VEK_DECLARE_ABSTRACT_CLASS(InputController)

    // An empty history of 3 seconds at time 0 and a dead stick.
    InputController() = default;

    // The state the actor is steered by; null when the controller supplies none.
    virtual InputState* GetInput() = 0;

    // The base record only: the input state is never stored, and is reset to time 0 here.
    void Serialize(Archive& ar) override;

    InputState m_Input;
};

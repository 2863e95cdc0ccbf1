/*
 * Registers the abstract input controller and resets its input state after serialising.
 */
#include "Common/input/InputController.h"

VEK_DEFINE_ABSTRACT_CLASS(InputController, BaseController, "Input controller")

void InputController::Serialize(Archive& ar)
{
    BaseController::Serialize(ar);
    m_Input.Initialise(0.0f);
}

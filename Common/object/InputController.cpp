/*
 * Registers the abstract input controller; destruction empties its input history, and every
 * serialize reinitialises the input after the base record.
 */
#include "Common/object/InputController.h"

VEK_DEFINE_ABSTRACT_CLASS(InputController, BaseController, "Input controller")

InputController::~InputController()
{
    m_Input.m_History.Clear();
}

void InputController::Serialize(Archive& ar)
{
    BaseController::Serialize(ar);
    m_Input.Initialise(0.0f);
}

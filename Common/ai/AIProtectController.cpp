/*
 * Registers AIProtectController as a BaseController class under CLASS_AI_PROTECT_CONTROLLER.
 */
#include "Common/ai/AIProtectController.h"

VEK_DEFINE_CLASS(AIProtectController, BaseController, CLASS_AI_PROTECT_CONTROLLER, "AIProtectController")

/*
 * Registers AnchorController under its class ID and name for creation from data.
 */
#include "Common/manipulate/AnchorController.h"

VEK_DEFINE_CLASS(AnchorController, BaseController, CLASS_ANCHOR_CONTROLLER, "AnchorController")

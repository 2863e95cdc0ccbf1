#include "Common/actor/ManipulateController.h"

VEK_DEFINE_ABSTRACT_CLASS(ManipulateController, BaseController, "Manipulate controller")

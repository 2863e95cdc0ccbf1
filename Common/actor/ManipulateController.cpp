#include "Common/actor/ManipulateController.h"

#include "Common/object/ControlledObject.h"

VEK_DEFINE_ABSTRACT_CLASS(ManipulateController, BaseController, "Manipulate controller")

Handle<ControlledObject> ManipulateController::GetManipObject() const
{
    return Handle<ControlledObject>();
}

/*
 * Registers the abstract manipulation base and gives it its chain join, no manipulated object by
 * default, and its record.
 */
#include "Common/actor/ManipulateController.h"

#include "Common/actor/Actor.h"

VEK_DEFINE_ABSTRACT_CLASS(ManipulateController, BaseController, "Manipulate controller")

void ManipulateController::Init(Handle<Actor> actor)
{
    SetOwner(Handle<ControlledObject>(actor), kDefaultPriority);
}

Handle<ControlledObject> ManipulateController::GetManipObject() const
{
    return Handle<ControlledObject>();
}

void ManipulateController::Serialize(Archive& ar)
{
    // Older scene records hold no base controller record, so nothing is read for them.
    if (ar.Version() >= kFirstBaseRecord)
        BaseController::Serialize(ar);
}

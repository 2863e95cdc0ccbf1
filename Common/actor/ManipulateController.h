#pragma once
// ManipulateController: the abstract base of the controllers through which an actor manipulates
// an object or the landscape in synchronised animations. The actor hands control to the current
// one when a transition ends in a state without animations of its own. The manipulation
// controllers themselves lie above the actor (player control); none is registered yet.

#include "Common/object/BaseController.h"

class ManipulateController : public BaseController
{
    VEK_DECLARE_ABSTRACT_CLASS(ManipulateController)

    // Whether it is the actor's current manipulation.
    virtual bool IsCurrent() const = 0;
    // Starts the manipulation.
    virtual void Manipulate() = 0;
};

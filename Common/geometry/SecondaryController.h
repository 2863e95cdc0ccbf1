#pragma once
// SecondaryController: the secondary physics of an entity's model (cloth, hair, chains), which
// moves the model's vertices. An entity adds each one's world box to its bounds and keeps one only
// while a drawn model of the entity uses it: drawing clears every mark, a model's physics marks
// the controller it asks for vertices, and the controllers still unmarked after the drawing are
// destroyed.
// The physics itself and the models that ask for it are still to come; this is what entities see
// of it.

#include "Common/math/Bounds.h"
#include "Common/object/BaseController.h"

class SecondaryController : public BaseController
{
    VEK_DECLARE_ABSTRACT_CLASS(SecondaryController)

    // The world box of the vertices it moves.
    virtual AxisAlignedBoundingBox Bounds() const = 0;

    // Set by a model's physics when it asks for the controller's vertices.
    u8 m_bInUse = 0;
};

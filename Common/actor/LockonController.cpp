/*
 * Registers the abstract lock-on base and gives GetEffectTarget an empty default.
 */
#include "Common/actor/LockonController.h"

#include "Common/scene/Entity.h"

VEK_DEFINE_ABSTRACT_CLASS(LockonController, BaseController, "Lockon controller")

void LockonController::GetEffectTarget(bool&, Handle<Entity>&, Pose&) {}

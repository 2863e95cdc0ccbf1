#include "Common/scene/Entity.h"

VEK_DEFINE_CLASS(Entity, AnimObject, CLASS_ENTITY, "Entity")

#include "Common/scene/Entity.h"

VEK_DEFINE_CLASS(Entity, AnimObject, CLASS_ENTITY, "Entity")

f32 Entity::sm_fLodBias = 1.0f;

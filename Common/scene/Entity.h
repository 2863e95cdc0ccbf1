#pragma once
// Entity: the skinned, scaled model object (class 1000), base of the actors. For now it is an
// animated object with nothing of its own; meshes, level of detail, shadows, collision and
// damage come with the scene system.

#include "Common/anim/AnimObject.h"

class Entity : public AnimObject
{
    VEK_DECLARE_CLASS(Entity)

public:
    // The level-of-detail bias of every entity, adapted to the frame time by the scene.
    static f32 sm_fLodBias;
};

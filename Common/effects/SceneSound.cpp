#include "Common/effects/SceneSound.h"

VEK_DEFINE_ABSTRACT_CLASS(SceneSound, BaseObject, "SceneSound")

bool SceneSound::PlayPosition(f32&) const
{
    return false;
}

#pragma once
// SceneSound: a sound placed in the scene (the scene-object class 1013 comes with the sound
// system). What the scene asks of it already: the play position of its driver sound, by which the
// scene's clock follows a cut-scene sound. A sound layer without driver sounds answers none.

#include "Common/object/BaseObject.h"

class SceneSound : public BaseObject
{
    VEK_DECLARE_ABSTRACT_CLASS(SceneSound)

public:
    // True when the sound has a driver sound; seconds then holds its play position, negative
    // once it has finished.
    virtual bool PlayPosition(f32& seconds) const;
};

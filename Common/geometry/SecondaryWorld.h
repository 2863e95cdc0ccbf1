#pragma once
// What secondary physics needs of its owner's world, which lies above the models: the scene's
// frame counter and step length, and the force fields of the particle emitters around the owner.
// The scene installs its answer at start-up. Without one, the frame counter stays 0, the settling
// steps of a reset last SecondaryController::MIN_TIMESTEP and no force field acts.

#include "Common/base/Types.h"
#include "Common/math/Vector.h"

class AnimObject;

class SecondaryWorld
{
public:
    virtual ~SecondaryWorld() = default;

    // The frame counter of the owner's scene (0 outside a scene).
    virtual u32 Frame(const AnimObject& owner) = 0;
    // The length of one settling step of a reset: the scene's microstep times its playback speed.
    virtual f32 SettleStep(const AnimObject& owner) = 0;
    // The force-field force acting at centre on the owner (actors under water or at the surface
    // feel the fields of the water mask).
    virtual Vector3 ForceField(AnimObject& owner, const Vector3& centre) = 0;

    // Installs the answer (null removes it) and returns the one it replaces.
    static SecondaryWorld* Install(SecondaryWorld* pWorld);
    static SecondaryWorld* Get() { return sm_pWorld; }

private:
    static SecondaryWorld* sm_pWorld;
};

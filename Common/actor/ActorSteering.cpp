// The actor's input, lock-on and steering queries. The movement modes that turn the stick into
// directions, and the lock-on and look-at controllers, are not built yet: the desired direction
// stays, there is no lock-on and the head looks nowhere in particular.

#include "Common/actor/Actor.h"
#include "Common/anim/MotionRecords.h"

bool Actor::GetTorsoTwist(f32& fHeading, f32& fTwist)
{
    const MovementMode* pMode = GetCurrMovementMode();
    return pMode && pMode->GetTorsoTwist(Handle<AnimObject>(this), fHeading, fTwist);
}

void Actor::UpdateDesiredDirection(InputState&, Quat&)
{
}

bool Actor::GetLockonTarget(Vector3&)
{
    return false;
}

bool Actor::IsLookat() const
{
    return false;
}

void Actor::UpdatePassiveLookAt()
{
}

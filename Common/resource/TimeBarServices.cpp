/*
 * Holds the installed time-bar services behind a pointer that starts at, and falls back to, a
 * default instance whose only non-empty answer is a scene object's bounds centre.
 */
#include "Common/resource/TimeBarServices.h"

#include "Common/object/BaseObject.h"

namespace
{
const TimeBarServices s_None;
}

const TimeBarServices* TimeBarServices::sm_pServices = &s_None;

const TimeBarServices* TimeBarServices::Install(const TimeBarServices* services)
{
    const TimeBarServices* previous = sm_pServices;
    sm_pServices = services ? services : &s_None;
    return previous;
}

bool TimeBarServices::BoundsCentre(BaseTarget& object, Vector3& centre) const
{
    // Objects outside the BaseObject hierarchy report no centre.
    if (!object.IsA(CLASSOF(BaseObject)))
        return false;
    centre = static_cast<BaseObject&>(object).Center();
    return true;
}

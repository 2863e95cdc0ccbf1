#include "Common/resource/TimeBarServices.h"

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

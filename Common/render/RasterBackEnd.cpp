#include "Common/render/RasterBackEnd.h"

RasterBackEnd* RasterBackEnd::sm_pInstalled = nullptr;

void RasterBackEnd::Install(RasterBackEnd* backEnd)
{
    sm_pInstalled = backEnd;
}

RasterBackEnd* RasterBackEnd::Installed()
{
    return sm_pInstalled;
}

#include "GameCube/GCRasterBackEnd.h"

#include "Console/DEMO.h"

bool GCRasterBackEnd::RastCreate()
{
    RendererSupport::ReinitRastLayer();
    return true;
}

bool GCRasterBackEnd::RastBegin()
{
    DEMOBeforeRender();
    return true;
}

void GCRasterBackEnd::RastEnd()
{
    DEMODoneRender();
}

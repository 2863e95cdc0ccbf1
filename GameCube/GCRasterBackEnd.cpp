#include "GameCube/GCRasterBackEnd.h"

#include "Console/DEMO.h"

void GCRasterBackEnd::BeginFrame()
{
    DEMOBeforeRender();
}

void GCRasterBackEnd::EndFrame()
{
    DEMODoneRender();
}

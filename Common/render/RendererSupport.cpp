#include "Common/render/RendererSupport.h"

#include "Common/render/RasterBackEnd.h"

long RendererSupport::hWindow = 0;
int RendererSupport::viewWidth = 0;
int RendererSupport::viewHeight = 0;
bool RendererSupport::sm_bStarted = false;

bool RendererSupport::Init(long window, int width, int height)
{
    hWindow = window;
    viewWidth = width;
    viewHeight = height;
    sm_bStarted = RasterBackEnd::Installed() != nullptr;
    return sm_bStarted;
}

void RendererSupport::Terminate()
{
    sm_bStarted = false;
}

void RendererSupport::BeginFrame()
{
}

void RendererSupport::BeginScene()
{
    if (RasterBackEnd* backEnd = RasterBackEnd::Installed())
        backEnd->BeginFrame();
}

void RendererSupport::EndScene()
{
    if (RasterBackEnd* backEnd = RasterBackEnd::Installed())
        backEnd->EndFrame();
}

#include "Common/render/Transformer.h"

#include "Common/render/RendererSupport.h"

int Transformer::windowX = 0;
int Transformer::windowY = 0;
int Transformer::windowWidth = 0;
int Transformer::windowHeight = 0;
float Transformer::windowAspect = 1.0f;

void Transformer::SetWindow(int x, int y, int width, int height)
{
    windowX = x;
    windowY = y;
    windowWidth = width;
    windowHeight = height;
    RendererSupport::viewWidth = width;
    RendererSupport::viewHeight = height;
    if (height != 0)
        windowAspect = float(width) / float(height);
}

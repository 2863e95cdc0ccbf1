#pragma once
// The console's frame bracket through the demo layer: each frame starts on the frame buffer the
// last present cleared to the copy-clear colour, and is presented when it ends.

#include "Common/render/RasterBackEnd.h"

class GCRasterBackEnd : public RasterBackEnd
{
public:
    void BeginFrame() override;
    void EndFrame() override;
};

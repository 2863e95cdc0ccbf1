#pragma once
// The console's graphics back end. For now it starts with the whole cached state sent and gives
// the frame bracket through the demo layer: each frame starts on the frame buffer the last
// present cleared to the copy-clear colour, and is presented when it ends.

#include "Common/render/RasterBackEnd.h"

class GCRasterBackEnd : public RasterBackEnd
{
public:
    bool RastCreate() override;
    bool RastBegin() override;
    void RastEnd() override;
};

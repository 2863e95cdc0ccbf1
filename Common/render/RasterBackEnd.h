#pragma once
// The graphics back end's frame bracket and the drawing of render passes. The platform layer
// supplies the back end and installs it before the renderer starts; the renderer reaches the
// hardware only through it.

#include "Common/render/RendererSupport.h"

class RasterBackEnd
{
public:
    virtual ~RasterBackEnd() = default;

    // Starts drawing a frame (the frame buffer holds what the last present cleared it to).
    virtual void BeginFrame() = 0;
    // Ends the frame and presents it (after the wait for vertical retrace on the console).
    virtual void EndFrame() = 0;

    // Draws the pending vertices of count passes, in order, each with its own primitive type:
    // the first with the current depth state, the others with depth writes off and, when depth
    // writes are on, the depth test Equal. Vertices are 32-byte screen vertices in screen mode,
    // 36-byte model vertices otherwise; a pass without pending vertices draws nothing. Colour
    // words are values (red in bits 31-24): the back end puts them in the hardware's byte order.
    virtual void SendPasses(const RendererSupport::RenderPass* passes, int count, bool bScreenMode) {}

    // The installed back end (not owned), or null.
    static void Install(RasterBackEnd* backEnd);
    static RasterBackEnd* Installed();

private:
    static RasterBackEnd* sm_pInstalled;
};

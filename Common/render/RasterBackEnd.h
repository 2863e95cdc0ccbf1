#pragma once
// The graphics back end's frame bracket. The platform layer supplies the back end and installs it
// before the renderer starts; the renderer reaches the hardware only through it.

class RasterBackEnd
{
public:
    virtual ~RasterBackEnd() = default;

    // Starts drawing a frame: the frame buffer is cleared.
    virtual void BeginFrame() = 0;
    // Ends the frame and presents it (after the wait for vertical retrace on the console).
    virtual void EndFrame() = 0;

    // The installed back end (not owned), or null.
    static void Install(RasterBackEnd* backEnd);
    static RasterBackEnd* Installed();

private:
    static RasterBackEnd* sm_pInstalled;
};

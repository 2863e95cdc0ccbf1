#pragma once
// The renderer's link to the graphics back end. For now it holds the view size and brackets each
// frame through the installed back end; render passes, render state, lighting, textures and text
// come with the renderer.

class RendererSupport
{
public:
    // Starts the renderer for a view of width x height pixels. False when there is no back end
    // to draw with (no render pass can be set up).
    static bool Init(long hWindow, int width, int height);
    static void Terminate();

    static void BeginFrame();
    // Starts drawing the frame (the back end clears the frame buffer).
    static void BeginScene();
    // Ends the frame: the back end presents it.
    static void EndScene();

    static long hWindow;
    static int viewWidth;
    static int viewHeight;
    // Set between a successful Init and Terminate.
    static bool sm_bStarted;
};

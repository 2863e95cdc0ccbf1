#pragma once
// The camera and projection pipeline. For now it keeps the drawing window; projection, clipping
// and render layers come with the renderer.

class Transformer
{
public:
    // The drawing window in pixels; it is also the render support's view, and its width over its
    // height is the window aspect.
    static void SetWindow(int x, int y, int width, int height);

    static int windowX;
    static int windowY;
    static int windowWidth;
    static int windowHeight;
    static float windowAspect;
};

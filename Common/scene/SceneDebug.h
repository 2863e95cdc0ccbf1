#pragma once
// Debug aids of the scene code. The texture viewer shows one texture of the texture tree at a
// time in the top-left corner of the screen, stepped through with the pad: command 0x400 switches
// it on, 0x800 off, 0x100 steps back and 0x200 forward (which pad buttons give those commands is
// the input mapping's business). It keeps one material, made on first use and released when the
// scene system shuts down.

#include "Common/base/Types.h"
#include "Common/resource/Resource.h"

class SceneDebug
{
public:
    // Command bits the viewer reads.
    enum : u32
    {
        kCmdBack = 0x100,
        kCmdForward = 0x200,
        kCmdOn = 0x400,
        kCmdOff = 0x800,
    };

    // Once a frame: reads the commands pressed this frame and, while the viewer is on, draws the
    // current texture with its name. With release, only lets go of the viewer's material.
    static void ShowTextures(bool release);

    // The viewer's material (null until first shown) and whether the viewer is on.
    static ResourceHandle sm_hMaterial;
    static bool sm_bActive;

private:
    // Makes the viewer's texture the one before or after the current one in the texture tree.
    static void Step(bool forward);
    static void Draw();
};

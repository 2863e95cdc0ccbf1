#pragma once
// Stand-in for the console's demo layer: starts the machine's services, holds the render mode and
// brackets each frame. The frame buffer is the software graphics processor's (Console/GX); each
// presented frame can be written to a folder as a PNG image and shown in a window
// (Console/DEMOWindow.h).

#include <cstdint>

// The video mode: frame-buffer width and the embedded and external frame-buffer heights.
struct GXRenderModeObj
{
    std::uint16_t fbWidth;
    std::uint16_t efbHeight;
    std::uint16_t xfbHeight;
};

// Starts the operating system, graphics, video and disc with the given mode (null: the standard
// 640 x 480 mode). Called once at start-up.
void DEMOInit(const GXRenderModeObj* mode);
// The render mode DEMOInit chose; null before DEMOInit.
const GXRenderModeObj* DEMOGetRenderModeObj();

// The graphics processor's frame buffer: DEMO_FB_WIDTH x DEMO_FB_HEIGHT pixels of three bytes
// (red, green, blue), row by row from the top.
constexpr int DEMO_FB_WIDTH = 640;
constexpr int DEMO_FB_HEIGHT = 480;
std::uint8_t* DEMOGetFrameBuffer();

// Starts drawing a frame. The frame buffer is not cleared here: it holds what the last present
// (or a clearing texture copy) left, the copy-clear colour.
void DEMOBeforeRender();
// Presents the frame: queues it to be written as an image when an output folder is set, shows it
// in the window when one is open, then fills the frame buffer with the copy-clear colour and
// depth, moves the fixed-step clock and the pad script on by one frame and counts the frame.
void DEMODoneRender();
// Frames presented since start.
std::uint32_t DEMOGetFrameCount();

// Writes each presented frame into folder (made when missing) as "frame<n>.png", n the frame's
// number from 0 in five or more digits; null stops the writing. The images are written in frame
// order while the next frames are drawn; this first waits until those of the last folder are all
// written. False when the folder cannot be made. A frame that cannot be written is reported
// through OSReport with the reason and ends the writing: the frames after it are not written,
// and DEMOFrameOutputFailure says so until the output is set again.
bool DEMOSetFrameOutput(const char* folder);
// Waits until the images of every frame presented so far are written (or a failure ended the
// writing, which is then reported).
void DEMOFinishFrameOutput();
// The end of the run's frames: says what the graphics processor only counted as they were drawn,
// the primitives it dropped for a position that is not finite (nothing when none).
void DEMOReportDropped();
// Why the writing of frame images ended before it was asked to ("the frame image <path> could
// not be written: <reason>"), once the failure is known (at a later present or at the waits
// above); null while every image asked for is written or on its way.
const char* DEMOFrameOutputFailure();

#include "Console/DEMO.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "Console/DEMOWindow.h"
#include "Console/GX/GXHost.h"
#include "Console/OS.h"
#include "Console/PAD.h"
#include "Console/PNGWriteQueue.h"

namespace
{
constexpr GXRenderModeObj kStandardMode{640, 480, 480};

GXRenderModeObj s_mode;
const GXRenderModeObj* s_current = nullptr;

std::uint32_t s_frameCount = 0;
std::string s_outputFolder;
std::string s_outputFailure; // why the writing into the folder ended, or empty

// The frame images are encoded and written by workers, as many as the graphics processor's
// threads up to kMaxImageWorkers, while the next frames are drawn; the frames drawn ahead of
// the writing are at most kImageSlots.
constexpr int kMaxImageWorkers = 4;
constexpr int kImageSlots = kMaxImageWorkers + 2;

PNGWriteQueue& FrameImages()
{
    static PNGWriteQueue s_images(std::min(GXHostGetThreads(), kMaxImageWorkers), kImageSlots);
    return s_images;
}

// Waits for the frame images; a failure is reported, kept, and ends the writing.
void FinishFrameImages()
{
    std::string failed;
    int error = 0;
    if (FrameImages().Finish(failed, error))
        return;
    const char* reason = std::strerror(error);
    OSReport("DEMO: cannot write the frame image %s: %s; no more frames are written\n", failed.c_str(), reason);
    s_outputFailure = "the frame image " + failed + " could not be written: " + reason;
    s_outputFolder.clear();
}

void WriteFrameIfAsked()
{
    if (s_outputFolder.empty())
        return;
    char name[32];
    std::snprintf(name, sizeof name, "frame%05u.png", unsigned(s_frameCount));
    const std::string path = (std::filesystem::path(s_outputFolder) / name).string();
    if (!FrameImages().Add(path, GXHostColorBuffer(), DEMO_FB_WIDTH, DEMO_FB_HEIGHT))
        FinishFrameImages();
}
}

void DEMOInit(const GXRenderModeObj* mode)
{
    s_mode = mode ? *mode : kStandardMode;
    s_current = &s_mode;
    OSGetTime(); // power-on: the real-time clock counts from here
}

const GXRenderModeObj* DEMOGetRenderModeObj()
{
    return s_current;
}

std::uint8_t* DEMOGetFrameBuffer()
{
    return GXHostColorBuffer();
}

void DEMOBeforeRender()
{
}

void DEMODoneRender()
{
    WriteFrameIfAsked();
    DEMOWindowPresent(GXHostColorBuffer());
    GXHostFramePresented();
    OSAdvanceFrameTime();
    PADAdvanceFrame();
    ++s_frameCount;
}

std::uint32_t DEMOGetFrameCount()
{
    return s_frameCount;
}

void DEMOFinishFrameOutput()
{
    FinishFrameImages();
}

void DEMOReportDropped()
{
    GXHostReportDropped();
}

const char* DEMOFrameOutputFailure()
{
    return s_outputFailure.empty() ? nullptr : s_outputFailure.c_str();
}

bool DEMOSetFrameOutput(const char* folder)
{
    FinishFrameImages();
    s_outputFolder.clear();
    s_outputFailure.clear();
    if (!folder)
        return true;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error))
        return false;
    s_outputFolder = folder;
    return true;
}

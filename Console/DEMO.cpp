#include "Console/DEMO.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "Console/DEMOWindow.h"
#include "Console/GX/GXHost.h"
#include "Console/OS.h"
#include "Console/PAD.h"
#include "Console/PNGImage.h"

namespace
{
constexpr GXRenderModeObj kStandardMode{640, 480, 480};

GXRenderModeObj s_mode;
const GXRenderModeObj* s_current = nullptr;

std::uint32_t s_frameCount = 0;
std::string s_outputFolder;

void WriteFrameIfAsked()
{
    if (s_outputFolder.empty())
        return;
    char name[32];
    std::snprintf(name, sizeof name, "frame%05u.png", unsigned(s_frameCount));
    const std::string path = (std::filesystem::path(s_outputFolder) / name).string();
    if (PNGWriteRGB(path.c_str(), GXHostColorBuffer(), DEMO_FB_WIDTH, DEMO_FB_HEIGHT))
        return;
    OSReport("DEMO: cannot write the frame image %s; no more frames are written\n", path.c_str());
    s_outputFolder.clear();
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

bool DEMOSetFrameOutput(const char* folder)
{
    s_outputFolder.clear();
    if (!folder)
        return true;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error))
        return false;
    s_outputFolder = folder;
    return true;
}

#include "Console/DEMO.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <zlib.h>

#include "Console/OS.h"
#include "Console/PAD.h"

namespace
{
constexpr GXRenderModeObj kStandardMode{640, 480, 480};
constexpr std::size_t kRowBytes = std::size_t(DEMO_FB_WIDTH) * 3;

GXRenderModeObj s_mode;
const GXRenderModeObj* s_current = nullptr;

std::vector<std::uint8_t> s_frameBuffer(kRowBytes * DEMO_FB_HEIGHT);
std::uint32_t s_frameCount = 0;
std::string s_outputFolder;

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

// A PNG chunk: length, type, data and the CRC of type and data.
void PutChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data)
{
    PutU32(out, std::uint32_t(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutU32(out, std::uint32_t(crc32(0L, out.data() + typeAt, uInt(out.size() - typeAt))));
}

// The frame buffer as a PNG file: 8-bit RGB, no interlace, every row unfiltered.
bool EncodePNG(std::vector<std::uint8_t>& png)
{
    std::vector<std::uint8_t> rows;
    rows.reserve((kRowBytes + 1) * DEMO_FB_HEIGHT);
    for (int y = 0; y < DEMO_FB_HEIGHT; ++y)
    {
        rows.push_back(0);
        const auto row = s_frameBuffer.begin() + std::ptrdiff_t(kRowBytes * std::size_t(y));
        rows.insert(rows.end(), row, row + std::ptrdiff_t(kRowBytes));
    }
    uLongf packedSize = compressBound(uLong(rows.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, rows.data(), uLong(rows.size()), Z_BEST_SPEED) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::vector<std::uint8_t> header;
    PutU32(header, DEMO_FB_WIDTH);
    PutU32(header, DEMO_FB_HEIGHT);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // depth, colour type RGB, compression, filter, interlace

    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    png.assign(kSignature, kSignature + 8);
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});
    return true;
}

bool WriteFrame(const std::string& path)
{
    std::vector<std::uint8_t> png;
    if (!EncodePNG(png))
        return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    return std::fclose(file) == 0 && written;
}

void WriteFrameIfAsked()
{
    if (s_outputFolder.empty())
        return;
    char name[32];
    std::snprintf(name, sizeof name, "frame%05u.png", unsigned(s_frameCount));
    const std::string path = (std::filesystem::path(s_outputFolder) / name).string();
    if (WriteFrame(path))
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
    return s_frameBuffer.data();
}

void DEMOBeforeRender()
{
    std::fill(s_frameBuffer.begin(), s_frameBuffer.end(), std::uint8_t(0));
}

void DEMODoneRender()
{
    WriteFrameIfAsked();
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

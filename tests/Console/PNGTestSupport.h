#pragma once
// Reads PNG files back through libpng, for the tests of the frame images.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <png.h>

// A picture read back: its size and red, green, blue bytes, rows from the top.
struct PNGPicture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    bool operator==(const PNGPicture&) const = default;
};

// The picture of an 8-bit RGB PNG file; false when the file cannot be read or holds another
// format (libpng checks the chunks' CRCs and the compressed stream as it reads).
inline bool ReadPNGPicture(const std::filesystem::path& path, PNGPicture& picture)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    const bool rgb8 = image.format == PNG_FORMAT_RGB;
    image.format = PNG_FORMAT_RGB;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgb.resize(std::size_t(image.width) * image.height * 3);
    return png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0 && rgb8;
}

// The bytes of the file.
inline std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A width x height picture of the seed: flat runs of colour broken by noise, as drawn frames have.
inline PNGPicture MakePicture(int width, int height, std::uint32_t seed)
{
    PNGPicture picture{width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 3)};
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < picture.rgb.size(); ++i)
    {
        state = state * 1664525u + 1013904223u;
        picture.rgb[i] = (state >> 28) < 2 ? std::uint8_t(state >> 20) : std::uint8_t(seed + i / 97);
    }
    return picture;
}

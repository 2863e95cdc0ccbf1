#include "Console/PNGImage.h"

#include <csetjmp>
#include <cstdio>

#include <png.h>

namespace
{
// libpng reports errors by jumping back to the setjmp in Encode; warnings are not needed.
void IgnoreWarning(png_structp, png_const_charp)
{
}

// Kept apart from PNGWriteRGB so that nothing with a destructor lives across the setjmp.
bool Encode(std::FILE* file, const std::uint8_t* rgb, int width, int height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, IgnoreWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgb + std::size_t(y) * std::size_t(width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
}

bool PNGWriteRGB(const char* path, const std::uint8_t* rgb, int width, int height)
{
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    const bool encoded = Encode(file, rgb, width, height);
    return std::fclose(file) == 0 && encoded;
}

#pragma once
// Frame images: an RGB picture written as a PNG file through libpng. The same picture always
// gives the same bytes (fixed compression settings, no time stamp).

#include <cstdint>

// Writes width x height pixels of red, green, blue bytes, rows from the top, as an 8-bit RGB
// PNG file. False when the file cannot be written whole.
bool PNGWriteRGB(const char* path, const std::uint8_t* rgb, int width, int height);

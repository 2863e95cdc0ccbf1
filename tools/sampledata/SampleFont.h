#pragma once
// The screen-text font of the sample data set, "font.s3t" in the texture folder of the sample
// pack: 128 character cells in 16 columns and 8 rows, the cell of code c at column c & 15 and
// row c >> 4, each cell 16 x 16 texels. Printable codes 0x21 to 0x7E carry a glyph of a 5 x 8
// pixel design (seven rows down to the baseline, one for descenders) drawn at twice its size,
// one texel in from the cell's left edge; the glyph is opaque white and everything else
// transparent, so text takes the colour it is drawn with.

#include <cstdint>
#include <vector>

namespace SampleFont
{
constexpr const char* kName = "font.s3t";
constexpr int kWidth = 256;
constexpr int kHeight = 128;

// The font as rows of RGBA texels.
std::vector<std::uint8_t> Image();
// The font as a texture file without mip maps.
std::vector<std::uint8_t> File();
}

// Arbitrary bytes as a picture: the first two give its width (1 to 1024), the rest its pixels,
// as many whole rows as there are. The picture is encoded as a PNG file and read back by libpng,
// which must give the same pixels; the encoder built for the baseline must give the same file.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <png.h>

#include "Console/PNGImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int width = 1 + ((data[0] | data[1] << 8) % 1024);
    const std::size_t rowBytes = std::size_t(width) * 3;
    const int height = int((size - 2) / rowBytes);
    if (height == 0)
        return 0;
    const std::uint8_t* rgb = data + 2;
    static PNGEncoder encoder; // kept from input to input, as the image workers keep theirs
    encoder.Encode(rgb, width, height);

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, encoder.Bytes().data(), encoder.Bytes().size()))
        std::abort();
    if (image.width != png_uint_32(width) || image.height != png_uint_32(height) || image.format != PNG_FORMAT_RGB)
        std::abort();
    std::vector<std::uint8_t> read(rowBytes * std::size_t(height));
    if (!png_image_finish_read(&image, nullptr, read.data(), 0, nullptr))
        std::abort();
    if (std::memcmp(read.data(), rgb, read.size()) != 0)
        std::abort();

    // The encoder's passes built for the baseline give the same file.
    const bool avx2 = RunDeflater::UsesAVX2();
    if (avx2)
    {
        const std::vector<std::uint8_t> file = encoder.Bytes();
        RunDeflater::UseAVX2(false);
        encoder.Encode(rgb, width, height);
        RunDeflater::UseAVX2(true);
        if (encoder.Bytes() != file)
            std::abort();
    }
    return 0;
}

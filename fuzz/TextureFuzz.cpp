// Arbitrary bytes as a texture file (the level textures and the screen font alike): the first
// byte chooses whether mip maps are kept, the rest is read as the back end loads an "s3t" file;
// a loaded texture is sampled at its corners and beyond its edges, then freed.

#include "Common/base/Archive.h"
#include "Console/GX/GXTextureSampler.h"
#include "GameCube/GXTexture.h"
#include "fuzz/FuzzInput.h"

namespace
{
void Sample(const GXTexObj& object, int width, int height)
{
    const GXTextureSampler sampler(object);
    for (const int x : {0, width - 1})
        for (const int y : {0, height - 1})
            sampler.Fetch(x, y);
    for (const float s : {0.0f, 0.4999f, 0.9999f, -1.25f, 1e9f})
        sampler.Sample(s, 1.0f - s);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Texture::sm_bMipMaps = (data[0] & 1) != 0;
    FuzzInput input(data + 1, size - 1, Archive::Headerless, 0, nullptr);
    if (!input.m_bOpen)
        return 0;
    GXTexture texture;
    if (texture.Load(input.m_Archive) && texture.gxTexObj)
        Sample(*texture.gxTexObj, texture.m_nWidth, texture.m_nHeight);
    texture.Free();
    return 0;
}

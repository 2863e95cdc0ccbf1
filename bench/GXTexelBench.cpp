// The texel cache: an image decoded anew after its bytes changed (as a texture copy into a
// screen-sized render target does each frame), by format and by the wrap mode and filter it is
// drawn with; and the memory an image's decoded texels take ("bytes").

#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "Console/GX/GXTexelCache.h"

namespace
{
// The bytes of level 0 of a width x height image in the format, a pattern of every value.
std::vector<std::uint8_t> Image(GXTexFmt format, int width, int height)
{
    const std::size_t texels = std::size_t(width) * std::size_t(height);
    std::vector<std::uint8_t> bytes(format == GX_TF_RGBA8 ? texels * 4 : format == GX_TF_RGB565 ? texels * 2 : texels / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(i * 131 + i / 7);
    return bytes;
}

std::size_t DecodedBytes(const GXTexels& texels)
{
    return (texels.m_aTexels.capacity() + texels.m_aQuads.capacity()) * sizeof(std::uint32_t);
}

void BM_TexelRedecode(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    std::vector<std::uint8_t> image = Image(GXTexFmt(state.range(2)), width, height);
    GXTexObj object;
    GXInitTexObj(&object, image.data(), std::uint16_t(width), std::uint16_t(height), GXTexFmt(state.range(2)),
                 GXTexWrapMode(state.range(3)), GXTexWrapMode(state.range(3)), false);
    GXInitTexObjLOD(&object, GXTexFilter(state.range(4)), GXTexFilter(state.range(4)), 0, 0, 0, false, false, GX_ANISO_1);
    GXTexelCache cache;
    std::size_t bytes = DecodedBytes(*cache.Get(object));
    for (auto _ : state)
    {
        ++image[image.size() / 2];
        cache.Written(image.data(), image.size());
        const std::shared_ptr<const GXTexels> texels = cache.Get(object);
        benchmark::DoNotOptimize(texels->m_aTexels.data());
        bytes = DecodedBytes(*texels);
    }
    state.SetItemsProcessed(state.iterations() * width * height);
    state.counters["bytes"] = double(bytes);
}

// A screen-sized render target in each format, drawn with the bilinear filter under repeat (the
// filter that reads four texels side by side), bilinear under clamp, and nearest under repeat;
// and a 1024 x 1024 image, the largest the processor takes.
void RedecodeArguments(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"width", "height", "format", "wrap", "filter"});
    for (const GXTexFmt format : {GX_TF_CMPR, GX_TF_RGBA8, GX_TF_RGB565})
        for (const auto& [wrap, filter] : {std::pair{GX_REPEAT, GX_LINEAR}, std::pair{GX_CLAMP, GX_LINEAR}, std::pair{GX_REPEAT, GX_NEAR}})
            benchmark->Args({640, 480, format, wrap, filter});
    for (const GXTexWrapMode wrap : {GX_REPEAT, GX_CLAMP})
        benchmark->Args({1024, 1024, GX_TF_CMPR, wrap, GX_LINEAR});
}
BENCHMARK(BM_TexelRedecode)->Apply(RedecodeArguments)->Unit(benchmark::kMillisecond);
}

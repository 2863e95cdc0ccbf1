// The software graphics processor: frames of N textured, lit triangles covering the 640 x 480
// screen once (small triangles give the triangle rate), by the SSE2, AVX2 and AVX-512 lanes on one
// thread and on all the band workers (0), and by the one-pixel reference path on one thread;
// against a plain fill of the same pixels (colour and depth, memset-like) as the floor. Each
// path's frame is checked against the reference path's before it is timed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Console/GX/GX.h"
#include "Console/GX/GXHost.h"
#include "tools/cmpr/CMPREncoder.h"

namespace
{
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A 64 x 64 compressed checker texture, made once.
const std::vector<std::uint8_t>& Texture()
{
    static const std::vector<std::uint8_t> s_Texture = [] {
        std::vector<std::uint8_t> rgba;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                const bool light = ((x / 8) ^ (y / 8)) & 1;
                rgba.insert(rgba.end(), {std::uint8_t(light ? 230 : 40), std::uint8_t(light ? 200 : 90), 60, 255});
            }
        return CMPREncode(rgba.data(), 64, 64, 1);
    }();
    return s_Texture;
}

// Perspective, one light, a bilinear CMPR texture modulating the lit colour, depth test on.
void SetUpState(GXTexObj& texture)
{
    GXHostReset();
    Mtx44 p = {};
    p[0][0] = 1, p[1][1] = 1, p[2][2] = -0.01f, p[2][3] = -1.01f, p[3][2] = -1;
    GXSetProjection(p, GX_PERSPECTIVE);
    Mtx identity;
    MTXIdentity(identity);
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    GXSetViewport(0, 0, kWidth, kHeight, 0, 1);
    GXSetScissor(0, 0, kWidth, kHeight);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXLightObj light{};
    GXInitLightColor(&light, {220, 220, 200, 255});
    GXInitLightPos(&light, 0.5f, 0.5f, 2.0f);
    GXLoadLightObjImm(&light, GX_LIGHT0);
    GXSetChanAmbColor(GX_COLOR0, {40, 40, 40, 255});
    GXSetChanCtrl(GX_COLOR0, true, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT0, GX_DF_CLAMP, GX_AF_NONE);
    GXInitTexObj(&texture, Texture().data(), 64, 64, GX_TF_CMPR, GX_REPEAT, GX_REPEAT, false);
    GXInitTexObjLOD(&texture, GX_LINEAR, GX_LINEAR, 0, 0, 0, false, false, GX_ANISO_1);
    GXLoadTexObj(&texture, GX_TEXMAP0);
    GXSetNumTexGens(1);
    GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, false, GX_PTIDENTITY);
    GXSetNumTevStages(1);
    GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetZMode(true, GX_LEQUAL, true);
    GXSetCullMode(GX_CULL_FRONT);
}

void Vertex(float x, float y)
{
    GXWritePosition(x * 2.0f, y * 2.0f, -2.0f);
    GXWriteNormal(0, 0, 1);
    GXWriteColor(0xFFFFFFFF);
    GXWriteTexCoord(x * 4.0f, y * 4.0f);
}

// The screen in square cells of the given size in pixels, two triangles each, a batch a row.
void DrawGrid(int cell)
{
    const int columns = kWidth / cell, rows = kHeight / cell;
    const float dx = 2.0f / float(columns), dy = 2.0f / float(rows);
    for (int row = 0; row < rows; ++row)
    {
        const float y0 = 1.0f - float(row) * dy, y1 = y0 - dy;
        GXBegin(GX_TRIANGLES, GX_VTXFMT0, std::uint16_t(columns * 6));
        for (int column = 0; column < columns; ++column)
        {
            const float x0 = -1.0f + float(column) * dx, x1 = x0 + dx;
            Vertex(x0, y0), Vertex(x0, y1), Vertex(x1, y0);
            Vertex(x1, y0), Vertex(x0, y1), Vertex(x1, y1);
        }
        GXEnd();
    }
}

// One frame of the grid as drawn, its present's clear following.
std::vector<std::uint8_t> DrawnGrid(int cell)
{
    DrawGrid(cell);
    const std::uint8_t* colour = GXHostColorBuffer();
    std::vector<std::uint8_t> frame(colour, colour + std::size_t(kWidth) * kHeight * 3);
    GXHostFramePresented();
    return frame;
}

// Null when the path on the thread count draws the reference path's frame, else why not.
const char* CheckPath(int cell, GXHostPixelPath path, int threads)
{
    GXHostSetPixelPath(GX_HOST_REFERENCE);
    GXHostSetThreads(1);
    const std::vector<std::uint8_t> reference = DrawnGrid(cell);
    if (!GXHostSetPixelPath(path))
        return "this processor lacks the path's instructions";
    GXHostSetThreads(threads);
    return DrawnGrid(cell) == reference ? nullptr : "the frame differs from the reference path's";
}

void BM_Frame(benchmark::State& state)
{
    GXTexObj texture;
    SetUpState(texture);
    const int cell = int(state.range(0));
    if (const char* error = CheckPath(cell, GXHostPixelPath(state.range(2)), int(state.range(1))))
        return state.SkipWithError(error);
    const std::int64_t triangles = std::int64_t(kWidth / cell) * (kHeight / cell) * 2;
    const std::uint64_t pixelsBefore = GXHostGetCounters().m_nPixels;
    for (auto _ : state)
    {
        DrawGrid(cell);
        GXHostFramePresented(); // the present's clear, as every frame has
    }
    state.SetItemsProcessed(state.iterations() * triangles);
    state.counters["triangles"] = double(triangles);
    state.counters["pixels/frame"] = double(GXHostGetCounters().m_nPixels - pixelsBefore) / double(state.iterations());
    state.counters["threads"] = GXHostGetThreads();
    GXHostSetPixelPath(GXHostBestPixelPath());
    GXHostSetThreads(0);
}

// Cell sizes in pixels, each by the reference path, and by each lane path on one thread and on
// all (AVX2 and AVX-512 report that they are skipped where the processor lacks them).
void FrameArguments(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"cell", "threads", "path"});
    for (const int cell : {64, 16, 8, 4})
    {
        benchmark->Args({cell, 1, GX_HOST_REFERENCE});
        for (const GXHostPixelPath path : {GX_HOST_SSE2, GX_HOST_AVX2, GX_HOST_AVX512})
        {
            benchmark->Args({cell, 1, path});
            benchmark->Args({cell, 0, path});
        }
    }
}
BENCHMARK(BM_Frame)->Apply(FrameArguments)->Unit(benchmark::kMillisecond);

void BM_PlainFill(benchmark::State& state)
{
    GXHostReset();
    std::vector<std::uint32_t> depth(std::size_t(kWidth) * kHeight);
    for (auto _ : state)
    {
        std::memset(GXHostColorBuffer(), 0x40, std::size_t(kWidth) * kHeight * 3);
        std::fill(depth.begin(), depth.end(), 0x123456u);
        benchmark::DoNotOptimize(GXHostColorBuffer());
        benchmark::DoNotOptimize(depth.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PlainFill)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();

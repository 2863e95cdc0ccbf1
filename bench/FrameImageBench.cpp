// Frames written as images (vek --frames-out) beside a run without them, on whatever processors
// the benchmark is given (the goal is set on two: `taskset -c 0,1 build/release/bench/frame_image_bench`).
//
// RunSampleLevel: the program itself, 300 frames of the sample level at a 0.1 s step without and
// then with --frames-out, alternately, wall time from launch until the program has ended with
// every image on disk; goal: with images within 1.5 times the run without (the median ratio). EncodeFrame: a frame encoded as a PNG
// file's bytes (frame 0: the sample level through the doorway; 1: the arena; 2: the front end),
// by the frame images' encoder (its passes as chosen for the processor, and as built for any
// x86-64 processor) and, as references, by the encoder before it (rows filtered by
// their left neighbours, libdeflate at its fastest level) and by libpng at its fastest level with
// the same filter; its cost is what the image workers take from the processors the run shares.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <libdeflate.h>
#include <png.h>

#include "Console/PNGImage.h"
#include "tests/support/SampleDataEngine.h"

extern char** environ;

namespace
{
namespace fs = std::filesystem;

// Runs the program with the arguments, its output thrown away; false when it could not be
// started or did not end with status 0.
bool RunProgram(const std::vector<std::string>& args)
{
    std::vector<char*> argv{const_cast<char*>(VEK_PROGRAM)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const bool started = posix_spawn(&child, VEK_PROGRAM, &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return started && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Seconds the program takes to run with the arguments; negative when it does not run to its end.
double TimeProgram(const std::vector<std::string>& args)
{
    const auto start = std::chrono::steady_clock::now();
    if (!RunProgram(args))
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration runs without images and then with them, so that both meet the same load; its
// time is the run with images, and the counters give the run without and their ratio.
void BM_RunSampleLevel(benchmark::State& state)
{
    const fs::path folder = fs::temp_directory_path() / ("vek-frame-image-bench-" + std::to_string(getpid()));
    const std::vector<std::string> without{"--level", "sample.gcx", "--fixed-step=0.1", "--frames", "300"};
    std::vector<std::string> with = without;
    with.insert(with.end(), {"--frames-out", folder.string()});
    double withoutSeconds = 0, withSeconds = 0;
    for (auto _ : state)
    {
        fs::remove_all(folder);
        const double plain = TimeProgram(without);
        const double images = TimeProgram(with);
        if (plain < 0 || images < 0)
        {
            state.SkipWithError("the program did not run to its orderly end");
            break;
        }
        state.SetIterationTime(images);
        withoutSeconds += plain;
        withSeconds += images;
    }
    fs::remove_all(folder);
    state.counters["without_ms"] = benchmark::Counter(1000 * withoutSeconds, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = withoutSeconds > 0 ? withSeconds / withoutSeconds : 0;
}
BENCHMARK(BM_RunSampleLevel)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly()
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Bytes a PNG file has besides its compressed rows: signature, header, data and end chunks.
constexpr std::size_t kPNGFraming = 8 + 25 + 12 + 12;

// Each row's filter type (1: each byte less the one of the pixel to its left) and its bytes.
void FilterRowsSub(const std::uint8_t* rgb, int width, int height, std::vector<std::uint8_t>& filtered)
{
    const std::size_t rowBytes = std::size_t(width) * 3;
    filtered.resize((rowBytes + 1) * std::size_t(height));
    for (std::size_t y = 0; y < std::size_t(height); ++y)
    {
        std::uint8_t* to = &filtered[y * (rowBytes + 1)];
        const std::uint8_t* row = rgb + y * rowBytes;
        *to++ = 1;
        std::memcpy(to, row, std::min<std::size_t>(rowBytes, 3));
        for (std::size_t i = 3; i < rowBytes; ++i)
            to[i] = std::uint8_t(row[i] - row[i - 3]);
    }
}

// The frame images' encoder before: rows filtered by their left neighbours and compressed by
// libdeflate at level 1. Its bytes are the compressed rows; Size() adds the PNG file's framing.
struct LibdeflateReference
{
    libdeflate_compressor* m_pCompressor = libdeflate_alloc_compressor(1);
    std::vector<std::uint8_t> m_aFiltered;
    std::vector<std::uint8_t> m_aBytes;

    LibdeflateReference() = default;
    LibdeflateReference(const LibdeflateReference&) = delete;
    LibdeflateReference& operator=(const LibdeflateReference&) = delete;
    ~LibdeflateReference() { libdeflate_free_compressor(m_pCompressor); }

    void Encode(const std::uint8_t* rgb, int width, int height)
    {
        FilterRowsSub(rgb, width, height, m_aFiltered);
        m_aBytes.resize(libdeflate_zlib_compress_bound(m_pCompressor, m_aFiltered.size()));
        m_aBytes.resize(libdeflate_zlib_compress(m_pCompressor, m_aFiltered.data(), m_aFiltered.size(),
                                                 m_aBytes.data(), m_aBytes.size()));
    }
    std::size_t Size() const { return m_aBytes.size() + kPNGFraming; }
};

// libpng at compression level 1 with the SUB filter on every row, writing to memory.
struct LibPNGReference
{
    std::vector<std::uint8_t> m_aBytes;

    static void Append(png_structp png, png_bytep data, png_size_t length)
    {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
        bytes->insert(bytes->end(), data, data + length);
    }

    void Encode(const std::uint8_t* rgb, int width, int height)
    {
        m_aBytes.clear();
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        if (!info || setjmp(png_jmpbuf(png)))
        {
            png_destroy_write_struct(&png, &info);
            m_aBytes.clear();
            return;
        }
        png_set_write_fn(png, &m_aBytes, &Append, nullptr);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y)
            png_write_row(png, rgb + std::size_t(y) * std::size_t(width) * 3);
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
    }
    std::size_t Size() const { return m_aBytes.size(); }
};

// The frame images' encoder, its size as the others'.
struct FrameEncoder : PNGEncoder
{
    std::size_t Size() const { return Bytes().size(); }
};

// The same with its passes as built for any x86-64 processor.
struct FrameEncoderBaseline : FrameEncoder
{
    const bool m_bAVX2 = RunDeflater::UsesAVX2();

    FrameEncoderBaseline() { RunDeflater::UseAVX2(false); }
    FrameEncoderBaseline(const FrameEncoderBaseline&) = delete;
    FrameEncoderBaseline& operator=(const FrameEncoderBaseline&) = delete;
    ~FrameEncoderBaseline() { RunDeflater::UseAVX2(m_bAVX2); }
};

// The sample level's frame through the doorway; empty when the level cannot be loaded.
std::vector<std::uint8_t> SampleLevelFrame()
{
    SampleDataEngine engine;
    Handle<Scene> scene;
    std::vector<std::uint8_t> frame;
    if (engine.Start(VEK_SAMPLE_DATA_DIR) && (scene = SampleDataEngine::LoadLevel("sample.gcx")).IsValid())
    {
        SampleDataEngine::LookThroughTheDoorway(*scene);
        SampleDataEngine::DrawFrame(*scene);
        frame.assign(GXHostColorBuffer(), GXHostColorBuffer() + 640 * 480 * 3);
        scene->EndFrame();
    }
    engine.Stop(scene);
    return frame;
}

// The last frame the program presents with the arguments, read back from its image; empty when
// the program or the image fails.
std::vector<std::uint8_t> ProgramFrame(std::vector<std::string> args, int frames)
{
    const fs::path folder = fs::temp_directory_path() / ("vek-frame-image-bench-frame-" + std::to_string(getpid()));
    fs::remove_all(folder);
    args.insert(args.end(), {"--fixed-step=0.1", "--frames", std::to_string(frames), "--frames-out", folder.string()});
    std::vector<std::uint8_t> frame;
    char name[32];
    std::snprintf(name, sizeof name, "frame%05d.png", frames - 1);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (RunProgram(args) && png_image_begin_read_from_file(&image, (folder / name).c_str()))
    {
        image.format = PNG_FORMAT_RGB;
        frame.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, frame.data(), 0, nullptr) || frame.size() != 640 * 480 * 3)
            frame.clear();
    }
    fs::remove_all(folder);
    return frame;
}

// The frames encoded: the sample level through the doorway, the arena 4 s in, the front end's
// ring of entries.
const std::vector<std::uint8_t>& Frame(int which)
{
    static const std::vector<std::uint8_t> frames[] = {
        SampleLevelFrame(), ProgramFrame({"--level", "arena.gcx"}, 40), ProgramFrame({}, 60)};
    return frames[which];
}

template <class Encoder> void BM_EncodeFrame(benchmark::State& state)
{
    const std::vector<std::uint8_t>& frame = Frame(int(state.range(0)));
    Encoder encoder;
    if (!frame.empty())
        encoder.Encode(frame.data(), 640, 480);
    if (frame.empty() || encoder.Size() == 0)
    {
        state.SkipWithError("no frame to encode");
        return;
    }
    for (auto _ : state)
        encoder.Encode(frame.data(), 640, 480);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(frame.size()));
    state.counters["bytes"] = double(encoder.Size());
}
BENCHMARK_TEMPLATE(BM_EncodeFrame, FrameEncoder)->ArgName("frame")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_EncodeFrame, FrameEncoderBaseline)->ArgName("frame")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_EncodeFrame, LibdeflateReference)->ArgName("frame")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_EncodeFrame, LibPNGReference)->ArgName("frame")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();

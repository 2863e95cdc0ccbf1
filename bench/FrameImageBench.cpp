// Frames written as images (vek --frames-out) beside a run without them, on whatever processors
// the benchmark is given (the goal is set on two: `taskset -c 0,1 build/release/bench/frame_image_bench`).
//
// RunSampleLevel: the program itself, 300 frames of the sample level at a 0.1 s step with and
// without --frames-out, wall time from launch until the program has ended with every image on
// disk; goal: with images within 1.5 times the run without. EncodeFrame: one frame of the sample
// level (the view through the doorway) encoded as a PNG file's bytes, by the frame images' encoder
// and, as the reference, by libpng at its fastest level with the same row filter, the frames'
// encoder before; its cost is what the image workers take from the processors the run shares.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csetjmp>
#include <filesystem>
#include <string>
#include <vector>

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

void BM_RunSampleLevel(benchmark::State& state)
{
    const bool images = state.range(0) != 0;
    const fs::path folder = fs::temp_directory_path() / ("vek-frame-image-bench-" + std::to_string(getpid()));
    std::vector<std::string> args{"--level", "sample.gcx", "--fixed-step=0.1", "--frames", "300"};
    if (images)
        args.insert(args.end(), {"--frames-out", folder.string()});
    for (auto _ : state)
    {
        state.PauseTiming();
        fs::remove_all(folder);
        state.ResumeTiming();
        if (!RunProgram(args))
        {
            state.SkipWithError("the program did not run to its orderly end");
            break;
        }
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_RunSampleLevel)
    ->ArgName("images")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// libpng at compression level 1 with the SUB filter on every row, writing to memory.
struct LibPNGReference
{
    std::vector<std::uint8_t> m_aBytes;

    static void Append(png_structp png, png_bytep data, png_size_t length)
    {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
        bytes->insert(bytes->end(), data, data + length);
    }

    bool Encode(const std::uint8_t* rgb, int width, int height)
    {
        m_aBytes.clear();
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        if (!info || setjmp(png_jmpbuf(png)))
        {
            png_destroy_write_struct(&png, &info);
            return false;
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
        return true;
    }
    const std::vector<std::uint8_t>& Bytes() const { return m_aBytes; }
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

template <class Encoder> void BM_EncodeFrame(benchmark::State& state)
{
    const std::vector<std::uint8_t> frame = SampleLevelFrame();
    Encoder encoder;
    if (frame.empty() || !encoder.Encode(frame.data(), 640, 480))
        state.SkipWithError("no frame to encode");
    else
    {
        for (auto _ : state)
            encoder.Encode(frame.data(), 640, 480);
        state.counters["bytes"] = double(encoder.Bytes().size());
    }
}
BENCHMARK_TEMPLATE(BM_EncodeFrame, PNGEncoder)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_EncodeFrame, LibPNGReference)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();

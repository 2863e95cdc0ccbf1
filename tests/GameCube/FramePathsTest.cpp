// The game's own frames of the sample level are the same, byte for byte, whichever way the
// graphics stand-in draws its pixels: the reference path on the calling thread, or the lanes (SSE2,
// and AVX2 and AVX-512 where the processor has them) on several drawing threads.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Console/GX/GXHost.h"
#include "tests/GameCube/GXBackEndTestSupport.h"
#include "tests/GameCube/ProgramRunSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tests/support/TestPaths.h"

namespace
{
namespace fs = std::filesystem;

// The frames of the README's run as it begins: the level coming out of black, the character
// standing over its shadow, the gauge (`vek --level sample.gcx --pad PlayerRun.pad --fixed-step=0.1
// --frames 8`).
constexpr int kPathRunFrames = 8;

enum class PathRun
{
    kDrawn,
    kNoSuchPath,
    kFailed,
};

// The run's frames, drawn by the path on the threads, written into the folder by a child process
// (the game runs once a process).
PathRun DrawByPath(GXHostPixelPath path, int threads, const fs::path& folder)
{
    fs::remove_all(folder);
    const pid_t child = fork();
    if (child == 0)
    {
        if (!GXHostSetPixelPath(path))
            _exit(2);
        GXHostSetThreads(threads);
        ActorTraceRunner runner;
        const std::string pad = TestDataFolder().string() + "/GameCube/PlayerRun.pad";
        const bool bRan = runner.Run({"--level", "sample.gcx", "--pad", pad, "--frames", std::to_string(kPathRunFrames),
                                      "--fixed-step=0.1", "--frames-out", folder.string()});
        _exit(bRan && !runner.Failure() ? 0 : 1);
    }
    int status = -1;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return PathRun::kFailed;
    const int code = WEXITSTATUS(status);
    return code == 0 ? PathRun::kDrawn : code == 2 ? PathRun::kNoSuchPath : PathRun::kFailed;
}
} // namespace

TEST(FramePaths, TheSampleLevelsFramesAreTheSameOnEveryPathAndThreadCount)
{
    ASSERT_EQ(DrawByPath(GX_HOST_REFERENCE, 1, "frame-paths-reference"), PathRun::kDrawn);
    const std::vector<fs::path> reference = FrameFiles("frame-paths-reference");
    ASSERT_EQ(reference.size(), std::size_t(kPathRunFrames));
    const struct
    {
        GXHostPixelPath path;
        int threads;
    } runs[] = {{GX_HOST_SSE2, 2}, {GX_HOST_AVX2, 4}, {GX_HOST_AVX512, 3}};
    int compared = 0;
    for (const auto& run : runs)
    {
        const fs::path folder = "frame-paths-" + std::to_string(int(run.path));
        const PathRun drawn = DrawByPath(run.path, run.threads, folder);
        if (drawn == PathRun::kNoSuchPath)
            continue;
        ASSERT_EQ(drawn, PathRun::kDrawn) << "path " << int(run.path);
        const std::vector<fs::path> frames = FrameFiles(folder);
        ASSERT_EQ(frames.size(), reference.size());
        ++compared;
        for (std::size_t i = 0; i < frames.size(); ++i)
        {
            std::vector<std::uint8_t> a, b;
            ASSERT_TRUE(ReadFrameImage(reference[i], a) && ReadFrameImage(frames[i], b)) << frames[i];
            EXPECT_TRUE(a == b) << frames[i] << " differs from the reference path's, path " << int(run.path) << " on "
                                << run.threads << " threads";
        }
    }
    EXPECT_GT(compared, 0) << "every processor of this build's kind has SSE2";
}

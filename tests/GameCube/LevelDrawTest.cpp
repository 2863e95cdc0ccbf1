// The sample level drawn: by the game program, which loads it from the sample data set through
// its level-load states (`vek --level`), and by the scene straight from the builder in memory.
// Both frames must be the stored image "SampleLevel" pixel for pixel, but for where the sample
// character stands, whose idle pose depends on the time, and where the pool waves;
// `VEK_UPDATE_IMAGES=1` stores the program's frame anew (run the test
// SampleLevelProgram.TheLevelIsLoadedAndDrawn first when the look of the level changes on
// purpose). Volume boxes draw nothing, also while they reshape.

#include "tests/GameCube/GXBackEndTestSupport.h"
#include "tests/support/TestPaths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "Common/render/Transformer.h"
#include "Common/scene/VolumeBoxGroup.h"
#include "tests/GameCube/ProgramRunSupport.h"
#include "tests/support/SampleDataEngine.h"
#include "tools/sampledata/SampleAnimProject.h"
#include "tools/sampledata/SampleCharacter.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
namespace fs = std::filesystem;

const char* const kImage = "SampleLevel";

fs::path SampleData()
{
    return SampleDataFolder();
}

// The program's engine and platform over the sample data set.
class SampleLevelScene : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Engine.Start(SampleData().c_str())); }
    void TearDown() override { m_Engine.Stop(m_hScene); }

    SampleDataEngine m_Engine;
    Handle<Scene> m_hScene;
};

constexpr int kWidth = 640, kHeight = 480;

// A rectangle of the frame, inclusive; empty while x1 < x0.
struct ScreenRect
{
    int x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;

    bool Empty() const { return x1 < x0; }
    void Add(int x, int y)
    {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    bool Holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// Where a box of the world can show: its corners projected through the camera of the frame last
// drawn, widened by a pixel for rounding.
ScreenRect ProjectedRect(const AxisAlignedBoundingBox& box)
{
    Vector3 corners[8];
    box.GetVertices(corners, nullptr);
    const Matrix4& m = Transformer::world2screen;
    ScreenRect rect;
    for (const Vector3& p : corners)
    {
        const float w = m.m41 * p.x + m.m42 * p.y + m.m43 * p.z + m.m44;
        const float x = (m.m11 * p.x + m.m12 * p.y + m.m13 * p.z + m.m14) / w;
        const float y = (m.m21 * p.x + m.m22 * p.y + m.m23 * p.z + m.m24) / w;
        rect.Add(int(std::floor(x)) - 1, int(std::floor(y)) - 1);
        rect.Add(int(std::ceil(x)) + 1, int(std::ceil(y)) + 1);
    }
    return rect;
}

// Where the character and its shadow can show.
ScreenRect CharacterRect()
{
    return ProjectedRect(SampleCharacter::Reach());
}

// Where the pool can show: its two boxes, their surfaces moving up to the amplitude either way.
ScreenRect PoolRect()
{
    namespace Pool = SampleLevel::Water;
    const Vector3 reach(Pool::kAmplitude, Pool::kAmplitude, Pool::kAmplitude);
    const Vector3 size(f32(Pool::kBoxes) * Pool::kBoxSize.x, Pool::kBoxSize.y, Pool::kBoxSize.z);
    return ProjectedRect({Pool::kPosition - reach, Pool::kPosition + size + reach});
}

// The pixels of a frame that are black: drawn where nothing lights a surface, as the level's
// surfaces are never black themselves and the background is grey.
int BlackPixels(const std::vector<std::uint8_t>& frame)
{
    int n = 0;
    for (std::size_t i = 0; i + 2 < frame.size(); i += 3)
        n += frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 0;
    return n;
}

// The pixels in which two frames differ, inside and outside the rectangle.
struct Differences
{
    int inside = 0, outside = 0;
};
// Pixels in the rectangles skipped count nowhere.
Differences Compare(const std::uint8_t* a, const std::uint8_t* b, const ScreenRect& rect,
                    std::initializer_list<ScreenRect> skip = {})
{
    Differences d;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const int i = 3 * (y * kWidth + x);
            const bool skipped = std::any_of(skip.begin(), skip.end(), [x, y](const ScreenRect& r) { return r.Holds(x, y); });
            if (!skipped && (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]))
                ++(rect.Holds(x, y) ? d.inside : d.outside);
        }
    return d;
}

// Where the game draws the life and oxygen gauge over the level (the level's camera follows the
// character): its plate in the top left corner. The level drawn alone has none.
constexpr ScreenRect kGaugeRect{0, 0, 127, 127};

Handle<BaseTarget> FirstObject(Handle<BaseTarget> target, const AxisAlignedBoundingBox*, void*)
{
    return target;
}

// Where the brazier's sparks can show.
ScreenRect SparksRect()
{
    namespace Sparks = SampleLevel::Sparks;
    return ProjectedRect({Sparks::kPosition - Sparks::kReach, Sparks::kPosition + Sparks::kReach});
}

// The character's, the pool's and the sparks' rectangles in the sample level's frame, from the
// level built in memory.
struct SampleRects
{
    ScreenRect character, pool, sparks;
};
SampleRects SampleLevelRects()
{
    SampleDataEngine engine;
    Handle<Scene> scene;
    SampleRects rects;
    if (engine.Start(SampleData().c_str()) && (scene = SampleLevel::Build()).IsValid())
    {
        SampleDataEngine::DrawFrame(*scene);
        rects = {CharacterRect(), PoolRect(), SparksRect()};

        scene->EndFrame();
    }
    engine.Stop(scene);
    return rects;
}

// A view the tests hold the level's camera in (SampleDataEngine).
using HeldView = void (*)(Scene&);

// The frame of the level built in memory once the scene's micro-steps have run to time t, as the
// game runs them, from the held view; without the first object of a class (destroyed first) when
// one is named. Empty when the level cannot be built.
std::vector<std::uint8_t> BuiltLevelFrame(f32 t, const Class* pWithout, HeldView pfnView)
{
    SampleDataEngine engine;
    Handle<Scene> scene;
    std::vector<std::uint8_t> frame;
    if (engine.Start(SampleData().c_str()) && (scene = SampleLevel::Build()).IsValid())
    {
        Handle<BaseObject> object;
        object = pWithout ? scene->ContainObjects(pWithout, &FirstObject, nullptr, nullptr) : Handle<BaseTarget>();
        if (object.IsValid())
            object->Destroy();
        pfnView(*scene);
        while (scene->m_fTotalTime < t)
            scene->AnimateMicrostep(scene->m_fMicrostepInterval, true, true);
        SampleDataEngine::DrawFrame(*scene);
        frame.assign(GXHostColorBuffer(), GXHostColorBuffer() + 3 * kWidth * kHeight);
        scene->EndFrame();
    }
    engine.Stop(scene);
    return frame;
}

// The program's runs below: fixed steps of a tenth of a second, long enough that a whole loop of
// the character's idle comes after the volume-box morph of the first seconds.
constexpr int kFrames = 39;
constexpr f32 kStep = 0.1f;
constexpr int kLoopFrames = int(SampleAnimProject::kIdleDuration / kStep + 0.5f);
static_assert(kLoopFrames * kStep + SampleLevel::Volumes::kMorphTime < (kFrames - 1) * kStep);
// The level comes out of black over its first two seconds: the frames from this one on show it
// whole.
constexpr int kFadeFrames = int(2.0f / kStep + 0.5f);
static_assert(kFadeFrames + kLoopFrames < kFrames);
}

// The milestone: the game program loads the level from its file as a level choice does and
// draws it each frame; the last frame, after the level's fade-in (two seconds), is the stored
// image. The level comes out of black: the first frame is all but black and each frame of the
// fade is brighter than the one before. The camera stands still and the character plays its
// looping idle: once the fade is over every frame differs from the last only where the character
// and its shadow can be, the pool that waves or the brazier's sparks fly (nothing else moves; the
// volume boxes reshaping
// during the first seconds draw nothing), and through the whole loop before the last frame the
// pose changes. No side of the character draws black.
TEST(SampleLevelProgram, TheLevelIsLoadedAndDrawn)
{
    const fs::path frames = "sample-level-frames";
    fs::remove_all(frames);
    ASSERT_EQ(RunProgram("--level sample.gcx --frames " + std::to_string(kFrames) + " --fixed-step=0.1 --frames-out " +
                             frames.string(),
                         "sample-level"),
              0);
    const std::vector<fs::path> names = FrameFiles(frames);
    ASSERT_GT(names.size(), std::size_t(kLoopFrames));
    std::vector<std::uint8_t> last, frame;
    ASSERT_TRUE(ReadFrameImage(names.back(), last));
    ExpectImageMatches(kImage, last.data());
    // The character's sides turned from the room's light show, lit by the level's ambient light.
    EXPECT_EQ(BlackPixels(last), 0);
    const SampleRects rects = SampleLevelRects();
    const ScreenRect& rect = rects.character;
    ASSERT_FALSE(rect.Empty());
    int posesInLoop = 0;
    long previous = -1;
    for (std::size_t i = 0; i + 1 < names.size(); ++i)
    {
        ASSERT_TRUE(ReadFrameImage(names[i], frame));
        if (i == 0)
        {
            EXPECT_LT(Brightness(frame), Brightness(last) / 10);
        }
        if (i < std::size_t(kFadeFrames))
        {
            EXPECT_GT(Brightness(frame), previous) << names[i];
            previous = Brightness(frame);
            continue;
        }
        const Differences d = Compare(frame.data(), last.data(), rect, {rects.pool, rects.sparks});
        EXPECT_EQ(d.outside, 0) << names[i];
        posesInLoop += i + 1 + kLoopFrames >= names.size() && d.inside > 0 ? 1 : 0;
    }
    // The sway goes out and back: at most two frames of a loop (and the one a whole loop back)
    // can show the last frame's pose.
    EXPECT_GE(posesInLoop, kLoopFrames - 3);
}

namespace
{
// The pool's runs: two frames a second apart, both past the fade.
constexpr int kPoolFrames = 32;
constexpr int kPoolEarlier = 21, kPoolLater = 31;
static_assert(kPoolEarlier >= kFadeFrames && (kPoolLater - kPoolEarlier) * kStep == 1.0f && kPoolLater < kPoolFrames);

// The frames of one run of the level without a pad, by their number.
std::vector<std::vector<std::uint8_t>> LevelRun(const fs::path& folder, int frames)
{
    fs::remove_all(folder);
    std::vector<std::vector<std::uint8_t>> images;
    if (RunProgram("--level sample.gcx --frames " + std::to_string(frames) + " --fixed-step=0.1 --frames-out " +
                       folder.string(),
                   folder.string()) != 0)
        return images;
    for (const fs::path& name : FrameFiles(folder))
        ReadFrameImage(name, images.emplace_back());
    return images;
}
}

// The water and particle milestones: `vek --level sample.gcx --fixed-step --frames-out DIR`
// shows the pool with its waves and the brazier's sparks flying. Past the fade, with the camera
// standing still (no pad moves the character it follows), two frames a second apart differ
// inside the pool's rectangle and inside the sparks' and nowhere outside them, the character's
// and the gauge's; a second run gives the same frames, byte for byte.
TEST(SampleLevelProgram, ThePoolWavesTheSparksFlyAndASecondRunGivesTheSameFrames)
{
    const std::vector<std::vector<std::uint8_t>> first = LevelRun("pool-frames-1", kPoolFrames);
    const std::vector<std::vector<std::uint8_t>> second = LevelRun("pool-frames-2", kPoolFrames);
    ASSERT_EQ(first.size(), std::size_t(kPoolFrames));
    ASSERT_EQ(second.size(), first.size());
    const SampleRects rects = SampleLevelRects();
    ASSERT_FALSE(rects.pool.Empty());
    ASSERT_FALSE(rects.character.Holds(rects.pool.x1, rects.pool.y0));
    ASSERT_FALSE(rects.sparks.Empty());
    const std::uint8_t* earlier = first[kPoolEarlier].data();
    const std::uint8_t* later = first[kPoolLater].data();
    const Differences d = Compare(earlier, later, rects.pool, {rects.character, kGaugeRect, rects.sparks});
    EXPECT_GT(d.inside, 200);
    EXPECT_EQ(d.outside, 0);
    const Differences sparks = Compare(earlier, later, rects.sparks, {rects.character, kGaugeRect, rects.pool});
    EXPECT_GT(sparks.inside, 50);
    EXPECT_EQ(sparks.outside, 0);
    for (int i = 0; i < kPoolFrames; ++i)
        EXPECT_TRUE(first[size_t(i)] == second[size_t(i)]) << "frame " << i;
}

namespace
{
// The program's frames of the level under the pad script StandRunJump.pad (tenths of a second),
// and the spans of them the script's moves show: standing, running away, stopped, the flight of
// the jump where it stopped, landed and running again. The spans leave out
// the frames where a transition plays. Running off (frames 9 to 13) is not among them: it lies
// inside the fade, whose every frame changes all over whether or not anything moves.
constexpr int kScriptFrames = 95;
struct FrameSpan
{
    int first, last;
};
constexpr FrameSpan kStandingAtStart{0, 7};
constexpr FrameSpan kRunningAway{14, 23};
constexpr FrameSpan kStopped{25, 38};
constexpr FrameSpan kFlight{42, 48};
constexpr FrameSpan kLanded{53, 59};
constexpr FrameSpan kRunningAgain{61, 64};
} // namespace

// The milestone under the pad: `vek --level sample.gcx --pad StandRunJump.pad --fixed-step=0.1
// --frames-out` draws the character where the pad sends it, the level's camera following it.
// Standing from the start the level comes out of black (its first two seconds): each frame is
// brighter than the last. Running off and turning once the fade is over, the camera moves with it:
// most of each frame changes. Once it stops (and once it has landed in place) the look-at point
// trails its new place on the leash with its damping: the camera settles, each frame changing less
// than the last. In the flight the character rises and falls in view, the camera staying behind
// it and level: every frame changes; so does every frame of the short run straight on after the
// landing, the camera still settling from it as the character runs off.
TEST(SampleLevelProgram, TheCharacterGoesWhereThePadSendsIt)
{
    const fs::path frames = "stand-run-jump-frames";
    fs::remove_all(frames);
    const std::string script = TestDataFolder().string() + "/GameCube/StandRunJump.pad";
    ASSERT_EQ(RunProgram("--level sample.gcx --pad '" + script + "' --frames " + std::to_string(kScriptFrames) +
                             " --fixed-step=0.1 --frames-out " + frames.string(),
                         "stand-run-jump"),
              0);
    std::vector<std::vector<std::uint8_t>> frame(kScriptFrames);
    std::vector<int> changed(kScriptFrames, 0); // pixels changed from the frame before
    for (int i = 0; i < kScriptFrames; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "frame%05d.png", i);
        ASSERT_TRUE(ReadFrameImage(frames / name, frame[i])) << name;
        if (i > 0)
            changed[i] = Compare(frame[i].data(), frame[i - 1].data(), ScreenRect{}).outside;
    }
    constexpr int kScreen = kWidth * kHeight;
    // Standing at the start the level is still coming out of black: each frame is brighter.
    for (int i = kStandingAtStart.first + 1; i <= kStandingAtStart.last; ++i)
    {
        EXPECT_GT(Brightness(frame[i]), Brightness(frame[i - 1])) << "frame " << i;
    }
    // Running, judged on the frames whose frame before is past the fade too.
    static_assert(kRunningAway.last > kFadeFrames + 1 && kRunningAgain.first > kFadeFrames);
    for (int i = std::max(kRunningAway.first, kFadeFrames) + 1; i <= kRunningAway.last; ++i)
    {
        EXPECT_GT(changed[i], kScreen / 2) << "frame " << i;
    }
    for (const FrameSpan& span : {kFlight, kRunningAgain})
        for (int i = span.first; i <= span.last; ++i)
        {
            EXPECT_GT(changed[i], 0) << "frame " << i;
        }
    for (const FrameSpan& settling : {kStopped, kLanded})
        for (int i = settling.first + 2; i <= settling.last; ++i)
        {
            EXPECT_LT(changed[i], changed[i - 1]) << "frame " << i;
        }
}

// A level that is not on the disc ends the run, in order, with the reason.
TEST(SampleLevelProgram, ALevelThatIsNotThereEndsTheRunWithTheReason)
{
    ASSERT_EQ(RunProgram("--level no-such-level.gcx --frames 5 --fixed-step", "missing-level"), 1);
    const std::vector<std::string> lines = ProgramLog("missing-level");
    const auto has = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
    EXPECT_TRUE(has("Level \\Graphics\\Levels\\no-such-level.gcx is not on the disc; its levels: arena.GCX, sample.GCX"));
    EXPECT_TRUE(has("Specific_LoadLevel failed loading \\Graphics\\Levels\\no-such-level.gcx"));
    EXPECT_TRUE(has("DCMain: Game stopped: the level could not be loaded: level \\Graphics\\Levels\\no-such-level.gcx is "
                    "not on the disc"));
    EXPECT_TRUE(has("GameState_Shutdown"));
}

// The builder's level in memory draws the same frame as the level read from its file: one
// micro-step's camera set-up and visibility, then the frame. It is built as the game builds a
// level, with the animation project loaded (its character and its follow camera step by it). The
// program's frame has the gauge over it, which the scene alone does not draw; the pool, whose
// surfaces its water controllers build over the frames drawn and whose waves move them, is left
// out as well, and so are the sparks, which the scene alone has not yet given off.
TEST_F(SampleLevelScene, TheLevelMadeInMemoryDrawsTheSameFrame)
{
    if (std::getenv("VEK_UPDATE_IMAGES"))
        GTEST_SKIP() << "the program's frame is the one stored";
    Skeletons.Init();
    ASSERT_TRUE(Skeletons.LoadAnimProject(nullptr));
    m_hScene = SampleLevel::Build();
    ASSERT_TRUE(m_hScene.IsValid());
    SampleDataEngine::DrawFrame(*m_hScene);
    std::vector<std::uint8_t> stored;
    ASSERT_TRUE(ReadStoredImage(kImage, stored));
    const Differences d =
        Compare(GXHostColorBuffer(), stored.data(), CharacterRect(), {kGaugeRect, PoolRect(), SparksRect()});
    EXPECT_EQ(d.outside, 0);
    m_hScene->EndFrame();
}

// Volume boxes draw nothing, not even while a morph reshapes them: half-way through the morph the
// level draws the same frame as the level without its volume boxes, pixel for pixel, seen from the
// first room through the doorway and from the second room (where they stand) back at it. Each
// frame comes from an engine started anew in this process, as the first was.
TEST(SampleLevelBuilt, VolumeBoxesDrawNothingWhileTheyReshape)
{
    const f32 t = 0.5f * SampleLevel::Volumes::kMorphTime;
    for (const HeldView view : {&SampleDataEngine::LookThroughTheDoorway, &SampleDataEngine::LookBackAtTheDoorway})
    {
        const std::vector<std::uint8_t> with = BuiltLevelFrame(t, nullptr, view);
        const std::vector<std::uint8_t> without = BuiltLevelFrame(t, CLASSOF(VolumeBoxGroup), view);
        ASSERT_EQ(with.size(), std::size_t(3 * kWidth * kHeight));
        ASSERT_EQ(without.size(), with.size());
        const Differences d = Compare(with.data(), without.data(), ScreenRect{});
        EXPECT_EQ(d.outside, 0) << (view == &SampleDataEngine::LookThroughTheDoorway ? "from room 0" : "from room 1");
    }
}

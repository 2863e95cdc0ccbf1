// The sample level drawn: by the game program, which loads it from the sample data set through
// its level-load states (`vek --level`), and by the scene straight from the builder in memory.
// Both frames must be the stored image "SampleLevel" pixel for pixel, but for where the sample
// character stands, whose idle pose depends on the time; `VEK_UPDATE_IMAGES=1` stores the
// program's frame anew (run the test SampleLevelProgram.TheLevelIsLoadedAndDrawn first when the
// look of the level changes on purpose). Volume boxes draw nothing, also while they reshape.

#include "tests/GameCube/GXBackEndTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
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
    return fs::path(std::getenv("VEK_BINARY_DIR")) / "data";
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

// Where the character and its shadow can show: the corners of its reach projected through the
// camera of the frame last drawn, widened by a pixel for rounding.
ScreenRect CharacterRect()
{
    Vector3 corners[8];
    SampleCharacter::Reach().GetVertices(corners, nullptr);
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

// The pixels in which two frames differ, inside and outside the rectangle.
struct Differences
{
    int inside = 0, outside = 0;
};
Differences Compare(const std::uint8_t* a, const std::uint8_t* b, const ScreenRect& rect)
{
    Differences d;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const int i = 3 * (y * kWidth + x);
            if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2])
                ++(rect.Holds(x, y) ? d.inside : d.outside);
        }
    return d;
}

// The character's rectangle in the sample level's frame, from the level built in memory.
ScreenRect SampleCharacterRect()
{
    SampleDataEngine engine;
    Handle<Scene> scene;
    ScreenRect rect;
    if (engine.Start(SampleData().c_str()) && (scene = SampleLevel::Build()).IsValid())
    {
        SampleDataEngine::DrawFrame(*scene);
        rect = CharacterRect();
        scene->EndFrame();
    }
    engine.Stop(scene);
    return rect;
}

Handle<BaseTarget> FirstObject(Handle<BaseTarget> target, const AxisAlignedBoundingBox*, void*)
{
    return target;
}

// The frame of the level built in memory once the scene's micro-steps have run to time t, as the
// game runs them; without the first object of a class (destroyed first) when one is named. Empty
// when the level cannot be built.
std::vector<std::uint8_t> BuiltLevelFrame(f32 t, const Class* pWithout)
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
// and its shadow can be (nothing else moves; the volume boxes reshaping during the first seconds
// draw nothing), and through the whole loop before the last frame the pose changes.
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
    const ScreenRect rect = SampleCharacterRect();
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
        const Differences d = Compare(frame.data(), last.data(), rect);
        EXPECT_EQ(d.outside, 0) << names[i];
        posesInLoop += i + 1 + kLoopFrames >= names.size() && d.inside > 0 ? 1 : 0;
    }
    // The sway goes out and back: at most two frames of a loop (and the one a whole loop back)
    // can show the last frame's pose.
    EXPECT_GE(posesInLoop, kLoopFrames - 3);
}

namespace
{
// The program's frames of the level under the pad script StandRunJump.pad (tenths of a second),
// and the spans of them the script's moves show: standing, running off along the heading (-y,
// to the right of the view), turning left and on (+x, away from the camera), the jump where it
// stopped, and the run and jump again. The spans leave out the frames where a transition plays.
constexpr int kScriptFrames = 70;
struct FrameSpan
{
    int first, last;
};
constexpr FrameSpan kStandingAtStart{0, 7};
constexpr FrameSpan kRunningOff{8, 13};
constexpr FrameSpan kRunningAway{14, 23};
constexpr FrameSpan kStopped{25, 31};
constexpr FrameSpan kJump{33, 38};
constexpr FrameSpan kLanded{40, 47};
constexpr FrameSpan kRunningAgain{48, 53};
constexpr FrameSpan kStandingAtEnd{61, 69};

// The character's drawn region in a frame: where it differs from the level drawn without it, and
// the feet, the region's lowest rows (the legs, which no animation sways).
struct Drawn
{
    ScreenRect region, feet;
};

Drawn DrawnCharacter(const std::uint8_t* frame, const std::uint8_t* empty)
{
    constexpr int kFeetRows = 6;
    Drawn d;
    const auto differs = [&](int x, int y) {
        const int i = 3 * (y * kWidth + x);
        return frame[i] != empty[i] || frame[i + 1] != empty[i + 1] || frame[i + 2] != empty[i + 2];
    };
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (differs(x, y))
                d.region.Add(x, y);
    for (int y = std::max(0, d.region.y1 - kFeetRows + 1); !d.region.Empty() && y <= d.region.y1; ++y)
        for (int x = d.region.x0; x <= d.region.x1; ++x)
            if (differs(x, y))
                d.feet.Add(x, y);
    return d;
}

bool SameRect(const ScreenRect& a, const ScreenRect& b)
{
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}
} // namespace

// The milestone under the pad: `vek --level sample.gcx --pad StandRunJump.pad --fixed-step=0.1
// --frames-out` draws the character where the pad sends it. Standing, its feet stay on the same
// pixels; running off it moves to the right of the view, then, turned left, away from the camera
// (up the frame, drawn smaller); jumping, its feet leave the floor and land on the same pixels;
// it is drawn in every frame.
TEST(SampleLevelProgram, TheCharacterGoesWhereThePadSendsIt)
{
    const fs::path frames = "stand-run-jump-frames";
    fs::remove_all(frames);
    const std::string script = std::string(std::getenv("VEK_TEST_DATA")) + "/GameCube/StandRunJump.pad";
    ASSERT_EQ(RunProgram("--level sample.gcx --pad '" + script + "' --frames " + std::to_string(kScriptFrames) +
                             " --fixed-step=0.1 --frames-out " + frames.string(),
                         "stand-run-jump"),
              0);
    const std::vector<std::uint8_t> empty = BuiltLevelFrame(0.0f, Class::Find(CLASS_ACTOR));
    ASSERT_EQ(empty.size(), std::size_t(3 * kWidth * kHeight));
    std::vector<Drawn> drawn;
    std::vector<std::uint8_t> frame;
    for (int i = 0; i < kScriptFrames; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "frame%05d.png", i);
        ASSERT_TRUE(ReadFrameImage(frames / name, frame)) << name;
        drawn.push_back(DrawnCharacter(frame.data(), empty.data()));
        EXPECT_FALSE(drawn.back().region.Empty()) << name;
    }
    for (const FrameSpan& still : {kStandingAtStart, kStopped, kLanded, kStandingAtEnd})
        for (int i = still.first + 1; i <= still.last; ++i)
        {
            EXPECT_TRUE(SameRect(drawn[i].feet, drawn[still.first].feet)) << "frame " << i;
        }
    const auto feetX = [&](int i) { return 0.5f * float(drawn[i].feet.x0 + drawn[i].feet.x1); };
    const auto height = [&](int i) { return drawn[i].region.y1 - drawn[i].region.y0; };
    for (int i = kRunningOff.first + 1; i <= kRunningOff.last; ++i)
    {
        EXPECT_GT(feetX(i), feetX(i - 1)) << "frame " << i;
    }
    for (int i = kRunningAway.first + 1; i <= kRunningAway.last; ++i)
    {
        EXPECT_LE(drawn[i].feet.y1, drawn[i - 1].feet.y1) << "frame " << i;
    }
    EXPECT_LT(drawn[kRunningAway.last].feet.y1, drawn[kRunningAway.first].feet.y1);
    EXPECT_LT(height(kStopped.first), height(kStandingAtStart.first));
    EXPECT_LT(drawn[kRunningAgain.last].feet.y1, drawn[kRunningAgain.first].feet.y1);
    // The head may be behind the doorway's lintel: the feet show the rise.
    int lowest = kHeight;
    for (int i = kJump.first; i <= kJump.last; ++i)
        lowest = std::min(lowest, drawn[i].region.y1);
    EXPECT_LT(lowest, drawn[kStopped.last].region.y1 - 5) << "the jump rises";
    EXPECT_TRUE(SameRect(drawn[kLanded.first].feet, drawn[kStopped.last].feet)) << "and lands where it left";
}

// A level that is not on the disc ends the run, in order, with the reason.
TEST(SampleLevelProgram, ALevelThatIsNotThereEndsTheRunWithTheReason)
{
    ASSERT_EQ(RunProgram("--level no-such-level.gcx --frames 5 --fixed-step", "missing-level"), 1);
    const std::vector<std::string> lines = ProgramLog("missing-level");
    const auto has = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
    EXPECT_TRUE(has("Specific_LoadLevel failed loading \\Graphics\\Levels\\no-such-level.gcx"));
    EXPECT_TRUE(has("DCMain: Game stopped: the level could not be loaded"));
    EXPECT_TRUE(has("GameState_Shutdown"));
}

// The builder's level in memory draws the same frame as the level read from its file: one
// micro-step's camera set-up and visibility, then the frame.
TEST_F(SampleLevelScene, TheLevelMadeInMemoryDrawsTheSameFrame)
{
    if (std::getenv("VEK_UPDATE_IMAGES"))
        GTEST_SKIP() << "the program's frame is the one stored";
    m_hScene = SampleLevel::Build();
    ASSERT_TRUE(m_hScene.IsValid());
    SampleDataEngine::DrawFrame(*m_hScene);
    std::vector<std::uint8_t> stored;
    ASSERT_TRUE(ReadStoredImage(kImage, stored));
    const Differences d = Compare(GXHostColorBuffer(), stored.data(), CharacterRect());
    EXPECT_EQ(d.outside, 0);
    m_hScene->EndFrame();
}

// Volume boxes draw nothing, not even while a morph reshapes them: half-way through the morph the
// level draws the same frame as the level without its volume boxes, pixel for pixel.
TEST(SampleLevelBuilt, VolumeBoxesDrawNothingWhileTheyReshape)
{
    const f32 t = 0.5f * SampleLevel::Volumes::kMorphTime;
    const std::vector<std::uint8_t> with = BuiltLevelFrame(t, nullptr);
    const std::vector<std::uint8_t> without = BuiltLevelFrame(t, CLASSOF(VolumeBoxGroup));
    ASSERT_EQ(with.size(), std::size_t(3 * kWidth * kHeight));
    ASSERT_EQ(without.size(), with.size());
    const Differences d = Compare(with.data(), without.data(), ScreenRect{});
    EXPECT_EQ(d.outside, 0);
}

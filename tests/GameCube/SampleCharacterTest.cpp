// The sample character standing in the sample level: drawn where it stands, and its idle sway
// changing the frame only where the character and its shadow are.
#include "tests/GameCube/GXBackEndTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "tests/support/SampleDataEngine.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
constexpr int kWidth = 640, kHeight = 480;

// The screen rectangle holding every pixel in which two frames differ; empty when none does.
struct PixelBox
{
    // Starts inverted, with x0 at the width and x1 at -1, so the first Add sets all four edges to
    // that pixel; x1 < 0 then means no pixel was added.
    int x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;

    bool Empty() const { return x1 < 0; }
    void Add(int x, int y)
    {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    void Add(const PixelBox& b)
    {
        // An empty box is skipped, since adding its corners (kWidth, kHeight) and (-1, -1) would
        // stretch the box over the whole screen.
        if (!b.Empty())
            Add(b.x0, b.y0), Add(b.x1, b.y1);
    }
    // Bounding-box containment only; an empty box is held by any box, even an empty one.
    bool Holds(const PixelBox& b) const { return b.Empty() || (b.x0 >= x0 && b.y0 >= y0 && b.x1 <= x1 && b.y1 <= y1); }
};

// Both buffers are 640 by 480 RGB, three bytes a pixel: pixel (2, 1) starts at byte 3 * (1 * 640 +
// 2) = 1926.
PixelBox Differences(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    PixelBox box;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (!std::equal(&a[size_t(3 * (y * kWidth + x))], &a[size_t(3 * (y * kWidth + x)) + 3],
                            &b[size_t(3 * (y * kWidth + x))]))
                box.Add(x, y);
    return box;
}

class SampleCharacterScene : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Engine.Start((std::filesystem::path(std::getenv("VEK_BINARY_DIR")) / "data").c_str()));
        Skeletons.Init();
        ASSERT_TRUE(Skeletons.LoadAnimProject(nullptr));
    }
    void TearDown() override { m_Engine.Stop(m_hScene); }

    // Draws one frame and copies its RGB bytes out of the host colour buffer before ending the
    // frame, so each call returns its own snapshot.
    std::vector<std::uint8_t> Frame()
    {
        SampleDataEngine::DrawFrame(*m_hScene);
        const std::uint8_t* rgb = GXHostColorBuffer();
        std::vector<std::uint8_t> frame(rgb, rgb + 3 * kWidth * kHeight);
        m_hScene->EndFrame();
        return frame;
    }

    SampleDataEngine m_Engine;
    Handle<Scene> m_hScene;
};
}

TEST_F(SampleCharacterScene, TheCharacterIsDrawnAndItsSwayChangesOnlyItsOwnPixels)
{
    // The level is built without the character first, so the empty frame shows exactly what adding
    // the character changes.
    m_hScene = SampleLevel::Build();
    ASSERT_TRUE(m_hScene.IsValid());
    const std::vector<std::uint8_t> empty = Frame();
    SampleLevel::Builder level;
    level.m_hScene = m_hScene;
    SampleLevel::AddCharacter(level);
    const std::vector<std::uint8_t> standing = Frame();
    const PixelBox atRest = Differences(empty, standing);
    ASSERT_FALSE(atRest.Empty()) << "the character is drawn";

    // Half the idle loop later the body has swayed out.
    for (int step = 0; step < 15; ++step)
        m_hScene->AnimateMicrostep(0.05f, step == 0, true);
    // Fifteen microsteps of 0.05 advance 0.75 time units; only the first passes true as its second
    // argument.
    const std::vector<std::uint8_t> swayed = Frame();
    const PixelBox moved = Differences(standing, swayed);
    EXPECT_FALSE(moved.Empty()) << "the sway moves the character";
    // The union of what the character changes at rest and when swayed; the sway's own differences
    // must fall inside it.
    PixelBox character = atRest;
    character.Add(Differences(empty, swayed));
    EXPECT_TRUE(character.Holds(moved)) << "nothing else changes";
}

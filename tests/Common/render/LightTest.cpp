// The light object: defaults and its skeleton, derived values, the level record of every version,
// the animation of its values, its shadow ray and its flare.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "Common/anim/Skeleton.h"
#include "Common/render/Light.h"
#include "Common/render/MaterialState.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Transformer.h"
#include "Common/resource/ResourceSystem.h"
#include "tests/Common/anim/AnimationTestSupport.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/math/MathTestSupport.h"
#include "tests/support/RecordingRasterBackEnd.h"

namespace
{
using L = Light;
// Every archive these tests write or open uses this tag.
constexpr u32 kMagic = ArchiveMagic("LITE");

// Scene links that record what a light asks and answer with a fixed blocking.
struct RecordingLinks : LightSceneLinks
{
    // The overrides are const, so the recorded lists are mutable; each call appends the light or
    // the queried points in order.
    void AddToRoot(Light& light) const override { added.push_back(&light); }
    void DelFromRoot(Light& light, u32) const override { removed.push_back(&light); }
    bool FlareBlocked(Light&, const Vector3& to) const override
    {
        flareTests.push_back(to);
        // One answer, blocked, serves both flare and shadow queries, so a test sets it before
        // rendering or casting.
        return blocked;
    }
    bool ShadowBlocked(Light&, const Vector3& start, const Vector3& ray) const override
    {
        rays.push_back({start, ray});
        return blocked;
    }
    mutable std::vector<Light*> added, removed;
    mutable std::vector<Vector3> flareTests;
    mutable std::vector<std::pair<Vector3, Vector3>> rays;
    bool blocked = true;
};

// The fixture installs the recording links for the light under test and puts back whatever links
// were installed before.
class LightTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        G_ResourceDirectory.Init();
        G_ResourceDirectory.NewResourceTree(CLASS_MATERIAL, "Materials", 0);
        // Install returns the previous links, which TearDown restores.
        m_pOldLinks = LightSceneLinks::Install(&links);
    }
    void TearDown() override
    {
        LightSceneLinks::Install(m_pOldLinks);
        // Skeletons is global and tests resize it, so it is freed before the next test.
        Skeletons.Free();
        G_ResourceDirectory.Terminate();
    }

    // Unlike the setup tests, Make here sets only the flags and does not call Update.
    static Handle<Light> Make(u32 flags)
    {
        Handle<Light> light = BaseObject::Construct<Light>();
        light->flags.m_dwFlags = flags;
        return light;
    }

    // Skeleton 0 serves lights: three bones.
    static void LightSkeleton()
    {
        // Skeleton 0 becomes the one light-class skeleton; LightAnimation then adds its animation.
        ASSERT_TRUE(Skeletons.Resize(1));
        Skeleton& s = Skeletons[0];
        s.m_dwClassID = CLASS_LIGHT;
        ASSERT_TRUE(s.Bones.Allocate(3));
    }

    RecordingLinks links;
    const LightSceneLinks* m_pOldLinks = nullptr;
};

TEST_F(LightTest, WithoutASkeletonALightWaitsForOneAndAdoptsItsBones)
{
    const Handle<Light> light = BaseObject::Construct<Light>();
    // A new light is directional and has NoSkeleton, since no skeletons are loaded yet, so it
    // falls back to skeleton 0 and 2 matrices.
    EXPECT_EQ(light->flags.m_dwFlags, u32(L::Directional | L::NoSkeleton));
    EXPECT_EQ(light->mSkel, 0);
    EXPECT_EQ(light->MatrixCount(), 2);
    EXPECT_EQ(light->colour.x, 1.0f);
    EXPECT_EQ(light->rangeEnd, 1000.0f);
    EXPECT_NEAR(light->spotOuter, 0.5235988f, 1e-7f);
    EXPECT_EQ(light->flareSize, 100.0f);

    // A skeleton loaded later is adopted at the next update, with one matrix per bone.
    Skeletons.Resize(2);
    Skeletons[1].m_dwClassID = CLASS_LIGHT;
    ASSERT_TRUE(Skeletons[1].Bones.Allocate(5));
    // The next Animate adopts the skeleton: NoSkeleton is cleared and the matrix count follows its
    // 5 bones.
    light->Animate(0.0f);
    EXPECT_FALSE(light->flags.TestFlags(L::NoSkeleton));
    EXPECT_EQ(light->mSkel, 1);
    EXPECT_EQ(light->MatrixCount(), 5);
    // A light constructed after the skeleton is loaded gets its 5 matrices straight away.
    EXPECT_EQ(BaseObject::Construct<Light>()->MatrixCount(), 5);
}

// For ranges: 10 to 30 gives rangeRecip 1/(30-10) = 0.05, rangeEndRecip 1/30 and rangeStartRecip
// 1/10. An empty span or a zero end gives 1000 where a division by 0 would be. A cone of 0.5 to
// 1.0 gives spotRecip 1/(1.0-0.5) = 2. A beam keeps its radii, 5 to 10, giving 0.2, 0.1 and 0.2. A
// spread of 0.0005 gives spotRecip 1000 rather than 2000, while spotOuterRecip is 2000.
TEST_F(LightTest, DerivedValues)
{
    struct Case
    {
        const char* name;
        u32 flags;
        float rangeStart, rangeEnd, spotInner, spotOuter;
        float rangeRecip, rangeEndRecip, rangeStartRecip, spotRecip, spotOuterRecip, spotInnerRecip;
        float innerCos, outerCos; // 7 where a directional light leaves them
    } cases[] = {
        {"range", L::Range, 10, 30, 0, 0, 0.05f, 1.0f / 30, 0.1f, 0, 0, 0, 7, 7},
        {"empty range span", L::Range, 20, 20, 0, 0, 1000, 0.05f, 0.05f, 0, 0, 0, 7, 7},
        {"range ending at 0", L::Range, 0, 0, 0, 0, 1000, 1000, 1000, 0, 0, 0, 7, 7},
        {"cone", L::Spot | L::Positional, 0, 0, 0.5f, 1.0f, 0, 0, 0, 2, 1, 2, std::cos(0.5f), std::cos(1.0f)},
        {"beam keeps its radii", L::Spot, 0, 0, 5, 10, 0, 0, 0, 0.2f, 0.1f, 0.2f, 7, 7},
        {"narrow beam", L::Spot, 0, 0, 0, 0.0005f, 0, 0, 0, 1000, 2000, 1000, 7, 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Handle<Light> light = Make(c.flags);
        light->rangeStart = c.rangeStart;
        light->rangeEnd = c.rangeEnd;
        light->spotInner = c.spotInner;
        light->spotOuter = c.spotOuter;
        // 7 cannot be a cosine, so a value left at 7 shows that Update did not compute cosines, as
        // for every light that is not a positional spot.
        light->spotInnerCos = light->spotOuterCos = 7;
        light->Update();
        // Range reciprocals are checked only for Range lights and spot reciprocals only for Spot
        // lights; the cosines are checked in every case.
        if (c.flags & L::Range)
        {
            EXPECT_NEAR(light->rangeRecip, c.rangeRecip, 1e-6f);
            EXPECT_NEAR(light->rangeEndRecip, c.rangeEndRecip, 1e-6f);
            EXPECT_NEAR(light->rangeStartRecip, c.rangeStartRecip, 1e-6f);
        }
        if (c.flags & L::Spot)
        {
            EXPECT_NEAR(light->spotRecip, c.spotRecip, 1e-3f);
            EXPECT_NEAR(light->spotOuterRecip, c.spotOuterRecip, 1e-3f);
            EXPECT_NEAR(light->spotInnerRecip, c.spotInnerRecip, 1e-3f);
        }
        EXPECT_NEAR(light->spotInnerCos, c.innerCos, 1e-6f);
        EXPECT_NEAR(light->spotOuterCos, c.outerCos, 1e-6f);
    }
}

// ---- Records ----

// A light with every stored field set apart from its defaults.
Handle<Light> Sample()
{
    Handle<Light> light = BaseObject::Construct<Light>();
    // Every field differs from its default. flareAlpha and flareCheck are running flare state,
    // which reading is expected to reset.
    light->flags.m_dwFlags = L::Range | L::Spot | L::Positional | L::Flare | L::FlareOccluded | L::OldLevelBit;
    light->colour = Vector3(0.25f, 0.5f, 0.75f);
    light->intensity = 2.0f;
    light->rangeStart = 5.0f;
    light->rangeEnd = 50.0f;
    light->spotInner = 0.25f;
    light->spotOuter = 0.75f;
    light->flareSize = 40.0f;
    light->flareMaxAlpha = 0.5f;
    light->flareMat = G_ResourceDirectory.Add(CLASS_MATERIAL, "flare.mat");
    light->m_BasePose = Pose(Vector3(1, 2, 3), Quat(0, 0, 0, 1));
    light->flareAlpha = 0.7f;
    light->flareCheck = 4;
    return light;
}

Handle<Light> RoundTrip(Light& light, u16 version)
{
    // The light record is written and read at the given version.
    const u16 versions[] = {version, 0};
    const Bytes bytes = WriteArchive(0, kMagic, versions, [&](Archive& ar) { light.Serialize(ar); });
    Handle<Light> copy = BaseObject::Construct<Light>();
    MemoryReader reader(bytes);
    EXPECT_TRUE(reader.Open(0, kMagic, versions));
    // The copy is a freshly constructed light, so every field the version does not store keeps its
    // default.
    copy->Serialize(*reader);
    EXPECT_FALSE(reader->IsFailed());
    return copy;
}

// Written and read at a version, a light keeps what that version stores; reading restarts the
// flare's fade and derives the reciprocals.
TEST_F(LightTest, RecordsRoundTripAtEachVersion)
{
    // Version 182 keeps all flags, the flare material, flare size and flareMaxAlpha. Version 101
    // keeps the flare parts but reads flareMaxAlpha as 1. Version 92 and older drop the flare and
    // OldLevelBit bits, the material and the size, which falls back to 100.
    struct Case
    {
        u16 version;
        u32 flags;        // after reading
        bool flare;       // materials and flare size kept
        float maxAlpha;
    } cases[] = {
        {182, L::Range | L::Spot | L::Positional | L::Flare | L::FlareOccluded | L::OldLevelBit, true, 0.5f},
        {101, L::Range | L::Spot | L::Positional | L::Flare | L::FlareOccluded | L::OldLevelBit, true, 1.0f},
        {92, L::Range | L::Spot | L::Positional, false, 1.0f},
        {56, L::Range | L::Spot | L::Positional, false, 1.0f},
        {13, L::Range | L::Spot | L::Positional, false, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        const Handle<Light> light = Sample();
        // Each version round-trips its own copy of a fresh Sample light.
        const Handle<Light> copy = RoundTrip(*light, c.version);
        EXPECT_EQ(copy->flags.m_dwFlags, c.flags);
        mathtest::ExpectNear(copy->colour, light->colour);
        EXPECT_EQ(copy->intensity, 2.0f);
        EXPECT_EQ(copy->rangeStart, 5.0f);
        EXPECT_EQ(copy->rangeEnd, 50.0f);
        EXPECT_EQ(copy->spotOuter, 0.75f);
        EXPECT_EQ(copy->flareMat.IsValid(), c.flare);
        EXPECT_EQ(copy->flareSize, c.flare ? 40.0f : 100.0f);
        EXPECT_EQ(copy->flareMaxAlpha, c.maxAlpha);
        EXPECT_EQ(copy->flareAlpha, 0.0f);
        EXPECT_EQ(copy->flareCheck, 0);
        // The reciprocal is derived on reading: 1 / (50 - 5) = 1/45, and the cone's outer cosine
        // comes from spotOuter 0.75.
        EXPECT_NEAR(copy->rangeRecip, 1.0f / 45.0f, 1e-7f);
        EXPECT_NEAR(copy->spotOuterCos, std::cos(0.75f), 1e-6f);
        // The pose round-trips at every version: the position (1, 2, 3) and a forward of (0, -1,
        // 0) from the quaternion (0, 0, 0, 1).
        mathtest::ExpectNear(copy->Position(), Vector3(1, 2, 3));
        mathtest::ExpectNear(copy->Forward(), Vector3(0, -1, 0));
    }
}

// Records before version 57 carry the light's placement as a position and a direction; before 14
// the kind is a word of its own.
TEST_F(LightTest, OldRecordsMadeByHand)
{
    // Each record is built by hand at an old version, with an optional kind word, the flags, and
    // fourteen floats.
    struct Case
    {
        const char* name;
        u16 version;
        u32 word, flags;
        u32 expected;
    } cases[] = {
        {"positional word", 13, 1, L::Range, L::Range | L::Positional},
        {"directional word", 13, 0, L::Range, L::Range | L::Directional},
        {"flare bits dropped", 56, 0, L::Positional | L::Flare | L::FlareOccluded | L::Shadowed | L::OldLevelBit,
         L::Positional},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const u16 versions[] = {c.version, 0};
        const Bytes bytes = WriteArchive(0, kMagic, versions, [&](Archive& ar) {
            u32 word = c.word, flags = c.flags;
            // Only records before version 14 carry the kind word, and then ahead of the flags; 1
            // reads as positional and 0 as directional.
            if (c.version < 14)
                ar.Serialize(word);
            ar.Serialize(flags);
            // In order, as the checks bear out: colour (0.5, 0.5, 0.5), intensity 3, rangeStart 0,
            // rangeEnd 100, position (7, 8, 9), direction (1, 0, 0), spotInner 0.1 and spotOuter
            // 0.2.
            f32 values[] = {0.5f, 0.5f, 0.5f, 3.0f, 0.0f, 100.0f, 7, 8, 9, 1, 0, 0, 0.1f, 0.2f};
            // The floats are written as an array of 4-byte elements, with the count taken from the
            // array.
            ar.Serialize(values, 4, u32(std::size(values)));
        });
        const Handle<Light> light = BaseObject::Construct<Light>();
        MemoryReader reader(bytes);
        ASSERT_TRUE(reader.Open(0, kMagic, versions));
        light->Serialize(*reader);
        EXPECT_FALSE(reader->IsFailed());
        // At version 56 the flare, occlusion, shadow and OldLevelBit bits are dropped, keeping
        // only Positional.
        EXPECT_EQ(light->flags.m_dwFlags, c.expected);
        EXPECT_EQ(light->intensity, 3.0f);
        EXPECT_EQ(light->rangeEnd, 100.0f);
        EXPECT_EQ(light->spotInner, 0.1f);
        EXPECT_EQ(light->spotOuter, 0.2f);
        mathtest::ExpectNear(light->Position(), Vector3(7, 8, 9));
        mathtest::ExpectNear(light->Forward(), Vector3(1, 0, 0)); // the stored direction
    }
}

// ---- Animation ----

// A light animation of the given tracks (kind, bone, constant value), 3 seconds long, at index 0
// of skeleton 0.
using Tracks = std::vector<std::tuple<u8, u32, float>>;
// The animation holds one track per tuple. Colour tracks store the vector (value, value/2, 2 x
// value), so 0.4 gives (0.4, 0.2, 0.8); other tracks store the single value.
void LightAnimation(const Tracks& tracks)
{
    using namespace animtest;
    // The track count is written ahead of the tracks.
    Rec body = AnimHead(16).U32(0).U32(0).S16(s16(tracks.size()));
    for (const auto& [kind, bone, value] : tracks)
    {
        if (kind == DOFKind::kColour)
            body.Append(TrackHead(bone, kind, Track::KEY_VECTOR_CONSTANT)).U16(1).F32s({value, value / 2, 2 * value});
        else
            body.Append(TrackHead(bone, kind, Track::KEY_FLOAT_CONSTANT)).F32(value);
    }
    auto* anim = new Animation;
    ASSERT_TRUE(Skeletons[0].Animations.Allocate(1));
    Skeletons[0].Animations[0] = ResourceHandle(anim);
    // NotLoadable marks the hand-built animation, which has no file behind it.
    anim->m_Flags.SetFlags(Resource::NotLoadable);
    // Exactly requires the reader to consume the whole chunk.
    EXPECT_TRUE(Exactly(ReadAnimation(*anim, AnimChunk(16, body))));
}

// Each case builds skeleton 0 and its animation, runs three updates of a sixtieth of a second and
// compares the light's flags and values. The default colour of 1 is clamped to 0.998. A colour
// track of 2.0 gives (2, 1, 4), clamped to 0.998 on each channel. An outer-cone track of 60 on a
// positional light is read as degrees, 1.0471976 radians, and adds Spot. On a beam, 3 and 6 are
// kept as given. The intensity track adds IntensityAnimated, and the range tracks add Range with 2
// and 20.
TEST_F(LightTest, AnimationDrivesTheValuesOfTheTypeBone)
{
    struct Case
    {
        const char* name;
        u32 flags;
        Tracks tracks;
        u32 expectedFlags;
        Vector3 colour;
        float intensity, spotInner, spotOuter, rangeStart, rangeEnd;
    } cases[] = {
        // The colour is clamped at every update, driven or not. A positional spot with a colour
        // track only keeps its cone, update after update.
        {"colour only", L::Positional | L::Spot, {{6, 1, 0.4f}}, L::Positional | L::Spot, {0.4f, 0.2f, 0.8f}, 1, 0.1f,
         0.2f, 0, 1000},
        {"positional cone in degrees", L::Positional, {{8, 1, 30.0f}, {9, 2, 60.0f}}, L::Positional | L::Spot,
         {0.998f, 0.998f, 0.998f}, 1, 0.1f, 1.0471976f, 0, 1000},
        {"beam radii as they are", 0, {{8, 0, 3.0f}, {9, 0, 6.0f}}, L::Directional | L::Spot, {0.998f, 0.998f, 0.998f}, 1, 3.0f, 6.0f,
         0, 1000},
        {"intensity and range", 0, {{7, 0, 0.5f}, {10, 0, 2.0f}, {11, 0, 20.0f}},
         L::Directional | L::IntensityAnimated | L::Range, {0.998f, 0.998f, 0.998f}, 0.5f, 0.1f, 0.2f, 2, 20},
        // Bone 0 says directional, but a positional light never becomes both.
        {"positional stays positional", L::Positional, {{7, 0, 0.25f}}, L::Positional | L::IntensityAnimated,
         {0.998f, 0.998f, 0.998f}, 0.25f, 0.1f, 0.2f, 0, 1000},
        {"bright colour clamped", 0, {{6, 0, 2.0f}}, L::Directional, {0.998f, 0.998f, 0.998f}, 1, 0.1f, 0.2f, 0, 1000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LightSkeleton();
        LightAnimation(c.tracks);
        const Handle<Light> light = Make(c.flags);
        light->spotInner = 0.1f;
        light->spotOuter = 0.2f;
        // mAnim 0 selects the animation LightAnimation stored at index 0 of skeleton 0.
        light->mMajorAnim.mAnim = 0;
        for (int step = 0; step < 3; ++step)
            light->Animate(1.0f / 60.0f);
        EXPECT_EQ(light->flags.m_dwFlags, c.expectedFlags);
        mathtest::ExpectNear(light->colour, c.colour);
        EXPECT_NEAR(light->intensity, c.intensity, 1e-6f);
        EXPECT_NEAR(light->spotInner, c.spotInner, 1e-6f);
        EXPECT_NEAR(light->spotOuter, c.spotOuter, 1e-6f);
        EXPECT_EQ(light->rangeStart, c.rangeStart);
        EXPECT_EQ(light->rangeEnd, c.rangeEnd);
        // The skeleton is freed after each case so the next case's LightSkeleton and
        // LightAnimation start from nothing.
        Skeletons.Free();
    }
}

TEST_F(LightTest, ALightOfAnotherSkeletonClassIsNotAnimated)
{
    LightSkeleton();
    LightAnimation({{7, 0, 0.5f}});
    const Handle<Light> light = Make(0);
    // Changing the class after the animation is built makes the skeleton no longer a light
    // skeleton; the intensity track is then ignored, and not even Directional is added to the
    // flags.
    Skeletons[0].m_dwClassID = 1000;
    light->mMajorAnim.mAnim = 0;
    light->Animate(0.1f);
    EXPECT_EQ(light->intensity, 1.0f);
    EXPECT_EQ(light->flags.m_dwFlags, 0u);
}

// ---- Scene, bounds and shadow rays ----

TEST_F(LightTest, BoundsRegistrationAndDestruction)
{
    const Handle<Light> light = Make(L::Positional);
    light->m_BasePose.Pos = Vector3(4, 5, 6);
    // A light's bounds are the single point of its position.
    const AxisAlignedBoundingBox box = light->CalculateBounds();
    mathtest::ExpectNear(box.m_vecMin, Vector3(4, 5, 6));
    mathtest::ExpectNear(box.m_vecMax, Vector3(4, 5, 6));
    // Adding to and removing from the scene go only through the installed links, once each.
    light->SceneAdd();
    light->SceneDel();
    EXPECT_EQ(links.added, std::vector<Light*>{light.Ptr()});
    EXPECT_EQ(links.removed, std::vector<Light*>{light.Ptr()});
    // Both material handles refer to the same material, and Destroy releases each.
    light->flareMat = light->projectionMat = G_ResourceDirectory.Add(CLASS_MATERIAL, "flare.mat");
    light->Destroy();
    EXPECT_TRUE(light->flareMat.IsNull());
    EXPECT_TRUE(light->projectionMat.IsNull());
}

// A light at (0, 10, 0) shining down: rays from a point towards it, or back along its axis for a
// directional light, which lights nothing behind its plane unless it reaches behind it.
TEST_F(LightTest, ShadowRays)
{
    // ShadowAttenuate returns the links' answer, here always blocked, so its result equals whether
    // a ray was asked for. A positional light casts from the point to the light: (0, 10, 0) - (3,
    // 0, 4) = (-3, 10, -4). A directional light casts back along its axis, as far as the point
    // lies from the light's plane at y = 10. A point above that plane gets no ray, unless
    // RangeBehind gives a fixed 100000.
    struct Case
    {
        const char* name;
        u32 flags;
        Vector3 point;
        bool asked;
        Vector3 ray;
    } cases[] = {
        {"positional", L::Positional, {3, 0, 4}, true, {-3, 10, -4}},
        {"directional in front", L::Directional, {3, 0, 4}, true, {0, 10, 0}},
        {"directional behind", L::Directional, {3, 12, 4}, false, {}},
        {"directional reaching behind", L::Directional | L::RangeBehind, {3, 12, 4}, true, {0, 100000, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        links.rays.clear();
        const Handle<Light> light = Make(c.flags);
        light->m_BasePose.Pos = Vector3(0, 10, 0);
        EXPECT_EQ(light->ShadowAttenuate(c.point), c.asked);
        ASSERT_EQ(links.rays.size(), c.asked ? 1u : 0u);
        if (!c.asked)
            continue;
        mathtest::ExpectNear(links.rays[0].first, c.point);
        mathtest::ExpectNear(links.rays[0].second, c.ray, 1e-2f);
    }
    // With no links installed the light is in no scene, and ShadowAttenuate answers false.
    LightSceneLinks::Install(nullptr);
    EXPECT_FALSE(Make(L::Positional)->ShadowAttenuate(Vector3::Zero)) << "in no scene";
}

// ---- Flare ----

class FlareTest : public LightTest
{
protected:
    void SetUp() override
    {
        // The base fixture's set-up runs first and its tear-down last, so the links and resources
        // bracket the renderer state the flare draws with.
        LightTest::SetUp();
        RasterBackEnd::Install(&backEnd);
        RendererSupport::Init(0, 640, 480);
        Transformer::Init();
    }
    void TearDown() override
    {
        Transformer::Terminate();
        RendererSupport::Terminate();
        RasterBackEnd::Install(nullptr);
        LightTest::TearDown();
    }
    RecordingRasterBackEnd backEnd;
};

// The flare fades in by a tenth of its largest alpha a frame up to 0.998 at most, fades out while
// occluded, and is tested for occlusion every eleventh frame.
TEST_F(FlareTest, FadesAndIsTestedEveryEleventhFrame)
{
    // flareMaxAlpha 2 gives a step of 0.2 a frame: 0.2, 0.4, 0.6 and 0.8 on frames 0 to 3, and 1.0
    // on frame 4, capped at 0.998.
    const Handle<Light> light = Make(L::Positional | L::Flare);
    light->flareMat = G_ResourceDirectory.NewDynamic(CLASS_MATERIAL, nullptr);
    light->flareMaxAlpha = 2.0f;
    light->flareAlpha = 0.0f;
    links.blocked = false;
    std::vector<float> alphas;
    for (int frame = 0; frame < 12; ++frame)
    {
        light->Render();
        alphas.push_back(light->flareAlpha);
    }
    EXPECT_EQ(links.flareTests.size(), 2u) << "frames 0 and 11";
    EXPECT_NEAR(alphas[0], 0.2f, 1e-6f);
    EXPECT_NEAR(alphas[3], 0.8f, 1e-6f);
    EXPECT_EQ(alphas[4], 0.998f);
    EXPECT_EQ(alphas[11], 0.998f);

    links.blocked = true;
    // Setting flareCheck to 0 forces an occlusion test on the next frame, which now reports
    // blocked.
    light->flareCheck = 0;
    light->Render();
    EXPECT_TRUE(light->flags.TestFlags(L::FlareOccluded));
    // Once occluded, the flare fades by the same step: 0.998 - 0.2 = 0.798.
    EXPECT_NEAR(light->flareAlpha, 0.798f, 1e-6f);
    for (int frame = 0; frame < 10; ++frame)
        light->Render();
    // Ten more blocked frames would take it below 0, but it stops at exactly 0.
    EXPECT_EQ(light->flareAlpha, 0.0f);
}

TEST_F(FlareTest, ANegativeAlphaIsNeverTestedOrFaded)
{
    const Handle<Light> light = Make(L::Positional | L::Flare);
    light->flareMat = G_ResourceDirectory.NewDynamic(CLASS_MATERIAL, nullptr);
    // A negative alpha makes Render skip both the occlusion test and the fade.
    light->flareAlpha = -1.0f;
    for (int frame = 0; frame < 12; ++frame)
        light->Render();
    EXPECT_TRUE(links.flareTests.empty());
    EXPECT_EQ(light->flareAlpha, -1.0f);

    // No flare material or no flare bit: nothing at all.
    const Handle<Light> plain = Make(L::Positional | L::Flare);
    plain->flareAlpha = 0.0f;
    plain->Render();
    EXPECT_EQ(plain->flareAlpha, 0.0f);
    EXPECT_TRUE(links.flareTests.empty());
}
}

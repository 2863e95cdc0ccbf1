// Animations loaded as resources from a skeleton's private animation tree.
#include "Common/anim/Animation.h"

#include <initializer_list>
#include <string>

#include "tests/Common/anim/AnimationTestSupport.h"
#include "tests/Common/resource/ResourceTestSupport.h"

using namespace animtest;

namespace
{
// Resource tests with the fixture's skeletons filled before each test and freed after the base
// teardown. HeroTree opens the typed animation tree first and then the hero's private tree below
// it. Put stages a file under the hero's directory, and it must come before disc.Insert, which
// every test calls only after its Puts.
struct AnimationResourceTest : ResourceTest
{
    void SetUp() override
    {
        ResourceTest::SetUp();
        FillSkeletons();
    }
    void TearDown() override
    {
        ResourceTest::TearDown();
        Skeletons.Free();
    }
    // The hero's private tree below the typed animation tree.
    ResourceTree* HeroTree()
    {
        G_ResourceDirectory.NewResourceTree(8006, DataPaths::szAnimationResourceRelativePath, 0x800);
        return G_ResourceDirectory.NewResourceTree(8006, "Graphics\\Entities\\Projects\\Animations\\Hero",
                                                   ResourceTree::Private | 0x30C);
    }
    void Put(const char* name, const Bytes& bytes)
    {
        disc.File(std::string("Graphics/Entities/Projects/Animations/hero/") + name, std::string(bytes.begin(), bytes.end()));
    }
};

// A version-16 animation with one linear position track on bone 1 holding two keys.
const Rec kRun = AnimHead(16).U32(0).U32(0).S16(1).Append(TrackHead(1, DOFKind::kPosition, Track::KEY_VECTOR_LINEAR))
                     .U16(2).F32s({0, 0, 0, 0, 1, 1, 1, 1});
}

TEST_F(AnimationResourceTest, AnAnimationLoadsFromItsSkeletonsTreeAndGivesItsMemoryBack)
{
    Put("run.ani", ChunkBytes(Animation::kMagic, 16, kRun));
    ASSERT_TRUE(disc.Insert());
    ResourceTree* hero = HeroTree();
    ASSERT_NE(hero, nullptr);
    {
        ResourceHandle run = hero->Add("run.ani");
        const Animation* anim = dynamic_cast<const Animation*>(run->Lock());
        ASSERT_NE(anim, nullptr);
        EXPECT_EQ(anim->nTrack, 1);
        EXPECT_EQ(anim->mDuration, 3.0f);
        // While locked, the directory's memory use equals the animation's dynamic part and nothing
        // else.
        EXPECT_EQ(G_ResourceDirectory.Stats(8006).m_dwMemoryUsed, anim->GetSizeof(true) - anim->GetSizeof(false));
        EXPECT_TRUE(Logged("Loaded Animation 'run.ani'"));
    }
    EXPECT_EQ(G_ResourceDirectory.Stats(8006).m_nResourcesLoaded, 0);
    EXPECT_EQ(G_ResourceDirectory.Stats(8006).m_dwMemoryUsed, 0u);
}

TEST_F(AnimationResourceTest, ARefusedChunkHeaderFailsTheLoad)
{
    // Three refusals in order: a chunk of another magic, a chunk version past 16, and an otherwise
    // empty animation naming skeleton index 3.
    Put("mesh.ani", ChunkBytes(ArchiveMagic("gm_e"), 6, kRun));
    Put("future.ani", ChunkBytes(Animation::kMagic, 17, kRun));
    Put("nobody.ani", ChunkBytes(Animation::kMagic, 16, AnimHead(16, 0, 3).U32(0).U32(0).S16(0)));
    ASSERT_TRUE(disc.Insert());
    ResourceTree* hero = HeroTree();
    for (const char* name : {"mesh.ani", "future.ani", "nobody.ani"})
    {
        ResourceHandle h = hero->Add(name);
        EXPECT_EQ(h->Lock(), nullptr) << name;
        EXPECT_TRUE(Logged(std::string("Load failed: Animation '") + name + "'")) << name;
    }
    // The failed loads leave no memory accounted.
    EXPECT_EQ(G_ResourceDirectory.Stats(8006).m_dwMemoryUsed, 0u);
}

namespace
{
// An anchor event on anchor 1 with the flags (1 entry, 2 transition point), version 3.
Rec EntryAnchor(u8 flags, f32 time)
{
    return Rec().U32(EventClassID::kAnchor).U32(3).F32s({time, time, time}).U8(flags).U32(0).U32(1).Zeros(120);
}

// An animation of the hero's with anchor events of the flags, in order.
Bytes AnchoredAnimation(u32 animFlags, std::initializer_list<u8> anchors)
{
    // Anchors are timed 0.5 seconds apart from 0.5 on, in the order given.
    Rec body = AnimHead(16, animFlags).U32(u32(anchors.size()));
    f32 time = 0.0f;
    for (const u8 flags : anchors)
        body.Append(EntryAnchor(flags, time += 0.5f));
    return ChunkBytes(Animation::kMagic, 16, body.U32(anchors.size() ? 1 : 0).S16(0));
}
}

// A state's animation that no transition can enter (an actor enters a loop at any anchor event
// flagged as an entry, any other animation at its first only) loads, but is named in the log: a
// damaged anchor would otherwise only show as the character never taking the state.
TEST_F(AnimationResourceTest, AStatesAnimationThatOffersNoEntryIsNamed)
{
    // Traced cases: loop {2, 0} has no anchor with entry bit 1 and is named. Loop {2, 3} has an
    // entry at its second anchor and is not named. One-shot {2, 1} is named because only its first
    // anchor counts. An animation no state plays is not named, even without any entry.
    constexpr u32 kLoops = Animation::Loops;
    const struct
    {
        const char* what;
        Bytes bytes;
        bool bPlayed; // by state 0
        bool bNamed;
    } cases[] = {
        {"a loop whose anchors are no entries", AnchoredAnimation(kLoops, {2, 0}), true, true},
        {"a loop entered at its second anchor", AnchoredAnimation(kLoops, {2, 3}), true, false},
        {"a one-shot entered at its second anchor only", AnchoredAnimation(0, {2, 1}), true, true},
        {"a one-shot whose every anchor is an entry", AnchoredAnimation(Animation::AllAnchorsEntry, {2, 1}), true, false},
        {"a one-shot entered at its first anchor", AnchoredAnimation(0, {1, 2}), true, false},
        {"an animation without anchors", AnchoredAnimation(0, {}), true, false},
        {"an animation no state plays", AnchoredAnimation(kLoops, {0}), false, false},
    };
    int n = 0;
    for (const auto& c : cases)
        Put(("a" + std::to_string(n++) + ".ani").c_str(), c.bytes);
    ASSERT_TRUE(disc.Insert());
    ResourceTree* hero = HeroTree();
    Skeleton& s = Skeletons[0];
    // One animation slot, one state and one attribute entry. That entry points at animation 0 when
    // the case is played and at -1 otherwise.
    ASSERT_TRUE(s.Animations.Allocate(1) && s.AnimStates.Allocate(1) && s.AnimStates[0].m_aAttribAnims.Allocate(1));
    n = 0;
    for (const auto& c : cases)
    {
        const std::string name = "a" + std::to_string(n++) + ".ani";
        // Each case's file is loaded through the same slot in turn, and the message is counted
        // afresh for each, so it must appear exactly once per load.
        s.Animations[0] = hero->Add(name.c_str());
        s.AnimStates[0].m_aAttribAnims[0].m_nAnim = c.bPlayed ? 0 : -1;
        EXPECT_NE(s.Animations[0]->Lock(), nullptr) << c.what;
        EXPECT_EQ(CountLogged("Animation \\Graphics\\Entities\\Projects\\Animations\\Hero\\" + name +
                              " cannot be entered: its anchor events offer no entry; no transition enters the states "
                              "that play it"),
                  c.bNamed ? 1 : 0)
            << c.what;
    }
    // Releases the slot's handle before TearDown frees the skeletons.
    s.Animations[0] = ResourceHandle();
}

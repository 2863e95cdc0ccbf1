// Animations loaded as resources from a skeleton's private animation tree.
#include "Common/anim/Animation.h"
#include "tests/Common/anim/AnimationTestSupport.h"
#include "tests/Common/resource/ResourceTestSupport.h"

using namespace animtest;

namespace
{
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
        EXPECT_EQ(G_ResourceDirectory.Stats(8006).m_dwMemoryUsed, anim->GetSizeof(true) - anim->GetSizeof(false));
        EXPECT_TRUE(Logged("Loaded Animation 'run.ani'"));
    }
    EXPECT_EQ(G_ResourceDirectory.Stats(8006).m_nResourcesLoaded, 0);
    EXPECT_EQ(G_ResourceDirectory.Stats(8006).m_dwMemoryUsed, 0u);
}

TEST_F(AnimationResourceTest, ARefusedChunkHeaderFailsTheLoad)
{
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
    EXPECT_EQ(G_ResourceDirectory.Stats(8006).m_dwMemoryUsed, 0u);
}

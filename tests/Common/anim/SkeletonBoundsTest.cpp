// The geometry box of a bone, looked up in the models a mesh set hangs on it or its ancestors.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Common/anim/Animation.h"
#include "Common/anim/Skeleton.h"
#include "Common/anim/SkeletonBounds.h"

namespace
{
// Stand-in models: any resource will do, the lookup below knows their boxes by address.
struct Model
{
    ResourceHandle h;
    std::vector<int> anBones; // the bones its bounds list has a box for (box i at x = 10 * bone)
};

class SkeletonBounds : public testing::Test
{
protected:
    // Bone 1 a root, bone 3 its child, bone 5 a child of bone 3; bones 0, 2 and 4 roots.
    void SetUp() override
    {
        s_pTest = this;
        m_pfnPrev = GeometryBoundsLookup::Install(Lookup);
        m_Skeleton.Bones.Allocate(6);
        const s16 anParent[6] = {-1, -1, -1, 1, -1, 3};
        for (s16 i = 0; i < 6; ++i)
            m_Skeleton.Bones[i] = Bone{i, anParent[i], -1, -1, i, 0, Flags16(0), -1};
    }
    void TearDown() override
    {
        GeometryBoundsLookup::Install(m_pfnPrev);
        s_pTest = nullptr;
    }

    static bool Lookup(const ResourceHandle& hModel, int nBone, AxisAlignedBoundingBox& box)
    {
        s_pTest->m_aAsked.emplace_back(s_pTest->IndexOf(hModel), nBone);
        for (const Model& m : s_pTest->m_aModels)
            if (m.h.m_pResource == hModel.m_pResource)
                for (const int b : m.anBones)
                    if (b == nBone)
                    {
                        box = {Vector3(10.0f * f32(b), 0, 0), Vector3(10.0f * f32(b) + 1.0f, 1, 1)};
                        return true;
                    }
        return false;
    }
    int IndexOf(const ResourceHandle& h) const
    {
        for (size_t i = 0; i < m_aModels.size(); ++i)
            if (m_aModels[i].h.m_pResource == h.m_pResource)
                return int(i);
        return -1;
    }

    // A new model (with the boxes of the bones) hangs on the bone at the level-of-detail slot.
    void Hang(s16 nBone, int iLOD, std::vector<int> anBones)
    {
        auto* p = new Animation;
        p->m_Flags.SetFlags(Resource::Dynamic);
        m_aModels.push_back(Model{ResourceHandle(p), std::move(anBones)});
        m_aHung.emplace_back(nBone, iLOD);
        m_Set.MeshDescriptors.Free();
        m_Set.MeshDescriptors.Allocate(int(m_aHung.size()));
        for (size_t i = 0; i < m_aHung.size(); ++i)
        {
            m_Set.MeshDescriptors[int(i)].mBone = m_aHung[i].first;
            m_Set.MeshDescriptors[int(i)].ahGeometryModel[m_aHung[i].second] = m_aModels[i].h;
        }
    }
    bool Find(int nBone, int iLOD = 1) { return m_Skeleton.FindGeometryBounds(m_Set, iLOD, nBone, m_Box); }

    static inline SkeletonBounds* s_pTest = nullptr;
    GeometryBoundsLookup::Lookup m_pfnPrev = nullptr;
    Skeleton m_Skeleton;
    std::vector<Model> m_aModels;
    std::vector<std::pair<s16, int>> m_aHung; // descriptor i: bone and slot of model i
    MeshSet m_Set;
    AxisAlignedBoundingBox m_Box{Vector3(-7.0f), Vector3(-7.0f)}; // untouched unless found
    std::vector<std::pair<int, int>> m_aAsked; // (model, bone) in the order asked
};

typedef std::vector<std::pair<int, int>> Asked;
}

TEST_F(SkeletonBounds, TheSearchClimbsToTheAncestorsAndAsksForTheRequestedBone)
{
    Hang(3, 1, {3});
    Hang(1, 1, {1});
    EXPECT_FALSE(Find(5));
    EXPECT_EQ(m_aAsked, (Asked{{0, 5}, {1, 5}}));
    EXPECT_FLOAT_EQ(m_Box.m_vecMin.x, -7.0f) << "the box is untouched";

    m_aModels[1].anBones.push_back(5);
    m_aAsked.clear();
    EXPECT_TRUE(Find(5));
    EXPECT_EQ(m_aAsked, (Asked{{0, 5}, {1, 5}}));
    EXPECT_FLOAT_EQ(m_Box.m_vecMin.x, 50.0f);
}

TEST_F(SkeletonBounds, OnlyTheFirstDescriptorOfABoneIsTried)
{
    Hang(3, 1, {});
    Hang(3, 1, {3});
    Hang(1, 1, {});
    EXPECT_FALSE(Find(3));
    EXPECT_EQ(m_aAsked, (Asked{{0, 3}, {2, 3}}));
}

TEST_F(SkeletonBounds, AnEmptySlotPassesTheSearchToTheParent)
{
    Hang(5, 2, {5}); // a model at another level
    Hang(3, 1, {5});
    EXPECT_TRUE(Find(5));
    EXPECT_EQ(m_aAsked, (Asked{{1, 5}}));
}

TEST_F(SkeletonBounds, LevelsAndBonesOutsideTheirRangesFindNothing)
{
    Hang(3, 1, {3});
    for (const std::pair<int, int>& c : {std::pair{3, -1}, {3, 4}, {6, 1}, {-1, 1}})
    {
        EXPECT_FALSE(Find(c.first, c.second)) << c.first << " " << c.second;
        EXPECT_TRUE(m_aAsked.empty());
    }
}

TEST_F(SkeletonBounds, AParentChainThatLoopsEnds)
{
    // 5 -> 3 -> 1 -> 5 ...: the climb takes at most one step per bone of the skeleton, so bone
    // 3's model is asked twice in six steps.
    m_Skeleton.Bones[1].Parent = 5;
    Hang(3, 1, {});
    EXPECT_FALSE(Find(5));
    EXPECT_EQ(m_aAsked, (Asked{{0, 5}, {0, 5}}));
}

TEST_F(SkeletonBounds, WithoutALookupNothingIsFound)
{
    Hang(3, 1, {3});
    GeometryBoundsLookup::Install(nullptr);
    EXPECT_FALSE(Find(3));
}

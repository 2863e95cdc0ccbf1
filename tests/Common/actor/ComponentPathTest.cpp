// The path test in a small scene: each stretch blocked and clear, the steps it takes, the path
// boxes swept along a step or standing at its end, a box the skeleton does not have; and the
// record's flag widths and gates.
#include <gtest/gtest.h>

#include <memory>

#include "Common/actor/ComponentPath.h"
#include "Common/anim/Skeleton.h"
#include "tests/Common/actor/ChainTestSupport.h"
#include "tests/Common/anim/AnimTestSupport.h"

namespace pathtest
{
using namespace fightworld;
using namespace animtest;
using CLC = ComponentListContext;

// From the idle into the hop, whose root moves 100 a second along -y: the hop joins at its start
// on the actor's base at the origin and reaches its next anchor event at 0.6, the root then at
// (0, -60, 0) and the contact 50 below it. Stretch A runs from the source's centre (the origin)
// to the joining centre (the origin), B from there to (0, -60, 0), C down towards (0, -60, -50)
// and D on along the hop's velocity for half a second, to (0, -110, 0). One path box, kBoxHalf on
// each side.
constexpr f32 kBoxHalf = 10.0f;

const auto Before = ProbeComponent::Doing;

ComponentPath* Path(u32 flags, int boxB = ComponentPath::kNoBox)
{
    auto* p = new ComponentPath;
    p->m_dwPathFlags = Flags(flags);
    p->m_iBoxB = boxB;
    return p;
}

class PathTest : public ChainTest
{
protected:
    bool BuildSkeleton() override { return BuildIdleAndWalkingHop(kBoxHalf); }
};
} // namespace pathtest

namespace pathtest
{
using P = ComponentPath;

// Each stretch blocked by a slab across it and clear without; a stretch not enabled is not
// tested. C stops short of the contact, so a surface under it does not count.
TEST_F(PathTest, TheStretchesBlockedAndClear)
{
    const auto source50 = [] { return Before([](CLC& clc) { clc.m_FromCP.Pos = Vector3(0.0f, 50.0f, 0.0f); }); };
    struct Case
    {
        const char* what;
        AxisAlignedBoundingBox slab;
        u32 flags;
        bool fromAside; // the source's centre 50 along +y
        bool passes;
    } cases[] = {
        {"nothing in the way", Box3(500, 500, 500, 510, 510, 510), 0xF, true, true},
        {"across A", Box3(-10, 20, -10, 10, 30, 10), P::CHECK_A, true, false},
        {"across A, A not tested", Box3(-10, 20, -10, 10, 30, 10), P::CHECK_B | P::CHECK_C | P::CHECK_D, true, true},
        {"across B", Box3(-10, -40, -10, 10, -30, 10), P::CHECK_B, false, false},
        {"across B, default flags", Box3(-10, -40, -10, 10, -30, 10), 7, false, false},
        {"across B, B not tested", Box3(-10, -40, -10, 10, -30, 10), P::CHECK_A | P::CHECK_C | P::CHECK_D, false, true},
        {"across C", Box3(-10, -70, -40, 10, -50, -30), P::CHECK_C, false, false},
        {"under the contact", Box3(-10, -70, -51, 10, -50, -49), P::CHECK_C, false, true},
        {"across D, beyond the next event", Box3(-10, -100, -10, 10, -90, 10), P::CHECK_D, false, false},
        {"across D, default flags", Box3(-10, -100, -10, 10, -90, 10), 7, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        World({c.slab});
        std::vector<Component*> chain;
        if (c.fromAside)
            chain.push_back(source50());
        chain.push_back(Path(c.flags));
        EXPECT_EQ(Passes(chain), c.passes);
    }
}

// Stretches A and B in steps (each counted among the transition's steps); a wanted cutback
// takes them in one step each, while D keeps its steps.
TEST_F(PathTest, StepsAndTheCutback)
{
    World({});
    const auto steps = [this](f32 fCutback) {
        auto* path = Path(P::CHECK_A | P::CHECK_B | P::CHECK_D);
        path->m_nStepsA = 4;
        path->m_nStepsB = 3;
        path->m_nStepsD = 2;
        u32 nBefore = 0, nAfter = 0;
        auto* before = Before([&](CLC& clc) {
            clc.m_fCBFraction = fCutback;
            nBefore = clc.m_pTC->m_nComponentSteps;
        });
        auto* after = Before([&](CLC& clc) { nAfter = clc.m_pTC->m_nComponentSteps; });
        EXPECT_TRUE(Passes({before, path, after}));
        return nAfter - nBefore - 2; // the path's and the next probe's own steps through the driver
    };
    EXPECT_EQ(steps(1.0f), 4u + 3u + 2u);
    EXPECT_EQ(steps(0.5f), 2u) << "A and B in one step each, unstepped";
}

// The stretch's box swept along the step (its width decides whether a block beside the step is
// met, its up follows the up of the pose stepped to) or standing at the step's end only; a box
// the skeleton does not have rejects the transition.
TEST_F(PathTest, PathBoxes)
{
    struct Case
    {
        const char* what;
        AxisAlignedBoundingBox block;
        Vector3 half;
        u32 flags;
        int box;
        bool passes;
    } cases[] = {
        {"a block beside the step, a narrow box", Box3(15, -40, -5, 25, -30, 5), Vector3(kBoxHalf), P::CHECK_B, 0, true},
        {"a block beside the step, a wide box", Box3(15, -40, -5, 25, -30, 5), Vector3(20.0f), P::CHECK_B, 0, false},
        {"no box", Box3(-5, -40, -5, 5, -30, 5), Vector3(kBoxHalf), P::CHECK_B, P::kNoBox, true},
        {"a tall box meets what is above", Box3(-2, -32, 30, 2, -28, 35), Vector3(5, 10, 40), P::CHECK_B, 0, false},
        {"and not what is aside", Box3(30, -32, -2, 35, -28, 2), Vector3(5, 10, 40), P::CHECK_B, 0, true},
        {"at the poses, mid-step", Box3(15, -40, -5, 25, -30, 5), Vector3(20.0f), P::CHECK_B | P::BOXES_AT_POSES_B, 0, true},
        {"at the poses, at the end", Box3(15, -65, -5, 25, -55, 5), Vector3(20.0f), P::CHECK_B | P::BOXES_AT_POSES_B, 0, false},
        {"a box beyond the skeleton's", Box3(500, 500, 500, 510, 510, 510), Vector3(kBoxHalf), P::CHECK_B, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        World({}, {c.block});
        Skeletons[0].m_aPathBoxSet[0].m_vSize = c.half;
        EXPECT_EQ(Passes({Path(c.flags, c.box)}), c.passes);
    }
}

// A step that climbs sideways (along +x and +z from the origin): the box turned to face the step
// is rolled so that its up lies in the plane of the step and the up of the pose stepped to, not
// twisted about the step.
TEST_F(PathTest, TheSweptBoxIsUprightAlongAClimb)
{
    Skeletons[0].m_aPathBoxSet[0].m_vSize = Vector3(5.0f, 5.0f, 40.0f);
    const Pose from = Pose::I;
    const Pose to(Vector3(100.0f, 0.0f, 100.0f), Quat::I);
    // 35 from the step's middle along the box's up (-x +z, halved), and along y.
    const Vector3 mid(50.0f, 0.0f, 50.0f);
    for (const auto& [at, blocked] : {std::pair{mid + Vector3(-24.75f, 0.0f, 24.75f), true}, std::pair{mid + Vector3(0.0f, 35.0f, 0.0f), false}})
    {
        World({}, {Box3(at.x - 2, at.y - 2, at.z - 2, at.x + 2, at.y + 2, at.z + 2)});
        bool bBlocked = !blocked;
        auto* probe = Before([&](CLC& clc) { bBlocked = ComponentPath().CheckPath(clc, from, to, 0.0f, 0, false, true, Vector3(1.0f)); });
        Passes({probe});
        EXPECT_EQ(bBlocked, blocked) << at.x << "," << at.y << "," << at.z;
    }
}

// The flags are a byte before project version 92, 16 bits to 99 and 32 bits from 100; the steps
// of A come from 53, the steps of D and the boxes from 58. Written at a version, read back alike.
TEST(PathRecords, FlagWidthsAndGates)
{
    const auto base = ComponentBase;
    const auto tail = Rec().U32(2).F32(0.9f).F32(0.25f);
    struct Case
    {
        u16 version;
        Rec rec;
        u32 flags;
        s32 stepsA, stepsD, boxB;
    } cases[] = {
        {52, base(52).U8(0xFF).Append(tail), 0xFF, 1, 1, -1},
        {53, base(53).U8(0x8F).Append(tail).U32(3), 0x8F, 3, 1, -1},
        {58, base(58).U8(0x0F).Append(tail).U32(3).U32(4).U32(0).U32(1).U32(2), 0x0F, 3, 4, 1},
        {92, base(92).U16(0x70F).Append(tail).U32(3).U32(4).U32(0).U32(1).U32(2), 0x70F, 3, 4, 1},
        {100, base(100).U32(0x10070F).Append(tail).U32(3).U32(4).U32(0).U32(1).U32(2), 0x10070F, 3, 4, 1},
    };
    for (const Case& c : cases)
    {
        ComponentPath path;
        EXPECT_TRUE(Exactly(ReadRecord(c.version, c.rec, [&](Archive& ar) { path.Serialize(ar); }))) << c.version;
        EXPECT_EQ(path.m_dwPathFlags.m_dwFlags, c.flags) << c.version;
        EXPECT_EQ(path.m_nStepsB, 2);
        EXPECT_FLOAT_EQ(path.m_fAnchorRayFraction, 0.9f);
        EXPECT_FLOAT_EQ(path.m_fLookAhead, 0.25f);
        EXPECT_EQ(path.m_nStepsA, c.stepsA) << c.version;
        EXPECT_EQ(path.m_nStepsD, c.stepsD) << c.version;
        EXPECT_EQ(path.m_iBoxB, c.boxB) << c.version;
        EXPECT_EQ(WriteChunk(c.version, [&](Archive& ar) { path.Serialize(ar); }), ChunkOf(c.version, c.rec.bytes()))
            << c.version;
    }
}
} // namespace pathtest

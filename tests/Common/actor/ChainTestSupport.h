#pragma once
// The fixture of the tests of single components in a small scene: a skeleton (by default the idle
// and the hop of BuildIdleAndHop), one fighter at the origin facing -y in a world of slabs (which
// stop rays) and blocks (which fill boxes), and its chains run from state 0 into state 1.

#include <gtest/gtest.h>

#include <memory>

#include "tests/Common/actor/FightWorldSupport.h"
#include "tests/Common/anim/AnimTestSupport.h"
#include "tests/support/ProbeComponent.h"

namespace fightworld
{
// The base record of a component at a project version: version byte, flags 15, and from 105 no
// guard.
inline animtest::Rec ComponentBase(u16 v)
{
    animtest::Rec r;
    r.U8(0).U8(15);
    if (v >= 105)
        r.U32(0xFFFFFFFF);
    return r;
}

// Controller map 0 of the skeleton with one zone, a ring of the whole circle from half way out;
// false when it cannot be made.
inline bool AddRingMap(Skeleton& s)
{
    if (!s.m_aControllerMaps.Allocate(1) || !s.m_aControllerMaps[0].m_aZones.Allocate(1))
        return false;
    ControllerMap::Zone& ring = s.m_aControllerMaps[0].m_aZones[0];
    ring.m_fAngle = 0.0f;
    ring.m_fAngleSize = 1.0f;
    ring.m_fRadius = 0.5f;
    ring.m_fRadiusSize = 0.5f;
    return true;
}

class ChainTest : public testing::Test
{
protected:
    static constexpr int kFrom = 0;
    static constexpr int kTarget = 1;

    void SetUp() override
    {
        ASSERT_TRUE(BuildSkeleton());
        World({});
    }
    void TearDown() override
    {
        m_actor = Handle<Fighter>();
        m_pWorld.reset();
        Skeletons.Free();
    }
    // Skeleton 0 of the test.
    virtual bool BuildSkeleton() { return BuildIdleAndHop(); }
    // A new world of the slabs and blocks with the fighter in it; its own bounds lie far above,
    // out of every query.
    void World(std::vector<AxisAlignedBoundingBox> slabs, std::vector<AxisAlignedBoundingBox> blocks = {})
    {
        m_actor = Handle<Fighter>();
        m_pWorld = std::make_unique<FightWorld>();
        m_actor = m_pWorld->AddFighter(Vector3::Zero, 0.0f, kFrom, 1);
        m_actor->m_vLow = m_actor->m_vHigh = Vector3(0.0f, 0.0f, 10000.0f);
        m_actor->ForceValidate();
        for (const auto& s : slabs)
            m_pWorld->AddSlab(s);
        for (const auto& b : blocks)
            m_pWorld->m_World.AddBlock(b, 0);
    }
    // Whether the chain builds an action.
    bool Passes(std::vector<Component*> components)
    {
        return IsBuiltAction(m_chain.Evaluate(*m_actor, std::move(components), kFrom, kTarget));
    }

    std::unique_ptr<FightWorld> m_pWorld;
    Handle<Fighter> m_actor;
    ChainRunner m_chain;
};
} // namespace fightworld

// The flocking grid against the scan of the whole pool: the same neighbours, in pool order, while
// the particles move one by one as an update moves them; and the reach it cannot bound.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Common/math/Random.h"
#include "Common/particles/FlockGrid.h"

namespace
{
// A draw in [lo, hi).
f32 Draw(RandomNumberGenerator& rand, f32 lo, f32 hi)
{
    return lo + (hi - lo) * rand.Float();
}

Vector3 DrawVector(RandomNumberGenerator& rand, f32 half)
{
    return Vector3(Draw(rand, -half, half), Draw(rand, -half, half), Draw(rand, -half, half));
}

// One seeded pool: particles of stages 0 to 2 in a cube of the side, a tenth of them not alive,
// sizes from 0 to 3 (some negative), and now and then one far out or with no finite place.
std::vector<Particle> SeededPool(RandomNumberGenerator& rand, int n, f32 side)
{
    std::vector<Particle> pool(static_cast<size_t>(n));
    for (Particle& p : pool)
    {
        p.m_Flags = u32(rand.GenerateUInt32() % 3) << Particle::STAGE_SHIFT;
        p.m_Flags |= rand.Float() < 0.1f ? Particle::FREE : Particle::ALIVE;
        p.m_fSize = Draw(rand, -0.5f, 3.0f);
        p.m_vPos = DrawVector(rand, side / 2);
        const f32 odd = rand.Float();
        if (odd < 0.01f)
            p.m_vPos.y = INFINITY;
        else if (odd < 0.02f)
            p.m_vPos.z = NAN;
        else if (odd < 0.04f)
            p.m_vPos = p.m_vPos * 1e6f;
    }
    return pool;
}

// The particles that push p, found by scanning the pool in order.
std::vector<s32> Scan(const std::vector<Particle>& pool, const Particle& p, f32 scale)
{
    std::vector<s32> found;
    for (size_t k = 0; k < pool.size(); ++k)
        if (Pushes(p, pool[k], scale))
            found.push_back(s32(k));
    return found;
}

// The next particle's move in a pass: a step of up to a few reaches, now and then a jump far out of
// the first box or to no finite place, or its death.
void MoveOn(RandomNumberGenerator& rand, Particle& p, f32 reach)
{
    const f32 odd = rand.Float();
    if (odd < 0.03f)
        p.m_Flags = (p.m_Flags & ~u32(Particle::ALIVE)) | Particle::FREE;
    else if (odd < 0.05f)
        p.m_vPos = p.m_vPos + DrawVector(rand, 1e5f);
    else if (odd < 0.06f)
        p.m_vPos.x = -INFINITY;
    else
        p.m_vPos = p.m_vPos + DrawVector(rand, 3.0f * reach);
}
}

// Seeded pools, dense and sparse, with the avoidance at several scales; stages 0 and 2 are binned.
// Each particle in pool order is asked for its neighbours, then moves, as an update moves them:
// the grid names the scan's neighbours, in the same order, at every particle.
TEST(FlockGrid, NamesTheScansNeighboursInPoolOrderWhileTheParticlesMove)
{
    const struct
    {
        u32 seed;
        int n;
        f32 side, scale;
    } pools[] = {
        {1, 600, 10.0f, 0.5f}, {2, 600, 10.0f, 2.0f}, {3, 2000, 200.0f, 2.0f},
        {4, 2000, 60.0f, 7.0f}, {5, 400, 0.02f, 0.001f}, {6, 1000, 1000.0f, 40.0f}, {7, 4000, 50.0f, 2.0f},
    };
    constexpr u32 kBinned = 0x5;
    for (const auto& c : pools)
    {
        RandomNumberGenerator rand(c.seed);
        std::vector<Particle> pool = SeededPool(rand, c.n, c.side);
        FlockGrid grid;
        ASSERT_TRUE(grid.Build(pool.data(), c.n, kBinned, c.scale)) << c.seed;
        int asked = 0, pushed = 0;
        for (int k = 0; k < c.n; ++k)
        {
            Particle& p = pool[size_t(k)];
            if (!p.IsAlive())
                continue;
            ASSERT_EQ(grid.Covers(p), p.Stage() != 1) << c.seed << " " << k;
            if (grid.Covers(p))
            {
                const std::vector<s32> expected = Scan(pool, p, c.scale);
                ASSERT_EQ(grid.PushingOn(p), expected) << c.seed << " " << k;
                ++asked;
                pushed += int(expected.size());
            }
            MoveOn(rand, p, 3.0f * c.scale);
            grid.Moved(k);
        }
        EXPECT_GT(asked, c.n / 2) << c.seed;
        EXPECT_GT(pushed, 0) << c.seed << ": the pool has neighbours";
    }
}

// A size whose reach squared overflows puts every particle within the reach of it: the grid
// declines, and the update scans the pool.
TEST(FlockGrid, DeclinesAReachWithoutLimit)
{
    std::vector<Particle> pool(4);
    for (size_t k = 0; k < pool.size(); ++k)
    {
        pool[k].m_Flags = Particle::ALIVE;
        pool[k].m_fSize = 1.0f;
        pool[k].m_vPos = Vector3(f32(k) * 1e10f, 0, 0);
    }
    FlockGrid grid;
    EXPECT_TRUE(grid.Build(pool.data(), 4, 0x1, 2.0f));
    pool[2].m_fSize = 1e20f;
    EXPECT_FALSE(grid.Build(pool.data(), 4, 0x1, 2.0f));
    EXPECT_FALSE(grid.Covers(pool[0]));
}

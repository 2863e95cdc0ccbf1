// The secondary-physics step of a 16 x 16 sheet hanging from its top row over two capsules,
// against a plain step over flat arrays doing the same arithmetic in the same order (gravity,
// capsule repulsion, explicit Euler, expulsion, level-ordered relaxation of the separating
// springs, expulsion, corrections into velocity). Both sides are run side by side first and must
// end at the same positions; then each step is timed, and so is a reset (rest positions, the
// relaxation and its 20 settling steps), the spike a warp or a first draw costs.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "Common/math/PhysicalConstants.h"
#include "tests/Common/geometry/SecondaryRig.h"

using namespace sctest;

namespace
{
constexpr int kSide = 16;
constexpr f32 kSpacing = 2.0f;
constexpr f32 kDt = 0.01f;
constexpr u16 kVertical = kSide;       // springs per level: one down to each particle of the row ...
constexpr u16 kPerLevel = kSide + kSide - 1; // ... and one across between neighbours

int Index(int row, int col)
{
    return row * kSide + col;
}

struct Capsule
{
    Vector3 a, b;
    f32 r, m, s;
};
const Capsule kCapsules[2] = {{{-20, 3, -10}, {20, 3, -10}, 4.0f, 2.0f, 20.0f},
                              {{-10, -5, -20}, {10, -5, -26}, 3.0f, 2.0f, 20.0f}};

// The sheet: row 0 fixed on the bone, every spring a separating spring of rest length kSpacing,
// row r the relaxation level r.
SecondaryBlockBytes Sheet()
{
    SecondaryBlockBytes b;
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c)
            b.Particle(r ? kCollide : kFixed, {(f32(c) - 7.5f) * kSpacing, 0.0f, -f32(r) * kSpacing}, 0, u8(r));
    b.SpringType(SecondarySpringType::SEPARATING, 1.0f);
    std::vector<u16> levels = {0};
    for (int r = 1; r < kSide; ++r)
    {
        for (int c = 0; c < kSide; ++c)
            b.Spring(0, u16(Index(r - 1, c)), u16(Index(r, c)), kSpacing);
        for (int c = 0; c + 1 < kSide; ++c)
            b.Spring(0, u16(Index(r, c)), u16(Index(r, c + 1)), kSpacing);
        levels.push_back(u16(r * kPerLevel));
    }
    for (const Capsule& k : kCapsules)
        b.Collision(SecondaryCollision::CYLINDER, k.s, k.r, k.m, {FootingLocal(0, k.a), FootingLocal(0, k.b)});
    b.Mesh(0, 0, kSide, kSide, 1, levels);
    return b;
}

// The plain step over flat arrays, owner at rest at the origin.
struct PlainSheet
{
    struct Spring
    {
        int a, b;
        f32 rest;
    };
    std::vector<Vector3> P, V, F, saved;
    std::vector<int> level;
    std::vector<Spring> springs;
    Vector3 ends[2][2];
    f32 mass = 0.005f, damping = 0.1f, gravityFactor = 1.0f;
    int iterations = 10;

    PlainSheet()
    {
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c)
                level.push_back(r);
        for (int r = 1; r < kSide; ++r)
        {
            for (int c = 0; c < kSide; ++c)
                springs.push_back({Index(r - 1, c), Index(r, c), kSpacing});
            for (int c = 0; c + 1 < kSide; ++c)
                springs.push_back({Index(r, c), Index(r, c + 1), kSpacing});
        }
        F.resize(level.size());
        saved.resize(level.size());
        for (auto& e : ends)
            e[0] = e[1] = Vector3::Zero;
    }
    bool Fixed(int i) const { return level[i] == 0; }

    // As the sphere around the nearest point of the capsule's axis.
    static bool Trajectory(const Vector3& a, const Vector3& b, const Vector3& pos, f32 range, f32& dist, Vector3& dir)
    {
        const Vector3 axis = b - a;
        const f32 len2 = axis.DotProduct(axis);
        f32 t = len2 > 0.0f ? (pos - a).DotProduct(axis) / len2 : 0.0f;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        dir = pos - (a + axis * t);
        const f32 sq = dir.DotProduct(dir);
        if (!(sq < range * range) || sq == 0.0f)
            return false;
        dist = vek_sqrt(sq);
        dir = dir / dist;
        return true;
    }
    void Expel()
    {
        for (size_t i = 0; i < P.size(); ++i)
            for (int k = 0; k < 2 && !Fixed(int(i)); ++k)
            {
                f32 dist;
                Vector3 dir;
                if (Trajectory(ends[k][0], ends[k][1], P[i], kCapsules[k].r, dist, dir))
                    P[i] += dir * (kCapsules[k].r - dist + 0.5f * kCapsules[k].m);
            }
    }
    bool Relax(int L)
    {
        bool ok = true;
        for (int l = L; l < kSide; ++l)
        {
            for (int s = (l - 1) * kPerLevel; s < l * kPerLevel; ++s)
            {
                const Spring& sp = springs[s];
                const bool lockA = Fixed(sp.a) || level[sp.a] < L, lockB = Fixed(sp.b) || level[sp.b] < L;
                if (lockA && lockB)
                    continue;
                const Vector3 d = P[sp.a] - P[sp.b];
                const f32 r2 = sp.rest * sp.rest;
                f32 f = 0.5f - r2 / (d.DotProduct(d) + r2);
                if (f <= 0.01f)
                    continue;
                f *= 2.0f;
                f32 w = 0.5f;
                if (lockB)
                    w = 1.0f;
                else if (lockA)
                    w = 0.0f;
                else if (level[sp.a] < level[sp.b])
                    w = 0.45f;
                else if (level[sp.b] < level[sp.a])
                    w = 0.55f;
                if (!lockA)
                    P[sp.a] -= d * (f * w);
                if (!lockB)
                    P[sp.b] += d * (f * (1.0f - w));
                ok = false;
            }
            if (l == L && ok)
                return true;
        }
        return ok;
    }
    void Step(f32 dt)
    {
        for (int k = 0; k < 2; ++k)
            for (int e = 0; e < 2; ++e)
            {
                const Vector3 target = e ? kCapsules[k].b : kCapsules[k].a;
                ends[k][e] += (target - ends[k][e]) * 1.0f;
            }
        for (size_t i = 0; i < P.size(); ++i)
        {
            if (Fixed(int(i)))
                continue;
            F[i] = PhysicalConstants::Gravity * (mass * gravityFactor);
            for (int k = 0; k < 2; ++k)
            {
                const Capsule& c = kCapsules[k];
                f32 dist;
                Vector3 dir;
                if (Trajectory(ends[k][0], ends[k][1], P[i], c.r + c.m, dist, dir))
                    F[i] += dist > c.r ? dir * (c.s * (1.0f - (dist - c.r) / c.m)) : dir * c.s;
            }
        }
        for (size_t i = 0; i < P.size(); ++i)
        {
            if (!Fixed(int(i)))
            {
                const Vector3 v = V[i] * (1.0f - damping) + F[i] * (dt / mass);
                auto cut = [](f32 f) { return std::fmax(-10000.0f, std::fmin(10000.0f, f)); };
                V[i] = Vector3(cut(v.x), cut(v.y), cut(v.z));
            }
            P[i] = P[i] + V[i] * dt;
        }
        saved = P;
        Expel();
        for (int L = 1; L < kSide; ++L)
            for (int pass = 0; pass < iterations && !Relax(L); ++pass)
                ;
        Expel();
        for (size_t i = 0; i < P.size(); ++i)
            if (!Fixed(int(i)))
                V[i] += (P[i] - saved[i]) * (1.0f / dt);
    }
};

// The engine's sheet, reset and stepped once; the plain one starting from the same state.
struct Sheets
{
    SecondaryRig rig;
    PlainSheet plain;
    bool bBound = rig.BindBlock(Sheet());

    Sheets()
    {
        if (!bBound)
            return;
        rig.m_hController->PostAnimate(kDt);
        const SecondaryState& s = rig.State();
        plain.P.assign(s.m_pPosition, s.m_pPosition + s.m_nSize);
        plain.V.assign(s.m_pVelocity, s.m_pVelocity + s.m_nSize);
    }
};

Sheets& TheSheets()
{
    static Sheets sheets;
    return sheets;
}

// 200 steps side by side: the largest distance between the two sides' particles.
bool BothSidesAgree()
{
    Sheets& s = TheSheets();
    if (!s.bBound)
    {
        std::printf("the sheet was refused\n");
        return false;
    }
    f32 worst = 0.0f, moved = 0.0f;
    const Vector3 start = s.rig.P(Index(kSide - 1, 0));
    for (int step = 0; step < 200; ++step)
    {
        s.rig.m_hController->PostAnimate(kDt);
        s.plain.Step(kDt);
        for (int i = 0; i < kSide * kSide; ++i)
            worst = std::fmax(worst, (s.rig.P(i) - s.plain.P[i]).Length());
    }
    moved = (s.rig.P(Index(kSide - 1, 0)) - start).Length();
    std::printf("engine and plain steps agree to %g units over 200 steps (a corner moved %g)\n", double(worst),
                double(moved));
    return worst <= 1e-3f && moved > 0.0f;
}

void EngineStep(benchmark::State& state)
{
    Sheets& s = TheSheets();
    for (auto _ : state)
        s.rig.m_hController->PostAnimate(kDt);
    state.counters["steps/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void PlainStep(benchmark::State& state)
{
    Sheets& s = TheSheets();
    for (auto _ : state)
    {
        s.plain.Step(kDt);
        benchmark::DoNotOptimize(s.plain.P.data());
    }
    state.counters["steps/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void EngineReset(benchmark::State& state)
{
    Sheets& s = TheSheets();
    for (auto _ : state)
        s.rig.Reset();
    state.counters["steps/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!BothSidesAgree())
        return 1;
    benchmark::RegisterBenchmark("sheet_step/engine", EngineStep);
    benchmark::RegisterBenchmark("sheet_step/plain", PlainStep);
    benchmark::RegisterBenchmark("sheet_reset/engine", EngineReset);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

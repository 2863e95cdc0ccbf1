// The water's noise field (Noise::CalcNoise) against the independent, straightforward reference
// implementation of the same classic noise, in ns per sample, on 4,096 positions spread over
// many lattice cells: one sample, and the four-octave sum. Before timing, both give the same
// value, bit for bit, at every position.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Common/water/Noise.h"
#include "bench/ReferenceNoise.h"

namespace
{
constexpr int kSamples = 4096;
constexpr float kPersistence = 0.5f;

std::vector<Vector3> Positions()
{
    std::vector<Vector3> out;
    u32 seed = 124;
    auto next = [&seed] { return f32((seed = seed * 1664525u + 1013904223u) >> 8) / f32(1 << 24); };
    for (int i = 0; i < kSamples; ++i)
        out.push_back(Vector3(next() * 300.0f - 150.0f, next() * 40.0f, next() * 12.0f - 6.0f));
    return out;
}

const ReferenceNoise& Reference()
{
    static const ReferenceNoise s_Reference;
    return s_Reference;
}

f32 EngineSample(const Vector3& p, int octaves)
{
    return octaves > 1 ? Noise::CalcNoise(p, u8(octaves), kPersistence) : Noise::CalcNoise(p);
}

f32 ReferenceSample(const Vector3& p, int octaves)
{
    const float v[3] = {p.x, p.y, p.z};
    return octaves > 1 ? Reference().fractal3(v, octaves, kPersistence) : Reference().noise3(v);
}

// The two agree bit for bit everywhere.
bool SameSamples(const std::vector<Vector3>& positions, int octaves)
{
    for (const Vector3& p : positions)
    {
        const f32 a = EngineSample(p, octaves), b = ReferenceSample(p, octaves);
        if (std::memcmp(&a, &b, sizeof a) != 0)
            return false;
    }
    return true;
}

template <f32 (*Sample)(const Vector3&, int)>
void Run(benchmark::State& state)
{
    Noise::Init(0);
    const int octaves = int(state.range(0));
    const std::vector<Vector3> positions = Positions();
    if (!SameSamples(positions, octaves))
    {
        state.SkipWithError("the noise field and the reference differ");
        return;
    }
    for (auto _ : state)
    {
        f32 sum = 0.0f;
        for (const Vector3& p : positions)
            sum += Sample(p, octaves);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
    state.counters["s per sample"] =
        benchmark::Counter(f64(state.iterations()) * kSamples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
}

void BM_Noise(benchmark::State& state)
{
    Run<EngineSample>(state);
}
BENCHMARK(BM_Noise)->ArgName("octaves")->Arg(1)->Arg(4);

void BM_ReferenceNoise(benchmark::State& state)
{
    Run<ReferenceSample>(state);
}
BENCHMARK(BM_ReferenceNoise)->ArgName("octaves")->Arg(1)->Arg(4);
}

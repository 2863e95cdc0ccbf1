// The water point store's projection of every point (WaterGeometry::PreRenderPass) on 4,000 and
// 30,000 points, against a plain batched 4 x 4 transform of the same positions, laid out in one
// array, into the same projection buffer. Both write equal entries (checked before timing). The
// store's points are real points of their own heap blocks; with the second argument 1 their
// positions are out of date, as a frame's simulation leaves them, so the pass brings each up to
// date first.

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "Common/render/Transformer.h"
#include "Common/water/WaterGeometry.h"
#include "Common/water/WaterPoint.h"

namespace
{
// A store of n points on a wavy grid, their normals up, and a perspective-like projection.
class Pool
{
public:
    explicit Pool(int n)
    {
        u32 seed = 51;
        auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
        for (int i = 0; i < n; ++i)
        {
            auto* point = new WaterPoint(nullptr, Vector3(f32(i % 200), f32(i / 200), 0.01f * f32(next() % 100)), nullptr, nullptr);
            point->m_vNormal = Vector3(0.0f, 0.0f, 1.0f);
            point->m_fHeight = 0.001f * f32(next() % 1000);
            m_Store.AddPoint(point);
        }
        Matrix4& m = Transformer::model2screen;
        const f32 rows[16] = {320.0f, 0.0f, -320.0f, 100.0f, 0.0f, -224.0f, -224.0f, 50.0f,
                              0.0f,   0.0f, 1.001f,  -1.0f, 0.0f, 0.0f,    1.0f,    5.0f};
        std::memcpy(m.a, rows, sizeof rows);
    }
    ~Pool()
    {
        while (m_Store.m_nPoint)
        {
            WaterPoint* p = m_Store.m_pPoint[m_Store.m_nPoint - 1];
            m_Store.RemovePoint(p);
            delete p;
        }
    }
    void MarkDirty()
    {
        for (u16 i = 0; i < m_Store.m_nPoint; ++i)
            m_Store.m_pPoint[i]->SetFlags(WaterPoint::POINT_SIM_POS_DIRTY);
    }
    // The points' simulated positions in one array.
    std::vector<Vector3> Positions()
    {
        std::vector<Vector3> out;
        for (u16 i = 0; i < m_Store.m_nPoint; ++i)
            out.push_back(m_Store.m_pPoint[i]->GetBlendSimPosition());
        return out;
    }

    WaterGeometry m_Store;
};

// The oracle: every position times the model-to-screen matrix, with 1 / w (the largest float
// near w = 0), into the projection buffer.
void PlainTransform(const std::vector<Vector3>& positions)
{
    const Matrix4& m = Transformer::model2screen;
    ProjectedVertex* out = Transformer::projBuff;
    for (const Vector3& p : positions)
    {
        out->x = m.m11 * p.x + m.m12 * p.y + m.m13 * p.z + m.m14;
        out->y = m.m21 * p.x + m.m22 * p.y + m.m23 * p.z + m.m24;
        out->z = m.m31 * p.x + m.m32 * p.y + m.m33 * p.z + m.m34;
        out->w = m.m41 * p.x + m.m42 * p.y + m.m43 * p.z + m.m44;
        out->rhw = std::fabs(out->w) < 1e-5f ? FLT_MAX : 1.0f / out->w;
        ++out;
    }
}

// The two write the same bytes into the buffer.
bool SameOutput(Pool& pool)
{
    const size_t bytes = pool.m_Store.m_nPoint * sizeof(ProjectedVertex);
    pool.MarkDirty();
    pool.m_Store.PreRenderPass();
    std::vector<u8> first(bytes);
    std::memcpy(first.data(), Transformer::projBuff, bytes);
    std::memset(Transformer::projBuff, 0, bytes);
    PlainTransform(pool.Positions());
    return std::memcmp(first.data(), Transformer::projBuff, bytes) == 0;
}

void BM_PreRenderPass(benchmark::State& state)
{
    Pool pool(int(state.range(0)));
    if (!SameOutput(pool))
    {
        state.SkipWithError("the pass and the plain transform project differently");
        return;
    }
    const bool dirty = state.range(1) != 0;
    for (auto _ : state)
    {
        if (dirty)
            pool.MarkDirty();
        pool.m_Store.PreRenderPass();
        benchmark::DoNotOptimize(Transformer::projBuff);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PreRenderPass)->Args({4000, 0})->Args({30000, 0})->Args({4000, 1})->Args({30000, 1});

void BM_PlainTransform(benchmark::State& state)
{
    Pool pool(int(state.range(0)));
    if (!SameOutput(pool))
    {
        state.SkipWithError("the pass and the plain transform project differently");
        return;
    }
    const std::vector<Vector3> positions = pool.Positions();
    for (auto _ : state)
    {
        PlainTransform(positions);
        benchmark::DoNotOptimize(Transformer::projBuff);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainTransform)->Arg(4000)->Arg(30000);
}

BENCHMARK_MAIN();

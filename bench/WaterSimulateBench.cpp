// The surface simulation of every water point (WaterGeometry::Simulate) against a plain
// structure-of-arrays loop computing the same heights: positions in three arrays, a weight array
// per effect, and per effect one pass over the points, then the clamp. Before timing, both give
// every point the same height (within float rounding of the different orders of operations).
//
// On the sample pool, its meshes split three levels down and every point real, under its wave
// and noise; and on a store of 10,000 real points under 1, 4 or 16 effects (waves, rings and
// noise in turn, each reaching every point) whose noise has 1 to 4 octaves.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Common/math/MathFunctions.h"
#include "Common/water/WaterController.h"
#include "Common/water/WaterEffectKinds.h"
#include "Common/water/WaterGeometry.h"
#include "Common/water/WaterMesh.h"
#include "Common/water/WaterNode.h"
#include "Common/water/WaterPlane.h"
#include "Common/water/WaterPoint.h"
#include "Common/water/WaterVolumeBox.h"
#include "bench/ReferenceNoise.h"
#include "bench/WaterBenchSupport.h"

namespace
{
// Gives each wave and ring effect its wave number k = 2π / wavelength inside Add.
constexpr f32 kTwoPi = 2.0f * VEK_PI;
constexpr f32 kStep = 1.0f / 60.0f;

// One effect as the plain loop reads it.
struct PlainEffect
{
    // One of the WaterEffect kinds, which picks the branch of PlainHeights::Add; fields the kind
    // does not use stay zero.
    u8 kind;
    Vector3 centre;
    f32 radius;
    f32 amplitude, length, speed;
    Vector3 direction;
    u8 axis, octaves;
    f32 scale, persistence;
};

// Copies the fields every effect shares, then fills the kind's own fields from whichever data
// class m_pData turns out to be; data of none of the three kinds leaves amplitude, length and
// speed at zero.
PlainEffect Plain(const WaterEffect& e)
{
    // The braced values follow the field order: kind, centre, radius, amplitude, length, speed,
    // direction, axis, octaves, scale, persistence.
    PlainEffect p{e.m_iType, e.GetPose().Pos, e.m_fRadius, 0, 0, 0, Vector3::Zero, 0, 0, 0, 0};
    if (const auto* wave = dynamic_cast<const WaterEffectWaveData*>(e.m_pData))
        p = {p.kind, p.centre, p.radius, wave->m_fAmplitude, wave->m_fWaveLength, wave->m_fSpeed, wave->m_vDirection, 0, 0, 0, 0};
    else if (const auto* ring = dynamic_cast<const WaterEffectRadialData*>(e.m_pData))
        p = {p.kind, p.centre, p.radius, ring->m_fAmplitude, ring->m_fWaveLength, ring->m_fSpeed, Vector3::Zero, 0, 0, 0, 0};
    else if (const auto* noise = dynamic_cast<const WaterEffectNoiseData*>(e.m_pData))
        p = {p.kind, p.centre, p.radius, noise->m_fAmplitude, 0, noise->m_fSpeed, Vector3::Zero, noise->m_iAxis,
             noise->m_iOctaves, noise->m_fScale, noise->m_fPersistence};
    return p;
}

// The plain loop: per effect one pass adding its heights, then one pass clamping.
class PlainHeights
{
public:
    // Builds the three coordinate arrays once, then one weight array per effect, also once, so
    // Compute only reads them. A point's weight falls from 1 at the centre to 0 at the radius:
    // radius 200 and distance 50 give 0.75.
    PlainHeights(const std::vector<Vector3>& positions, const std::vector<bool>& real, std::vector<PlainEffect> effects,
                 f32 amplitude)
        : m_nPoints(positions.size()), m_Effects(std::move(effects)), m_fAmplitude(amplitude), m_Height(m_nPoints)
    {
        for (const Vector3& p : positions)
        {
            m_X.push_back(p.x);
            m_Y.push_back(p.y);
            m_Z.push_back(p.z);
        }
        for (const PlainEffect& e : m_Effects)
        {
            std::vector<f32>& w = m_Weight.emplace_back(m_nPoints, 0.0f);
            for (size_t i = 0; i < m_nPoints; ++i)
            {
                const f32 dx = e.centre.x - m_X[i], dy = e.centre.y - m_Y[i], dz = e.centre.z - m_Z[i];
                const f32 d2 = dx * dx + dy * dy + dz * dz;
                // Virtual points, and points at or beyond the radius, keep weight 0, so this
                // effect adds nothing to them.
                if (real[i] && d2 < e.radius * e.radius)
                    w[i] = 1.0f - std::sqrt(d2) / e.radius;
            }
        }
    }

    // Returns the object's own buffer, which the next call overwrites. Heights start from zero on
    // each call, so results depend only on t.
    const std::vector<f32>& Compute(f32 t)
    {
        std::fill(m_Height.begin(), m_Height.end(), 0.0f);
        for (size_t e = 0; e < m_Effects.size(); ++e)
            Add(m_Effects[e], m_Weight[e].data(), t);
        // Heights still exactly zero skip the clamp. With amplitude 8, a sum of 9.3 becomes 8 and
        // -11 becomes -8.
        for (f32& h : m_Height)
            if (h != 0.0f)
                h = h > m_fAmplitude ? m_fAmplitude : (h < -m_fAmplitude ? -m_fAmplitude : h);
        return m_Height;
    }

private:
    void Add(const PlainEffect& e, const f32* w, f32 t)
    {
        f32* h = m_Height.data();
        const f32 k = kTwoPi / e.length;
        switch (e.kind)
        {
        case WaterEffect::KIND_WAVE:
        {
            // The wave moves along its direction at its speed. Direction (1,0,0), speed 3 and t =
            // 1 give a shift of 3, so a point at x = 10 has along = 7 and, with wavelength 12,
            // height w·A·cos(2π·7/12).
            const Vector3 shift = e.direction * e.speed * t;
            for (size_t i = 0; i < m_nPoints; ++i)
            {
                const f32 along = e.direction.x * (m_X[i] - shift.x) + e.direction.y * (m_Y[i] - shift.y) +
                                  e.direction.z * (m_Z[i] - shift.z);
                h[i] += w[i] * e.amplitude * std::cos(k * along);
            }
            break;
        }
        case WaterEffect::KIND_RADIAL:
            for (size_t i = 0; i < m_nPoints; ++i)
                h[i] += w[i] * e.amplitude * std::cos(k * ((1.0f - w[i]) * e.radius - e.speed * t));
            break;
        case WaterEffect::KIND_NOISE:
            for (size_t i = 0; i < m_nPoints; ++i)
            {
                // Zero weight would zero the sample, so the noise is not evaluated there at all.
                if (w[i] == 0.0f)
                    continue;
                // Time stands in for the coordinate on the chosen axis, so the field drifts along
                // it; an axis of 3 or more leaves all three scaled coordinates.
                float q[3] = {m_X[i] * e.scale, m_Y[i] * e.scale, m_Z[i] * e.scale};
                if (e.axis < 3)
                    q[e.axis] = e.speed * t;
                // More than one octave takes the fractal sum with the effect's persistence,
                // otherwise a single sample, as the noise benchmark's engine call does.
                const f32 n = e.octaves > 1 ? m_Noise.fractal3(q, e.octaves, e.persistence) : m_Noise.noise3(q);
                h[i] += (w[i] * e.amplitude) * n;
            }
            break;
        default:
            break;
        }
    }

    size_t m_nPoints;
    std::vector<f32> m_X, m_Y, m_Z;
    std::vector<PlainEffect> m_Effects;
    // One weight array per effect, at the same index as in m_Effects.
    std::vector<std::vector<f32>> m_Weight;
    f32 m_fAmplitude;
    std::vector<f32> m_Height;
    ReferenceNoise m_Noise;
};

// The store's points as the plain loop takes them.
std::unique_ptr<PlainHeights> PlainOf(const WaterGeometry& store, const WaterVolumeBox& box)
{
    // Points are read in store index order, so h[i] lines up with m_pPoint[i] when heights are
    // compared.
    std::vector<Vector3> positions;
    std::vector<bool> real;
    for (u16 i = 0; i < store.m_nPoint; ++i)
    {
        positions.push_back(store.m_pPoint[i]->m_vPos);
        // A point counts as real when the store does not mark it virtual; only real points get
        // weights.
        real.push_back(!store.m_pPoint[i]->IsVirtual());
    }
    std::vector<PlainEffect> effects;
    for (int e = 0; e < box.EffectCount(); ++e)
        effects.push_back(Plain(*box.Effect(e)));
    // The plain loop takes the effects and amplitude of this one box.
    return std::make_unique<PlainHeights>(positions, real, effects, box.m_fAmplitude);
}

// Both give every point the same height at a few times.
bool SameHeights(WaterGeometry& store, PlainHeights& plain)
{
    // At each time the store and the plain loop may differ by at most 1e-4 times (1 + |h|): for a
    // height of 2 that allows 3e-4.
    for (const f32 t : {0.0f, 1.25f, 7.5f})
    {
        store.Simulate(t);
        const std::vector<f32>& h = plain.Compute(t);
        for (u16 i = 0; i < store.m_nPoint; ++i)
            if (std::fabs(store.m_pPoint[i]->m_fHeight - h[i]) > 1e-4f * (1.0f + std::fabs(h[i])))
                return false;
    }
    return true;
}

// Setup has to provide Store() and Box(). The check runs before timing, so its Simulate calls are
// not measured.
template <class Setup>
void Time(benchmark::State& state, Setup& setup)
{
    WaterGeometry& store = setup.Store();
    const std::unique_ptr<PlainHeights> plain = PlainOf(store, setup.Box());
    if (!SameHeights(store, *plain))
    {
        state.SkipWithError("the store and the plain loop give different heights");
        return;
    }
    // Argument 0 of the benchmark picks the store's Simulate (nonzero) or the plain loop (zero).
    const bool simulate = state.range(0) != 0;
    f32 t = 0.0f;
    for (auto _ : state)
    {
        // Time moves a sixtieth of a second per iteration.
        t += kStep;
        if (simulate)
            store.Simulate(t);
        else
            benchmark::DoNotOptimize(plain->Compute(t).data());
        benchmark::ClobberMemory();
    }
    // Items are points handled, one pass over every point per iteration.
    state.SetItemsProcessed(state.iterations() * store.m_nPoint);
    state.counters["points"] = store.m_nPoint;
}

// ---- The sample pool ----

// The pool's meshes split three levels down, every point faded in.
class SamplePool
{
public:
    // If the level did not load, the pool stays as it is and Ready reports it. Each box's
    // controller renders once before the nodes of levels 0, 1 and 2 are split in turn, and then
    // WaterPoint::iVirtualMax simulate steps run.
    SamplePool()
    {
        if (!m_Level.Ready())
            return;
        for (const Handle<WaterVolumeBox>& box : m_Level.Boxes())
            box->Controller()->Render(0);
        for (int level = 0; level < 3; ++level)
            m_Level.ForEachMesh([level](WaterMesh& mesh) { SplitLeaves(mesh, level); });
        for (int step = 0; step < WaterPoint::iVirtualMax; ++step)
            Store().Simulate(f32(step) * kStep);
    }

    bool Ready() const { return m_Level.Ready(); }
    WaterGeometry& Store() { return m_Level.Store(); }
    // Only the first box's effects and amplitude feed the plain loop.
    WaterVolumeBox& Box() { return *m_Level.Boxes()[0]; }

private:
    // Walks the nodes from the highest index down, splitting those at the given level; the check
    // against the live count keeps i among the mesh's nodes if the count changes during the walk.
    static void SplitLeaves(WaterMesh& mesh, int level)
    {
        const CurrentMesh current(&mesh);
        for (u16 i = mesh.m_nNode; i-- > 0;)
            if (i < mesh.m_nNode && mesh.GetNode(i)->GetLevel() == level)
                mesh.GetNode(i)->ConstructChildren(7);
    }

    SamplePoolLevel m_Level;
};

void BM_SimulateSamplePool(benchmark::State& state)
{
    SamplePool pool;
    if (!pool.Ready())
    {
        state.SkipWithError("the sample level could not be loaded from " VEK_SAMPLE_DATA_DIR);
        return;
    }
    Time(state, pool);
}
// Arg(1) times Simulate, Arg(0) the plain loop, on the same pool.
BENCHMARK(BM_SimulateSamplePool)->ArgName("store")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// ---- A large store ----

// 10,000 real points on a 100 x 100 grid of unit spacing in the plane z = 0, in a box of
// amplitude 8 whose effects reach all of them.
class LargeStore
{
public:
    // The effect handle array is raw memory from S_Mem::Alloc whose handles are built in place,
    // and the box's count is set afterwards. The points are created against the plane that binds
    // the box to this store; the destructor takes them back out of m_pPoint.
    LargeStore(int effects, int octaves)
    {
        m_hBox = BaseObject::Create(CLASS_WATER_VOLUME_BOX);
        m_hBox->m_fAmplitude = 8.0f;
        for (int e = 0; e < effects; ++e)
            m_aEffects.push_back(MakeEffect(e, octaves));
        m_hBox->m_ahEffect = static_cast<Handle<WaterEffect>*>(S_Mem::Alloc(u32(effects) * sizeof(Handle<WaterEffect>), false));
        for (int e = 0; e < effects; ++e)
            new (&m_hBox->m_ahEffect[e]) Handle<WaterEffect>(m_aEffects[size_t(e)]);
        m_hBox->m_nEffect = u16(effects);
        m_pPlane = WaterPlane::CreateWaterPlane(WaterPlane::PLANE_2);
        m_pPlane->m_hBox = m_hBox;
        m_pPlane->m_pGeom = &m_Store;
        m_Store.AddPlane();
        for (int i = 0; i < kSide * kSide; ++i)
        {
            // Point i sits at (i % 100, i / 100, 0): i = 250 gives (50, 2, 0).
            auto* point = new WaterPoint(m_pPlane, Vector3(f32(i % kSide), f32(i / kSide), 0.0f), nullptr, nullptr);
            point->m_vNormal = Vector3(0.0f, 0.0f, 1.0f);
        }
    }
    ~LargeStore()
    {
        // Deletes the last point until the count reaches zero; each delete has to lower m_nPoint
        // for the loop to end.
        while (m_Store.m_nPoint)
            delete m_Store.m_pPoint[m_Store.m_nPoint - 1];
        delete m_pPlane;
        m_hBox->Destroy();
        for (Handle<WaterEffect>& e : m_aEffects)
            e->Destroy();
    }

    WaterGeometry& Store() { return m_Store; }
    WaterVolumeBox& Box() { return *m_hBox; }

private:
    static constexpr int kSide = 100;

    // Effect e: a wave, a ring or a noise in turn, each centred somewhere over the grid.
    static Handle<WaterEffect> MakeEffect(int e, int octaves)
    {
        Handle<WaterEffect> effect;
        effect = BaseObject::Create(CLASS_WATER_EFFECT);
        // Kinds cycle with e: 4 effects give wave, ring, noise, wave; a single effect is only a
        // wave, so its octaves have no effect.
        effect->m_iType = u8(e % 3 == 0 ? WaterEffect::KIND_WAVE : e % 3 == 1 ? WaterEffect::KIND_RADIAL : WaterEffect::KIND_NOISE);
        // Every centre lies within the grid's x and y range at z = 5, so no grid point is farther
        // than about 140 from it, and all points get a positive weight.
        effect->m_fRadius = 200.0f;
        // e = 3 gives (21, 39, 5); e = 15 gives (5, 95, 5).
        effect->m_Pose.Pos = Vector3(f32(7 * e % 100), f32(13 * e % 100), 5.0f);
        effect->CreateData();
        // Later effects get longer waves and coarser noise: e = 4 gives scale 1.4 and a wave of
        // length 16.8.
        const f32 scale = 1.0f + 0.1f * f32(e);
        if (auto* wave = dynamic_cast<WaterEffectWaveData*>(effect->m_pData))
        {
            wave->m_vDirection = Vector3(std::cos(f32(e)), std::sin(f32(e)), 0.0f);
            wave->m_fWaveLength = 12.0f * scale;
            wave->m_fSpeed = 3.0f;
            wave->m_fAmplitude = 1.5f;
        }
        else if (auto* ring = dynamic_cast<WaterEffectRadialData*>(effect->m_pData))
        {
            ring->m_fWaveLength = 9.0f * scale;
            ring->m_fSpeed = 4.0f;
            ring->m_fAmplitude = 1.0f;
        }
        else if (auto* noise = dynamic_cast<WaterEffectNoiseData*>(effect->m_pData))
        {
            // Axis 2 is z, which Add replaces with 0.3·t.
            noise->m_iAxis = 2;
            noise->m_fSpeed = 0.3f;
            noise->m_fScale = 0.07f * scale;
            noise->m_fAmplitude = 2.0f;
            noise->m_iOctaves = u8(octaves);
            noise->m_fPersistence = 0.5f;
        }
        return effect;
    }

    Handle<WaterVolumeBox> m_hBox;
    std::vector<Handle<WaterEffect>> m_aEffects;
    WaterPlane* m_pPlane;
    WaterGeometry m_Store;
};

void BM_SimulateLargeStore(benchmark::State& state)
{
    // Range 1 is the effect count and range 2 the octave count.
    LargeStore store(int(state.range(1)), int(state.range(2)));
    Time(state, store);
}
// Makes 2 × 3 × 4 = 24 runs; octaves only matter where a noise effect exists, that is with 4 or 16
// effects.
BENCHMARK(BM_SimulateLargeStore)
    ->ArgNames({"store", "effects", "octaves"})
    ->ArgsProduct({{1, 0}, {1, 4, 16}, {1, 2, 3, 4}})
    ->Unit(benchmark::kMicrosecond);
}

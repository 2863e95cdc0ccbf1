// The collision tests against straightforward references, in primitives tested per second:
// rays against a soup of triangles and against boxes through the ray context (set up once per
// ray, tests called through its stored member pointers) and through a reference that divides per
// triangle and per slab; OBB_Intersect and the box-triangle test against a separating-axis test
// that builds and normalises its axes. Both sides are checked to agree before anything is timed;
// the ratios (context or engine over reference) are printed at the end.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Common/effects/RayCollisionContext.h"
#include "Common/math/OrientedBoundingBox.h"

namespace
{
struct Tri
{
    Vector3 a, b, c;
};

struct BoxPair
{
    Matrix3 M;
    Vector3 a, b;
};

struct BoxTri
{
    OrientedBoundingBox box;
    Tri tri;
};

struct Data
{
    std::vector<Tri> soup;
    std::vector<Ray> rays;
    std::vector<AxisAlignedBoundingBox> boxes;
    std::vector<BoxPair> boxPairs;
    std::vector<BoxTri> boxTris;

    Data()
    {
        std::mt19937 rng(2024);
        std::uniform_real_distribution<f32> u(-1.0f, 1.0f);
        auto point = [&](f32 r) { return Vector3(u(rng) * r, u(rng) * r, u(rng) * r); };
        auto frame = [&](f32 r) {
            Matrix3 m = Matrix3::I;
            m.SetRotation(point(3.2f));
            m.SetTranslation(point(r));
            return m;
        };
        for (int i = 0; i < 2000; ++i)
        {
            const Vector3 c = point(100);
            soup.push_back({c + point(15), c + point(15), c + point(15)});
        }
        for (int i = 0; i < 256; ++i)
        {
            Vector3 d = point(150);
            // Every fourth ray (i = 0, 4, 8, …, 64 of the 256) keeps only its z component, so its
            // x and y deltas are exactly zero and RefRayBox takes its parallel-slab branch on two
            // axes.
            if (i % 4 == 0)
                d = Vector3(0, 0, d.z); // a share of vertical rays, as characters cast down
            rays.push_back({point(100), d});
        }
        // Half extents come from |u| * 8 + 0.5, so each box is at least 0.5 in size and never
        // degenerate.
        for (int i = 0; i < 2000; ++i)
        {
            const Vector3 c = point(100), e(std::fabs(u(rng)) * 8 + 0.5f);
            boxes.push_back({c - e, c + e});
        }
        for (int i = 0; i < 4096; ++i)
        {
            boxPairs.push_back({frame(3.5f), point(2) + Vector3(2.2f), point(2) + Vector3(2.2f)});
            OrientedBoundingBox box;
            box.m = frame(1);
            box.size = point(1) + Vector3(1.1f);
            const Vector3 c = point(3);
            boxTris.push_back({box, {c + point(1.5f), c + point(1.5f), c + point(1.5f)}});
        }
    }
};

// A function-local static is built on the first call, which BothSidesAgree makes before any
// benchmark runs. Building the data is therefore never timed, and both sides and every run read
// the same primitives.
const Data& TheData()
{
    static const Data data;
    return data;
}

// Reference ray against triangle: the plane hit by division, then barycentric areas by division.
// Front faces only, as the context; best narrows like its hit fraction.
bool RefRayTri(const Ray& ray, const Tri& t, f32& best)
{
    // The normal is left unnormalised because its length cancels in both tt and the barycentric
    // weights.
    const Vector3 n = (t.b - t.a).CrossProduct(t.c - t.a);
    const f32 den = n.DotProduct(ray.Delta);
    // Only den <= -0.0001 passes, so the ray must run against the normal; back faces and
    // near-parallel planes are rejected. Example: n = (0,0,2) and Delta = (0,0,-10) give den =
    // -20, which passes.
    if (-den < 0.0001f)
        return false;
    // tt is the fraction of Delta at which the plane is met. tt >= best rejects anything no nearer
    // than the current hit, so across the soup best only shrinks. Its start value of 1 limits hits
    // to the segment.
    const f32 tt = n.DotProduct(t.a - ray.Start) / den;
    if (tt < 0.0f || tt >= best)
        return false;
    const Vector3 p = ray.Start + ray.Delta * tt;
    const f32 nn = n.DotProduct(n);
    // wa and wb are the weights of corners a and b: the signed area of the sub-triangle opposite
    // each, over the whole. The third weight is 1 - wa - wb, so the point is inside exactly when
    // all three are non-negative.
    const f32 wa = n.DotProduct((t.c - t.b).CrossProduct(p - t.b)) / nn;
    const f32 wb = n.DotProduct((t.a - t.c).CrossProduct(p - t.c)) / nn;
    if (wa < 0.0f || wb < 0.0f || wa + wb > 1.0f)
        return false;
    // best is narrowed only after the inside test, so a plane hit outside the triangle leaves it
    // untouched.
    best = tt;
    return true;
}

// Reference slab test without reciprocals.
bool RefRayBox(const Ray& ray, const AxisAlignedBoundingBox& b)
{
    const f32 s[3] = {ray.Start.x, ray.Start.y, ray.Start.z};
    const f32 d[3] = {ray.Delta.x, ray.Delta.y, ray.Delta.z};
    const f32 lo[3] = {b.m_vecMin.x, b.m_vecMin.y, b.m_vecMin.z};
    const f32 hi[3] = {b.m_vecMax.x, b.m_vecMax.y, b.m_vecMax.z};
    // ±1e30 stand for an interval not yet bounded on any axis.
    f32 tNear = -1e30f, tFar = 1e30f;
    for (int k = 0; k < 3; ++k)
    {
        // A ray parallel to a slab has no entry or exit fraction. It hits only if it starts inside
        // the slab, and skipping the division avoids dividing by zero.
        if (d[k] == 0.0f)
        {
            if (s[k] < lo[k] || s[k] > hi[k])
                return false;
            continue;
        }
        // t0 and t1 are where the ray enters and leaves the slab. They are swapped when the delta
        // is negative so that t0 is always the entry.
        f32 t0 = (lo[k] - s[k]) / d[k], t1 = (hi[k] - s[k]) / d[k];
        if (t0 > t1)
            std::swap(t0, t1);
        tNear = std::max(tNear, t0);
        tFar = std::min(tFar, t1);
    }
    // The slab intervals must overlap, the box must not lie wholly behind the start, and it must
    // be entered before the segment ends. Example: start x = -10, d = 20 and box [-1, 1] give t0 =
    // 0.45 and t1 = 0.55, a hit.
    return tNear <= tFar && tFar >= 0.0f && tNear < 1.0f;
}

// A separating-axis test. The first box is axis-aligned at the origin with half extents a. The
// second has M's columns as axes, M's translation as centre and half extents b. Candidate axes are
// the six face normals and the nine edge cross products.
bool RefBoxBox(const BoxPair& p)
{
    const Vector3 A[3] = {Vector3::AxisX, Vector3::AxisY, Vector3::AxisZ};
    const Vector3 B[3] = {p.M.GetColumn(0), p.M.GetColumn(1), p.M.GetColumn(2)};
    Vector3 axes[15] = {A[0], A[1], A[2], B[0], B[1], B[2]};
    int n = 6;
    for (const Vector3& a : A)
        for (const Vector3& b : B)
        {
            Vector3 l = a.CrossProduct(b);
            // Near-parallel edge pairs give a vanishing cross product and are dropped; the face
            // axes already cover that direction.
            if (l.DotProduct(l) > 1e-10f)
                axes[n++] = l.Normalise();
        }
    const f32 ea[3] = {p.a.x, p.a.y, p.a.z}, eb[3] = {p.b.x, p.b.y, p.b.z};
    for (int k = 0; k < n; ++k)
    {
        const Vector3& l = axes[k];
        f32 rA = 0, rB = 0;
        for (int i = 0; i < 3; ++i)
        {
            rA += ea[i] * std::fabs(A[i].DotProduct(l));
            rB += eb[i] * std::fabs(B[i].DotProduct(l));
        }
        // The boxes are apart when the centre offset projected on an axis exceeds the sum of the
        // projected radii. Example: identity rotation, offset (5,0,0) and all half extents 2 give
        // 5 > 4 on X, so the result is false.
        if (std::fabs(p.M.GetTranslation().DotProduct(l)) > rA + rB)
            return false;
    }
    return true;
}

// The triangle is moved so the box centre sits at the origin. It is then tested on 13 candidate
// axes: the triangle normal, the box's three axes, and each box axis crossed with each triangle
// edge.
bool RefBoxTri(const BoxTri& p)
{
    const Vector3 A[3] = {p.box.m.GetColumn(0), p.box.m.GetColumn(1), p.box.m.GetColumn(2)};
    const f32 e[3] = {p.box.size.x, p.box.size.y, p.box.size.z};
    const Vector3 c = p.box.m.GetTranslation();
    const Vector3 v[3] = {p.tri.a - c, p.tri.b - c, p.tri.c - c};
    const Vector3 E[3] = {v[1] - v[0], v[2] - v[0], v[2] - v[1]};
    Vector3 axes[13] = {E[0].CrossProduct(E[1]).GetNormalised(), A[0], A[1], A[2]};
    int n = 4;
    for (const Vector3& a : A)
        for (const Vector3& edge : E)
        {
            Vector3 l = a.CrossProduct(edge);
            if (l.DotProduct(l) > 1e-10f)
                axes[n++] = l.Normalise();
        }
    for (int k = 0; k < n; ++k)
    {
        const Vector3& l = axes[k];
        // r is the box's half width along l. The triangle is separated if its projected interval
        // [min, max] lies wholly beyond ±r.
        const f32 r = e[0] * std::fabs(A[0].DotProduct(l)) + e[1] * std::fabs(A[1].DotProduct(l)) +
                      e[2] * std::fabs(A[2].DotProduct(l));
        const f32 d0 = v[0].DotProduct(l), d1 = v[1].DotProduct(l), d2 = v[2].DotProduct(l);
        if (std::min({d0, d1, d2}) > r || std::max({d0, d1, d2}) < -r)
            return false;
    }
    return true;
}

// Each side's loops over the data; sink receives each result (the agreement check keeps them,
// the timed runs only count them).
template <class Sink>
void ContextRaysTriangles(Sink sink)
{
    // The context is reused across rays. m_Ray must be assigned before SetupContext, which
    // prepares the context for that ray and sets the member pointers called below.
    RayCollisionContext ctx;
    const Data& d = TheData();
    for (const Ray& ray : d.rays)
    {
        ctx.m_Ray = ray;
        ctx.SetupContext(true);
        // index is the last triangle the test accepts, the same rule the reference uses, so the
        // two can be compared index by index. -1 means no hit, and the face output is not used.
        int index = -1;
        CollisionFace* face = nullptr;
        for (size_t i = 0; i < d.soup.size(); ++i)
            if ((ctx.*ctx.m_pfnTriTest)(d.soup[i].a, d.soup[i].b, d.soup[i].c, &face))
                index = int(i);
        sink(index, ctx.m_fHitT);
    }
}

// best starts at 1, so on a miss the sink receives index -1 and t = 1.
template <class Sink>
void ReferenceRaysTriangles(Sink sink)
{
    const Data& d = TheData();
    for (const Ray& ray : d.rays)
    {
        f32 best = 1.0f;
        int index = -1;
        for (size_t i = 0; i < d.soup.size(); ++i)
            if (RefRayTri(ray, d.soup[i], best))
                index = int(i);
        sink(index, best);
    }
}

// One result is sent per ray-box pair in ray-major order, the same order as the reference, so the
// two vectors compare element by element.
template <class Sink>
void ContextRaysBoxes(Sink sink)
{
    RayCollisionContext ctx;
    for (const Ray& ray : TheData().rays)
    {
        ctx.m_Ray = ray;
        ctx.SetupContext(true);
        for (const AxisAlignedBoundingBox& box : TheData().boxes)
            sink((ctx.*ctx.m_pfnBoxTest)(box));
    }
}

template <class Sink>
void ReferenceRaysBoxes(Sink sink)
{
    for (const Ray& ray : TheData().rays)
        for (const AxisAlignedBoundingBox& box : TheData().boxes)
            sink(RefRayBox(ray, box));
}

bool AgreeOrSay(bool bAgree, const char* what)
{
    if (!bAgree)
        std::fprintf(stderr, "%s: the two sides disagree; nothing timed\n", what);
    return bAgree;
}

// Each side runs once with collecting sinks. Triangle results must match in count and index, with
// hit fractions within 1e-4.
bool BothSidesAgree()
{
    struct RayResult
    {
        int index;
        f32 t;
    };
    std::vector<RayResult> c, r;
    ContextRaysTriangles([&](int index, f32 t) { c.push_back({index, t}); });
    ReferenceRaysTriangles([&](int index, f32 t) { r.push_back({index, t}); });
    bool bRays = c.size() == r.size();
    int hits = 0;
    // The loop stops at the first disagreeing ray, so the printed hit count covers only the rays
    // up to it.
    for (size_t i = 0; i < c.size() && bRays; ++i)
    {
        bRays = c[i].index == r[i].index && std::fabs(c[i].t - r[i].t) < 1e-4f;
        hits += c[i].index >= 0;
    }
    std::vector<bool> cb, rb;
    ContextRaysBoxes([&](bool b) { cb.push_back(b); });
    ReferenceRaysBoxes([&](bool b) { rb.push_back(b); });
    std::printf("rays with a hit in the soup: %d of %zu\n", hits, c.size());
    bool bBoxPairs = true, bBoxTris = true;
    for (const BoxPair& p : TheData().boxPairs)
        bBoxPairs = bBoxPairs && OBB_Intersect(p.M, p.a, p.b) == RefBoxBox(p);
    for (const BoxTri& p : TheData().boxTris)
        bBoxTris = bBoxTris && p.box.Intersect(p.tri.a, p.tri.b, p.tri.c) == RefBoxTri(p);
    // The && chain stops at the first category that disagrees, so only that one is reported.
    return AgreeOrSay(bRays, "rays against triangles") &&
           AgreeOrSay(cb == rb, "rays against boxes") &&
           AgreeOrSay(bBoxPairs, "box against box") && AgreeOrSay(bBoxTris, "box against triangle");
}

// kIsRate divides the value by the run's elapsed seconds, so prims/s is iterations times
// primitives per iteration per second.
void Rate(benchmark::State& state, size_t perIteration)
{
    state.counters["prims/s"] =
        benchmark::Counter(double(state.iterations()) * double(perIteration), benchmark::Counter::kIsRate);
}

void RaysTriangles(benchmark::State& state, bool bContext)
{
    for (auto _ : state)
    {
        int n = 0;
        // Summing the indices (-1 on a miss) only gives DoNotOptimize a value that depends on
        // every result.
        auto count = [&n](int index, f32) { n += index; };
        if (bContext)
            ContextRaysTriangles(count);
        else
            ReferenceRaysTriangles(count);
        benchmark::DoNotOptimize(n);
    }
    // 256 rays × 2000 triangles = 512000 tests per iteration.
    Rate(state, TheData().rays.size() * TheData().soup.size());
}

void RaysBoxes(benchmark::State& state, bool bContext)
{
    for (auto _ : state)
    {
        int n = 0;
        auto count = [&n](bool b) { n += b; };
        if (bContext)
            ContextRaysBoxes(count);
        else
            ReferenceRaysBoxes(count);
        benchmark::DoNotOptimize(n);
    }
    // 256 rays × 2000 boxes = 512000 tests per iteration.
    Rate(state, TheData().rays.size() * TheData().boxes.size());
}

void BoxBox(benchmark::State& state, bool bEngine)
{
    for (auto _ : state)
    {
        int n = 0;
        for (const BoxPair& p : TheData().boxPairs)
            n += bEngine ? OBB_Intersect(p.M, p.a, p.b) : RefBoxBox(p);
        benchmark::DoNotOptimize(n);
    }
    Rate(state, TheData().boxPairs.size());
}

void BoxTriangle(benchmark::State& state, bool bEngine)
{
    for (auto _ : state)
    {
        int n = 0;
        for (const BoxTri& p : TheData().boxTris)
            n += bEngine ? p.box.Intersect(p.tri.a, p.tri.b, p.tri.c) : RefBoxTri(p);
        benchmark::DoNotOptimize(n);
    }
    Rate(state, TheData().boxTris.size());
}

// The console output, then each engine side's rate over its reference's.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // After the normal console output, each run's prims/s is kept under its full name. A later run
    // with the same name overwrites the earlier one.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            const auto it = run.counters.find("prims/s");
            if (it != run.counters.end())
                m_rates[run.benchmark_name()] = it->second.value;
        }
    }
    // Each engine run is paired with the run whose name has "/engine" replaced by "/reference".
    // Example: "obb_obb/engine" pairs with "obb_obb/reference" and prints as "obb_obb". Spread
    // aggregates are skipped because a ratio of deviations means nothing here.
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [name, rate] : m_rates)
        {
            const size_t side = name.find("/engine");
            if (side == std::string::npos || name.ends_with("_stddev") || name.ends_with("_cv"))
                continue;
            std::string reference = name;
            // 7 is the length of "/engine".
            reference.replace(side, 7, "/reference");
            const auto ref = m_rates.find(reference);
            if (ref != m_rates.end())
                std::printf("%-28s %.3g against %.3g primitives/s: ratio %.2f\n",
                            (name.substr(0, side) + name.substr(side + 7)).c_str(), rate, ref->second,
                            rate / ref->second);
        }
    }

private:
    std::map<std::string, double> m_rates;
};
}

// Initialize consumes the benchmark flags first. The agreement check runs before anything is
// registered, so on a disagreement the program returns 1 with nothing timed.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!BothSidesAgree())
        return 1;
    for (bool bEngine : {true, false})
    {
        const std::string side = bEngine ? "/engine" : "/reference";
        benchmark::RegisterBenchmark(("rays_triangles" + side).c_str(), RaysTriangles, bEngine);
        benchmark::RegisterBenchmark(("rays_boxes" + side).c_str(), RaysBoxes, bEngine);
        benchmark::RegisterBenchmark(("obb_obb" + side).c_str(), BoxBox, bEngine);
        benchmark::RegisterBenchmark(("obb_triangle" + side).c_str(), BoxTriangle, bEngine);
    }
    // The reporter is passed in so that its Finalize prints the ratios after all runs.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

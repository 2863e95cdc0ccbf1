// Geometry models: skinning through the grouped skin stream against a plain loop that builds and
// applies each vertex's matrix by itself; and a face list drawn through the face callbacks at three
// details against building a flat vertex and index buffer of the same triangles. Each pair checks
// that both give the same result before it is timed.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Common/anim/Skeleton.h"
#include "Common/geometry/GeometryModel.h"
#include "Common/geometry/GeometryModelFaceCB.h"
#include "Common/math/CompressedNormal.h"

namespace
{
u32 s_nSeed = 12345;
f32 Unit()
{
    s_nSeed = s_nSeed * 1664525u + 1013904223u;
    return f32((s_nSeed >> 8) & 0xFFFF) / 65535.0f;
}

// A model made in memory whose level-of-detail tables live in its vectors.
class BenchModel : public GeometryModel
{
public:
    ~BenchModel() override { m_pLodVertexCounts = m_pLodVertexRemap = nullptr; }
    std::vector<u16> m_Counts, m_Remap;
};

void Stop(const char* what)
{
    std::fprintf(stderr, "results differ: %s\n", what);
    std::exit(1);
}

bool Same(const Vector3& a, const Vector3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// ---- Skinning ----

constexpr f32 kWeights[] = {0.125f, 0.25f, 0.375f, 0.5f, 0.75f};

// nVerts vertices spread over nBones bones (bone 0 the root, each bone's parent the one before);
// each bone's vertices in two groups, the first blended (kind by bone), the second its own.
struct SkinCase
{
    BenchModel model;
    std::vector<Matrix3> matrices;
    std::vector<Bone> bones;
    std::vector<u16> vertexBone, vertexKind; // per vertex, for the plain loop
    GeometryModelContext ctx;

    SkinCase(int nVerts, int nBones) : matrices(size_t(nBones)), bones(size_t(nBones))
    {
        model.Vertices.Allocate(nVerts);
        for (int v = 0; v < nVerts; ++v)
            model.Vertices[v] = Vector3(Unit(), Unit(), Unit());
        for (int b = 0; b < nBones; ++b)
        {
            Matrix3& m = matrices[size_t(b)];
            m = Matrix3::I;
            m.Rotate(Vector3(Unit(), Unit(), Unit()));
            m.SetTranslation(Vector3(Unit(), Unit(), Unit()));
            bones[size_t(b)] = Bone{};
            bones[size_t(b)].Parent = s16(b - 1);
        }
        std::vector<u16> stream = {0, u16(nBones - 1)};
        for (int b = 0; b < nBones; ++b)
        {
            const int first = nVerts * b / nBones, end = nVerts * (b + 1) / nBones, half = (first + end) / 2;
            stream.push_back(2);
            const u16 kind = b == 0 ? 7 : u16(b % 5);
            for (const auto& [k, from, to] : {std::tuple{kind, first, half}, std::tuple{u16(9), half, end}})
            {
                stream.push_back(k);
                stream.push_back(u16(to - from));
                for (int v = from; v < to; ++v)
                {
                    stream.push_back(u16(v));
                    vertexBone.push_back(u16(b));
                    vertexKind.push_back(k);
                }
            }
        }
        model.SkinStream.Allocate(int(stream.size()));
        for (size_t i = 0; i < stream.size(); ++i)
            model.SkinStream[int(i)] = stream[i];
        ctx.pMatrices = matrices.data();
        ctx.pBones = bones.data();
        ctx.pVertices = &model.Vertices[0];
        ctx.lodvertices = nVerts;
    }

    // Each vertex by itself: its bone's matrix, blended with the parent's when its kind says so.
    void Plain(Vector3* out) const
    {
        for (int v = 0; v < model.Vertices.Count(); ++v)
        {
            const Matrix3& own = matrices[vertexBone[size_t(v)]];
            Matrix3 m = own;
            if (vertexKind[size_t(v)] < 5)
                m.LerpRotation(matrices[size_t(bones[vertexBone[size_t(v)]].Parent)], own, kWeights[vertexKind[size_t(v)]]);
            const Vector3& p = model.Vertices[v];
            out[v] = Vector3(m.m11 * p.x + m.m12 * p.y + m.m13 * p.z, m.m21 * p.x + m.m22 * p.y + m.m23 * p.z,
                             m.m31 * p.x + m.m32 * p.y + m.m33 * p.z) +
                     Vector3(m.m14, m.m24, m.m34);
        }
    }
};

void Check(SkinCase& c)
{
    std::vector<Vector3> plain(size_t(c.model.Vertices.Count()));
    c.Plain(plain.data());
    c.model.Skin(c.ctx);
    for (size_t v = 0; v < plain.size(); ++v)
        if (!Same(plain[v], GeometryModel::VertexBuffer[v]))
            Stop("skinned positions");
}

void BM_Skin(benchmark::State& state)
{
    SkinCase c(int(state.range(0)), int(state.range(1)));
    Check(c);
    for (auto _ : state)
    {
        c.model.Skin(c.ctx);
        benchmark::DoNotOptimize(GeometryModel::VertexBuffer[0]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SkinPlainLoop(benchmark::State& state)
{
    SkinCase c(int(state.range(0)), int(state.range(1)));
    Check(c);
    std::vector<Vector3> out(size_t(state.range(0)));
    for (auto _ : state)
    {
        c.Plain(out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Skin)->Args({2000, 30})->Args({4096, 64});
BENCHMARK(BM_SkinPlainLoop)->Args({2000, 30})->Args({4096, 64});

// ---- Face lists at a detail ----

constexpr int kLodVerts = 4096;
constexpr u16 kLodBase = 3;

// A progressive mesh: vertex v from the base collapses into a lower one; two faces per collapsing
// vertex v lead with the pair (v, its target), so they vanish just as v goes, and are stored in
// the order they vanish, last to go first; one face over the base vertices never goes.
struct LodCase
{
    BenchModel model;
    GeometryModelContext ctx;
    MeshGeometry mesh;

    LodCase()
    {
        CompressedNormal::Initialise();
        model.Vertices.Allocate(kLodVerts);
        for (int v = 0; v < kLodVerts; ++v)
            model.Vertices[v] = Vector3(Unit(), Unit(), Unit());
        model.m_Counts = {kLodBase, kLodVerts};
        for (int v = kLodBase; v < kLodVerts; ++v)
            model.m_Remap.push_back(u16(v - 1 - v % 5 > 0 ? v - 1 - v % 5 : 0));
        model.m_nLodBase = kLodBase;
        model.m_nLodLevels = 1;
        model.m_pLodVertexCounts = model.m_Counts.data();
        model.m_pLodVertexRemap = model.m_Remap.data();
        std::vector<MeshFace> faces = {MeshFace{{0, 1, 2}, {0, 0, 0}, 0}};
        for (int v = kLodBase; v < kLodVerts; ++v)
        {
            const u16 to = model.m_Remap[size_t(v - kLodBase)];
            for (int k = 0; k < 2; ++k)
                faces.push_back(MeshFace{{u16(v), to, u16(v / 2 + k)}, {0, 0, 0}, 0});
        }
        model.MeshFaces.Allocate(int(faces.size()));
        for (size_t f = 0; f < faces.size(); ++f)
            model.MeshFaces[int(f)] = faces[f];
        model.GMAppearances.Allocate(1);
        OneAllocArray<GMRenderState>& states = model.GMAppearances[0].GMRenderStates;
        states.Allocate(1);
        states[0].m_nFaceCount = u16(faces.size());
        states[0].m_aColours.Allocate(1);
        states[0].m_aColours[0] = Vector4(1, 1, 1, 1);
        mesh.pModel = &model;
        mesh.pContext = &ctx;
        mesh.pVerts = &model.Vertices[0];
        mesh.pTexCoords = &MeshGeometry::kNoTexCoord;
        mesh.pRenderState = &states[0];
        mesh.pColour = &states[0].m_aColours[0];
    }

    void At(f32 lodfactor)
    {
        ctx.lodfactor = lodfactor;
        model.GetVertices(ctx);
    }
    const Transformer::FaceCBSet& Set() const
    {
        const bool bReduced = ctx.lodvertices < kLodVerts;
        return *GeometryModelFaceCBSetArray[bReduced ? u32(GeometryModelFaceMask::kVertexRemap) : 0u];
    }

    // The face list as the model-space drawer walks it, corner positions gathered; the count of
    // corners.
    int Draw(std::vector<Vector3>& out)
    {
        const Transformer::FaceCBSet& cb = Set();
        const int count = model.GMAppearances[0].GMRenderStates[0].m_nFaceCount;
        int n = 0;
        for (int i = 0; i < count; ++i)
        {
            const void* face = nullptr;
            const int r = cb.FacePtr(&mesh, 0, i, face);
            if (r == 2)
                break;
            if (r != 0)
                continue;
            const Vector3* p[3];
            const Vector3* nrm[3];
            const Vector4* c[3];
            cb.LightingData(&mesh, face, p, nrm, c);
            for (int k = 0; k < 3; ++k)
                out[size_t(n++)] = *p[k];
        }
        return n;
    }

    // The same triangles built straight into a flat vertex buffer and an index buffer.
    int Flat(std::vector<Vector3>& verts, std::vector<u16>& indices) const
    {
        for (int v = 0; v < ctx.lodvertices; ++v)
            verts[size_t(v)] = model.Vertices[v];
        int n = 0;
        for (int f = 0; f < model.MeshFaces.Count(); ++f)
        {
            const MeshFace& face = model.MeshFaces[f];
            const u16 a = model.ResolveCorner(face.m_anVertex[0], nullptr, nullptr, ctx.lodvertices);
            const u16 b = model.ResolveCorner(face.m_anVertex[1], nullptr, nullptr, ctx.lodvertices);
            if (a == b)
                break;
            indices[size_t(n++)] = a;
            indices[size_t(n++)] = b;
            indices[size_t(n++)] = model.ResolveCorner(face.m_anVertex[2], nullptr, nullptr, ctx.lodvertices);
        }
        return n;
    }
};

void CheckLod(LodCase& c)
{
    std::vector<Vector3> drawn(size_t(c.model.MeshFaces.Count() * 3)), verts(kLodVerts);
    std::vector<u16> indices(drawn.size());
    const int n = c.Draw(drawn);
    if (n != c.Flat(verts, indices))
        Stop("triangle count");
    for (int i = 0; i < n; ++i)
        if (!Same(drawn[size_t(i)], verts[indices[size_t(i)]]))
            Stop("triangles");
}

void BM_FaceCallbacks(benchmark::State& state)
{
    LodCase c;
    c.At(f32(state.range(0)) / 100.0f);
    CheckLod(c);
    std::vector<Vector3> out(size_t(c.model.MeshFaces.Count() * 3));
    int n = 0;
    for (auto _ : state)
    {
        n = c.Draw(out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["triangles"] = double(n / 3);
}

void BM_FlatBuffers(benchmark::State& state)
{
    LodCase c;
    c.At(f32(state.range(0)) / 100.0f);
    CheckLod(c);
    std::vector<Vector3> verts(kLodVerts);
    std::vector<u16> indices(size_t(c.model.MeshFaces.Count() * 3));
    int n = 0;
    for (auto _ : state)
    {
        n = c.Flat(verts, indices);
        benchmark::DoNotOptimize(indices.data());
        benchmark::DoNotOptimize(verts.data());
        benchmark::ClobberMemory();
    }
    state.counters["triangles"] = double(n / 3);
}

// Detail in hundredths.
BENCHMARK(BM_FaceCallbacks)->Arg(100)->Arg(50)->Arg(10);
BENCHMARK(BM_FlatBuffers)->Arg(100)->Arg(50)->Arg(10);
} // namespace

BENCHMARK_MAIN();

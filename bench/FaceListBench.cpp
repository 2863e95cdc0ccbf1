// The model-space face-list routine over an indexed mesh through the default face callbacks,
// with one and three render layers and passes sent to a back end that drops them, against a
// plain loop copying the same 36 bytes per vertex and layer from the same arrays.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Common/render/ModelFaceList.h"
#include "Common/render/RasterBackEnd.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Transformer.h"

namespace
{
// A fixed pseudo-random mesh is built once per benchmark function as a function-local static and
// shared by both layer counts. BM_RenderFaceListModel calls SetUpState before timing and, after
// timing, calls RendererSupport::Terminate and uninstalls the back end, so the next run installs a
// fresh back end and layer list. BM_PlainVertexCopy uses only the mesh and its own buffers. Both
// report faces per iteration, so their rates compare directly.
constexpr int kVerts = 4096;
constexpr int kFaces = 8192;

// An indexed mesh in the default callbacks' layout.
struct Mesh
{
    std::vector<Vector3> positions, normals;
    std::vector<Vector4> colours;
    std::vector<float> texCoords;
    std::vector<u16> faces;

    Mesh()
    {
        u32 seed = 12345;
        // A linear congruential step with a fixed seed, so every run builds the same mesh; the
        // shift drops the weakest low bits.
        auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
        // The low 16 bits over 65535 give a value in [0, 1], both ends included.
        auto unit = [&next] { return float(next() & 0xFFFF) / 65535.0f; };
        for (int i = 0; i < kVerts; ++i)
        {
            positions.emplace_back(unit(), unit(), unit());
            normals.emplace_back(0.0f, 0.0f, 1.0f);
            colours.emplace_back(unit(), unit(), unit(), 0.998f);
            texCoords.push_back(unit());
            texCoords.push_back(unit());
        }
        for (int f = 0; f < kFaces; ++f)
        {
            u16 v[3];
            for (u16& index : v)
                index = u16(next() % kVerts);
            // Each face stores 12 indices, the same three repeated four times. The plain copy
            // reads group 0 for positions, 1 for normals, 2 for texture coordinates and 3 for
            // colours.
            for (int group = 0; group < 4; ++group)
                faces.insert(faces.end(), v, v + 3);
        }
    }
};

Transformer::RenderLayer Layer(u32 flags, u32 kind, u32 texMatrixFlags)
{
    Transformer::RenderLayer layer{};
    layer.m_dwFlags = flags;
    layer.m_dwDynamicFlags = kind;
    layer.m_TexMatrix.m_Flags = Flags(texMatrixFlags);
    return layer;
}

// A textured base layer; with three layers also an environment-map layer and a shadow.
void SetUpState(int layers, RasterBackEnd& backEnd)
{
    RasterBackEnd::Install(&backEnd);
    Transformer::sm_aRenderLayer.Clear();
    *Transformer::sm_aRenderLayer.Append() = Layer(Transformer::LF_Base | Transformer::LF_Textured, 0, 0);
    if (layers == 3)
    {
        *Transformer::sm_aRenderLayer.Append() = Layer(Transformer::LF_Textured | Transformer::LF_EnvMap | Transformer::LF_AlphaScale, 0, 0);
        *Transformer::sm_aRenderLayer.Append() = Layer(Transformer::LF_Dynamic | Transformer::LF_TexMatrix, Transformer::DK_Shadow, 0x45);
    }
    MaterialState state;
    RendererSupport::ChangeMaterialState(state, layers, 0, 0);
    RendererSupport::LockPasses();
    Transformer::renderState = Transformer::RS_TexCoords;
    Transformer::faceCBSet = &Transformer::defaultFaceCBSet;
}

void BM_RenderFaceListModel(benchmark::State& state)
{
    // Built on the first call and reused by later runs of this function.
    static const Mesh mesh;
    RasterBackEnd backEnd;
    const int layers = int(state.range(0));
    SetUpState(layers, backEnd);
    Transformer::DefaultFaceContext context = {mesh.positions.data(), mesh.normals.data(), mesh.colours.data(),
                                               mesh.texCoords.data(), mesh.faces.data()};
    for (auto _ : state)
        RenderFaceListModel(&context, 0, kFaces);
    // Marks the pass's vertex pointer as used, so the rendering cannot be optimised away.
    benchmark::DoNotOptimize(RendererSupport::sm_paRenderPass[0].m_pNextVert);
    state.SetItemsProcessed(state.iterations() * kFaces);
    RendererSupport::Terminate();
    // backEnd is a local, so it is uninstalled here before it goes out of scope.
    RasterBackEnd::Install(nullptr);
}
BENCHMARK(BM_RenderFaceListModel)->Arg(1)->Arg(3);

// The same vertices copied field by field into a 1024-vertex buffer per layer.
void BM_PlainVertexCopy(benchmark::State& state)
{
    static const Mesh mesh;
    const int layers = int(state.range(0));
    std::vector<ModelVertex> buffers(size_t(1024 * layers));
    for (auto _ : state)
    {
        int slot = 0;
        for (int f = 0; f < kFaces; ++f)
        {
            const u16* face = &mesh.faces[size_t(12 * f)];
            // Slots advance by 3, from 0 to 1020; a face at 1020 writes 1020 to 1022, still inside
            // 1024. The next slot, 1023, exceeds 1021 and wraps to 0.
            if (slot > 1021)
                slot = 0;
            for (int j = 0; j < layers; ++j)
                for (int n = 0; n < 3; ++n)
                {
                    // Layer j owns vertices 1024·j to 1024·j + 1023 of the shared vector.
                    ModelVertex& v = buffers[size_t(1024 * j + slot + n)];
                    std::memcpy(&v.pos, &mesh.positions[face[n]], 12);
                    std::memcpy(&v.norm, &mesh.normals[face[3 + n]], 12);
                    std::memcpy(&v.diffuse, &mesh.colours[face[9 + n]], 4);
                    std::memcpy(&v.tex, &mesh.texCoords[2 * face[6 + n]], 8);
                }
            slot += 3;
        }
        benchmark::DoNotOptimize(buffers.data());
        // Forces the buffer writes to be treated as visible, so the copies are kept.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFaces);
}
BENCHMARK(BM_PlainVertexCopy)->Arg(1)->Arg(3);
}

BENCHMARK_MAIN();

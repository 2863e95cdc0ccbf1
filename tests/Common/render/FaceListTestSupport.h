/*
 * Tests derive from FaceListTest: SetUp installs the recording back end and calls Reset, which
 * terminates the renderer support, refills the alpha cache with the sentinel and points the
 * transformer at TestGeometry's callbacks. A test then fills geometry.faces, usually with
 * MakeFace, calls UseLayers to build layers and lock one sentinel-filled pass per layer, runs a
 * routine through Draw, and reads PassVertex, DeferredVertex, Pending or a whole Outcome. Outcomes
 * hold offsets and indices instead of addresses, so two runs compare equal when they wrote the
 * same bytes. TearDown puts back the default callbacks and the statics Reset changed.
 */
#pragma once
// The face-list harness: a geometry of hand-made triangles behind recording face callbacks,
// hand-built render layers, passes filled with a sentinel, a back end that records what it is
// sent, and a snapshot of everything a face-list routine leaves behind.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Common/render/FaceList.h"
#include "Common/render/Lighter.h"
#include "Common/render/ModelFaceList.h"
#include "Common/render/RasterBackEnd.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/ScreenFaceList.h"
#include "Common/render/Transformer.h"
#include "tests/support/RecordingRasterBackEnd.h"

// Fill byte for pass buffers and deferred vertices, so bytes nothing wrote read the same from run
// to run and stand apart from written data; kSentinelWord repeats it in all four bytes.
constexpr u8 kSentinel = 0xCD;
constexpr u32 kSentinelWord = 0xCDCDCDCD;

// One triangle as the geometry gives it.
struct TestFace
{
    // Each array holds one entry per corner, in corner order, for the callback that hands it out.
    ProjectedVertex proj[3];
    Vector3 pos[3];
    Vector3 norm[3];
    Vector4 colour[3];
    u32 packed[3];
    // Eleven floats per corner, handed out by TexCoords as that corner's row.
    float rows[3][11];
    Vector2 lightMap[3];
    bool bLightMap = false;
    int nFacePtr = 0;     // FacePtr's result
    bool bReject = false; // ProjVerts' result
};

// A triangle turned to the viewer (negative screen area) at depth w, with colour c.
inline TestFace MakeFace(const Vector4& c = Vector4(1.0f, 0.5f, 0.0f, 0.998f), float w = 2.0f)
{
    TestFace f;
    const float xy[3][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}};
    for (int n = 0; n < 3; ++n)
    {
        // With the default w = 2 the screen corners are (0, 0), (0, 2) and (2, 0); edges (0, 2)
        // and (2, 0) give 0 × 0 − 2 × 2 = −4, the negative area. z is half of w and the last entry
        // is 1 / w.
        f.proj[n] = ProjectedVertex{xy[n][0] * w, xy[n][1] * w, 0.5f * w, w, 1.0f / w};
        // Model z is the corner index, so the three corners differ in depth.
        f.pos[n] = Vector3(xy[n][0], xy[n][1], float(n));
        f.norm[n] = Vector3(0.0f, 0.0f, 1.0f);
        f.colour[n] = c;
        f.packed[n] = 0x804020FF;
        for (int k = 0; k < 11; ++k)
            f.rows[n][k] = 0.01f * float(10 * n + k + 1);
        // u is 0, 0.25 and 0.5 by corner; v is always 0.5.
        f.lightMap[n] = Vector2(0.25f * float(n), 0.5f);
    }
    return f;
}

// The geometry: faces behind callbacks that record every call with its face.
struct TestGeometry
{
    std::vector<TestFace> faces;
    std::vector<std::string> calls;

    static TestGeometry& Of(void* context) { return *static_cast<TestGeometry*>(context); }
    const TestFace& Face(const void* face) { return *static_cast<const TestFace*>(face); }
    // The logged number is the face's offset in faces, so it is only meaningful for a pointer into
    // that vector, which is all FacePtr hands out.
    void Log(const char* name, const void* face) { calls.push_back(std::string(name) + " " + std::to_string(static_cast<const TestFace*>(face) - faces.data())); }

    static int FacePtr(void* context, int first, int index, const void*& face)
    {
        TestGeometry& g = Of(context);
        // first + index is taken as a position in faces, so a routine must only ask for faces
        // below faces.size().
        face = &g.faces[size_t(first + index)];
        g.Log("FacePtr", face);
        // The face's nFacePtr comes back as the result, so a test chooses it per face.
        return g.Face(face).nFacePtr;
    }
    static bool ProjVerts(void* context, const void* face, const ProjectedVertex*& p0, const ProjectedVertex*& p1,
                          const ProjectedVertex*& p2)
    {
        TestGeometry& g = Of(context);
        g.Log("ProjVerts", face);
        p0 = &g.Face(face).proj[0];
        p1 = &g.Face(face).proj[1];
        p2 = &g.Face(face).proj[2];
        // The face's bReject is returned as the result, so a test sets it to have the routine see
        // the face as rejected.
        return g.Face(face).bReject;
    }
    static void Color(void* context, const void* face, const Vector4** colours)
    {
        TestGeometry& g = Of(context);
        g.Log("Color", face);
        // With RS_PackedColours set, each pointer is the address of the corner's packed u32 cast
        // to const Vector4*, so a routine reading packed colours finds the word there; otherwise
        // it points at the float colour.
        const bool bPacked = Transformer::renderState & Transformer::RS_PackedColours;
        for (int n = 0; n < 3; ++n)
            colours[n] = bPacked ? reinterpret_cast<const Vector4*>(&g.Face(face).packed[n]) : &g.Face(face).colour[n];
    }
    static void LightingData(void* context, const void* face, const Vector3** positions, const Vector3** normals,
                             const Vector4** colours)
    {
        TestGeometry& g = Of(context);
        g.Log("LightingData", face);
        for (int n = 0; n < 3; ++n)
        {
            positions[n] = &g.Face(face).pos[n];
            normals[n] = &g.Face(face).norm[n];
            colours[n] = &g.Face(face).colour[n];
        }
    }
    static void TexCoords(void* context, const void* face, const float** rows)
    {
        TestGeometry& g = Of(context);
        g.Log("TexCoords", face);
        for (int n = 0; n < 3; ++n)
            rows[n] = g.Face(face).rows[n];
    }
    static void AutoTexCoords(void* context, const void* face, const Vector3** positions, const Vector3** normals)
    {
        TestGeometry& g = Of(context);
        g.Log("AutoTexCoords", face);
        for (int n = 0; n < 3; ++n)
        {
            positions[n] = &g.Face(face).pos[n];
            normals[n] = &g.Face(face).norm[n];
        }
    }
    static void Verts(void* context, const void* face, const Vector3** positions)
    {
        TestGeometry& g = Of(context);
        g.Log("Verts", face);
        for (int n = 0; n < 3; ++n)
            positions[n] = &g.Face(face).pos[n];
    }
    static bool LightMap(void* context, const void* face, Vector2* uv)
    {
        TestGeometry& g = Of(context);
        g.Log("LightMap", face);
        // Without bLightMap the uv array is left unwritten and false is returned.
        if (!g.Face(face).bLightMap)
            return false;
        for (int n = 0; n < 3; ++n)
            uv[n] = g.Face(face).lightMap[n];
        return true;
    }

    // Members in the order FaceCBSet declares them; Reset installs this set.
    static constexpr Transformer::FaceCBSet kCallbacks = {FacePtr,   ProjVerts,     Color, LightingData,
                                                          TexCoords, AutoTexCoords, Verts, LightMap};
};

// Material and dynamic layers as the system makes them.
inline Transformer::RenderLayer MaterialLayer(u32 flags, int texCoordIndex = 0)
{
    // Value-initialised, so every field not set below starts at zero.
    Transformer::RenderLayer layer{};
    layer.m_dwFlags = flags;
    layer.m_nTexCoordSlot = texCoordIndex;
    layer.m_TexMatrix.m_Matrix.Identity();
    layer.m_ModelTexMatrix.m_Matrix.Identity();
    layer.m_fBlendLevel = 1.0f;
    layer.m_fDetailLevel = 1.0f;
    return layer;
}

inline Transformer::RenderLayer DynamicRenderLayer(u32 kind, u32 texMatrixFlags)
{
    // Dynamic layers carry a texture matrix, except light-map ones, which keep only LF_Dynamic.
    Transformer::RenderLayer layer = MaterialLayer(Transformer::LF_Dynamic | Transformer::LF_TexMatrix);
    if (kind == Transformer::DK_LightMap)
        layer.m_dwFlags = Transformer::LF_Dynamic;
    layer.m_dwDynamicFlags = kind;
    layer.m_TexMatrix.m_Flags = Flags(texMatrixFlags);
    // The same matrix flags go to both m_TexMatrix and m_ModelTexMatrix.
    layer.m_ModelTexMatrix.m_Flags = Flags(texMatrixFlags);
    // A fixed direction along −z and a near-white colour, the same for every dynamic layer.
    layer.SetDirection(Vector3(0.0f, 0.0f, -1.0f));
    layer.SetColour(Vector4(0.998f, 0.998f, 0.998f, 0.998f));
    return layer;
}

// Everything a face-list routine leaves behind, allocation addresses taken out.
struct FaceListOutcome
{
    std::vector<std::string> calls;
    // Each pass buffer byte for byte, sentinel included, over m_nVertBufferCount × m_nVertSize
    // bytes.
    std::vector<std::vector<u8>> passBytes; // each whole buffer
    // m_pNextVert minus the buffer start, so equal outcomes need not share addresses.
    std::vector<long> nextVert;             // write offsets
    std::vector<int> primCount;
    std::vector<int> primType;
    long currPass;
    bool bSent;
    u32 renderState;
    int considered;
    std::vector<RecordingRasterBackEnd::Sent> sent;
    std::vector<u8> deferredBytes;
    std::vector<std::vector<int>> deferredPrims;

    // The defaulted comparison goes member by member, so one EXPECT_EQ compares two whole
    // outcomes.
    bool operator==(const FaceListOutcome&) const = default;
};

// Resets the renderer's statics around each test and builds scenes by hand.
class FaceListTest : public testing::Test
{
protected:
    TestGeometry geometry;
    RecordingRasterBackEnd backEnd;

    void SetUp() override
    {
        // Installed before Reset, so its Clear and any back-end call made while resetting go to
        // the recorder.
        RasterBackEnd::Install(&backEnd);
        Reset();
    }
    void TearDown() override
    {
        // Statics Reset changed are put back to their defaults, so later tests do not start with
        // this harness's callbacks, state or screen mode.
        RendererSupport::Terminate();
        Transformer::AlphaCacheClear();
        Transformer::sm_aRenderLayer.Free();
        Transformer::faceCBSet = &Transformer::defaultFaceCBSet;
        Transformer::renderState = 0;
        RendererSupport::bScreenMode = false;
        FaceListFunctions::sm_pCurrentFn = nullptr;
        RasterBackEnd::Install(nullptr);
    }

    void Reset()
    {
        // Terminate runs first, so passes from the last scene are released before the cache and
        // layers are rebuilt.
        RendererSupport::Terminate();
        SentinelAlphaCache();
        Transformer::sm_aRenderLayer.Clear();
        Transformer::faceCBSet = &TestGeometry::kCallbacks;
        Transformer::renderState = 0;
        Transformer::sm_CurMaterialState.m_dwFlags = 0;
        // Identity both ways, so model and world positions are the same.
        Transformer::model2world = Matrix3::I;
        Transformer::model2worldIdent = true;
        Transformer::world2model = Matrix3::I;
        Transformer::viewPos = Vector3(0.0f, 0.0f, -5.0f);
        Lighter::SetAlpha(1.0f);
        Lighter::whiteOut = false;
        Lighter::activeAmbientColor = Vector3(0.998f, 0.998f, 0.998f);
        Lighter::sm_fEmissive = 0.0f;
        // Zeroed so that Outcome's considered counts only this scene.
        totalConsideredTris = 0;
        geometry.calls.clear();
        backEnd.Clear();
    }

    // Layers and one pass per layer, locked and sentinel-filled or without memory.
    void UseLayers(const std::vector<Transformer::RenderLayer>& layers, bool bLock = true)
    {
        Transformer::sm_aRenderLayer.Clear();
        for (const Transformer::RenderLayer& layer : layers)
            *Transformer::sm_aRenderLayer.Append() = layer;
        MaterialState state;
        // One pass per layer; the assertion returns from UseLayers only, so the test body carries
        // on if it fails.
        RendererSupport::ChangeMaterialState(state, int(layers.size()), 0, 0);
        ASSERT_EQ(RendererSupport::sm_nPassCount, int(layers.size()));
        if (!bLock)
        {
            // With bLock false each pass is unlocked and left without vertex memory.
            for (int j = 0; j < RendererSupport::sm_nPassCount; ++j)
                RendererSupport::RastUnlockBuffer(RendererSupport::sm_paRenderPass[j], true);
            return;
        }
        RendererSupport::LockPasses();
        for (int j = 0; j < RendererSupport::sm_nPassCount; ++j)
        {
            RendererSupport::RenderPass& pass = RendererSupport::sm_paRenderPass[j];
            // The whole buffer, m_nVertBufferCount × m_nVertSize bytes, so any byte a routine does
            // not write still reads kSentinel.
            std::memset(pass.m_paVerts, kSentinel, size_t(pass.m_nVertBufferCount * pass.m_nVertSize));
        }
    }

    // Room for every deferred vertex of a test, filled with the sentinel, so unwritten slots
    // read alike from run to run.
    static void SentinelAlphaCache()
    {
        Transformer::AlphaCacheClear();
        // 1 << 16 = 65536 slots are reserved up front and the memset covers them all, so a test
        // must defer no more vertices than that.
        Transformer::sm_aDeferredVerts.Reserve(kDeferredRoom, sizeof(Transformer::DeferredVertex));
        std::memset(Transformer::sm_aDeferredVerts.Elements(), kSentinel, kDeferredRoom * sizeof(Transformer::DeferredVertex));
    }
    static constexpr int kDeferredRoom = 1 << 16;

    void Draw(FaceListFn fn, int first = 0, int count = -1)
    {
        // A negative count, the default, means faces.size(), which fits only when first is 0.
        fn(&geometry, first, count < 0 ? int(geometry.faces.size()) : count);
    }

    template <class Vertex>
    static const Vertex& PassVertex(int j, int i)
    {
        // The pass memory is read as Vertex, so Vertex must be the record the pass was written
        // with, of m_nVertSize bytes.
        return static_cast<const Vertex*>(RendererSupport::sm_paRenderPass[j].m_paVerts)[i];
    }
    template <class Vertex>
    static const Vertex& DeferredVertex(int i)
    {
        // Slot i's bytes m_ab are read as a Vertex record.
        return *reinterpret_cast<const Vertex*>(Transformer::sm_aDeferredVerts[i].m_ab);
    }
    static int Pending(int j) { return RendererSupport::sm_paRenderPass[j].PendingVerts(); }

    FaceListOutcome Outcome() const
    {
        FaceListOutcome o;
        o.calls = geometry.calls;
        for (int j = 0; j < RendererSupport::sm_nPassCount; ++j)
        {
            const RendererSupport::RenderPass& pass = RendererSupport::sm_paRenderPass[j];
            const u8* begin = static_cast<const u8*>(pass.m_paVerts);
            o.passBytes.emplace_back(begin, begin + pass.m_nVertBufferCount * pass.m_nVertSize);
            o.nextVert.push_back(pass.m_pNextVert - begin);
            o.primCount.push_back(pass.m_nPrimCount);
            o.primType.push_back(pass.m_nPrimType);
        }
        // The current pass as an index into sm_paRenderPass, or −1 when there is none.
        o.currPass = RendererSupport::sm_pCurrPass ? RendererSupport::sm_pCurrPass - RendererSupport::sm_paRenderPass.Elements() : -1;
        o.bSent = RendererSupport::sm_bSent;
        o.renderState = Transformer::renderState;
        o.considered = totalConsideredTris;
        o.sent = backEnd.m_aSent;
        for (int i = 0; i < Transformer::sm_nDeferredVerts; ++i)
        {
            const u8* slot = Transformer::sm_aDeferredVerts[i].m_ab;
            // Only the first 36 bytes of each of the sm_nDeferredVerts used slots are kept.
            o.deferredBytes.insert(o.deferredBytes.end(), slot, slot + 36);
        }
        for (int i = 0; i < Transformer::sm_aDeferredPrims.Count(); ++i)
        {
            const Transformer::DeferredPrim& p = Transformer::sm_aDeferredPrims[i];
            // Each prim flattened to its six fields, always in this order.
            o.deferredPrims.push_back({p.m_nStart, p.m_nEnd, p.m_nPassCount, p.m_nLightMapPass, p.m_nType, p.m_bLightMapTexture});
        }
        return o;
    }
};

// The bytes of a colour word, red first.
inline std::vector<int> Bytes4(u32 word)
{
    // For 0x11223344 this gives {0x11, 0x22, 0x33, 0x44}.
    return {int(word >> 24), int(word >> 16 & 0xFF), int(word >> 8 & 0xFF), int(word & 0xFF)};
}

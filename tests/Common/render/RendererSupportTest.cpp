// The render-state cache, the pass sends and the support flags, against a recording back end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Common/math/Color.h"
#include "Common/render/Lighter.h"
#include "Common/render/Material.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Texture.h"
#include "Common/resource/ResourceSystem.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/RecordingRasterBackEnd.h"

namespace
{
using RS = RendererSupport;
using Calls = std::vector<std::string>;

// A material that needs no file.
ResourceHandle MakeMaterial(u32 flags, RS::BlendMode src = RS::BlendMode_One, RS::BlendMode dest = RS::BlendMode_Zero,
                            RS::TestFunc test = RS::TestFunc_Always, float testValue = 0.0f)
{
    Material* material = new Material;
    material->Initialise();
    material->m_Flags.SetFlags(Resource::Dynamic);
    material->m_dwFlags = flags;
    material->blendSrc = src;
    material->blendDest = dest;
    material->testFunc = test;
    material->testVal = testValue;
    return ResourceHandle(material);
}

// Started over the recording back end, with the cache at its start values and no call logged.
class RendererSupportTest : public testing::Test
{
protected:
    RecordingRasterBackEnd backEnd;

    void SetUp() override
    {
        // The recorder is installed before Init so that Init's calls reach it, and the cache is
        // reset first so Init starts from known values. Init is expected to change some of them;
        // for example, test InitMakesFourLockedPasses expects cullMode CW and colorClearOff false
        // afterwards.
        RasterBackEnd::Install(&backEnd);
        ResetCache();
        ASSERT_TRUE(RS::Init(0, 640, 480));
        // Init's own calls are dropped here, so every test's log starts empty and indexes such as
        // m_aCalls.front() refer only to calls the test made.
        backEnd.Clear();
    }
    void TearDown() override
    {
        // Terminate runs while the recorder is still installed, so its unlock and destroy calls
        // land in the log. The cache is reset again because RendererSupport keeps it in statics
        // that outlive the fixture.
        RS::Terminate();
        ResetCache();
        RasterBackEnd::Install(nullptr);
    }

    // RendererSupport keeps its render-state cache in static members, so every test and every loop
    // case starts from these values. They are blending off with One/Zero, depth write on with
    // LessEqual, an alpha test of Always at 0, the single-pass send function, and sm_bSent true.
    static void ResetCache()
    {
        RS::suppFlags = 0;
        RS::colorClearOff = true;
        RS::zwrite = true;
        RS::ztest = RS::TestFunc_LessEqual;
        RS::blendOn = false;
        RS::currSrcBlend = RS::BlendMode_One;
        RS::currDestBlend = RS::BlendMode_Zero;
        RS::currTestFunc = RS::TestFunc_Always;
        RS::currTestValue = 0.0f;
        RS::currTextureMode = RS::TextureMode_Modulate;
        RS::currTextureAddressMode = RS::TextureAddressMode_Wrap;
        RS::currTexGenMode = RS::TexGenMode_None;
        RS::currTexTransformMode = 0;
        RS::bLighting = false;
        RS::bMaterialColor = false;
        RS::cullMode = RS::CullMode_None;
        RS::sm_fnSendBuffer = RS::SendBufferSinglePass;
        // The tests read sm_bSent as "nothing pending": WriteTriangle leaves it false, and a send
        // sets it back to true.
        RS::sm_bSent = true;
    }

    // passCount passes in use, one triangle written into each, nothing logged yet.
    void WriteTriangle(int passCount, int preCount = 0, int postCount = 0, u16 stateFlags = 0)
    {
        MaterialState state;
        state.m_dwFlags = stateFlags;
        // This sets sm_nPassCount and picks sm_fnSendBuffer from the three counts (see
        // TheSendFunctionFollowsThePassCounts), so the right send function is in place before
        // anything is written.
        RS::ChangeMaterialState(state, passCount, preCount, postCount);
        RS::SetPrimType(RS::Tri);
        // An ASSERT inside a helper returns only from the helper, not from the test. A failed
        // reserve is still reported, but the calling test goes on and its later checks may fail as
        // a result.
        ASSERT_TRUE(RS::ReserveVerts(3));
        // Each pass in use receives the same three slots; a pass skipped here would reach the back
        // end with no bytes.
        for (int j = 0; j < passCount; ++j)
            RS::TakeVerts(j, 3);
        backEnd.Clear();
    }

    // The logged calls that are one of names, in order.
    Calls Only(const Calls& names) const
    {
        // Keeps order and duplicates. For example, Only({"A","B"}) over a log of A, C, B, A gives
        // A, B, A.
        Calls out;
        for (const std::string& call : backEnd.m_aCalls)
            if (std::find(names.begin(), names.end(), call) != names.end())
                out.push_back(call);
        return out;
    }
    // The position of the first call of name, or -1.
    long First(const std::string& name) const
    {
        const auto it = std::find(backEnd.m_aCalls.begin(), backEnd.m_aCalls.end(), name);
        // Only the earliest match counts. The index is returned as a long so that -1 can mark a
        // name that was never called.
        return it == backEnd.m_aCalls.end() ? -1 : long(it - backEnd.m_aCalls.begin());
    }
};

TEST_F(RendererSupportTest, InitMakesFourLockedPassesAndTerminateFreesThem)
{
    // Init is expected to lock four passes up front, each with vertex memory and a 36-byte vertex,
    // and to leave the pass count at 0 with the first pass current.
    ASSERT_EQ(RS::sm_paRenderPass.Count(), 4);
    EXPECT_EQ(RS::sm_nPassCount, 0);
    EXPECT_EQ(RS::sm_pCurrPass, &RS::sm_paRenderPass[0]);
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_NE(RS::sm_paRenderPass[j].m_paVerts, nullptr);
        EXPECT_EQ(RS::sm_paRenderPass[j].m_nVertSize, 36);
    }
    EXPECT_EQ(RS::cullMode, RS::CullMode_CW);
    EXPECT_TRUE(RS::GetSupportFlag(RS::SF_ColorClear));
    EXPECT_FALSE(RS::colorClearOff);
    // Terminate runs here and again in TearDown, so a second call on an already-empty pass array
    // must do no harm.
    RS::Terminate();
    EXPECT_EQ(RS::sm_paRenderPass.Count(), 0);
    // One unlock for each of the four passes made by Init.
    EXPECT_EQ(backEnd.Count("RastUnlockBuffer"), 4);
    // RastDestroy is the first call logged after SetUp cleared the log, so it comes before the
    // four unlocks.
    EXPECT_EQ(backEnd.m_aCalls.front(), "RastDestroy");
}

TEST_F(RendererSupportTest, InitStopsWhenTheBackEndCannotStart)
{
    RS::Terminate();
    // With m_bCreate false the recorder reports that RastCreate failed, so Init must stop before
    // it makes any pass.
    backEnd.m_bCreate = false;
    backEnd.Clear();
    EXPECT_FALSE(RS::Init(0, 320, 240));
    EXPECT_EQ(backEnd.m_aCalls, Calls{"RastCreate"});
    EXPECT_EQ(RS::sm_paRenderPass.Count(), 0);
    // The view size is still stored even though Init failed, so it is recorded before the back end
    // is asked to start.
    EXPECT_EQ(RS::viewWidth, 320);
}

// A setter with the cached value calls nothing; a new value sends pending vertices first, then
// tells the back end.
TEST_F(RendererSupportTest, TheCacheSendsOnlyOnChange)
{
    // Captureless lambdas convert to these plain function pointers. Each case's same() passes the
    // values ResetCache gives the cache, and changed() passes a different value.
    const struct
    {
        const char* name;
        void (*same)();
        void (*changed)();
        Calls calls;
    } cases[] = {
        {"blend", [] { RS::SetBlendMode(RS::BlendMode_One, RS::BlendMode_Zero); },
         [] { RS::SetBlendMode(RS::BlendMode_SrcAlpha, RS::BlendMode_One); }, {"RastSetBlend", "RastSetBlendMode"}},
        {"lighting", [] { RS::SetLighting(false); }, [] { RS::SetLighting(true); }, {"RastSetLighting"}},
        {"material colour", [] { RS::SetMaterialColor(false); }, [] { RS::SetMaterialColor(true); },
         {"RastSetMaterialColor"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The previous case's changed() left its setting in the cache. Resetting makes same() a
        // true no-op again.
        ResetCache();
        WriteTriangle(1);
        c.same();
        EXPECT_TRUE(backEnd.m_aCalls.empty());
        // A call with the cached value neither logs nor sends, so the triangle stays pending.
        EXPECT_FALSE(RS::sm_bSent);
        c.changed();
        EXPECT_TRUE(RS::sm_bSent);
        ASSERT_EQ(backEnd.m_aSent.size(), 1u);
        // The pending triangle reaches the back end before the new state does, so it is drawn with
        // the state it was written under.
        EXPECT_LT(First("RastSendBuffer"), First(c.calls.front()));
        EXPECT_EQ(Only(c.calls), c.calls);
        // Nothing pending now: a second change does not send again.
        backEnd.Clear();
        // The cache now holds the changed value, so same() is itself a change and may call the
        // back end. With nothing pending, it must not produce a second send.
        c.same();
        EXPECT_TRUE(backEnd.m_aSent.empty());
    }
}

TEST_F(RendererSupportTest, OnlyOneAndZeroSwitchBlendingOff)
{
    const struct
    {
        RS::BlendMode src, dest;
        bool bOn;
    } cases[] = {
        {RS::BlendMode_SrcAlpha, RS::BlendMode_OneMinusSrcAlpha, true},
        {RS::BlendMode_One, RS::BlendMode_Zero, false},
        {RS::BlendMode_Zero, RS::BlendMode_One, true},
        {RS::BlendMode_One, RS::BlendMode_One, true},
    };
    // The cases run in sequence without a reset, so each one starts from the blend the previous
    // case left. The second case switches blending off after the first switched it on.
    for (const auto& c : cases)
    {
        RS::SetBlendMode(c.src, c.dest);
        EXPECT_EQ(RS::blendOn, c.bOn) << int(c.src) << " " << int(c.dest);
        EXPECT_EQ(RS::currSrcBlend, c.src);
        EXPECT_EQ(RS::currDestBlend, c.dest);
    }
}

TEST_F(RendererSupportTest, TheSendFunctionFollowsThePassCounts)
{
    const struct
    {
        int passes, pre, post;
        void (*fn)();
    } cases[] = {
        {0, 0, 0, RS::SendBufferSinglePass},     {1, 1, 1, RS::SendBufferSinglePass},
        {3, 0, 0, RS::SendBufferMultiPass},      {3, 0, 1, RS::SendBufferMultiPassDynamic},
        {2, 1, 0, RS::SendBufferMultiPassDynamic},
    };
    for (const auto& c : cases)
    {
        MaterialState state;
        RS::ChangeMaterialState(state, c.passes, c.pre, c.post);
        EXPECT_EQ(RS::sm_fnSendBuffer, c.fn) << c.passes << " " << c.pre << " " << c.post;
        EXPECT_EQ(RS::sm_nPassCount, c.passes);
    }
}

TEST_F(RendererSupportTest, ThePassArrayGrowsOnDemandAndNeverShrinks)
{
    // Growing the array may move the passes, so sm_pCurrPass is pointed at index 2 first to check
    // that it follows that index into the new storage.
    RS::sm_pCurrPass = &RS::sm_paRenderPass[2];
    MaterialState state;
    RS::ChangeMaterialState(state, 6, 0, 0);
    ASSERT_EQ(RS::sm_paRenderPass.Count(), 6);
    EXPECT_EQ(RS::sm_pCurrPass, &RS::sm_paRenderPass[2]);
    // Only passes 4 and 5 are new; each needs its own vertex memory before it can be written.
    for (int j = 4; j < 6; ++j)
        EXPECT_NE(RS::sm_paRenderPass[j].m_paVerts, nullptr);
    // Lowering the count only changes sm_nPassCount; all six passes stay allocated for later use.
    RS::ChangeMaterialState(state, 2, 0, 0);
    EXPECT_EQ(RS::sm_paRenderPass.Count(), 6);
    EXPECT_EQ(RS::sm_nPassCount, 2);
}

// What each pass of a send is drawn with: blending, depth write and depth test.
struct PassDraw
{
    // The pass index in the order of the send; blend modes and the depth test are kept as plain
    // ints to match RecordingRasterBackEnd::Sent.
    int nPass;
    int nSrc, nDest;
    bool bZWrite;
    int nZTest;
    // A defaulted comparison (C++20) compares all five fields in order, so EXPECT_EQ can compare
    // whole vectors of draws.
    bool operator==(const PassDraw&) const = default;
};

// gtest uses this printer in failure messages; without one it would print the struct as raw bytes.
std::ostream& operator<<(std::ostream& os, const PassDraw& d)
{
    return os << "{pass " << d.nPass << " blend " << d.nSrc << "/" << d.nDest << " zwrite " << d.bZWrite << " ztest "
              << d.nZTest << "}";
}

TEST_F(RendererSupportTest, SendOrders)
{
    constexpr int One = RS::BlendMode_One, Zero = RS::BlendMode_Zero, Src = RS::BlendMode_SrcAlpha,
                  Inv = RS::BlendMode_OneMinusSrcAlpha;
    // Later passes are expected to test Equal only while pass 0 writes depth. With depth writes
    // off they keep LessEqual.
    constexpr int LE = RS::TestFunc_LessEqual, EQ = RS::TestFunc_Equal;
    const Calls depth = {"RastSetZWrite", "RastSetZTest"};
    const struct
    {
        const char* name;
        int passes, pre, post;
        bool bZWrite;
        std::vector<PassDraw> draws;
        Calls depthCalls;
    } cases[] = {
        {"single pass", 1, 1, 1, true, {{0, One, Zero, true, LE}}, {}},
        {"multi-pass",
         3, 0, 0, true,
         {{0, One, Zero, true, LE}, {1, Src, Inv, false, EQ}, {2, Src, Inv, false, EQ}},
         {"RastSetZWrite", "RastSetZTest", "RastSetZWrite", "RastSetZTest"}},
        {"multi-pass without depth writes",
         3, 0, 0, false,
         {{0, One, Zero, false, LE}, {1, Src, Inv, false, LE}, {2, Src, Inv, false, LE}},
         {"RastSetZWrite", "RastSetZWrite"}},
        {"dynamic: the post pass keeps its own blending",
         3, 0, 1, true,
         {{0, One, Zero, true, LE}, {1, Src, Inv, false, EQ}, {2, One, Zero, false, EQ}},
         {"RastSetZWrite", "RastSetZTest", "RastSetZWrite", "RastSetZTest"}},
        {"dynamic without depth writes",
         3, 1, 0, false,
         {{0, One, Zero, false, LE}, {1, Src, Inv, false, LE}, {2, Src, Inv, false, LE}},
         {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetCache();
        // This is set after ResetCache, which always turns depth writes on, and before writing, so
        // the send sees the case's value.
        RS::zwrite = c.bZWrite;
        WriteTriangle(c.passes, c.pre, c.post);
        RS::SendBuffer();
        std::vector<PassDraw> draws;
        for (const RecordingRasterBackEnd::Sent& s : backEnd.m_aSent)
        {
            draws.push_back({s.nPass, s.nSrcBlend, s.nDestBlend, s.bZWrite, s.nZTest});
            // Each pass carries the one triangle: 3 vertices of 36 bytes, 108 bytes in all.
            EXPECT_EQ(s.bytes.size(), 3u * 36u);
        }
        EXPECT_EQ(draws, c.draws);
        EXPECT_EQ(Only(depth), c.depthCalls);
        // The send may change depth write and test for the later passes, but it must leave the
        // cache as it found it.
        EXPECT_EQ(RS::zwrite, c.bZWrite);
        EXPECT_EQ(RS::ztest, RS::TestFunc_LessEqual);
        EXPECT_TRUE(RS::sm_bSent);
        // After a send every pass in use is empty, whichever send function ran.
        for (int j = 0; j < c.passes; ++j)
            EXPECT_EQ(RS::sm_paRenderPass[j].PendingVerts(), 0);
    }
}

// A send with nothing written still applies each pass's state; the back end gets empty passes.
TEST_F(RendererSupportTest, AnEmptySendStillChangesThePasses)
{
    MaterialState state;
    RS::ChangeMaterialState(state, 2, 0, 0);
    RS::SendBuffer();
    ASSERT_EQ(backEnd.m_aSent.size(), 2u);
    // Pass 1 is still sent with the later-pass blend even though it holds no bytes.
    EXPECT_TRUE(backEnd.m_aSent[1].bytes.empty());
    EXPECT_EQ(backEnd.m_aSent[1].nSrcBlend, RS::BlendMode_SrcAlpha);
    // The send ends by restoring the depth test it changed for the later passes.
    EXPECT_EQ(backEnd.m_aCalls.back(), "RastSetZTest");
}

// The blend and alpha test a pass is drawn with, first rule that applies.
TEST_F(RendererSupportTest, ChangePassRules)
{
    const struct
    {
        const char* name;
        bool overlay;
        u16 stateFlags;
        u32 materialFlags;
        bool bMaterial;
        RS::BlendMode src, dest;
        RS::TestFunc test;
        float testValue;
    } cases[] = {
        {"overlay wins over the material", true, 0, Material::OwnBlending, true, RS::BlendMode_SrcAlpha,
         RS::BlendMode_OneMinusSrcAlpha, RS::TestFunc_Always, 0.0f},
        {"the material's own blending", false, MaterialState::AlphaSorted, Material::OwnBlending, true,
         RS::BlendMode_DestColor, RS::BlendMode_Zero, RS::TestFunc_Greater, 0.5f},
        {"a deferred state", false, MaterialState::AlphaSorted, 0, true, RS::BlendMode_SrcAlpha,
         RS::BlendMode_OneMinusSrcAlpha, RS::TestFunc_Always, 0.0f},
        {"an object-alpha state", false, MaterialState::ObjectAlpha, 0, false, RS::BlendMode_SrcAlpha,
         RS::BlendMode_OneMinusSrcAlpha, RS::TestFunc_Always, 0.0f},
        {"opaque", false, 0, 0, false, RS::BlendMode_One, RS::BlendMode_Zero, RS::TestFunc_Always, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetCache();
        // The cached test is set to Less so that an expected Always proves ChangePass wrote the
        // test function. Left at ResetCache's Always, it would match whether or not anything was
        // written.
        RS::currTestFunc = RS::TestFunc_Less;
        MaterialState state;
        state.m_dwFlags = c.stateFlags;
        RS::ChangeMaterialState(state, 1, 0, 0);
        // The material's DestColor/Zero blend and its Greater 0.5 test show up only in the case
        // with OwnBlending and no overlay. Every other case expects either the
        // SrcAlpha/OneMinusSrcAlpha pair or One/Zero with Always.
        RS::SetPassMaterial(0, c.bMaterial ? MakeMaterial(c.materialFlags, RS::BlendMode_DestColor, RS::BlendMode_Zero,
                                                          RS::TestFunc_Greater, 0.5f)
                                           : ResourceHandle());
        backEnd.Clear();
        RS::ChangePass(0, c.overlay);
        EXPECT_EQ(RS::currSrcBlend, c.src);
        EXPECT_EQ(RS::currDestBlend, c.dest);
        EXPECT_EQ(RS::currTestFunc, c.test);
        EXPECT_EQ(RS::currTestValue, c.testValue);
        // The blend or the test always differs from the cache at this point (the test is Less), so
        // exactly one combined call is expected.
        EXPECT_EQ(backEnd.Count("RastSetBlendTest"), 1);
        // The texture matrix goes to the back end every time.
        EXPECT_EQ(backEnd.m_aMatrixIDs, std::vector<int>{RS::MatrixID_Texture0});
        backEnd.Clear();
        RS::ChangePass(0, c.overlay);
        // The second call with the same inputs finds everything cached except the texture matrix,
        // which is sent each time.
        EXPECT_EQ(backEnd.m_aCalls, Calls{"RastSetMatrix"});
    }
}

// Alpha-test values matter only for comparing functions.
TEST_F(RendererSupportTest, AnAlphaTestValueChangeCountsFromLessUp)
{
    const struct
    {
        RS::TestFunc cached, material;
        float cachedValue, materialValue;
        bool bCall;
    } cases[] = {
        {RS::TestFunc_Always, RS::TestFunc_Always, 0.2f, 0.7f, false},
        {RS::TestFunc_Never, RS::TestFunc_Never, 0.2f, 0.7f, false},
        {RS::TestFunc_Less, RS::TestFunc_Less, 0.2f, 0.7f, true},
        {RS::TestFunc_Greater, RS::TestFunc_Greater, 0.7f, 0.7f, false},
        {RS::TestFunc_Always, RS::TestFunc_Greater, 0.7f, 0.7f, true},
    };
    for (const auto& c : cases)
    {
        // The cases run without a reset: each one sets the cached test directly. The material's
        // One/Zero blend matches the fixture's cached blend, so only the test function and value
        // can cause a call.
        RS::currTestFunc = c.cached;
        RS::currTestValue = c.cachedValue;
        MaterialState state;
        RS::ChangeMaterialState(state, 1, 0, 0);
        RS::SetPassMaterial(0, MakeMaterial(Material::OwnBlending, RS::BlendMode_One, RS::BlendMode_Zero, c.material,
                                            c.materialValue));
        backEnd.Clear();
        RS::ChangePass(0, false);
        EXPECT_EQ(backEnd.Count("RastSetBlendTest"), c.bCall ? 1 : 0) << int(c.cached) << " " << int(c.material);
    }
}

TEST_F(RendererSupportTest, APassChangesAddressingTextureModeAndCoordinateSource)
{
    MaterialState state;
    RS::ChangeMaterialState(state, 1, 0, 0);
    ResourceHandle material = MakeMaterial(0);
    // The material is reached through the raw resource pointer because MakeMaterial takes only
    // blend and test arguments.
    static_cast<Material*>(material.m_pResource)->textureAddr = RS::TextureAddressMode_Clamp;
    static_cast<Material*>(material.m_pResource)->textureApply = RS::TextureMode_Add;
    RS::SetPassMaterial(0, material);
    RS::sm_paRenderPass[0].m_TexGen = RS::TexGenMode_CameraNormal;
    RS::sm_paRenderPass[0].m_TexTransform = 0x100;
    // The pass matrix's m14 is expected to reach matrices[MatrixID_Texture0] unchanged.
    RS::sm_paRenderPass[0].m_Matrix.m14 = 3.0f;
    RS::ChangePass(0, false);
    EXPECT_EQ(RS::currTextureAddressMode, RS::TextureAddressMode_Clamp);
    EXPECT_EQ(RS::currTextureMode, RS::TextureMode_Add);
    EXPECT_EQ(RS::currTexGenMode, RS::TexGenMode_CameraNormal);
    EXPECT_EQ(RS::currTexTransformMode, 0x100u);
    EXPECT_EQ(RS::matrices[RS::MatrixID_Texture0].m14, 3.0f);
    EXPECT_EQ(Only({"RastSetTextureAddressMode", "RastSetTextureMode", "RastSetTexGen", "RastSetTexTransform"}),
              (Calls{"RastSetTextureAddressMode", "RastSetTextureMode", "RastSetTexGen", "RastSetTexTransform"}));

    // Without a material the texture mode returns to modulate; the addressing stays.
    RS::SetPassMaterial(0, ResourceHandle());
    backEnd.Clear();
    RS::ChangePass(0, false);
    EXPECT_EQ(RS::currTextureMode, RS::TextureMode_Modulate);
    EXPECT_EQ(RS::currTextureAddressMode, RS::TextureAddressMode_Clamp);
    // Only the texture mode differs from the cache now, so it is the only one of the two calls
    // made.
    EXPECT_EQ(Only({"RastSetTextureAddressMode", "RastSetTextureMode"}), Calls{"RastSetTextureMode"});
}

TEST_F(RendererSupportTest, SupportFlags)
{
    const struct
    {
        bool bColorClearOff;
        u32 before;
        bool bSet;
        u32 flag;
        u32 after;
        bool bColorClearOffAfter;
        Calls calls;
    } cases[] = {
        {true, 0, true, 0x1, 0x11, false, {"RastFillMode"}},
        {true, 0x11, false, 0x1, 0, true, {"RastFillMode"}},
        {false, 0, true, 0x1, 0x1, false, {"RastFillMode"}},
        {false, 0x11, false, 0x1, 0x10, false, {"RastFillMode"}},
        {true, 0, true, 0x10, 0x10, false, {}},
        {false, 0x10, false, 0x10, 0, true, {}},
        {true, 0, true, 0x4, 0x4, true, {}},
        {true, 0, true, 0x80, 0x80, true, {"RastSetColorLock"}},
        {true, 0x80, false, 0x80, 0, true, {"RastSetColorLock"}},
        {true, 0, true, 0x100, 0x100, true, {"RastDitherMode"}},
        {true, 0, true, 0x200, 0x200, true, {"RastUpdateShading"}},
        {true, 0x400, false, 0x400, 0, true, {"RastSetBilinear"}},
        {true, 0, true, 0x81, 0x81, true, {}},
    };
    for (const auto& c : cases)
    {
        // Each case sets both inputs directly instead of resetting. For example, in the first case
        // setting 0x1 with colorClearOff true yields 0x11 and clears colorClearOff; the third
        // case, with colorClearOff false, sets only 0x1.
        RS::colorClearOff = c.bColorClearOff;
        RS::suppFlags = c.before;
        WriteTriangle(1);
        // The conditional picks the setter or the clearer; both return void, so the expression is
        // used only for its side effect.
        c.bSet ? RS::SetSupportFlag(c.flag) : RS::ClearSupportFlag(c.flag);
        EXPECT_EQ(RS::suppFlags, c.after) << c.flag;
        EXPECT_EQ(RS::colorClearOff, c.bColorClearOffAfter) << c.flag;
        EXPECT_EQ(backEnd.m_aCalls, c.calls) << c.flag;
        // None of these flag changes sends the pending triangle.
        EXPECT_FALSE(RS::sm_bSent);
    }
    RS::suppFlags = 0x84;
    // The check is true when any bit is shared: 0x84 & 0x5 is 0x4, so true, while 0x84 & 0x3 is 0,
    // so false.
    EXPECT_TRUE(RS::GetSupportFlag(0x5));
    EXPECT_FALSE(RS::GetSupportFlag(0x3));
}

TEST_F(RendererSupportTest, EndSceneSendsAndLeavesNoTextureBound)
{
    WriteTriangle(1);
    // A bound texture is faked with a bare resource so that EndScene has something to unbind.
    RS::sm_hCurrTexture = ResourceHandle(new DummyResource);
    RS::EndScene();
    EXPECT_TRUE(RS::sm_hCurrTexture.IsNull());
    EXPECT_EQ(backEnd.m_aSent.size(), 1u);
    ASSERT_GE(backEnd.m_aCalls.size(), 2u);
    // Unbinding the texture is the last call before RastEnd, after the pending triangle has been
    // sent.
    EXPECT_EQ(backEnd.m_aCalls[backEnd.m_aCalls.size() - 2], "RastChangeTexture");
    EXPECT_EQ(backEnd.m_aCalls.back(), "RastEnd");
}

TEST_F(RendererSupportTest, ATextureMatrixIdIsReportedAndSetAnyway)
{
    DialogRecorder dialogs;
    Matrix4 m;
    m.Identity();
    m.m11 = 2.0f;
    // A model matrix goes through silently.
    RS::SetMatrix(RS::MatrixID_Model0, m);
    EXPECT_TRUE(dialogs.Quiet());
    RS::SetMatrix(RS::MatrixID_Texture1, m);
    // A texture matrix ID raises the assertion dialog, but the matrix is still stored and
    // forwarded to the back end.
    EXPECT_TRUE(dialogs.Saw("nID < MatrixID_Texture0"));
    EXPECT_EQ(RS::matrices[RS::MatrixID_Texture1].m11, 2.0f);
    EXPECT_EQ(backEnd.m_aMatrixIDs, (std::vector<int>{RS::MatrixID_Model0, RS::MatrixID_Texture1}));
}

TEST_F(RendererSupportTest, ALightSetSendsPendingVerticesFirst)
{
    WriteTriangle(1);
    RS::BeginEnableLight();
    // Beginning a light set sends the pending triangle first, then logs the begin call last.
    EXPECT_EQ(backEnd.m_aCalls.back(), "RastBeginEnableLight");
    EXPECT_EQ(backEnd.m_aSent.size(), 1u);
    RS::EnableLight(LightCalculator{});
    RS::EndEnableLight();
    EXPECT_EQ(Only({"RastBeginEnableLight", "RastEnableLight", "RastEndEnableLight"}),
              (Calls{"RastBeginEnableLight", "RastEnableLight", "RastEndEnableLight"}));
    // Enabling a light and ending the set send nothing more.
    EXPECT_EQ(backEnd.m_aSent.size(), 1u);
    EXPECT_EQ(RS::MaxEnableLight(), 8);
}

// With no light active an object receives the scene ambient, in an empty light set.
TEST_F(RendererSupportTest, LightSetupWithoutLightsGivesTheAmbientOnly)
{
    WriteTriangle(1);
    Lighter::ambient = Vector3(0.25f, 0.5f, 0.75f);
    Lighter::ClearActiveLights();
    // With no active lights, the set is begun and ended with only the ambient in between, and no
    // light is enabled.
    Lighter::LightSetup(nullptr, nullptr, false, nullptr);
    EXPECT_EQ(backEnd.m_aSent.size(), 1u);
    EXPECT_EQ(Only({"RastBeginEnableLight", "RastEnableLight", "RastSetAmbient", "RastEndEnableLight"}),
              (Calls{"RastBeginEnableLight", "RastSetAmbient", "RastEndEnableLight"}));
    // The scene ambient is copied both into RendererSupport and into Lighter's active ambient.
    EXPECT_EQ(RS::ambient.g, 0.5f);
    EXPECT_EQ(Lighter::activeAmbientColor.b, 0.75f);
    Vector3 dir;
    EXPECT_FALSE(Lighter::AverageDir(dir));
    EXPECT_EQ(Lighter::sm_aLightCalcs.Count(), 0);
    // Lighter's statics are not touched by ResetCache, so the ambient is restored here by hand.
    Lighter::ambient = Vector3::Zero;
}

// The model matrix is recorded even when no light is active, so layers projected afterwards use
// the object's own matrix and scale rather than the previous object's.
TEST_F(RendererSupportTest, LightSetupWithoutLightsRecordsTheModel)
{
    Lighter::ClearActiveLights();
    Matrix3 model;
    // Identity(2.0f) gives a uniform scale of 2, so the light scale is expected to be 2 and its
    // reciprocal 0.5.
    model.Identity(2.0f);
    model.SetTranslation(Vector3(5.0f, 6.0f, 7.0f));
    Lighter::LightSetup(&model, nullptr, true, nullptr);
    EXPECT_EQ(Lighter::lightModelPos.GetTranslation().y, 6.0f);
    EXPECT_EQ(Lighter::lightModelPos.m11, 2.0f);
    EXPECT_FLOAT_EQ(Lighter::lightScale, 2.0f);
    EXPECT_FLOAT_EQ(Lighter::lightScaleRecip, 0.5f);
    EXPECT_TRUE(Lighter::forcePerVertex);
    // A null model returns the record to identity, with scale and reciprocal 1 and per-vertex
    // lighting off, so this test leaves Lighter's statics as it found them.
    Lighter::LightSetup(nullptr, nullptr, false, nullptr);
    EXPECT_EQ(Lighter::lightModelPos.GetTranslation().y, 0.0f);
    EXPECT_EQ(Lighter::lightScale, 1.0f);
    EXPECT_EQ(Lighter::lightScaleRecip, 1.0f);
    EXPECT_FALSE(Lighter::forcePerVertex);
}

// Without a back end the passes have no memory: a drawing function may write nothing.
TEST(RendererSupportWithoutBackEnd, NothingCanBeWritten)
{
    MaterialState state;
    // No back end is installed in this test, yet the pass count is still set.
    RS::ChangeMaterialState(state, 1, 0, 0);
    ASSERT_EQ(RS::sm_nPassCount, 1);
    RS::SetPrimType(RS::Tri);
    // With no pass memory the reserve fails and nothing becomes pending, so sm_bSent stays true.
    EXPECT_FALSE(RS::ReserveVerts(3));
    EXPECT_TRUE(RS::sm_bSent);
    RS::Terminate();
}
}

// Solid textures: 8 x 8 texels, each channel 256 x the colour truncated, handed to the back end.
TEST_F(RendererSupportTest, SolidTextureTexels)
{
    // MakeSolidTex needs the texture tree; without one it returns a null handle (see the next
    // test). The directory is global, so it is terminated at the end.
    G_ResourceDirectory.Init();
    G_ResourceDirectory.NewResourceTree(Texture::kClassID, "Graphics\\Textures", 0);
    const struct
    {
        Vector3 colour;
        u8 texel[3];
    } cases[] = {
        {StdColor::White, {255, 255, 255}},
        {StdColor::Black, {0, 0, 0}},
        {Vector3(0.5f, 0.25f, 0.999f), {128, 64, 255}},
        {Vector3(1.0f, -0.5f, 0.0f), {0, 128, 0}},
    };
    for (const auto& c : cases)
    {
        backEnd.Clear();
        ResourceHandle texture = RS::MakeSolidTex(c.colour);
        ASSERT_TRUE(texture.IsValid());
        EXPECT_TRUE(texture->m_Flags.TestFlag(Resource::Dynamic));
        ASSERT_EQ(backEnd.m_aUploads.size(), 1u);
        const RecordingRasterBackEnd::Upload& upload = backEnd.m_aUploads[0];
        EXPECT_EQ(upload.nWidth, 8);
        EXPECT_EQ(upload.nHeight, 8);
        // There is no alpha, so each texel is three bytes: 64 texels give 192 bytes.
        EXPECT_FALSE(upload.bAlpha);
        std::vector<u8> expected;
        for (int i = 0; i < 64; ++i)
            expected.insert(expected.end(), c.texel, c.texel + 3);
        EXPECT_EQ(upload.bytes, expected);
    }
    G_ResourceDirectory.Terminate();
}

TEST_F(RendererSupportTest, NoSolidTextureWithoutATextureTree)
{
    EXPECT_TRUE(RS::MakeSolidTex(StdColor::White).IsNull());
    EXPECT_TRUE(backEnd.m_aUploads.empty());
}

// The writing protocol: a new primitive type sends what is pending of another type; a pass
// without room for the primitive sends every pass and starts them again.
TEST_F(RendererSupportTest, TheWritingProtocol)
{
    const struct
    {
        const char* name;
        bool bPending;
        RS::PrimitiveType type;
        int fill;  // vertices already in pass 1
        int verts; // of the new primitive
        bool bWritable;
        size_t sends;
        int primCount; // of pass 1 afterwards
    } cases[] = {
        {"same type, room", true, RS::Tri, 3, 3, true, 0, 2},
        {"new type sends first", true, RS::Strip, 3, 3, true, 2, 1},
        {"new type with nothing pending", false, RS::Strip, 0, 4, true, 0, 1},
        {"no room in the second pass", true, RS::Tri, 1023, 3, true, 2, 1},
        {"exactly enough room", true, RS::Tri, 1021, 3, true, 0, 2},
        {"more than a pass holds", false, RS::Tri, 0, 1025, false, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetCache();
        MaterialState state;
        // Two passes in use, locked, with triangles as the starting type. Case by case, pass 1
        // holds fill vertices before the new primitive is reserved.
        RS::ChangeMaterialState(state, 2, 0, 0);
        RS::LockPasses();
        RS::SetPrimType(RS::Tri);
        if (c.bPending)
        {
            ASSERT_TRUE(RS::ReserveVerts(3));
            RS::TakeVerts(0, 3);
            // Pass 1 is given fill vertices as one block; the cases show a pass holds 1024. 1021 +
            // 3 fits, 1023 + 3 does not, and 1025 alone never fits.
            RS::TakeVerts(1, c.fill);
        }
        backEnd.Clear();
        RS::SetPrimType(c.type);
        EXPECT_EQ(RS::ReserveVerts(c.verts), c.bWritable);
        EXPECT_EQ(backEnd.m_aSent.size(), c.sends);
        EXPECT_EQ(RS::sm_paRenderPass[1].m_nPrimType, c.type);
        // The prim count is read after the reserve, which already counts the new primitive. The
        // same type with room gives 2; after a send, or on a fresh pass, it gives 1.
        EXPECT_EQ(RS::sm_paRenderPass[1].m_nPrimCount, c.primCount);
        // Only a failed reserve with nothing pending leaves sm_bSent true; every successful
        // reserve leaves vertices pending.
        EXPECT_EQ(RS::sm_bSent, !c.bWritable && !c.bPending);
        if (!c.bWritable)
            continue;
        u8* slots = RS::TakeVerts(1, c.verts);
        EXPECT_EQ(RS::sm_pCurrPass, &RS::sm_paRenderPass[1]);
        // TakeVerts returns the first slot and makes pass 1 current. The next vertex advances by
        // verts × 36 bytes; for example, 3 vertices move it 108 bytes.
        EXPECT_EQ(RS::sm_paRenderPass[1].m_pNextVert, slots + c.verts * 36);
    }
}

// A lock keeps the blocks a pass holds while they are large enough and replaces them otherwise.
TEST_F(RendererSupportTest, PassMemoryFollowsTheCapacityALockAsksFor)
{
    RS::RenderPass& pass = RS::sm_paRenderPass[0];
    const void* first = pass.m_paVerts;
    ASSERT_TRUE(pass.AllocateBuffers(512, 32, 100));
    // 512 vertices of 32 bytes fit in the block Init made, so the same block is kept.
    EXPECT_EQ(pass.m_paVerts, first);
    ASSERT_TRUE(pass.AllocateBuffers(2048, 40, 8192));
    pass.Reset();
    // After Reset, exactly 2048 vertices fit, the vertex count asked for, and not one more.
    EXPECT_TRUE(pass.HasRoomFor(2048));
    EXPECT_FALSE(pass.HasRoomFor(2049));
    // These writes fill every byte asked for in both blocks, which stays in bounds only if the
    // lock really provided that much.
    std::memset(pass.m_paVerts, 0xA5, 2048 * 40);
    std::memset(pass.m_paIndices, 0xA5, 8192 * sizeof(u16));
}

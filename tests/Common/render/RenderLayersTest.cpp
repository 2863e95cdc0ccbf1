/*
 * Checks how Transformer::EnableMaterialState turns a MaterialState of one or more materials, plus
 * any dynamic layers, into Transformer::sm_aRenderLayer entries and matching RendererSupport
 * render passes, render-state bits, texture-coordinate counts and lighting values. SetUp installs
 * a RecordingRasterBackEnd, builds the resource directory and resets the Transformer, Lighter and
 * RendererSupport globals. TearDown restores them so no test leaks state into the next. Layers()
 * snapshots each layer with its pass as a LayerOutcome, naming the pass material by where its
 * handle came from, so cases compare by role rather than by handle value. Most tests loop over
 * tables of cases on one fixture, and each case builds fresh materials.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/render/LightMapManager.h"
#include "Common/render/Lighter.h"
#include "Common/render/Material.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Transformer.h"
#include "Common/resource/ResourceSystem.h"
#include "tests/support/RecordingRasterBackEnd.h"

namespace
{
using RS = RendererSupport;

// What a render layer and its pass were given.
struct LayerOutcome
{
    // Flags of the Transformer render layer, then the dynamic-layer flags it carried; every
    // material layer in these tables expects dynamicFlags to be zero.
    u32 flags;
    u32 dynamicFlags;
    std::string material; // which material the pass draws with (names below)
    int texGen;
    u32 texTransform;
    // Defaulted memberwise equality lets EXPECT_EQ compare whole vectors of outcomes at once.
    bool operator==(const LayerOutcome&) const = default;
};

// Prints flags and texture transform in hex so a failing comparison reads like the tables;
// std::dec is restored after each hex field so the material name and texGen print in decimal.
std::ostream& operator<<(std::ostream& os, const LayerOutcome& o)
{
    return os << "{0x" << std::hex << o.flags << ", 0x" << o.dynamicFlags << std::dec << ", " << o.material << ", "
              << o.texGen << ", 0x" << std::hex << o.texTransform << std::dec << "}";
}

// The renderer with its layer materials over a recording back end; materials and dynamic layers
// are made by hand. Any resource stands in for a texture: only whether one is set matters here.
class RenderLayers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RasterBackEnd::Install(&backEnd);
        G_ResourceDirectory.Init();
        G_ResourceDirectory.NewResourceTree(CLASS_MATERIAL, "Materials", 0);
        Transformer::Init();
        Transformer::ClearDynamicLayers();
        Lighter::SetAlpha(1.0f);
        Lighter::whiteOut = false;
        Lighter::allDisabled = false;
        RS::fogOn = false;
        Transformer::sm_bDeferNone = false;
        // Light maps are off for every test unless a test turns them on itself; the previous
        // setting is saved here and restored in TearDown.
        m_bLightMaps = G_LightMapManager.m_bEnabled;
        G_LightMapManager.m_bEnabled = 0;
        // Drops the calls recorded during setup, so tests that count back-end calls see only their
        // own.
        backEnd.Clear();
    }
    void TearDown() override
    {
        G_LightMapManager.m_bEnabled = m_bLightMaps;
        Lighter::SetAlpha(1.0f);
        Lighter::whiteOut = false;
        Lighter::whiteOutColor = Vector3(1.0f, 1.0f, 1.0f);
        Transformer::sm_bDeferNone = false;
        // Undoes any lock a test left in place before Transformer is shut down.
        Transformer::LockMaterialState(false);
        Transformer::Terminate();
        Transformer::sm_aRenderLayer.Free();
        RS::Terminate();
        // Releases the fixture's handles before the directory is terminated, so no handle outlives
        // the directory that owns its resource.
        for (ResourceHandle& h : made)
            h = ResourceHandle();
        G_ResourceDirectory.Terminate();
        RasterBackEnd::Install(nullptr);
    }

    // Makes a dynamic resource and keeps its handle in made for TearDown; any resource serves
    // wherever only a non-null texture handle matters.
    ResourceHandle NewResource()
    {
        made.push_back(G_ResourceDirectory.NewDynamic(CLASS_MATERIAL, nullptr));
        return made.back();
    }

    // A textured material; env and detail add those textures.
    ResourceHandle NewMaterial(u32 flags, bool env = false, bool detail = false, float emissive = 0.0f)
    {
        ResourceHandle h = NewResource();
        NonConstResourcePtr<Material> m(h);
        m->Initialise();
        m->SetFlags(flags);
        m->m_hTexture = NewResource();
        if (env)
            m->m_hAutoEnvMap = NewResource();
        if (detail)
            m->m_hDetailTexture = NewResource();
        m->m_fAutoEnvMapLevel = 0.25f;
        m->m_fDetailNear = 10.0f;
        m->m_fDetailFar = 30.0f;
        m->m_fEmissive = emissive;
        return h;
    }

    // Fills the material slots in list order, null handles included as empty slots; the list must
    // fit in m_ahMat.
    static MaterialState State(std::initializer_list<ResourceHandle> materials, u16 flags = 0)
    {
        MaterialState state;
        for (const ResourceHandle& h : materials)
            state.m_ahMat[state.m_nMatCount++] = h;
        state.m_dwFlags = flags;
        return state;
    }

    // A dynamic layer of flags and texture-matrix kind, tagged with its slot.
    DynamicLayer* AddLayer(u32 flags, u32 kind, int tag)
    {
        DynamicLayer* layer = Transformer::NewDynamicLayer();
        layer->m_dwFlags = flags;
        layer->m_TexMatrix.m_Flags = Flags(kind);
        layer->m_TexMatrix.m_Matrix = Matrix4(Matrix3::I);
        layer->m_nTexCoordSlot = tag;
        layer->m_hMaterial = NewResource();
        // Kept in creation order so Name reports this material as dynN, where N counts AddLayer
        // calls from zero.
        dynamicMaterials.push_back(layer->m_hMaterial);
        Transformer::AddDynamicLayer(layer);
        return layer;
    }

    // The first match wins, in this order: none for a null handle, ownN for slot N of the state,
    // envN or detailN for Transformer's shared layer materials, dynN for the Nth dynamic layer,
    // and other for anything else.
    std::string Name(const ResourceHandle& h, const MaterialState& state) const
    {
        if (h.IsNull())
            return "none";
        for (int i = 0; i < state.m_nMatCount; ++i)
            if (h == state.m_ahMat[i])
                return "own" + std::to_string(i);
        for (int i = 0; i < Transformer::kLayerMaterials; ++i)
        {
            if (h == Transformer::sm_hAutoEnvMapMat[i])
                return "env" + std::to_string(i);
            if (h == Transformer::sm_hDetailMat[i])
                return "detail" + std::to_string(i);
        }
        for (size_t k = 0; k < dynamicMaterials.size(); ++k)
            if (h == dynamicMaterials[k])
                return "dyn" + std::to_string(k);
        return "other";
    }

    std::vector<LayerOutcome> Layers(const MaterialState& state) const
    {
        std::vector<LayerOutcome> out;
        // Every render layer must have exactly one pass at the same index, since the snapshot
        // pairs them by index.
        EXPECT_EQ(RS::sm_nPassCount, Transformer::sm_aRenderLayer.Count());
        for (int p = 0; p < Transformer::sm_aRenderLayer.Count(); ++p)
        {
            const Transformer::RenderLayer& l = Transformer::sm_aRenderLayer[p];
            const RS::RenderPass& pass = RS::sm_paRenderPass[p];
            out.push_back({l.m_dwFlags, l.m_dwDynamicFlags, Name(RS::PassMaterial(p), state), pass.m_TexGen,
                           pass.m_TexTransform});
        }
        return out;
    }

    RecordingRasterBackEnd backEnd;
    u8 m_bLightMaps = 0;
    std::vector<ResourceHandle> made;
    std::vector<ResourceHandle> dynamicMaterials;
};

// Exact component comparison; the expected lighting values used with it (0, 0.25, 0.5, 0.75, 1)
// are exactly representable floats.
bool Same(const Vector4& a, const Vector4& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// Short names for the texture-generation modes in the expected tables.
constexpr int kNone = RS::TexGenMode_None;
constexpr int kNormal = RS::TexGenMode_CameraNormal;
constexpr int kPosition = RS::TexGenMode_CameraPosition;

// An environment texture adds a layer ahead of the base layer unless EnvMapAfter is set, in which
// case the environment layer follows it. A detail texture adds a layer after the base. The
// environment cases expect a texture-coordinate count of 4, and the others expect 2.
TEST_F(RenderLayers, MaterialLayersAndTheirPasses)
{
    struct Case
    {
        const char* what;
        u32 flags;
        bool env, detail;
        std::vector<LayerOutcome> layers;
        u32 renderState;
        int texCount;
    };
    const std::vector<Case> cases = {
        {"plain", 0, false, false, {{0x84, 0, "own0", kNone, 0}}, 0x2, 2},
        {"transparent", Material::Transparent, false, false, {{0x84, 0, "own0", kNone, 0}}, 0x3, 2},
        {"double-sided", Material::DoubleSided, false, false, {{0x84, 0, "own0", kNone, 0}}, 0x202, 2},
        {"environment before",
         0,
         true,
         false,
         {{0x82, 0, "env0", kNormal, 2}, {0x94, 0, "own0", kNone, 0}},
         0xC2,
         4},
        {"environment after",
         Material::EnvMapAfter,
         true,
         false,
         {{0x84, 0, "own0", kNone, 0}, {0x92, 0, "env0", kNormal, 2}},
         0xC2,
         4},
        {"detail", 0, false, true, {{0x84, 0, "own0", kNone, 0}, {0xA0, 0, "detail0", kNone, 0}}, 0x2, 2},
        {"environment and detail",
         0,
         true,
         true,
         {{0x82, 0, "env0", kNormal, 2}, {0x94, 0, "own0", kNone, 0}, {0xA0, 0, "detail0", kNone, 0}},
         0xC2,
         4},
        {"environment-mapped base", Material::EnvMapped, false, false, {{0x86, 0, "own0", kNormal, 2}}, 0x42, 2},
        {"scrolling", Material::Animated, false, false, {{0x85, 0, "own0", kNone, 2}}, 0x2, 2},
        {"projected", Material::Projected | Material::EnvMapped, false, false, {{0x85, 0, "own0", kPosition, 2}}, 0x2,
         2},
    };
    for (const Case& c : cases)
    {
        // A new material for each case, so nothing carries over from the previous case except what
        // EnableMaterialState itself keeps.
        const MaterialState state = State({NewMaterial(c.flags, c.env, c.detail)});
        Transformer::EnableMaterialState(state, false);
        EXPECT_EQ(Layers(state), c.layers) << c.what;
        EXPECT_EQ(Transformer::renderState, c.renderState) << c.what;
        EXPECT_EQ(ClipVertex::sm_nTCount, c.texCount) << c.what;
    }
}

// Layer 1's blend level derives from the environment level. With the environment first, the base
// over it blends at 1 - 0.25 = 0.75. With EnvMapAfter, the environment layer blends at the level
// itself, clamped to 0 to 0.998, so 1.5 gives 0.998 and -1 gives 0.
TEST_F(RenderLayers, BlendLevelsOfTheEnvironmentLayer)
{
    struct Case
    {
        u32 flags;
        float level;
        int layer;
        float blend;
    };
    const Case cases[] = {
        {0, 0.25f, 1, 0.75f},                      // the base over the environment
        {Material::EnvMapAfter, 0.25f, 1, 0.25f},  // the environment over the base
        {Material::EnvMapAfter, 1.5f, 1, 0.998f},  // clamped
        {Material::EnvMapAfter, -1.0f, 1, 0.0f},
    };
    for (const Case& c : cases)
    {
        const ResourceHandle h = NewMaterial(c.flags, true);
        NonConstResourcePtr<Material>(h)->m_fAutoEnvMapLevel = c.level;
        Transformer::EnableMaterialState(State({h}), false);
        EXPECT_FLOAT_EQ(Transformer::sm_aRenderLayer[c.layer].m_fBlendLevel, c.blend) << c.level;
    }
}

// Three slots with the middle one empty. Slot 1 still gets a layer with no material, and slot 2
// keeps its place as own2, followed by detail2. The later material's macro scale is 1 / (300 -
// 100) = 1 / 200, and its detail scale comes from NewMaterial's distances: 1 / (30 - 10) = 1 / 20.
TEST_F(RenderLayers, SecondMaterialsTakeTheirSlotsAndMacroFade)
{
    const ResourceHandle second = NewMaterial(Material::MacroFade, false, true);
    {
        NonConstResourcePtr<Material> m(second);
        m->m_fMacroNear = 100.0f;
        m->m_fMacroFar = 300.0f;
    }
    const MaterialState state = State({NewMaterial(Material::MacroFade), ResourceHandle(), second});
    Transformer::EnableMaterialState(state, false);
    const std::vector<LayerOutcome> expected = {
        {0x84, 0, "own0", kNone, 0}, // the first material never fades
        {0x04, 0, "none", kNone, 0}, // an empty slot
        {0xC4, 0, "own2", kNone, 0},
        {0xE0, 0, "detail2", kNone, 0},
    };
    EXPECT_EQ(Layers(state), expected);
    // The layer of slot 2 reads texture coordinates from slot 6.
    EXPECT_EQ(Transformer::sm_aRenderLayer[2].m_nTexCoordSlot, 6);
    EXPECT_FLOAT_EQ(Transformer::sm_aRenderLayer[2].m_fMacroScale, 1.0f / 200.0f);
    EXPECT_FLOAT_EQ(Transformer::sm_aRenderLayer[3].m_fDetailScale, 1.0f / 20.0f);
    // Written as two coordinates for each of the three slots plus two more, 8 in all.
    EXPECT_EQ(ClipVertex::sm_nTCount, 3 * 2 + 2);
}

// Four dynamic layers are added before any material, and every case draws them after the
// material's own pass. The flag-less layer comes first, then the Projection layers newest first,
// then the Shadow layer. A NoShadows material drops the Shadow layer, and with it sm_nDCount falls
// from 2 to 1.
TEST_F(RenderLayers, DynamicGroupsFollowTheMaterialPasses)
{
    AddLayer(DynamicLayer::Projection, 0x41, 11);
    AddLayer(DynamicLayer::Shadow, 0x45, 12);
    AddLayer(0, 0x1, 13);
    AddLayer(DynamicLayer::Projection | DynamicLayer::OwnColour, 0x1, 14);
    struct Case
    {
        const char* what;
        u32 flags;
        std::vector<LayerOutcome> layers;
        int facing;
    };
    const std::vector<Case> cases = {
        {"with shadows",
         0,
         {{0x84, 0, "own0", kNone, 0},
          {0x9, 0x0, "dyn2", kPosition, 2},
          {0x9, 0x3, "dyn3", kPosition, 2}, // newest first
          {0x9, 0x2, "dyn0", kPosition, 2},
          {0x9, 0x8, "dyn1", kPosition, 0x103}},
         2},
        {"receiving no shadows",
         Material::NoShadows,
         {{0x84, 0, "own0", kNone, 0},
          {0x9, 0x0, "dyn2", kPosition, 2},
          {0x9, 0x3, "dyn3", kPosition, 2},
          {0x9, 0x2, "dyn0", kPosition, 2}},
         1},
    };
    for (const Case& c : cases)
    {
        const MaterialState state = State({NewMaterial(c.flags)});
        Transformer::EnableMaterialState(state, false);
        EXPECT_EQ(Layers(state), c.layers) << c.what;
        // Every pass after the material's first one is counted in sm_nPostCount.
        EXPECT_EQ(RS::sm_nPostCount, int(c.layers.size()) - 1) << c.what;
        EXPECT_EQ(ClipVertex::sm_nDCount, c.facing) << c.what;
        // No light-map pass is chosen while light maps are disabled.
        EXPECT_EQ(Transformer::sm_nLightMapPass, -1) << c.what;
    }
}

// The layer matrix holds 1 to 16 in array order, and model2world is the identity. The pass matrix
// keeps elements 1 to 8 and 13 to 16 and then ends with 0, 0, 0, 1, so the block 9 to 12 is left
// out.
TEST_F(RenderLayers, ProjectiveDynamicLayersSendRowsUVAndQ)
{
    DynamicLayer* layer = AddLayer(DynamicLayer::Shadow, 0x45, 0);
    for (int i = 0; i < 16; ++i)
        layer->m_TexMatrix.m_Matrix.a[i] = float(i + 1);
    Transformer::model2world = Matrix3::I;
    Transformer::EnableMaterialState(State({NewMaterial(0)}), false);
    const Matrix4& m = RS::sm_paRenderPass[1].m_Matrix;
    const float expected[16] = {1, 2, 3, 4, 5, 6, 7, 8, 13, 14, 15, 16, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.a[i], expected[i]) << i;
}

// With light maps enabled, pass 1, right after the material's pass, is the light-map layer with
// the LightMap dynamic flag. The light-map coordinates sit at index 2, and the texture count rises
// from 2 to 4.
TEST_F(RenderLayers, TheLightMapLayerNamesItsPass)
{
    G_LightMapManager.m_bEnabled = 1;
    Transformer::LightMapEnable();
    AddLayer(DynamicLayer::Projection, 0x41, 0);
    const MaterialState state = State({NewMaterial(0)});
    Transformer::EnableMaterialState(state, false);
    EXPECT_EQ(Transformer::sm_nLightMapPass, 1);
    EXPECT_EQ(Transformer::renderState, 0x22u);
    EXPECT_EQ(Transformer::sm_aRenderLayer[1].m_dwDynamicFlags, u32(DynamicLayer::LightMap));
    EXPECT_EQ(ClipVertex::sm_nLMIdx, 2);
    EXPECT_EQ(ClipVertex::sm_nTCount, 4);
}

// Emissive moves colour from diffuse to emit: 0.25 gives diffuse 1 - 0.25 = 0.75 and emit 0.25. At
// emissive 1, or when unlit is asked, lighting turns off. White-out keeps lighting on, takes
// whiteOutColor as diffuse with zero emit, and turns on material colour.
TEST_F(RenderLayers, LightingMaterialChoices)
{
    struct Case
    {
        const char* what;
        bool unlit;
        float emissive;
        bool whiteOut;
        u32 renderState;
        bool lighting;
        Vector4 diffuse;
        Vector4 emit;
    };
    const Case cases[] = {
        {"lit", false, 0.0f, false, 0x2, true, Vector4(1, 1, 1, 1), Vector4(0, 0, 0, 0)},
        {"partly emissive", false, 0.25f, false, 0x2, true, Vector4(0.75f, 0.75f, 0.75f, 1),
         Vector4(0.25f, 0.25f, 0.25f, 1)},
        {"emissive 1", false, 1.0f, false, 0x6, false, Vector4(0, 0, 0, 0), Vector4(1, 1, 1, 1)},
        {"asked unlit", true, 0.0f, false, 0x806, false, Vector4(0, 0, 0, 0), Vector4(1, 1, 1, 1)},
        {"white-out", true, 1.0f, true, 0x806, true, Vector4(0.5f, 0.25f, 1, 1), Vector4(0, 0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        Lighter::whiteOut = c.whiteOut;
        Lighter::whiteOutColor = Vector3(0.5f, 0.25f, 1.0f);
        RS::SetLighting(!c.lighting); // so that every case switches it
        Transformer::EnableMaterialState(State({NewMaterial(0, false, false, c.emissive)}), c.unlit);
        EXPECT_EQ(Transformer::renderState, c.renderState) << c.what;
        EXPECT_EQ(RS::bLighting, c.lighting) << c.what;
        // Material colours are only meaningful, and only checked, while lighting stays on.
        if (!c.lighting)
            continue;
        EXPECT_TRUE(Same(RS::lightMaterialDiff, c.diffuse)) << c.what;
        EXPECT_TRUE(Same(RS::lightMaterialEmit, c.emit)) << c.what;
        EXPECT_EQ(RS::bMaterialColor, c.whiteOut) << c.what;
    }
}

// A transparent material, the AlphaSorted state flag or an object alpha of 0.5 each defer the
// draw, and sm_bDeferNone overrides all three. The ObjectAlpha state flag follows only the alpha
// given to SetAlpha, even when nothing is deferred.
TEST_F(RenderLayers, DeferralSwitches)
{
    struct Case
    {
        const char* what;
        u32 materialFlags;
        u16 stateFlags;
        bool alphaSet, deferNone;
        bool deferred;
    };
    const Case cases[] = {
        {"opaque", 0, 0, false, false, false},
        {"transparent material", Material::Transparent, 0, false, false, true},
        {"deferred state", 0, MaterialState::AlphaSorted, false, false, true},
        {"object alpha", 0, 0, true, false, true},
        {"nothing deferred", Material::Transparent, MaterialState::AlphaSorted, true, true, false},
    };
    for (const Case& c : cases)
    {
        Lighter::SetAlpha(c.alphaSet ? 0.5f : 1.0f);
        Transformer::sm_bDeferNone = c.deferNone;
        Transformer::EnableMaterialState(State({NewMaterial(c.materialFlags)}, c.stateFlags), false);
        EXPECT_EQ((Transformer::renderState & Transformer::RS_AlphaSorted) != 0, c.deferred) << c.what;
        EXPECT_EQ(Transformer::sm_CurMaterialState.TestFlag(MaterialState::ObjectAlpha), c.alphaSet) << c.what;
    }
}

// The first material has an environment map, and 0xC2 is the render state that environment cases
// give in MaterialLayersAndTheirPasses. While locked, enabling a double-sided, detailed, unlit
// state leaves the layers unchanged, makes no back-end call and only adds RS_Locked, which
// unlocking clears.
TEST_F(RenderLayers, LockedStateChangesNothing)
{
    const MaterialState first = State({NewMaterial(0, true)});
    Transformer::EnableMaterialState(first, false);
    const std::vector<LayerOutcome> before = Layers(first);
    Transformer::LockMaterialState(true);
    // Clears earlier calls so the emptiness check covers only the locked call.
    backEnd.Clear();
    Transformer::EnableMaterialState(State({NewMaterial(Material::DoubleSided, false, true)}), true);
    EXPECT_EQ(Layers(first), before);
    EXPECT_EQ(Transformer::renderState, 0xC2u | Transformer::RS_Locked);
    EXPECT_TRUE(backEnd.m_aCalls.empty());
    Transformer::LockMaterialState(false);
    EXPECT_EQ(Transformer::renderState, 0xC2u);
}

// Re-enabling the same state makes no specular or cull-mode call, and switching materials makes
// one of each. A shininess of 8.7 is stored as 8.0. The double-sided material has no shininess
// set, so it turns specular off and sets cull mode to none.
TEST_F(RenderLayers, BackEndSwitchesChangeOnlyWhenTheyDiffer)
{
    const MaterialState shiny = State({NewMaterial(0)});
    NonConstResourcePtr<Material>(shiny.m_ahMat[0])->m_fShiny = 8.7f;
    const MaterialState twoSided = State({NewMaterial(Material::DoubleSided)});
    Transformer::EnableMaterialState(shiny, false);
    EXPECT_EQ(Transformer::renderState & Transformer::RS_Specular, u32(Transformer::RS_Specular));
    EXPECT_EQ(Lighter::sm_fShiny, 8.0f);
    EXPECT_EQ(RS::lightMaterialSpecPow, 8.0f);
    backEnd.Clear();
    Transformer::EnableMaterialState(shiny, false);
    EXPECT_EQ(backEnd.Count("RastUpdateSpecular"), 0);
    EXPECT_EQ(backEnd.Count("RastCullMode"), 0);
    Transformer::EnableMaterialState(twoSided, false);
    EXPECT_EQ(backEnd.Count("RastUpdateSpecular"), 1);
    EXPECT_EQ(backEnd.Count("RastCullMode"), 1);
    EXPECT_EQ(RS::cullMode, RS::CullMode_None);
    EXPECT_FALSE(RS::sm_bSpecular);
}

// After DisableEnvMap, no layer keeps LF_EnvMap, and the render state loses RS_EnvMap.
TEST_F(RenderLayers, DisableEnvMapTakesTheEnvironmentOffEveryLayer)
{
    Transformer::EnableMaterialState(State({NewMaterial(0, true)}), false);
    Transformer::DisableEnvMap();
    for (int p = 0; p < Transformer::sm_aRenderLayer.Count(); ++p)
        EXPECT_EQ(Transformer::sm_aRenderLayer[p].m_dwFlags & Transformer::LF_EnvMap, 0u) << p;
    EXPECT_EQ(Transformer::renderState & Transformer::RS_EnvMap, 0u);
}

// The scroll offset (0.25, 0.5) and the rotation go into layer 0's texture matrix. For the back
// end the offset stays unturned in m13 and m23. In screen mode it moves to m14 and m24 turned with
// the coordinates, so a quarter turn maps (0.25, 0.5) to (-0.5, 0.25). m12 goes from 0 unturned to
// -1 at a quarter turn.
TEST_F(RenderLayers, ScrollingCoordinatesRotateThenScroll)
{
    struct Case
    {
        const char* what;
        bool screenMode;
        float rot;
        float m13, m23, m14, m24; // the offset where each reader takes it
        float m12;
    };
    const Case cases[] = {
        {"back end", false, 0.0f, 0.25f, 0.5f, 0.0f, 0.0f, 0.0f},
        {"back end, turned", false, 1.5707964f, 0.25f, 0.5f, 0.0f, 0.0f, -1.0f},
        {"software, turned: the offset turns too", true, 1.5707964f, 0.0f, 0.0f, -0.5f, 0.25f, -1.0f},
    };
    for (const Case& c : cases)
    {
        RS::bScreenMode = c.screenMode;
        const ResourceHandle h = NewMaterial(Material::Animated);
        {
            NonConstResourcePtr<Material> m(h);
            m->uvcurr = Vector2(0.25f, 0.5f);
            m->rotCurr = c.rot;
        }
        Transformer::EnableMaterialState(State({h}), false);
        // Screen mode is reset at once, so it cannot leak into the next case or test.
        RS::bScreenMode = false;
        const Matrix4& m = Transformer::sm_aRenderLayer[0].m_TexMatrix.m_Matrix;
        EXPECT_NEAR(m.m13, c.m13, 1e-6f) << c.what;
        EXPECT_NEAR(m.m23, c.m23, 1e-6f) << c.what;
        EXPECT_NEAR(m.m14, c.m14, 1e-6f) << c.what;
        EXPECT_NEAR(m.m24, c.m24, 1e-6f) << c.what;
        EXPECT_NEAR(m.m12, c.m12, 1e-6f) << c.what;
        EXPECT_EQ(Transformer::sm_aRenderLayer[0].m_TexMatrix.m_Flags.m_dwFlags, u32(TextureMatrix::FromUV)) << c.what;
    }
}

// SetUp's Transformer::Init makes two light-map materials and four each of environment and detail
// materials, with the listed flags and blend modes, all modulating their texture. Terminate nulls
// every one of those handles.
TEST_F(RenderLayers, InitMakesTheLayerMaterials)
{
    struct Case
    {
        const char* what;
        const ResourceHandle* handles;
        int count;
        u32 flags;
        u8 src, dest;
    };
    const Case cases[] = {
        {"light map", Transformer::hLightMapMat, 2, 0x15000, RS::BlendMode_Zero, RS::BlendMode_SrcColor},
        {"environment", Transformer::sm_hAutoEnvMapMat, 4, 0x10800, RS::BlendMode_One, RS::BlendMode_Zero},
        {"detail", Transformer::sm_hDetailMat, 4, 0, RS::BlendMode_One, RS::BlendMode_Zero},
    };
    for (const Case& c : cases)
        for (int i = 0; i < c.count; ++i)
        {
            ResourcePtr<Material> m(c.handles[i]);
            // ASSERT ends the test before a missing material is dereferenced.
            ASSERT_TRUE(m) << c.what << i;
            EXPECT_EQ(m->m_dwFlags, c.flags) << c.what << i;
            EXPECT_EQ(m->blendSrc, c.src) << c.what << i;
            EXPECT_EQ(m->blendDest, c.dest) << c.what << i;
            EXPECT_EQ(m->textureApply, RS::TextureMode_Modulate) << c.what << i;
        }
    Transformer::Terminate();
    for (const Case& c : cases)
        for (int i = 0; i < c.count; ++i)
            EXPECT_TRUE(c.handles[i].IsNull()) << c.what << i;
}
}

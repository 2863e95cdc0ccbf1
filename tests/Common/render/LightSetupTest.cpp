// Choosing and preparing the lights of a drawn object: activation of root light chains, the
// setup's filters, weights, darkness, ambient lights, dominant direction, hardware light set and
// the projected-light, lock-on and caustic layers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/math/Quat.h"
#include "Common/render/DynamicLayer.h"
#include "Common/render/Light.h"
#include "Common/render/Lighter.h"
#include "Common/render/MaterialState.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Texture.h"
#include "Common/render/Transformer.h"
#include "Common/resource/ResourceSystem.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/math/MathTestSupport.h"
#include "tests/support/RecordingRasterBackEnd.h"

namespace
{
using L = Light;
// Make rotates every light from kDown to its forward, so kDown is also a light's default axis; kUp
// is the +z axis, the direction DominantDirection expects from a light at (0, 0, -2) shining at
// the origin.
const Vector3 kDown(0, -1, 0), kUp(0, 0, 1);

// Lighter, Transformer and RendererSupport keep their state in statics, so each test starts from
// the state SetUp builds, and TearDown releases whatever a test may have set.
class LightSetupTest : public ::testing::Test
{
protected:
    // The recording back end is installed before RendererSupport::Init, so the back end receives
    // the calls that renderer start-up makes; the Clear at the end drops them, so each test counts
    // only its own calls.
    void SetUp() override
    {
        RasterBackEnd::Install(&backEnd);
        RendererSupport::Init(0, 640, 480);
        G_ResourceDirectory.Init();
        G_ResourceDirectory.NewResourceTree(CLASS_MATERIAL, "Materials", 0);
        Transformer::Init();
        Transformer::ClearDynamicLayers();
        Lighter::ClearActiveLights();
        // Each channel of the scene ambient differs, so ExpectNear can tell it apart from a grey
        // light colour or from zero.
        Lighter::ambient = Vector3(0.1f, 0.2f, 0.3f);
        // These Lighter flags and the caustic clock persist across tests, so each one is reset.
        Lighter::calcFlags = 0;
        Lighter::fCausticTime = 0.0f;
        Lighter::whiteOut = Lighter::lockOnLight = Lighter::allDisabled = false;
        backEnd.Clear();
    }
    // Every static handle Lighter may hold is reset before the resource directory terminates, and
    // every dynamic layer is freed with the Transformer.
    void TearDown() override
    {
        // The active lists link the LightListItem objects themselves (List walks their
        // m_pActiveNext), so they are emptied before the items are deleted below.
        Lighter::ClearActiveLights();
        Lighter::sm_aLightCalcs.Free();
        Lighter::activeAmbient = Handle<Light>();
        Lighter::sm_hSetupScene = Handle<SceneBase>();
        Lighter::sm_hCircleMat = Lighter::sm_hCausticMat = Lighter::sm_hLockOnMat = ResourceHandle();
        // Chain allocates these items and the fixture owns them; they outlive every activation in
        // the test.
        for (LightListItem* item : items)
            delete item;
        Transformer::Terminate();
        Transformer::sm_aDynamicLayerPool.Free();
        RendererSupport::Terminate();
        G_ResourceDirectory.Terminate();
        RasterBackEnd::Install(nullptr);
    }

    // A light at pos shining along forward.
    static Handle<Light> Make(u32 flags, const Vector3& pos = Vector3(0, 10, 0), const Vector3& forward = kDown)
    {
        // Flags are assigned whole, replacing the constructor's defaults, so Make(0) leaves a
        // light with no type bit.
        Handle<Light> light = BaseObject::Construct<Light>();
        light->flags.m_dwFlags = flags;
        light->m_BasePose.Pos = pos;
        // The rotation carries kDown onto forward, so the light's axis is forward; with the
        // default kDown it is the identity turn.
        light->m_BasePose.Qrot.FromVectorVector(kDown, forward);
        light->colour = Vector3(0.5f, 0.5f, 0.5f);
        // Update runs after flags, position and rotation are set, so its derived values reflect
        // the final state.
        light->Update();
        return light;
    }

    // A root's chain of the lights, in order.
    LightListItem* Chain(std::initializer_list<Handle<Light>> lights)
    {
        // The lights are walked from last to first, and each new item points to the one made
        // before it. The returned head therefore starts the chain in the given order. Example: {a,
        // b} makes b's item (next null), then a's (next b's item), and returns a's.
        LightListItem* head = nullptr;
        // Each item is kept in items, so items.front() belongs to the last light of the first
        // chain built.
        for (auto it = std::rbegin(lights); it != std::rend(lights); ++it)
            items.push_back(head = new LightListItem(*it, head));
        return head;
    }

    // Active list 0 holds darkness lights and list 1 every other activated light, as the
    // activation test shows.
    static std::vector<Light*> List(int i)
    {
        std::vector<Light*> lights;
        // The walk follows m_pActiveNext, the link activation maintains, not the root chain's own
        // link.
        for (const LightListItem* item = Lighter::sm_pActive[i]; item; item = item->m_pActiveNext)
            lights.push_back(item->m_hLight.Ptr());
        return lights;
    }

    // Only the projection slot of the Transformer's dynamic layers is collected; projected-light,
    // caustic and lock-on layers all land there.
    static std::vector<const DynamicLayer*> Projections()
    {
        std::vector<const DynamicLayer*> layers;
        for (const DynamicLayer* l = Transformer::sm_pDynamicLayer[DynamicLayer::ProjectionIdx]; l; l = l->m_pNext)
            layers.push_back(l);
        return layers;
    }

    // Activates the lights as one root and sets up an object at the origin.
    void Setup(std::initializer_list<Handle<Light>> lights, bool perVertex = false,
               const AxisAlignedBoundingBox* bounds = nullptr, const Matrix3* model = nullptr)
    {
        // Clearing first makes the given lights the only active ones, whatever earlier calls in
        // the test activated.
        Lighter::ClearActiveLights();
        // The weight of 1.0 leaves every light's colour unscaled by weight in the calculators.
        Lighter::ActivateLightList(Chain(lights), 1.0f);
        const Vector3 centre = Vector3::Zero;
        Lighter::LightSetup(model, &centre, perVertex, bounds);
    }

    RecordingRasterBackEnd backEnd;
    std::vector<LightListItem*> items;
};

// ---- Activation ----

TEST_F(LightSetupTest, ActivationSortsDarknessApartAndKeepsEachLightOnceAtItsLargestWeight)
{
    // Flag by flag, activation keeps dark in list 0. It drops off, and zero, whose
    // IntensityAnimated bit comes with an intensity of 0. It keeps water in list 1 after a, so
    // per-vertex-only lights are still activated.
    const Handle<Light> a = Make(0), dark = Make(L::Darkness), off = Make(L::Off), zero = Make(L::IntensityAnimated),
                        water = Make(L::PerVertexOnly), b = Make(0);
    zero->intensity = 0.0f;
    // Shadowed and the shadow factor are set before activation to show that activation clears the
    // bit and restores the factor to 1.
    a->flags.SetFlags(L::Shadowed);
    a->shadowFactor = 0.25f;
    Lighter::ActivateLightList(Chain({a, dark, off, zero, water}), 0.5f);
    EXPECT_EQ(List(0), std::vector<Light*>{dark.Ptr()});
    EXPECT_EQ(List(1), (std::vector<Light*>{a.Ptr(), water.Ptr()}));
    EXPECT_FALSE(a->flags.TestFlags(L::Shadowed));
    EXPECT_EQ(a->shadowFactor, 1.0f);
    // The light's weight becomes the root's weight, 0.5.
    EXPECT_EQ(a->weight, 0.5f);

    // A second root that shares a light: one entry, the larger weight.
    Lighter::ActivateLightList(Chain({b, a}), 0.8f);
    // The second root appended b after water and raised a's weight from 0.5 to 0.8 without a
    // second entry. This third root, at 0.3, leaves a's weight at 0.8, the larger.
    Lighter::ActivateLightList(Chain({a}), 0.3f);
    EXPECT_EQ(List(1), (std::vector<Light*>{a.Ptr(), water.Ptr(), b.Ptr()}));
    EXPECT_EQ(a->weight, 0.8f);
    EXPECT_TRUE(Lighter::IsActiveLight(dark));
    EXPECT_FALSE(Lighter::IsActiveLight(off));

    // Only ordinary lights for every surface are counted and returned.
    EXPECT_EQ(Lighter::ActiveLightCount(), 2);
    // Indexing skips what the count skips: water, being per-vertex only, is not counted, so index
    // 1 is b and index 2 lies past the end and gives a null handle.
    EXPECT_EQ(Lighter::GetActiveLight(0).Ptr(), a.Ptr());
    EXPECT_EQ(Lighter::GetActiveLight(1).Ptr(), b.Ptr());
    EXPECT_TRUE(Lighter::GetActiveLight(2).IsNull());

    // ClearShadowing clears the bit and resets weights to 1 on list 1's lights, here a's from 0.8.
    a->flags.SetFlags(L::Shadowed);
    Lighter::ClearShadowing();
    EXPECT_FALSE(a->flags.TestFlags(L::Shadowed));
    EXPECT_EQ(a->weight, 1.0f);
    // dark's 0.5 is the weight of the first root, which activation gave it.
    EXPECT_EQ(dark->weight, 0.5f) << "darkness lights keep theirs";

    // Freeing an item that is not in an active list leaves them; freeing an active one (the
    // water light's) empties them.
    Lighter::ForgetItem(items.back());
    // items.back() is the item of the last Chain({a}), which was never linked, since a was already
    // active through its first item.
    EXPECT_FALSE(List(1).empty());
    // items.front() is water's item, because Chain creates items from the last light backwards;
    // forgetting it clears both lists, darkness included.
    Lighter::ForgetItem(items.front());
    EXPECT_TRUE(List(0).empty() && List(1).empty());

    // With allDisabled set, activation adds nothing, even for an ordinary light.
    Lighter::allDisabled = true;
    Lighter::ActivateLightList(Chain({Make(0)}), 1.0f);
    EXPECT_TRUE(List(1).empty());
}

// ---- Setup ----

// Without active lights the object gets the scene ambient, an empty hardware set and no
// direction, yet its model matrix is recorded for the caustic layer.
TEST_F(LightSetupTest, NoActiveLightGivesTheSceneAmbientOnly)
{
    // The model gets a translation of 5 along x and a rotation, so both its translation and
    // rotation entries can be checked in lightModelPos.
    Matrix3 model = Matrix3::I;
    model.SetTranslation(Vector3(5, 0, 0));
    model.SetRotation(Vector3(0.0f, 0.0f, 1.0f));
    // A null centre and bounds are accepted when no light is active.
    Lighter::LightSetup(&model, nullptr, false, nullptr);
    mathtest::ExpectNear(Lighter::activeAmbientColor, Lighter::ambient);
    mathtest::ExpectNear(RendererSupport::ambient, Lighter::ambient);
    Vector3 dir;
    EXPECT_FALSE(Lighter::AverageDir(dir));
    // The back end is still told that enabling has ended, once, even with no lights.
    EXPECT_EQ(backEnd.Count("RastEnableLight"), 0);
    EXPECT_EQ(backEnd.Count("RastEndEnableLight"), 1);
    EXPECT_TRUE(Projections().empty());
    // m14 holds the x translation, 5, so lightModelPos is the model matrix as given; m31 checks
    // its rotation part too.
    EXPECT_EQ(Lighter::lightModelPos.m14, 5.0f);
    EXPECT_EQ(Lighter::lightModelPos.m31, model.m31);
}

// Each case activates one light at (0, 10, 0) shining down on an object centred at the origin,
// then counts the calculators and projection layers that LightSetup makes.
TEST_F(LightSetupTest, WhichLightsGetACalculator)
{
    // The unit box's nearest point to the light is (0, 1, 0), 9 away. The far box's nearest point
    // is (0, 29, 0), 19 away, while the centre is 10 away. With far bounds, a range of 18.9
    // reaches the centre but misses the box, and 19.1 reaches both. With unit bounds, 9.5 reaches
    // the box but not the centre, and still gives no calculator. Without bounds, a range of
    // exactly 10 attenuates the centre to 0, and that too gives no calculator.
    const AxisAlignedBoundingBox unit{Vector3(-1, -1, -1), Vector3(1, 1, 1)};
    const AxisAlignedBoundingBox far{Vector3(0, 29, 0), Vector3(1, 31, 1)};
    const AxisAlignedBoundingBox* none = nullptr;
    struct Case
    {
        const char* name;
        u32 flags;
        float rangeEnd;
        bool perVertex;
        const AxisAlignedBoundingBox* bounds;
        bool whiteOut, shadowed;
        u32 calcFlags;
        int calcs, layers;
    } cases[] = {
        {"ordinary", L::Directional, 1000, false, none, false, false, 0, 1, 0},
        {"water only, object", L::PerVertexOnly, 1000, false, none, false, false, 0, 0, 0},
        {"water only, water", L::PerVertexOnly, 1000, true, none, false, false, 0, 1, 0},
        {"not for water, water", L::NotPerVertex, 1000, true, none, false, false, 0, 0, 0},
        {"not for water, object", L::NotPerVertex, 1000, false, none, false, false, 0, 1, 0},
        {"shadowed", 0, 1000, false, none, false, true, 0, 0, 0},
        // The object's centre at the origin, 10 below the light, its bounds elsewhere.
        {"range sphere misses the bounds", L::Positional | L::Range, 18.9f, false, &far, false, false, 0, 0, 0},
        {"range sphere meets the bounds", L::Positional | L::Range, 19.1f, false, &far, false, false, 0, 1, 0},
        {"range sphere meets bounds out of range", L::Positional | L::Range, 9.5f, false, &unit, false, false, 0, 0,
         0},
        {"unbounded, attenuated to 0", L::Positional | L::Range, 10, false, none, false, false, 0, 0, 0},
        {"unbounded, out of range", L::Positional | L::Range, 9.5f, false, none, false, false, 0, 0, 0},
        {"projected", L::Projected | L::Positional | L::Range, 20, false, none, false, false, 0, 0, 1},
        {"projected, water", L::Projected | L::Positional | L::Range, 20, true, none, false, false, 0, 0, 0},
        {"projected, no layers", L::Projected | L::Positional | L::Range, 20, false, none, false, false,
         Lighter::CF_NoProjected, 0, 0},
        {"projected in white-out", L::Projected | L::Positional | L::Range, 20, false, none, true, false, 0, 1, 0},
    };
    // A projected light yields a layer instead of a calculator. It yields neither for per-vertex
    // (water) setup or with CF_NoProjected. In white-out it is handled as an ordinary light and
    // gets a calculator.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Transformer::ClearDynamicLayers();
        const Handle<Light> light = Make(c.flags);
        light->rangeEnd = c.rangeEnd;
        light->Update();
        Lighter::whiteOut = c.whiteOut;
        Lighter::calcFlags = c.calcFlags;
        Lighter::ClearActiveLights();
        Lighter::ActivateLightList(Chain({light}), 1.0f);
        // Shadowed is set after activation because activation clears it; set before, the
        // "shadowed" case would get a calculator.
        if (c.shadowed)
            light->flags.SetFlags(L::Shadowed);
        const Vector3 centre = Vector3::Zero;
        Lighter::LightSetup(nullptr, &centre, c.perVertex, c.bounds);
        EXPECT_EQ(Lighter::sm_aLightCalcs.Count(), c.calcs);
        EXPECT_EQ(int(Projections().size()), c.layers);
    }
}

// A light's colour x intensity x shadow factor x weight, and what a calculator is given: the
// light's axis and position in model space, its kind's functions.
TEST_F(LightSetupTest, CalculatorsCarryTheWeightedColourAndTheLightInModelSpace)
{
    // NotCopied is set on the light to show that the calculator does not take that bit over.
    const Handle<Light> light = Make(L::Positional | L::Spot | L::NotCopied, Vector3(0, 10, 0));
    light->colour = Vector3(0.8f, 0.4f, 0.2f);
    light->intensity = 2.0f;
    // Activation sets the weight to 0.5 and resets shadowFactor to 1, so the factor is changed
    // only afterwards.
    Lighter::ActivateLightList(Chain({light}), 0.5f);
    light->shadowFactor = 0.5f;
    // The model is translated by (0, 4, 0), then scaled by 2, so a world point maps into model
    // space as (p - (0, 4, 0)) / 2.
    Matrix3 model = Matrix3::I;
    model.SetTranslation(Vector3(0, 4, 0));
    model.Scale(2.0f);
    const Vector3 centre = Vector3::Zero;
    Lighter::LightSetup(&model, &centre, false, nullptr);
    ASSERT_EQ(Lighter::sm_aLightCalcs.Count(), 1);
    const LightCalculator& calc = Lighter::sm_aLightCalcs[0];
    // Colour (0.8, 0.4, 0.2) x intensity 2 x shadow factor 0.5 x weight 0.5 gives (0.4, 0.2, 0.1).
    mathtest::ExpectNear(calc.dynamicColor, Vector3(0.4f, 0.2f, 0.1f));
    EXPECT_FALSE(calc.TestFlags(L::NotCopied));
    mathtest::ExpectNear(calc.worldPos, Vector3(0, 10, 0));
    // The light's world position (0, 10, 0), less the translation (0, 4, 0), is (0, 6, 0), and
    // halved by the scale it is (0, 3, 0).
    mathtest::ExpectNear(calc.modelPos, Vector3(0, 3, 0));
    mathtest::ExpectNear(calc.modelDir, kDown);
    // 3 is the distance from the model-space centre at the origin to modelPos (0, 3, 0), not the
    // light's range of 1000.
    EXPECT_NEAR(calc.modelRange, 3.0f, 1e-5f);
    mathtest::ExpectNear(calc.modelPosNorm, kDown);
    mathtest::ExpectNear(calc.worldDir, Vector3(0, -2, 0)); // the model's rotation and scale, not renormalised
    EXPECT_EQ(calc.calcFn, &LightCalculator::ObjectCenterPointCalc);
    EXPECT_EQ(calc.calcSpecFn, &LightCalculator::SpecularObjectCenterCalc);
    // lightScale records the model's uniform scale of 2.
    EXPECT_EQ(Lighter::lightScale, 2.0f);
}

// A light with both type bits is positional everywhere: lit towards the object, its direction
// from the light to the centre.
TEST_F(LightSetupTest, BothTypeBitsMeanPositional)
{
    // The light sits at (10, 0, 0) with its axis pointing down, so the expected direction shows
    // its axis is ignored.
    Setup({Make(L::Directional | L::Positional, Vector3(10, 0, 0), kDown)});
    ASSERT_EQ(Lighter::sm_aLightCalcs.Count(), 1);
    const LightCalculator& calc = Lighter::sm_aLightCalcs[0];
    EXPECT_EQ(calc.calcFn, &LightCalculator::ObjectCenterPointCalc);
    // (-1, 0, 0) is the unit direction from (10, 0, 0) to the centre at the origin.
    mathtest::ExpectNear(calc.worldDir, Vector3(-1, 0, 0));
}

// A darkness light reaching the centre leaves ambient light only, after every other light was
// walked: projected layers stay.
TEST_F(LightSetupTest, DarknessRemovesEveryCalculator)
{
    // The darkness light sits at (0, 10, 0), 10 from the centre: a reach of 20 covers the centre,
    // and a reach of 5 does not.
    for (float reach : {20.0f, 5.0f})
    {
        SCOPED_TRACE(reach);
        Transformer::ClearDynamicLayers();
        // Range and Positional let the darkness light's reach decide, and Update derives its
        // values from the new rangeEnd.
        const Handle<Light> dark = Make(L::Darkness | L::Positional | L::Range);
        dark->rangeEnd = reach;
        dark->Update();
        const Handle<Light> projected = Make(L::Projected | L::Positional | L::Range);
        // The darkness light is placed after one ordinary light and the projected one, with
        // another ordinary light after it.
        Setup({Make(0), projected, dark, Make(L::Positional)});
        // Out of reach, the two ordinary lights, Make(0) and Make(L::Positional), get one
        // calculator each; the projected light always gets a layer instead.
        EXPECT_EQ(Lighter::sm_aLightCalcs.Count(), reach > 10 ? 0 : 2);
        EXPECT_EQ(Projections().size(), 1u);
        mathtest::ExpectNear(Lighter::activeAmbientColor, Lighter::ambient);
    }
}

// The last ambient light walked sets the ambient colour; neither gets a calculator.
TEST_F(LightSetupTest, TheLastAmbientLightWins)
{
    // Both ambient lights keep Make's grey; only the second one's colour and intensity are
    // changed.
    const Handle<Light> first = Make(L::Ambient), second = Make(L::Ambient);
    second->colour = Vector3(0.2f, 0.1f, 0.05f);
    second->intensity = 2.0f;
    // The single calculator belongs to the ordinary light in the middle.
    Setup({first, Make(0), second});
    EXPECT_EQ(Lighter::sm_aLightCalcs.Count(), 1);
    EXPECT_EQ(Lighter::activeAmbient.Ptr(), second.Ptr());
    // (0.2, 0.1, 0.05) x intensity 2 gives (0.4, 0.2, 0.1), which replaces the scene ambient both
    // in the Lighter and in RendererSupport.
    mathtest::ExpectNear(Lighter::activeAmbientColor, Vector3(0.4f, 0.2f, 0.1f));
    mathtest::ExpectNear(RendererSupport::ambient, Vector3(0.4f, 0.2f, 0.1f));
}

// Each case activates its lights as separate roots aimed at the origin and compares what
// AverageDir reports. Between two equally strong directional lights, the one at (-3, 3, 0), about
// 4.24 away, beats the one 10 away. A positional light 3 away, attenuated to 0.5, loses to the
// stronger directional light. A light shining straight along +z is rejected when alone but chosen
// over a farther light.
TEST_F(LightSetupTest, DominantDirection)
{
    // side is the unit direction from (-3, 3, 0) to the origin, the light's axis in the two-light
    // case.
    const Vector3 side = Vector3(1, -1, 0).GetNormalised();
    struct Case
    {
        const char* name;
        std::vector<std::pair<u32, Vector3>> lights; // flags and position, all shining at the origin
        bool valid;
        Vector3 dir;
    } cases[] = {
        {"one light", {{L::Directional, {0, 10, 0}}}, true, kDown},
        {"the nearer of two equal lights", {{L::Directional, {0, 10, 0}}, {L::Directional, {-3, 3, 0}}}, true, side},
        {"straight up only", {{L::Directional, {0, 0, -10}}}, false, {}},
        {"straight up but nearer than the best", {{L::Directional, {0, 10, 0}}, {L::Directional, {0, 0, -2}}}, true,
         kUp},
        {"a weaker light, nearer", {{L::Directional, {0, 10, 0}}, {L::Positional | L::Range, {0, 3, 0}}}, true, kDown},
        {"per-vertex lights take no part", {{L::AlwaysPerVertex, {0, 10, 0}}}, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Lighter::ClearActiveLights();
        std::vector<Handle<Light>> lights;
        for (const auto& [flags, pos] : c.lights)
        {
            // The forward is the unit vector from the light's position to the origin, so every
            // light shines at the origin.
            lights.push_back(Make(flags, pos, (-pos).GetNormalised()));
            // rangeStart and rangeEnd are set before Update so the derived reciprocals use them;
            // at 3 units the linear fade from 0 to 6 gives 1 - 3/6 = 0.5.
            lights.back()->rangeStart = 0.0f;
            lights.back()->rangeEnd = 6.0f; // 0.5 at 3 units
            lights.back()->Update();
            Lighter::ActivateLightList(Chain({lights.back()}), 1.0f);
        }
        const Vector3 centre = Vector3::Zero;
        Lighter::LightSetup(nullptr, &centre, false, nullptr);
        Vector3 dir;
        // The directions are compared only when AverageDir reports a valid one, since dir is not
        // checked otherwise.
        EXPECT_EQ(Lighter::AverageDir(dir), c.valid);
        if (c.valid)
            mathtest::ExpectNear(dir, c.dir);
    }
}

// Per-vertex calculators still give the hardware light the light's own axis.
TEST_F(LightSetupTest, PerVertexLightsKeepTheirAxisForTheHardware)
{
    // The light's axis is +x while the centre lies straight below it, so worldDir shows which of
    // the two the calculator carries.
    const Handle<Light> light = Make(L::Directional, Vector3(0, 10, 0), Vector3(1, 0, 0));
    Setup({light}, true);
    ASSERT_EQ(Lighter::sm_aLightCalcs.Count(), 1);
    EXPECT_EQ(Lighter::sm_aLightCalcs[0].calcFn, &LightCalculator::PerVertexCalc);
    EXPECT_EQ(Lighter::sm_aLightCalcs[0].calcSpecFn, nullptr);
    // For per-vertex setup the calculator keeps the light's axis (1, 0, 0), not the direction to
    // the centre, and it has no specular function.
    mathtest::ExpectNear(Lighter::sm_aLightCalcs[0].worldDir, Vector3(1, 0, 0));
}

// The back end's light limit caps how many of three lights are enabled: 2 enables 2, while 8 and
// -1 both enable all 3.
TEST_F(LightSetupTest, TheHardwareTakesAsManyLightsAsItHas)
{
    for (int most : {2, 8, -1})
    {
        SCOPED_TRACE(most);
        // Counts accumulate in the recording back end, so it is cleared before each setup.
        backEnd.m_nMaxLights = most;
        backEnd.Clear();
        Setup({Make(0), Make(0), Make(0)});
        // The ambient is set once per setup, whatever the limit.
        EXPECT_EQ(backEnd.Count("RastEnableLight"), most == 2 ? 2 : 3);
        EXPECT_EQ(backEnd.Count("RastSetAmbient"), 1);
    }
}

// ---- Texture layers ----

TEST_F(LightSetupTest, ProjectedLightLayers)
{
    // The circle material is the projection material of lights without their own; own is given
    // only to the cases marked ownMaterial.
    Lighter::sm_hCircleMat = G_ResourceDirectory.NewDynamic(CLASS_MATERIAL, nullptr);
    const ResourceHandle own = G_ResourceDirectory.NewDynamic(CLASS_MATERIAL, nullptr);
    const Vector3 pos(0, 10, 0);
    struct Case
    {
        const char* name;
        u32 flags;
        bool layer, perspective, ownMaterial;
        u32 kind;
        float nearDist, size;
        bool fixedRotation;
    } cases[] = {
        {"beam", L::Directional | L::Spot, true, false, false, 0x41, 2, 0.5f, false},
        {"ranged beam", L::Directional | L::Spot | L::Range, true, false, true, 0x51, 2, 0.5f, false},
        {"directional without beam", L::Directional | L::Range, false, false, false, 0, 0, 0, false},
        {"cone", L::Positional | L::Spot, true, true, false, 0x45, 2, 1.0f, false},
        {"ranged cone", L::Positional | L::Spot | L::Range, true, true, true, 0x55, 2, 1.0f, false},
        {"ranged point", L::Positional | L::Range, true, false, false, 0x49, 0, 30, true},
        {"plain point", L::Positional, false, false, false, 0, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Transformer::ClearDynamicLayers();
        const Handle<Light> light = Make(c.flags | L::Projected, pos);
        // rangeStart 2 becomes the near distance for the beam and cone cases, and rangeEnd 30
        // becomes the far distance of every projection.
        light->rangeStart = 2.0f;
        light->rangeEnd = 30.0f;
        // The beam's size is spotOuter as it is (0.5), and the cone's size, 1.0, is twice
        // spotOuter. The ranged point uses a size of 30 and a near distance of 0, whatever the
        // spot.
        light->spotOuter = 0.5f;
        light->colour = Vector3(0.25f, 0.5f, 1.0f);
        if (c.ownMaterial)
            light->projectionMat = own;
        light->Update();
        // Setup activates the light alone, so the layers read back are this light's only.
        Setup({light});
        const std::vector<const DynamicLayer*> layers = Projections();
        ASSERT_EQ(layers.size(), c.layer ? 1u : 0u);
        if (!c.layer)
            continue;
        const DynamicLayer& layer = *layers[0];
        EXPECT_EQ(layer.m_dwFlags, u32(DynamicLayer::Projection));
        EXPECT_EQ(layer.m_TexMatrix.m_Flags.m_dwFlags, c.kind);
        EXPECT_TRUE(layer.m_hMaterial == (c.ownMaterial ? own : Lighter::sm_hCircleMat));
        // The colour's z keeps the light's 1.0 blue, while w is fixed at 0.998.
        EXPECT_EQ(layer.m_vColour.w, 0.998f);
        EXPECT_EQ(layer.m_vColour.z, 1.0f);
        // The layer's direction (0, 1, 0) is the reverse of the light's downward axis.
        mathtest::ExpectNear(layer.m_vDirection, Vector3(0, 1, 0));
        Matrix4 expected;
        // The point light's projection uses the fixed Quat(1, 0, 0, 1) rather than the light's
        // rotation. The expected matrix is built with the Transformer's own helpers and compared
        // entry by entry.
        const Quat rotation = c.fixedRotation ? Quat(1, 0, 0, 1) : light->Matrices()->GetRotation();
        if (c.perspective)
            Transformer::SimplePersp(pos, rotation, c.nearDist, 30.0f, c.size, expected);
        else
            Transformer::SimpleOrtho(pos, rotation, c.nearDist, 30.0f, c.size, expected);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_NEAR(layer.m_TexMatrix.m_Matrix.m[i][j], expected.m[i][j], 1e-5f) << i << j;
    }
}

// The caustic layer uses the model matrix recorded by the last LightSetup and the caustic clock.
// The lock-on layer appears during LightSetup when lockOnLight is set.
TEST_F(LightSetupTest, CausticAndLockOnLayers)
{
    Lighter::sm_hCausticMat = G_ResourceDirectory.NewDynamic(CLASS_MATERIAL, nullptr);
    Lighter::sm_hLockOnMat = G_ResourceDirectory.NewDynamic(CLASS_MATERIAL, nullptr);
    Matrix3 model = Matrix3::I;
    model.SetRotation(Vector3(0.3f, 0.0f, 0.0f));
    // LightSetup runs with no active light, only to record the model matrix that EnableCaustic
    // reads.
    Lighter::LightSetup(&model, nullptr, false, nullptr);
    Lighter::fCausticTime = 2.0f;
    // EnableCaustic is called after the clock is set to 2, so the layer is built from that time.
    Lighter::EnableCaustic();
    std::vector<const DynamicLayer*> layers = Projections();
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0]->m_dwFlags, u32(DynamicLayer::Projection));
    EXPECT_EQ(layers[0]->m_TexMatrix.m_Flags.m_dwFlags, 0x41u);
    EXPECT_TRUE(layers[0]->m_hMaterial == Lighter::sm_hCausticMat);
    // The caustic direction is the negated third row (m31, m32, m33) of the recorded model matrix.
    mathtest::ExpectNear(layers[0]->m_vDirection, Vector3(-model.m31, -model.m32, -model.m33));
    Matrix4 expected;
    Quat down;
    down.FromNegYAxisNormal(Vector3(0, 0, -1));
    Transformer::SimpleOrtho(Vector3(100, 0, 0), down, 0.0f, 100.0f, 100.0f, expected);
    // Only m14 of the caustic matrix is compared, against an ortho projection at (100, 0, 0) with
    // near 0 and far and size 100.
    EXPECT_EQ(layers[0]->m_TexMatrix.m_Matrix.m14, expected.m14);

    Transformer::ClearDynamicLayers();
    // In white-out EnableCaustic adds no layer.
    Lighter::whiteOut = true;
    Lighter::EnableCaustic();
    EXPECT_TRUE(Projections().empty());
    Lighter::whiteOut = false;

    // The lock-on layer needs lockOnLight and an active light; the ordinary light activated below
    // gets a calculator, not a layer.
    Lighter::lockOnLight = true;
    Lighter::vLockOnVec.Init();
    const Vector3 centre(1, 2, 3);
    // Activation follows the caustic part of the test, where no light was active.
    Lighter::ActivateLightList(Chain({Make(0)}), 1.0f);
    Lighter::LightSetup(nullptr, &centre, false, nullptr);
    layers = Projections();
    ASSERT_EQ(layers.size(), 1u);
    // Unlike the other layers, the lock-on layer carries OwnColour, and its colour's x is 0.998.
    EXPECT_EQ(layers[0]->m_dwFlags, u32(DynamicLayer::Projection | DynamicLayer::OwnColour));
    EXPECT_EQ(layers[0]->m_TexMatrix.m_Flags.m_dwFlags, 0x1u);
    EXPECT_TRUE(layers[0]->m_hMaterial == Lighter::sm_hLockOnMat);
    EXPECT_EQ(layers[0]->m_vColour.x, 0.998f);
    // The lock-on projection is centred on the object's centre (1, 2, 3) with rotation Quat(0, 0,
    // 0, 1), and only its m14 is compared.
    Transformer::SimpleOrtho(centre, Quat(0, 0, 0, 1), 0.0f, 100.0f, 100.0f, expected);
    EXPECT_NEAR(layers[0]->m_TexMatrix.m_Matrix.m14, expected.m14, 1e-5f);
}

// Init adds the three materials and loads the flare material without mip maps; Terminate lets
// everything go.
TEST_F(LightSetupTest, InitAndTerminate)
{
    DialogRecorder dialogs; // the materials have no files here
    Texture::sm_bMipMaps = true;
    // A nonzero calcFlags shows that Init resets it to 0.
    Lighter::calcFlags = 0x10;
    Lighter::Init();
    // Mip mapping is switched back on after the flare material loads, so Init leaves the setting
    // as it found it.
    EXPECT_TRUE(Texture::sm_bMipMaps);
    EXPECT_EQ(Lighter::calcFlags, 0u);
    ASSERT_TRUE(Lighter::sm_hCircleMat.IsValid());
    EXPECT_STREQ(Lighter::sm_hCircleMat->m_pszName, "light.mat");
    EXPECT_STREQ(Lighter::sm_hLockOnMat->m_pszName, "lockondyn.mat");
    EXPECT_STREQ(Lighter::sm_hCausticMat->m_pszName, "caustic.mat");
    Lighter::Animate(0.5f);
    Lighter::Animate(0.25f);
    // Animate adds each step to the caustic clock, 0.5 + 0.25 = 0.75.
    EXPECT_EQ(Lighter::fCausticTime, 0.75f);
    Setup({Make(0)});
    // Terminate follows a setup so it has calculators and an active light to release: the circle
    // material handle becomes null, the calculator array is freed to capacity 0, and list 1 is
    // emptied.
    Lighter::Terminate();
    EXPECT_TRUE(Lighter::sm_hCircleMat.IsNull());
    EXPECT_TRUE(Lighter::sm_aLightCalcs.Count() == 0 && Lighter::sm_aLightCalcs.m_nCapacity == 0);
    EXPECT_TRUE(List(1).empty());
}
}

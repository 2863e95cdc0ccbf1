// The water components in a small scene of volume boxes: the containment levels and the water
// test, the float's surfaces (still, moving, the still one where the water cannot be tracked),
// the current's drift, the dive's kinds and rejections; and their records.
#include <gtest/gtest.h>

#include <cmath>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/ComponentWater.h"
#include "Common/scene/ForceSources.h"
#include "Common/water/WaterController.h"
#include "Common/water/WaterSystem.h"
#include "Common/water/WaterVolumeBox.h"
#include "tests/Common/actor/ChainTestSupport.h"
#include "tests/Common/scene/VolumeBoxTestSupport.h"

namespace watertest
{
using namespace fightworld;
using namespace animtest;
using CLC = ComponentListContext;
const auto Before = ProbeComponent::Doing;
const Vector3 kUp(0.0f, 0.0f, 1.0f);

// The eight corners of the span, corner k taking the maximum on the axes of its bits.
std::vector<Vector3> Corners(const AxisAlignedBoundingBox& span)
{
    std::vector<Vector3> corners(8);
    for (int k = 0; k < 8; ++k)
        corners[size_t(k)] = Vector3(k & 1 ? span.m_vecMax.x : span.m_vecMin.x, k & 2 ? span.m_vecMax.y : span.m_vecMin.y,
                                     k & 4 ? span.m_vecMax.z : span.m_vecMin.z);
    return corners;
}

// A flat water surface that answers rays like a water box but tracks nothing (as a box whose
// planes are not built would not).
class UntrackedWater : public WaterVolumeBox
{
public:
    static inline const Class StaticClass = TestClass(2943, "UntrackedWater", CLASSOF(WaterVolumeBox));
    const Class* DynamicClass() const override { return &StaticClass; }
    UntrackedWater() { m_fAmplitude = 0.0f; } // its bounds are the surface's
    bool Collide(RayCollisionContext& ctx) override
    {
        const std::array<Vector3, 4> q = slabscene::BoxFace(m_Bounds, 2, true);
        CollisionFace* pFace = nullptr;
        const bool bHit = (ctx.*ctx.m_pfnTriTest)(q[0], q[1], q[2], &pFace) || (ctx.*ctx.m_pfnTriTest)(q[0], q[2], q[3], &pFace);
        if (bHit)
            ctx.m_HitFace.m_hObject = Handle<BaseObject>(this);
        return bHit;
    }
};

// The water's work installed for the object's life.
struct WaterSystemInstall
{
    WaterSystemInstall() { WaterSystem::Install(); }
    ~WaterSystemInstall() { WaterSystem::Uninstall(); }
};

class WaterChainTest : public ChainTest
{
protected:
    void TearDown() override
    {
        ForceSources::Install(ForceSources::Hooks());
        ChainTest::TearDown();
    }
    // A volume box (of its own group) spanning the box, flagged, filed in the scene.
    template <class Box = VolumeBox>
    Handle<Box> AddBox(const AxisAlignedBoundingBox& span, u32 dwFlags = 0)
    {
        Handle<VolumeBoxGroup> group = VolumeBoxTest::MakeGroup(Corners(span));
        Handle<Box> box = BaseObject::Construct<Box>();
        for (int k = 0; k < 8; ++k)
            box->m_anCorner[k] = k;
        box->m_hGroup = group;
        box->CreateNewFaces();
        group->AddGroupItem(Handle<VolumeBox>(box.Ptr()));
        box->m_Flags = Flags(dwFlags);
        VolumeBoxTest::Settle(group);
        box->AddToScene(Handle<SceneBase>(m_pWorld->m_World.m_hScene.Ptr()), 0);
        m_pWorld->m_World.m_objects.push_back(Handle<BaseObject>(box.Ptr()));
        m_pWorld->m_World.m_objects.push_back(Handle<BaseObject>(group.Ptr()));
        return box;
    }
    // A water box over the span with water on its top, flagged; built for drawing when asked.
    Handle<WaterVolumeBox> AddWater(const AxisAlignedBoundingBox& span, u8 waterFlags = 0, bool bBuilt = false)
    {
        Handle<WaterVolumeBox> box = AddBox<WaterVolumeBox>(span);
        box->m_WaterFlags = Flags8(waterFlags);
        box->m_iFaceMask = 1 << 5;
        box->m_apFace[5] = new WaterFaceInfo;
        box->m_apFace[5]->m_MatState.m_nMatCount = 1;
        box->m_vPosition = span.Center();
        if (bBuilt)
            box->Controller()->Render(0);
        return box;
    }
    // The source of the chain: its centre (the base of the chain runner) and velocity.
    static ProbeComponent* From(const Vector3& at, const Vector3& v)
    {
        return Before([at, v](CLC& clc) {
            clc.m_FromCP.Pos = at;
            clc.m_vFromVelocityLEGACY = v;
        });
    }
    // The current anchor's normal up, as a floor contact has it.
    static ProbeComponent* StandingUp()
    {
        return Before([](CLC& clc) { clc.m_pCAEAnchor->m_Normal.SetWorld(kUp); });
    }
    // What the rest of the chain saw: the head motion, the first displacement, the next contact,
    // the transition time.
    ProbeComponent* Seeing()
    {
        return Before([this](CLC& clc) {
            m_pHead = clc.m_pMotion ? static_cast<ActorEventMotion*>(clc.m_pMotion->Clone()) : nullptr;
            m_headOwner.reset(m_pHead);
            const auto* pDisplace = static_cast<const ActorEventMotionDisplace*>(
                clc.m_pMotion ? clc.m_pMotion->FindFirstMotion(ActorEventClassID::kDisplace, ActorEventMotion::kAnySignature)
                              : nullptr);
            m_vDrift = pDisplace ? pDisplace->m_vVelocity : Vector3(-1.0f);
            m_fStage = pDisplace ? pDisplace->m_aStages[0].m_fDuration : -1.0f;
            m_vNextNormal = clc.m_pNAEAnchor->m_Normal.m_vWorld;
            m_vNext = clc.CalcNAEAnchor(false)->m_Pos.m_vWorld;
            m_fTransTime = clc.m_fTransTime;
            m_fExtraB = clc.m_fExtraTimeB;
        });
    }

    WaterSystemInstall m_Water;
    ActorEventMotion* m_pHead = nullptr;
    std::unique_ptr<ActorEvent> m_headOwner;
    Vector3 m_vDrift, m_vNext, m_vNextNormal;
    f32 m_fStage = 0.0f, m_fTransTime = 0.0f, m_fExtraB = 0.0f;
};

Component* Water(u8 flags)
{
    auto* p = new ComponentWater;
    p->m_WaterFlags = Flags8(flags);
    return p;
}
} // namespace watertest

namespace watertest
{
// A point in a box flagged dry and plain water counts as dry; in a float volume as floating
// whatever else holds it; a plain box counts for nothing. The water test requires (0x10) or
// refuses its level: 0x10 passes only the dry, 0x11 only water, 0x01 everything but water.
TEST_F(WaterChainTest, ContainmentLevelsAndTheWaterTest)
{
    struct Case
    {
        const char* what;
        bool water, dryWater, floatVolume, plain;
        int level;
    } cases[] = {
        {"nothing", false, false, false, false, VBOX_DRY},
        {"a plain box", false, false, false, true, VBOX_DRY},
        {"water", true, false, false, true, VBOX_WATER},
        {"water flagged dry", false, true, false, false, VBOX_DRY},
        {"water and water flagged dry", true, true, false, false, VBOX_DRY},
        {"a float volume in water", true, true, true, true, VBOX_FLOAT},
    };
    const AxisAlignedBoundingBox around = Box3(-200, -200, -200, 200, 200, 200);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        World({});
        if (c.water)
            AddWater(around);
        if (c.dryWater)
            AddWater(Box3(-100, -100, -100, 100, 100, 100), WaterVolumeBox::WATERBOX_DRY);
        if (c.floatVolume)
            AddBox(Box3(-50, -50, -50, 50, 50, 50), VolumeBox::FLOAT_VOLUME);
        if (c.plain)
            AddBox(around);
        EXPECT_EQ(CalcVBoxContainment(Vector3::Zero, *m_pWorld->m_World.m_hScene), c.level);
        EXPECT_EQ(CalcVBoxContainment(Vector3(0, 0, 500), *m_pWorld->m_World.m_hScene), VBOX_DRY) << "outside";
        for (const u8 flags : {u8(0x10), u8(0x11), u8(0x01)})
        {
            const bool bWater = c.level == VBOX_WATER;
            const bool expected = flags == 0x10 ? c.level == VBOX_DRY : (flags == 0x11 ? bWater : !bWater);
            EXPECT_EQ(Passes({Water(flags)}), expected) << std::hex << int(flags);
        }
    }
}

// The float finds the float volume's faces above and below the next contact and the water's
// surface between them, and displaces the root so that the contact reaches it, taking its
// normal. The moving surface of built water at rest is the still one; water that cannot be
// tracked gives the still surface; something solid above stops the search at it.
TEST_F(WaterChainTest, FloatPutsTheNextContactOnTheSurface)
{
    const auto Float = [](u8 flags) {
        auto* p = new ComponentFloat;
        p->m_FloatFlags = Flags8(flags);
        return p;
    };
    const auto Pool = [this](bool bBuilt) {
        World({});
        AddBox(Box3(-500, -500, -100, 500, 500, 100), VolumeBox::FLOAT_VOLUME);
        AddWater(Box3(-500, -500, -300, 500, 500, 20), 0, bBuilt);
    };
    for (const u8 flags : {u8(0), u8(ComponentFloat::MOVING_SURFACE)})
    {
        SCOPED_TRACE(int(flags));
        Pool(true);
        ASSERT_TRUE(Passes({StandingUp(), Float(flags), Seeing()}));
        EXPECT_NEAR(m_vNext.z, 20.0f, 1e-3f);
        EXPECT_NEAR(m_vDrift.z * m_fStage, 20.0f, 1e-3f);
        EXPECT_NEAR(m_vNextNormal.z, 1.0f, 1e-5f);
    }
    World({});
    AddBox(Box3(-500, -500, -100, 500, 500, 100), VolumeBox::FLOAT_VOLUME);
    AddWater(Box3(-500, -500, -300, 500, 500, 20));
    EXPECT_FALSE(Passes({StandingUp(), Float(1)})) << "the water not built: no surface";
    World({});
    AddBox(Box3(-500, -500, -100, 500, 500, 100), VolumeBox::FLOAT_VOLUME);
    AddBox<UntrackedWater>(Box3(-500, -500, -300, 500, 500, 30));
    ASSERT_TRUE(Passes({StandingUp(), Float(1), Seeing()})) << "untracked: the still surface";
    EXPECT_NEAR(m_vNext.z, 30.0f, 1e-3f);

    // Rejections: no float volume, no water between its faces, a standing target state (no
    // time to reach the surface).
    World({});
    AddWater(Box3(-500, -500, -300, 500, 500, 20), 0, true);
    EXPECT_FALSE(Passes({StandingUp(), Float(0)}));
    World({});
    AddBox(Box3(-500, -500, -100, 500, 500, 100), VolumeBox::FLOAT_VOLUME);
    EXPECT_FALSE(Passes({StandingUp(), Float(0)}));
    Pool(true);
    m_chain.m_fTargetSpeed = 0.0f;
    EXPECT_FALSE(Passes({StandingUp(), Float(0)}));
    m_chain.m_fTargetSpeed = 1.0f;
    // A ceiling inside the float volume above the water: the search starts below it, still
    // finding the water.
    Pool(true);
    m_pWorld->AddSlab(Box3(-500, -500, 60, 500, 500, 61));
    ASSERT_TRUE(Passes({StandingUp(), Float(0), Seeing()}));
    EXPECT_NEAR(m_vNext.z, 20.0f, 1e-3f);
}

// The current blends the scene's current at the source centre (scaled) with the drift it gave
// the current action: with no current it decays by the blend; a drift of another component's
// making is not its own.
TEST_F(WaterChainTest, CurrentBlendsTheDriftWithTheCurrent)
{
    static u32 s_dwMask;
    ForceSources::Hooks hooks;
    hooks.pfnGather = [](Handle<Scene>, const AxisAlignedBoundingBox&) {};
    hooks.pfnTotal = [](u32 mask, const Vector3&, f32, bool, Vector3& force, Vector3& displacement) {
        s_dwMask = mask;
        force += Vector3(100.0f, 0.0f, 0.0f);
        displacement += Vector3(0.0f, 50.0f, 0.0f);
        return true;
    };
    ForceSources::Install(hooks);
    ActorEventMotionDisplace last;
    last.m_vVelocity = Vector3(0.0f, 0.0f, 10.0f);
    struct Case
    {
        u32 mask;
        u32 signature;
        Vector3 drift;
    } cases[] = {
        {0, ComponentClassID::kCurrent, {0.0f, 0.0f, 6.0f}},
        {0x4, ComponentClassID::kCurrent, {80.0f, 40.0f, 6.0f}},
        {0x4, ComponentClassID::kResidual, {80.0f, 40.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        last.m_dwSignature = ActorEventMotion::GenSignature(c.signature, 0);
        auto* current = new ComponentCurrent;
        current->m_CurrentMask = Flags(c.mask);
        current->m_fCurrentScale = 2.0f;
        s_dwMask = 0xFFFFFFFF;
        ASSERT_TRUE(Passes({Before([&](CLC& clc) { clc.m_pFromMotion = &last; }), current, Seeing()}));
        EXPECT_NEAR(m_vDrift.x, c.drift.x, 1e-4f);
        EXPECT_NEAR(m_vDrift.y, c.drift.y, 1e-4f);
        EXPECT_NEAR(m_vDrift.z, c.drift.z, 1e-4f);
        EXPECT_EQ(s_dwMask, c.mask ? c.mask : 0xFFFFFFFF) << "no mask asks nothing";
        EXPECT_GT(m_fStage, 1e30f) << "for the whole action";
    }
}

// A dive crosses the float volume along the source velocity into another medium: into water it
// swims on with the source velocity, out of it a ballistic flight goes on, launched upward,
// downward or (within a degree of level) facing away from the character's direction. The
// transition stretches to the crossing (from inside the float volume, to the way out of it).
TEST_F(WaterChainTest, DiveKindsAndTimes)
{
    const AxisAlignedBoundingBox slab = Box3(-1000, -1000, -50, 1000, 1000, 50);
    const AxisAlignedBoundingBox below = Box3(-1000, -1000, -1000, 1000, 1000, 0);
    const AxisAlignedBoundingBox above = Box3(-1000, -1000, 0, 1000, 1000, 1000);
    // Crossing a slab of 100 at 500 a second from 50 before it, with the defaults: the first
    // probe meets it half way through the transition's 0.2 s, the second 99.5 of its 250 later.
    const f32 d = 1.01f * 0.5f * (99.5f / 250.0f) + 0.1f;
    struct Case
    {
        const char* what;
        AxisAlignedBoundingBox floatVolume, water;
        Vector3 from, velocity;
        u32 head;          // the class of the motion after the displacement
        u8 kind;           // a flight's launch kind
        f32 yaw;           // a flight's facing
        f32 transTime, extraB;
    } cases[] = {
        {"a dive", slab, below, {0, 0, 100}, {0, -10, -500}, ActorEventClassID::kSwim, 0, 0, 0.101f + d, d},
        {"a leap up", slab, below, {0, 0, -100}, {0, -10, 500}, ActorEventClassID::kBallistic, 0x10, 0, 0.101f + d, d},
        {"a leap down", slab, above, {0, 0, 100}, {0, -10, -500}, ActorEventClassID::kBallistic, 0x20, 0, 0.101f + d, d},
        {"a level leap", Box3(-50, -1000, -1000, 50, 1000, 1000), Box3(-1000, -1000, -1000, 0, 1000, 1000),
         {-100, 0, 0}, {500, 0, 0}, ActorEventClassID::kBallistic, 0x30, VEK_PI, 0.101f + d, d},
        {"from inside the float volume", slab, below, {0, 0, 0}, {0, 0, -500}, ActorEventClassID::kSwim, 0, 0,
         1.01f * 0.5f * 0.2f + 0.1f, 1.01f * 0.5f * 0.2f + 0.1f - 0.2f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        World({});
        AddBox(c.floatVolume, VolumeBox::FLOAT_VOLUME);
        AddWater(c.water);
        ASSERT_TRUE(Passes({From(c.from, c.velocity), new ComponentDiveBlend, Seeing()}));
        ASSERT_TRUE(m_pHead);
        EXPECT_EQ(m_pHead->GetClass(), c.head);
        EXPECT_EQ(m_pHead->m_nRunState, 0);
        EXPECT_EQ(m_pHead->m_MotionFlags.m_dwFlags, 5);
        EXPECT_NEAR(m_fTransTime, c.transTime, 1e-4f);
        EXPECT_NEAR(m_fExtraB, c.extraB, 1e-4f);
        EXPECT_NEAR((m_vDrift - c.velocity).Length(), 0.0f, 1e-3f) << "the displacement along the flight";
        EXPECT_NEAR(m_fStage, c.transTime, 1e-4f);
        if (c.head == ActorEventClassID::kSwim)
        {
            const auto& swim = static_cast<const ActorEventMotionSwim&>(*m_pHead);
            EXPECT_NEAR((swim.m_vVelocity - c.velocity).Length(), 0.0f, 1e-3f);
            EXPECT_TRUE(swim.m_SwimFlags.TestFlags(ActorEventMotionSwim::DATA_FLAG));
        }
        else
        {
            const auto& flight = static_cast<const ActorEventMotionBallistic&>(*m_pHead);
            EXPECT_EQ(flight.m_BallisticFlags.TestFlags(ActorEventMotionBallistic::KIND_MASK), c.kind);
            EXPECT_NEAR(std::fabs(flight.m_qDirection.GetEuler(Z_AXIS)), c.yaw, 1e-4f);
        }
    }
}

// A dive rejects a flight blocked before the float surface, one that ends where it started or in
// a float volume; the transition time it stretched comes back whenever it rejects.
TEST_F(WaterChainTest, DiveRejections)
{
    const AxisAlignedBoundingBox slab = Box3(-1000, -1000, -50, 1000, 1000, 50);
    struct Case
    {
        const char* what;
        std::vector<AxisAlignedBoundingBox> floats, solids;
        bool water;
        bool restPasses;
    } cases[] = {
        {"blocked before the surface", {slab}, {Box3(-1000, -1000, 70, 1000, 1000, 71)}, true, true},
        {"no float surface", {}, {}, true, true},
        {"the same medium", {slab}, {}, false, true},
        {"ending in a float volume", {Box3(-1000, -1000, 0, 1000, 1000, 100), Box3(-1000, -1000, -100, 1000, 1000, 0)},
         {}, false, true},
        {"the rest rejecting", {slab}, {}, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        World({});
        for (const auto& f : c.floats)
            AddBox(f, VolumeBox::FLOAT_VOLUME);
        for (const auto& s : c.solids)
            m_pWorld->AddSlab(s);
        if (c.water)
            AddWater(Box3(-1000, -1000, -1000, 1000, 1000, 0));
        auto* dive = new ComponentDiveBlend;
        dive->m_fExtraTime = 0.0f;
        f32 after = -1.0f;
        auto* outer = new ProbeComponent;
        outer->m_evaluate = [&](CLC& clc) {
            const EvalResult r = Component::NextComponent(clc);
            after = clc.m_fTransTime;
            return r;
        };
        m_chain.m_bProbePasses = c.restPasses;
        EXPECT_FALSE(Passes({From({0, 0, 150}, {0, 0, -500}), outer, dive}));
        EXPECT_EQ(after, 0.2f);
        m_chain.m_bProbePasses = true;
    }
}

// The records at their gates.
TEST(WaterRecords, FieldsAtTheirGates)
{
    const auto base = ComponentBase;
    ComponentWater water;
    EXPECT_TRUE(Exactly(ReadRecord(60, base(60).U8(0x12), [&](Archive& ar) { water.Serialize(ar); })));
    EXPECT_EQ(water.m_WaterFlags.m_dwFlags, 0x12);

    ComponentFloat before, after;
    EXPECT_TRUE(Exactly(ReadRecord(73, base(73), [&](Archive& ar) { before.Serialize(ar); })));
    EXPECT_EQ(before.m_FloatFlags.m_dwFlags, 0);
    EXPECT_TRUE(Exactly(ReadRecord(74, base(74).U8(1), [&](Archive& ar) { after.Serialize(ar); })));
    EXPECT_EQ(after.m_FloatFlags.m_dwFlags, 1);

    ComponentCurrent old, tuned;
    EXPECT_TRUE(Exactly(ReadRecord(69, base(69).U32(0x6), [&](Archive& ar) { old.Serialize(ar); })));
    EXPECT_EQ(old.m_CurrentMask.m_dwFlags, 0x6u);
    EXPECT_EQ(old.m_fCurrentBlend, 0.4f);
    const Rec tunedRec = base(140).U32(0x6).F32(2.0f).F32(0.25f);
    EXPECT_TRUE(Exactly(ReadRecord(140, tunedRec, [&](Archive& ar) { tuned.Serialize(ar); })));
    EXPECT_EQ(tuned.m_fCurrentScale, 2.0f);
    EXPECT_EQ(tuned.m_fCurrentBlend, 0.25f);
    EXPECT_EQ(WriteChunk(140, [&](Archive& ar) { tuned.Serialize(ar); }), ChunkOf(140, tunedRec.bytes()));

    ComponentDiveBlend early, late;
    EXPECT_TRUE(Exactly(ReadRecord(74, base(74).F32(0.3f).F32(1).F32(2).F32(3), [&](Archive& ar) { early.Serialize(ar); })));
    EXPECT_EQ(early.m_fProbeTime, 0.3f);
    EXPECT_EQ(early.m_fExtraTime, 0.1f);
    EXPECT_EQ(early.m_vLocalVelocity.z, 3.0f);
    EXPECT_TRUE(Exactly(ReadRecord(75, base(75).F32(0.3f).F32(0.2f).F32(1).F32(2).F32(3),
                                   [&](Archive& ar) { late.Serialize(ar); })));
    EXPECT_EQ(late.m_fExtraTime, 0.2f);
    EXPECT_EQ(late.m_vLocalVelocity.y, 2.0f);
}
} // namespace watertest

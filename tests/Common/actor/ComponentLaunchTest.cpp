// The flight components: the compress blend's launch (kept momentum, run-up by the stick, bounce,
// jump, slip and a moving surface) with its kinds, the take-off's weight and the flight it hands
// on; the ballistic blend's ranges of the flight's angle; and their records.
#include <gtest/gtest.h>

#include <cmath>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ComponentLaunch.h"
#include "Common/actor/PushedEvents.h"
#include "Common/input/InputState.h"
#include "Common/math/MathFunctions.h"
#include "Common/math/PhysicalConstants.h"
#include "Common/render/Material.h"
#include "tests/Common/actor/ChainTestSupport.h"
#include "tests/Common/anim/AnimTestSupport.h"
#include "tests/Common/math/MathTestSupport.h"

namespace launchtest
{
using namespace fightworld;
using namespace animtest;
using mathtest::ExpectNear;
using CLC = ComponentListContext;
const auto Before = ProbeComponent::Doing;

// What the rest of the chain saw: the flight and the velocity handed on, the target's weights and
// the direction.
struct Launch
{
    bool m_bFlight = false;
    ActorEventMotionBallistic m_Flight;
    Vector3 m_vHanded = Vector3::Zero;
    Vector3 m_vLegacy = Vector3::Zero;
    f32 m_afBlend[2] = {};
    Quat m_qDirection = Quat::I;
};

ProbeComponent* Seeing(Launch& seen)
{
    return Before([&seen](CLC& clc) {
        const auto* pFlight = static_cast<const ActorEventMotionBallistic*>(
            clc.m_pMotion ? clc.m_pMotion->FindFirstMotion(ActorEventClassID::kBallistic, ActorEventMotion::kAnySignature)
                          : nullptr);
        seen.m_bFlight = pFlight != nullptr;
        if (pFlight)
        {
            seen.m_Flight.m_MotionFlags = pFlight->m_MotionFlags;
            seen.m_Flight.m_nRunState = pFlight->m_nRunState;
            seen.m_Flight.m_BallisticFlags = pFlight->m_BallisticFlags;
            seen.m_Flight.m_vVelocity = pFlight->m_vVelocity;
            seen.m_Flight.m_qDirection = pFlight->m_qDirection;
            seen.m_Flight.m_dwSignature = pFlight->m_dwSignature;
        }
        if (const AEData* pItem = GetAEData(clc.m_pData, ActorEventData::DATA_ID_HANDED_VELOCITY))
            seen.m_vHanded = static_cast<const AEDataTupleVector3*>(pItem)->m_Value.m_vWorld;
        seen.m_vLegacy = clc.m_vCAEVelocityLEGACY;
        seen.m_afBlend[0] = clc.m_pToASC->m_afBlend[0];
        seen.m_afBlend[1] = clc.m_pToASC->m_afBlend[1];
        seen.m_qDirection = clc.m_qDirection;
    });
}

// The idle and the hop; the hop's blend animations (for the take-off's weight and the flight's
// ranges) are the idle on axis 0 when asked for; controller map 0 has one zone, a ring from half
// way out.
class LaunchTest : public ChainTest
{
protected:
    bool BuildSkeleton() override
    {
        return BuildIdleAndHop() && AddRingMap(Skeletons[0]);
    }
    // The hop's blend animations on axis 0: the idle on the sides asked for.
    void Blends(bool bNegative, bool bPositive)
    {
        Animation* pHop = const_cast<Animation*>(Actor::LoadedAnimation(0, 1));
        pHop->BlendAnims[0] = s16(bNegative ? 0 : -1);
        pHop->BlendAnims[1] = s16(bPositive ? 0 : -1);
    }
};

// A layer of a material holding a hundred times the push into it.
void Grip(ActorAnchor& anchor)
{
    auto* m = new Material;
    m->Initialise();
    m->m_Flags.SetFlags(Resource::Dynamic);
    m->m_fStaticFrictionAngle = m->m_fDynamicFrictionAngle = std::atan(100.0f);
    if (anchor.m_aLayers.Resize(1))
    {
        anchor.m_aLayers[0].m_hMaterial = ResourceHandle(m);
        anchor.m_aLayers[0].m_fFrictionWeight = 1.0f;
    }
}

ComponentCompressBlend* Compress(u16 flags, f32 jump = 750.0f)
{
    auto* p = new ComponentCompressBlend;
    p->m_CompressFlags = Flags16(flags);
    p->m_fJumpSpeed = jump;
    p->m_InputZone = InputMapZone(0, 1);
    return p;
}
} // namespace launchtest

namespace launchtest
{
using C = ComponentCompressBlend;

// The launch by its parts and its kind: momentum kept (horizontal only, or turned from its own
// heading into the direction), the run-up by the stick's place in the zone (its least share with
// the stick at rest), the jump; vertical when little goes across, else forward or backward of the
// direction; a kind required that the launch is not, or a launch slower than the least, rejects.
// The flight starts when the take-off ends and goes at a later action's start; it heads along the
// launch (a vertical one keeps the direction); the velocity is handed on.
TEST_F(LaunchTest, LaunchKindsAndTheRunUp)
{
    const f32 kHalfTurn = 0.5f * VEK_PI;
    // A case on a surface without friction (the others hold a hundred times the push into them).
    constexpr u16 kIce = 0x8000;
    struct Case
    {
        const char* what;
        u16 flags;
        f32 jump;
        Vector3 momentum;
        f32 stick;      // the stick's magnitude straight up; negative: no input
        f32 direction;  // the direction's yaw
        f32 minSpeedSq;
        bool passes;
        Vector3 launch;
        u8 kind;
    } cases[] = {
        {"straight up", C::KEEP_MOMENTUM, 750, Vector3::Zero, -1, 0, 0, true, {0, 0, 750}, 0x30},
        {"running on", C::KEEP_MOMENTUM, 500, {0, -400, 0}, -1, 0, 0, true, {0, -400, 500}, 0x10},
        {"backward", C::KEEP_MOMENTUM, 500, {0, 400, 0}, -1, 0, 0, true, {0, 400, 500}, 0x20},
        {"little across is vertical", C::KEEP_MOMENTUM, 500, {0.5f, -0.4f, 0}, -1, 0, 0, true, {0.5f, -0.4f, 500}, 0x30},
        {"momentum level", C::KEEP_MOMENTUM | C::HORIZONTAL_MOMENTUM, 500, {0, -400, 100}, -1, 0, 0, true, {0, -400, 500}, 0x10},
        {"momentum turned into the direction", C::KEEP_MOMENTUM | C::TURN_MOMENTUM, 500, {0, -400, 0}, -1, kHalfTurn, 0, true, {-400, 0, 500}, 0x10},
        {"no momentum", 0, 500, {0, -400, 0}, -1, 0, 0, true, {0, 0, 500}, 0x30},
        {"run-up at rest", C::RUN_UP, 500, Vector3::Zero, -1, 0, 0, true, {0, -250, 500}, 0x10},
        {"run-up, stick half way along the ring", C::RUN_UP, 500, Vector3::Zero, 0.75f, 0, 0, true, {0, -375, 500}, 0x10},
        {"run-up, stick full", C::RUN_UP, 500, Vector3::Zero, 1.0f, kHalfTurn, 0, true, {-500, 0, 500}, 0x10},
        {"run-up, stick inside the ring", C::RUN_UP, 500, Vector3::Zero, 0.25f, 0, 0, true, {0, -250, 500}, 0x10},
        {"forward required, vertical", C::KEEP_MOMENTUM | C::KIND_FORWARD, 500, Vector3::Zero, -1, 0, 0, false, {}, 0},
        {"vertical required", C::KEEP_MOMENTUM | C::KIND_VERTICAL, 500, Vector3::Zero, -1, 0, 0, true, {0, 0, 500}, 0x30},
        {"too slow", C::KEEP_MOMENTUM, 500, Vector3::Zero, -1, 0, 500.0f * 500.0f + 1.0f, false, {}, 0},
        {"a run-up on ice slips back", C::RUN_UP | kIce, 500, Vector3::Zero, -1, 0, 0, true, {0, 0, 500}, 0x30},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        InputState input;
        input.m_Down = Flags(0);
        input.m_fAngle = 0.0f;
        input.m_fMagnitude = c.stick;
        auto* compress = Compress(c.flags & ~kIce, c.jump);
        compress->m_fMinSpeedSq = c.minSpeedSq;
        auto* withInput = Before([&](CLC& clc) {
            if (c.stick >= 0.0f)
                clc.GetTLC()->m_pInput = &input;
            if (!(c.flags & kIce))
                Grip(*clc.m_pCAEAnchor);
        });
        m_chain.m_vVelocity = c.momentum;
        m_chain.m_qDirection = actortest::Yaw(c.direction);
        Launch seen;
        EXPECT_EQ(Passes({withInput, compress, Seeing(seen)}), c.passes);
        if (!c.passes)
            continue;
        ASSERT_TRUE(seen.m_bFlight);
        ExpectNear(seen.m_Flight.m_vVelocity, c.launch, 1e-2f);
        ExpectNear(seen.m_vHanded, c.launch, 1e-2f);
        ExpectNear(seen.m_vLegacy, c.launch, 1e-2f);
        EXPECT_EQ(seen.m_Flight.m_BallisticFlags.m_dwFlags, c.kind);
        EXPECT_EQ(seen.m_Flight.m_MotionFlags.m_dwFlags, ActorEventMotion::ATTACH_AT_END | ActorEventMotion::DETACH_AT_START);
        EXPECT_EQ(seen.m_Flight.m_nRunState, 0);
        EXPECT_EQ(seen.m_Flight.m_dwSignature, 9u << 16);
        const f32 heading = c.kind == 0x30 ? c.direction : c.launch.Yaw();
        EXPECT_NEAR(NormaliseAngle(seen.m_Flight.m_qDirection.GetEuler(Z_AXIS) - heading), 0.0f, 1e-4f);
    }
}

// A bounce reflects the last launch (handed on in the source's data) off the surface; the
// momentum kept is that launch along the surface.
TEST_F(LaunchTest, TheBounceOffTheLastLaunch)
{
    ActorEventData landing;
    InitHandedVelocity(landing, Vector3(100.0f, 0.0f, -500.0f));
    auto* compress = Compress(C::KEEP_MOMENTUM, 200.0f);
    compress->m_fBounce = 0.5f;
    Launch seen;
    auto* onGround = Before([&](CLC& clc) {
        clc.m_pFromData = &landing;
        Grip(*clc.m_pCAEAnchor);
    });
    EXPECT_TRUE(Passes({onGround, compress, Seeing(seen)}));
    // Along the surface (100, 0, 0); reflected: -(2 (v.n) n - v) 0.5 = (50, 0, 250); the jump 200.
    ExpectNear(seen.m_vHanded, Vector3(150.0f, 0.0f, 450.0f), 1e-2f);
}

// The slip: the part of the difference between the last velocity and the proposed one along the
// surface, beyond what the static friction angle holds, less what the dynamic angle holds.
TEST(SlipForce, OnlyWhatFrictionDoesNotHold)
{
    auto* m = new Material;
    m->Initialise();
    m->m_Flags.SetFlags(Resource::Dynamic);
    m->m_fStaticFrictionAngle = std::atan(0.5f);
    m->m_fDynamicFrictionAngle = std::atan(0.25f);
    ActorAnchor anchor(0, 0);
    anchor.Init(Vector3::Zero, false, Vector3(0.0f, 0.0f, 1.0f), false);
    ASSERT_TRUE(anchor.m_aLayers.Resize(1));
    anchor.m_aLayers[0].m_hMaterial = ResourceHandle(m);
    anchor.m_aLayers[0].m_fFrictionWeight = 1.0f;
    // Into the surface 100: static friction holds 50 along it, dynamic 25.
    ExpectNear(CalcSlipForce(Vector3(40.0f, 0.0f, -100.0f), anchor), Vector3::Zero);
    ExpectNear(CalcSlipForce(Vector3(0.0f, 80.0f, -100.0f), anchor), Vector3(0.0f, 55.0f, 0.0f), 1e-3f);
    ExpectNear(CalcSlipForce(Vector3(30.0f, 0.0f, 0.0f), anchor), Vector3(30.0f, 0.0f, 0.0f), 1e-3f);
}

// On a moving surface the launch takes the surface's velocity, and the next contact rides on the
// same object.
TEST_F(LaunchTest, AMovingSurface)
{
    Slab& lift = m_pWorld->AddSlab(Box3(-50, -50, -10, 50, 50, 0));
    bool bNextRides = false;
    auto* onLift = Before([&](CLC& clc) {
        clc.m_pCAEAnchor->m_Flags.SetFlags(ActorAnchor::LINKED);
        clc.m_pCAEAnchor->m_hLink = Handle<BaseObject>(&lift);
        clc.m_pCAEAnchor->m_vVelocity = Vector3(0.0f, 0.0f, 100.0f);
    });
    Launch seen;
    auto* after = Before([&](CLC& clc) { bNextRides = clc.CalcNAEAnchor(false)->m_hLink.Ptr() == &lift; });
    EXPECT_TRUE(Passes({onLift, Compress(C::KEEP_MOMENTUM, 500.0f), Seeing(seen), after}));
    ExpectNear(seen.m_vHanded, Vector3(0.0f, 0.0f, 600.0f), 1e-3f);
    EXPECT_TRUE(bNextRides);
}

// The take-off's weight on its blend slot by the launch angle: -1 straight up, 0 level, on the
// side's blend animation; without it 0, or with the flag a rejection noted 0x2F0F (9999 for the
// class). The direction turned to the launch is seen by the rest and given back afterwards.
TEST_F(LaunchTest, TheTakeOffBlendAndTheDirection)
{
    m_chain.m_vVelocity = Vector3(0.0f, -500.0f, 0.0f);
    Launch seen;
    Blends(true, false);
    EXPECT_TRUE(Passes({Compress(C::KEEP_MOMENTUM, 500.0f), Seeing(seen)}));
    EXPECT_NEAR(seen.m_afBlend[0], -0.5f, 1e-4f) << "45 degrees up";
    Blends(false, false);
    EXPECT_TRUE(Passes({Compress(C::KEEP_MOMENTUM, 500.0f), Seeing(seen)}));
    EXPECT_EQ(seen.m_afBlend[0], 0.0f);
    u32 dwNote = 0;
    auto* noted = new ProbeComponent;
    noted->m_evaluate = [&](CLC& clc) {
        const EvalResult r = Component::NextComponent(clc);
        dwNote = clc.GetTLC()->m_aiRejections.Count() ? clc.GetTLC()->m_aiRejections[0] : 0;
        return r;
    };
    EXPECT_FALSE(Passes({noted, Compress(C::KEEP_MOMENTUM | C::NEEDS_BLEND, 500.0f)}));
    EXPECT_EQ(dwNote, 0x2F0Fu);
    // A blend slot beyond the state's two axes rejects.
    auto* beyond = Compress(C::KEEP_MOMENTUM, 500.0f);
    beyond->m_iBlendSlot = 2;
    EXPECT_FALSE(Passes({beyond}));
    // Level: weight 0 without a blend animation needed.
    m_chain.m_vVelocity = Vector3(0.0f, -500.0f, 0.0f);
    EXPECT_TRUE(Passes({Compress(C::KEEP_MOMENTUM | C::NEEDS_BLEND, 0.0f), Seeing(seen)}));

    // Turned to the launch (to the side, along -x: yaw a quarter turn) for the rest only.
    m_chain.m_vVelocity = Vector3(-500.0f, 0.0f, 0.0f);
    Quat qAfter = Quat::I;
    auto* outer = new ProbeComponent;
    outer->m_evaluate = [&](CLC& clc) {
        const EvalResult r = Component::NextComponent(clc);
        qAfter = clc.m_qDirection;
        return r;
    };
    EXPECT_TRUE(Passes({outer, Compress(C::KEEP_MOMENTUM | C::YAW_TO_VELOCITY, 0.0f), Seeing(seen)}));
    EXPECT_NEAR(seen.m_qDirection.GetEuler(Z_AXIS), 0.5f * VEK_PI, 1e-4f);
    EXPECT_NEAR(qAfter.GetEuler(Z_AXIS), 0.0f, 1e-6f);
}

// The flight carried on: the angle of its present velocity from straight up chooses the range
// (lower: -1 to 0, upper: 0 to 1) whose blend animation the target has; the direction pitched to
// the climb; a new running flight from the present velocity, straight on from the old one's
// launch kind, attached at the action's start.
TEST_F(LaunchTest, TheBallisticBlendRanges)
{
    const f32 q = 0.25f * VEK_PI;
    // A flight launched at the velocity, 0.5 s on: its present angle is that of the velocity
    // with the fall of 0.5 s added.
    const auto flying = [](f32 angle) {
        auto* pFlight = new ActorEventMotionBallistic;
        pFlight->m_nRunState = 1;
        pFlight->m_fElapsed = 0.5f;
        pFlight->m_BallisticFlags = Flags8(0x10);
        const Vector3 now(0.0f, -100.0f * std::sin(angle), 100.0f * std::cos(angle));
        const Vector3 launch(now.x / std::pow(0.85f, 0.5f), now.y / std::pow(0.85f, 0.5f),
                             now.z - PhysicalConstants::Gravity.z * 0.5f);
        pFlight->m_vVelocity = launch;
        return pFlight;
    };
    struct Case
    {
        const char* what;
        f32 angle;
        bool negative, positive; // the blend animations the target has
        bool passes;
        f32 weight;
    } cases[] = {
        {"level: the lower range decides", 2 * q, true, true, true, 0.0f},
        {"3/8 of a half turn", 1.5f * q, true, true, true, -0.5f},
        {"falling at 5/8", 2.5f * q, true, true, true, 0.5f},
        {"level without the lower range's blend", 2 * q, false, true, true, 0.0f},
        {"3/8 without it", 1.5f * q, false, true, false, 0.0f},
        {"steeper than both ranges", 0.5f * q, true, true, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Blends(c.negative, c.positive);
        std::unique_ptr<ActorEventMotionBallistic> pFlight(flying(c.angle));
        auto* blend = new ComponentBallisticBlend;
        blend->m_afAngle[0] = q;
        blend->m_afAngle[1] = 2 * q;
        blend->m_afAngle[2] = 3 * q;
        Launch seen;
        EXPECT_EQ(Passes({Before([&](CLC& clc) { clc.m_pFromMotion = pFlight.get(); }), blend, Seeing(seen)}), c.passes);
        if (!c.passes)
            continue;
        EXPECT_NEAR(seen.m_afBlend[0], c.weight, 1e-4f);
        const Vector3 now = pFlight->CalcBallisticVel(0.5f);
        ExpectNear(seen.m_Flight.m_vVelocity, now, 1e-3f);
        ExpectNear(seen.m_vHanded, now, 1e-3f);
        EXPECT_EQ(seen.m_Flight.m_nRunState, 1);
        EXPECT_EQ(seen.m_Flight.m_MotionFlags.m_dwFlags, ActorEventMotion::ATTACH_AT_START | ActorEventMotion::DETACH_AT_START);
        EXPECT_EQ(seen.m_Flight.m_BallisticFlags.m_dwFlags, 0x10);
        EXPECT_NEAR(seen.m_qDirection.GetEuler(X_AXIS), 0.5f * VEK_PI - c.angle, 1e-4f) << "pitched to the climb";
    }
    // Without a flight, or on an axis beyond the two, nothing.
    EXPECT_FALSE(Passes({new ComponentBallisticBlend}));
    auto* beyond = new ComponentBallisticBlend;
    beyond->m_nBlendAxis = 2;
    std::unique_ptr<ActorEventMotionBallistic> pFlight(flying(2 * q));
    EXPECT_FALSE(Passes({Before([&](CLC& clc) { clc.m_pFromMotion = pFlight.get(); }), beyond}));
}

// The compress blend's record: the flags a byte before 52 (momentum kept before 25; bits 0 and 3
// lost before 117), the run-up from 25, the zone from 26, three dropped floats before 117 and the
// bounce from it, slip and least speed from 120. The ballistic blend's record: axis and angles.
TEST(LaunchRecords, FieldsAtTheirGates)
{
    const auto base = ComponentBase;
    struct Case
    {
        u16 version;
        Rec rec;
        u16 flags;
        f32 inputSpeed;
        s8 map;
        f32 bounce, slipScale;
    } cases[] = {
        {24, base(24).U8(0x0F).U8(1).F32(600).F32s({0, 0, 0}), 0x46, 500, -1, 0, 1},
        {25, base(25).U8(0x0F).U8(1).F32(600).F32s({0.2f, 0.8f, 300}).F32s({0, 0, 0}), 0x06, 300, -1, 0, 1},
        {26, base(26).U8(0x0F).U8(1).F32(600).F32s({0.2f, 0.8f, 300}).U8(2).U8(1).F32s({0, 0, 0}), 0x06, 300, 2, 0, 1},
        {52, base(52).U16(0x40F).U8(1).F32(600).F32s({0.2f, 0.8f, 300}).U8(2).U8(1).F32s({0, 0, 0}), 0x406, 300, 2, 0, 1},
        {117, base(117).U16(0x40F).U8(1).F32(600).F32s({0.2f, 0.8f, 300}).U8(2).U8(1).F32(0.5f), 0x40F, 300, 2, 0.5f, 1},
        {120, base(120).U16(0x40F).U8(1).F32(600).F32s({0.2f, 0.8f, 300}).U8(2).U8(1).F32(0.5f).F32s({2, 9}), 0x40F, 300, 2, 0.5f, 2},
    };
    for (const Case& c : cases)
    {
        ComponentCompressBlend compress;
        EXPECT_TRUE(Exactly(ReadRecord(c.version, c.rec, [&](Archive& ar) { compress.Serialize(ar); }))) << c.version;
        EXPECT_EQ(compress.m_CompressFlags.m_dwFlags, c.flags) << c.version;
        EXPECT_EQ(compress.m_iBlendSlot, 1);
        EXPECT_EQ(compress.m_fJumpSpeed, 600.0f);
        EXPECT_EQ(compress.m_fInputSpeed, c.inputSpeed) << c.version;
        EXPECT_EQ(compress.m_InputZone.m_iMap, c.map) << c.version;
        EXPECT_EQ(compress.m_fBounce, c.bounce) << c.version;
        EXPECT_EQ(compress.m_fSlipScale, c.slipScale) << c.version;
        EXPECT_EQ(compress.LargestControllerMap(), c.map);
        // Written again at the version, the same fields come back.
        ComponentCompressBlend back;
        const Bytes written = WriteChunk(c.version, [&](Archive& ar) { compress.Serialize(ar); });
        EXPECT_TRUE(Exactly(ReadChunk(c.version, written, [&](Archive& ar) { back.Serialize(ar); })));
        EXPECT_EQ(back.m_CompressFlags.m_dwFlags, compress.m_CompressFlags.m_dwFlags) << c.version;
        EXPECT_EQ(back.m_fBounce, compress.m_fBounce);
    }
    const Rec ballistic = base(106).U8(1).F32s({0.5f, 1.5f, 2.5f});
    ComponentBallisticBlend blend;
    EXPECT_TRUE(Exactly(ReadRecord(106, ballistic, [&](Archive& ar) { blend.Serialize(ar); })));
    EXPECT_EQ(blend.m_nBlendAxis, 1);
    EXPECT_EQ(blend.m_afAngle[2], 2.5f);
    EXPECT_EQ(WriteChunk(106, [&](Archive& ar) { blend.Serialize(ar); }), ChunkOf(106, ballistic.bytes()));
}
} // namespace launchtest

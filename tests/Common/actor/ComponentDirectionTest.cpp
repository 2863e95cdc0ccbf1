// The components that shape the new state's start: the direction modifier by mode against the
// joining surface, the direction-difference blend's weights and direction, the speed-up
// modifier's rate (from a stick zone, without input outside it), the swim motion's gear steps and
// velocity; and their records at both sides of every gate.
#include <gtest/gtest.h>

#include <cmath>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/ComponentDirection.h"
#include "Common/actor/ComponentSwim.h"
#include "Common/input/InputState.h"
#include "tests/Common/actor/ChainTestSupport.h"
#include "tests/Common/anim/AnimTestSupport.h"
#include "tests/Common/math/MathTestSupport.h"

namespace directiontest
{
using namespace fightworld;
using namespace animtest;
using mathtest::ExpectNear;
using CLC = ComponentListContext;
const auto Before = ProbeComponent::Doing;

Quat Euler(f32 pitch, f32 roll, f32 yaw)
{
    Quat q;
    q.FromEuler(Vector3(pitch, roll, yaw));
    return q;
}

// The idle and the hop; controller map 0 has one zone, a ring from half way out.
class ShapeTest : public ChainTest
{
protected:
    bool BuildSkeleton() override
    {
        return BuildIdleAndHop() && AddRingMap(Skeletons[0]);
    }
    // The direction and the target context the rest of the chain saw.
    ProbeComponent* Seeing()
    {
        return Before([this](CLC& clc) {
            m_qSeen = clc.m_qDirection;
            for (int i = 0; i < 2; ++i)
            {
                m_afBlend[i] = clc.m_pToASC->m_afBlend[i];
                m_afAdjusted[i] = clc.m_pToASC->m_afBlendAdjusted[i];
            }
            m_fSpeed = clc.m_pToASC->m_fSpeed;
        });
    }

    Quat m_qSeen = Quat::I;
    f32 m_afBlend[2] = {};
    f32 m_afAdjusted[2] = {};
    f32 m_fSpeed = 0.0f;
};
} // namespace directiontest

namespace directiontest
{
// The direction by mode against the joining contact's normal: against it (1) or along it (2; any
// mode above 4 as well), a floor giving its pitch and keeping the direction's yaw; the wanted
// heading laid into the surface (3 and 4 alike); a two-sided surface taken from the side the body
// faces; the zeroing bits alone on the direction.
TEST_F(ShapeTest, TheDirectionModifierByMode)
{
    const Vector3 up(0.0f, 0.0f, 1.0f);
    const Vector3 wall(0.0f, 1.0f, 0.0f); // faces +y, behind a body facing -y
    struct Case
    {
        const char* what;
        u8 flags;
        Vector3 normal;
        bool twoSided;
        Quat direction;
        Vector3 heading; // the new direction's heading
    } cases[] = {
        {"against a floor: straight down", 1, up, false, Euler(0, 0, 0.3f), {0, 0, -1}},
        {"along a floor: straight up", 2, up, false, Euler(0, 0, 0.3f), {0, 0, 1}},
        {"mode 9 as mode 2", 9, up, false, Euler(0, 0, 0.3f), {0, 0, 1}},
        {"along a wall", 2, wall, false, Quat::I, {0, 1, 0}},
        {"against a wall", 1, wall, false, Quat::I, {0, -1, 0}},
        {"along a wall faced from behind", 2, -wall, false, Quat::I, {0, -1, 0}},
        {"a two-sided wall faced from behind turns round", 2, -wall, true, Quat::I, {0, 1, 0}},
        {"into a floor's plane", 4, up, false, Euler(0.4f, 0, 0), {0, -1, 0}},
        {"mode 3 alike", 3, up, false, Euler(0.4f, 0, 0), {0, -1, 0}},
        {"zero the pitch only", 0x10, up, false, Euler(0.4f, 0, 0.5f * VEK_PI), {-1, 0, 0}},
        {"zero the yaw only", 0x40, up, false, Euler(0, 0, 0.5f * VEK_PI), {0, -1, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* surface = Before([&c](CLC& clc) {
            clc.m_pCAEAnchor->m_Normal.SetWorld(c.normal);
            if (c.twoSided)
                clc.m_pCAEAnchor->m_Flags.SetFlags(ActorAnchor::TWO_SIDED);
        });
        auto* modifier = new ComponentDirection;
        modifier->m_DirectionFlags = Flags8(c.flags);
        m_chain.m_qDirection = c.direction;
        EXPECT_TRUE(Passes({surface, modifier, Seeing()}));
        ExpectNear(m_qSeen.GetHeadingDirection(), c.heading, 2e-2);
        if (c.flags == 1 && c.normal.z > 0.0f)
        {
            // The yaw of the direction (its left axis is not pitched).
            ExpectNear(m_qSeen.GetLeftDirection(), Euler(0, 0, 0.3f).GetLeftDirection(), 1e-4);
        }
    }
}

// The turn from the body's facing (yaw 0) to the wanted direction as fractions of the extents:
// one weight per axis (their sum at most 1), or with bit 0 both from the sum and the difference;
// a turn beyond the extent is the whole fraction. The direction then becomes the body's (the
// animation performs the turn) or keeps the angles asked for, and is given back when the rest
// rejects.
TEST_F(ShapeTest, TheDirectionDifferenceBlend)
{
    const f32 e = 0.7853982f;
    struct Case
    {
        const char* what;
        u8 flags;
        f32 pitch, yaw; // of the wanted direction
        f32 w0, w1;
        f32 yawAfter;
    } cases[] = {
        {"a turn of 0.3", 0, 0, 0.3f, 0, 0.3f / e, 0},
        {"beyond the extent", 0, 0, 1.0f, 0, 1, 0},
        {"the other way", 0, 0, -0.3f, 0, -0.3f / e, 0},
        {"pitched and turned", 0, 0.2f, 0.3f, -0.2f / e, 0.3f / e, 0},
        {"both beyond: shared", 0, 1.0f, 1.0f, -0.5f, 0.5f, 0},
        {"diagonal", 1, 0.2f, 0.3f, -0.5f * (0.2f / e - 0.3f / e), 0.5f * (0.2f / e + 0.3f / e), 0},
        {"keeping the wanted yaw", 0x20, 0, 0.3f, 0, 0.3f / e, 0.3f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* blend = new ComponentDirDiffBlend;
        blend->m_DiffFlags = Flags8(c.flags);
        m_chain.m_qDirection = Euler(c.pitch, 0, c.yaw);
        EXPECT_TRUE(Passes({blend, Seeing()}));
        EXPECT_NEAR(m_afBlend[0], c.w0, 1e-3f);
        EXPECT_NEAR(m_afBlend[1], c.w1, 1e-3f);
        if (c.w0 != 0.0f && c.w1 != 0.0f)
        {
            EXPECT_NEAR(m_afAdjusted[0], c.w0 / (1.0f - std::fabs(c.w1)), 1e-3f) << "adjusted for sequential blending";
        }
        EXPECT_NEAR(m_qSeen.GetEuler(Z_AXIS), c.yawAfter, 1e-4f);
    }
    // An Euler index beyond the three keeps nothing.
    auto* beyond = new ComponentDirDiffBlend;
    beyond->m_DiffFlags = Flags8(ComponentDirDiffBlend::KEEP_AXIS_A);
    beyond->m_iKeepAxisA = 5;
    m_chain.m_qDirection = Euler(0, 0, 0.3f);
    EXPECT_TRUE(Passes({beyond, Seeing()}));
    EXPECT_NEAR(m_qSeen.GetEuler(Z_AXIS), 0.0f, 1e-5f);
    // Rejected by the rest: the direction as it was.
    Quat qAfter = Quat::I;
    auto* outer = new ProbeComponent;
    outer->m_evaluate = [&](CLC& clc) {
        const EvalResult r = Component::NextComponent(clc);
        qAfter = clc.m_qDirection;
        return r;
    };
    auto* refusing = new ProbeComponent;
    refusing->m_evaluate = [](CLC&) { return EvalResult(EVAL_REJECTED); };
    m_chain.m_qDirection = Euler(0, 0, 0.3f);
    EXPECT_FALSE(Passes({outer, new ComponentDirDiffBlend, refusing}));
    EXPECT_NEAR(qAfter.GetEuler(Z_AXIS), 0.3f, 1e-5f);
}

// The target's rate toward the speed by at most the largest change (none with 0), through the
// actor's scalar (1 + (x - 1) scalar, at least 0.001) unless flag 4; from the stick's place in
// the zone between the zone's speeds, a stick near the zone counting as its end or start by the
// flags. An actor without input is outside every zone.
TEST_F(ShapeTest, TheSpeedUp)
{
    struct Case
    {
        const char* what;
        u8 flags;
        f32 speed, maxChange, scalar;
        f32 stick; // magnitude straight up; negative: no input
        bool zone;
        f32 rate;
    } cases[] = {
        {"no largest change", 3, 1.5f, 0.0f, 1.0f, -1, false, 1.0f},
        {"a step of 0.1", 3, 1.5f, 0.1f, 1.0f, -1, false, 1.1f},
        {"reached", 3, 1.05f, 0.1f, 1.0f, -1, false, 1.05f},
        {"scaled", 3, 2.0f, 5.0f, 0.5f, -1, false, 1.5f},
        {"scaled below zero", 3, 0.2f, 5.0f, 2.0f, -1, false, 0.001f},
        {"scalar ignored", 7, 2.0f, 5.0f, 0.5f, -1, false, 2.0f},
        {"in the zone, half way", 3, 1.0f, 5.0f, 1.0f, 0.75f, true, 2.0f},
        {"near the zone, counted as its start", 2, 1.0f, 5.0f, 1.0f, 0.25f, true, 1.0f},
        {"near the zone, not counted", 1, 1.5f, 5.0f, 1.0f, 0.25f, true, 1.5f},
        {"no input: outside the zone", 3, 1.5f, 5.0f, 1.0f, -1, true, 1.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        InputState input;
        input.m_Down = Flags(0);
        input.m_fAngle = 0.0f;
        input.m_fMagnitude = c.stick;
        auto* withInput = Before([&](CLC& clc) { clc.GetTLC()->m_pInput = c.stick >= 0.0f ? &input : nullptr; });
        auto* speedUp = new ComponentAnimSpeedUp;
        speedUp->m_SpeedFlags = Flags8(c.flags);
        speedUp->m_fSpeed = c.speed;
        speedUp->m_fMaxChange = c.maxChange;
        speedUp->m_fZoneSpeedMin = 1.0f;
        speedUp->m_fZoneSpeedMax = 3.0f;
        if (c.zone)
            speedUp->m_MapZone = InputMapZone(0, 1);
        m_actor->m_fAnimSpeedUpScalar = c.scalar;
        EXPECT_TRUE(Passes({withInput, speedUp, Seeing()}));
        EXPECT_NEAR(m_fSpeed, c.rate, 1e-5f);
    }
}

// The swim motion's gear: the last swim's gear within the highest, then set, added (wrapping at
// 256) or required, within the highest again; the copy in the built action carries it.
TEST_F(ShapeTest, SwimGearSteps)
{
    struct Case
    {
        const char* what;
        int last; // the last swim's gear; -1 no swim
        u8 op, value, maxGear;
        bool passes;
        int built;
    } cases[] = {
        {"kept within the highest", 2, 0, 0, 1, true, 1},
        {"set", 0, 1, 2, 3, true, 2},
        {"set beyond the highest", 0, 1, 5, 3, true, 3},
        {"added", 1, 2, 1, 2, true, 2},
        {"added beyond", 1, 2, 2, 2, true, 2},
        {"added round", 1, 2, 255, 4, true, 0},
        {"required and had (lowered first)", 2, 3, 1, 1, true, 1},
        {"required and not had", 1, 3, 2, 2, false, 0},
        {"no swim: gear 0", -1, 3, 0, 2, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ActorEventMotionSwim last;
        last.m_nGear = u8(c.last);
        auto* from = Before([&](CLC& clc) { clc.m_pFromMotion = c.last >= 0 ? &last : nullptr; });
        auto* swim = new ComponentSwimMotion;
        swim->m_nGearOp = c.op;
        swim->m_nGearValue = c.value;
        swim->m_nMaxGear = c.maxGear;
        int built = -1;
        auto* reader = new ProbeComponent;
        reader->m_build = [&built](CLC&, ActorEventAction& action) {
            const auto& bridge = static_cast<const ActorEventActionBridge&>(action);
            if (const ActorEventMotion* p = bridge.m_pPendingMotion)
                if (const ActorEventMotion* pSwim = p->FindFirstMotion(ActorEventClassID::kSwim, ActorEventMotion::kAnySignature))
                    built = static_cast<const ActorEventMotionSwim*>(pSwim)->m_nGear;
        };
        EXPECT_EQ(Passes({from, swim, reader}), c.passes);
        if (c.passes)
        {
            EXPECT_EQ(built, c.built);
        }
    }
}

// The swim velocity: the momentum's speed (the source's velocity, rate and scale, times the
// velocity scale) plus what the last swim keeps beyond the decay, along the body's heading; the
// swim levels when the weights and the body's pitch are near level.
TEST_F(ShapeTest, TheSwimVelocity)
{
    ActorEventMotionSwim last;
    last.m_vVelocity = Vector3(0.0f, 0.0f, -40.0f);
    auto* from = Before([&](CLC& clc) {
        clc.m_pFromMotion = &last;
        clc.m_vFromVelocityLEGACY = Vector3(0.0f, -400.0f, 0.0f);
    });
    auto* swim = new ComponentSwimMotion;
    swim->m_SwimMode = Flags8(ComponentSwimMotion::VELOCITY_FROM_MOMENTUM | ComponentSwimMotion::MAY_LEVEL);
    ActorEventMotionSwim seen;
    auto* reader = Before([&](CLC& clc) {
        const auto* p = static_cast<const ActorEventMotionSwim*>(clc.m_pMotion->FindFirstMotion(ActorEventClassID::kSwim, ActorEventMotion::kAnySignature));
        seen.m_vVelocity = p->m_vVelocity;
        seen.m_SwimFlags = p->m_SwimFlags;
        seen.m_MotionFlags = p->m_MotionFlags;
    });
    EXPECT_TRUE(Passes({from, swim, reader}));
    // 400 x 0.25 = 100 along the heading, and 30% of the last 40: |(0, -100, -12)|.
    ExpectNear(seen.m_vVelocity, Vector3(0.0f, -std::sqrt(100.0f * 100.0f + 12.0f * 12.0f), 0.0f), 1e-2);
    EXPECT_EQ(seen.m_SwimFlags.m_dwFlags, ActorEventMotionSwim::LEVEL);
    EXPECT_EQ(seen.m_MotionFlags.m_dwFlags, ActorEventMotion::ATTACH_AT_START | ActorEventMotion::DETACH_AT_START);
}

// The records: the direction modifier's mode before project 33 zeroes pitch and roll; the
// direction-difference fields from 35; the speed-up's from 41; the swim's tuning from 35 (the
// largest decay from 39, else the least), gears from 40 (the highest gear 2 before 41).
TEST(ShapeRecords, FieldsAtTheirGates)
{
    const auto base = ComponentBase;
    for (const auto& [version, stored, flags] : {std::tuple{u16(32), 1, 0x31}, std::tuple{u16(32), 4, 0x04},
                                                 std::tuple{u16(33), 1, 0x01}, std::tuple{u16(32), 0x40, 0x40}})
    {
        ComponentDirection direction;
        EXPECT_TRUE(Exactly(ReadRecord(version, base(version).U8(stored), [&](Archive& ar) { direction.Serialize(ar); })));
        EXPECT_EQ(direction.m_DirectionFlags.m_dwFlags, flags) << version << " " << stored;
    }

    ComponentDirDiffBlend before, after;
    EXPECT_TRUE(Exactly(ReadRecord(34, base(34).U8(3), [&](Archive& ar) { before.Serialize(ar); })));
    EXPECT_EQ(before.m_DiffFlags.m_dwFlags, 3);
    EXPECT_EQ(before.m_iKeepAxisB, 2);
    const Rec diff = base(35).U8(0x28).U8(1).U8(0).F32(0.5f).F32(0.25f);
    EXPECT_TRUE(Exactly(ReadRecord(35, diff, [&](Archive& ar) { after.Serialize(ar); })));
    EXPECT_EQ(after.m_iKeepAxisA, 1);
    EXPECT_EQ(after.m_iKeepAxisB, 0);
    EXPECT_EQ(after.m_fYawExtent, 0.25f);
    EXPECT_EQ(WriteChunk(35, [&](Archive& ar) { after.Serialize(ar); }), ChunkOf(35, diff.bytes()));

    ComponentAnimSpeedUp old, speedUp;
    EXPECT_TRUE(Exactly(ReadRecord(40, base(40), [&](Archive& ar) { old.Serialize(ar); })));
    EXPECT_EQ(old.m_SpeedFlags.m_dwFlags, 3);
    const Rec speed = base(106).U8(4).F32s({2, 0.1f, 1, 3}).U8(0).U8(0xFF);
    EXPECT_TRUE(Exactly(ReadRecord(106, speed, [&](Archive& ar) { speedUp.Serialize(ar); })));
    EXPECT_EQ(speedUp.m_fZoneSpeedMax, 3.0f);
    EXPECT_EQ(speedUp.m_MapZone.m_iZone, -1);
    EXPECT_EQ(speedUp.LargestControllerMap(), 0);
    EXPECT_EQ(WriteChunk(106, [&](Archive& ar) { speedUp.Serialize(ar); }), ChunkOf(106, speed.bytes()));

    struct Case
    {
        u16 version;
        Rec rec;
        f32 decayMax, velocityScale;
        u8 op, maxGear;
    } cases[] = {
        {34, base(34).U8(0x13), 0.9f, 0.25f, 0, 2},
        {35, base(35).U8(0x13).F32s({0.1f, 1.0f, 0.6f, 0.5f}), 0.6f, 0.5f, 0, 2},
        {39, base(39).U8(0x13).F32s({0.1f, 1.0f, 0.6f, 0.8f, 0.5f}), 0.8f, 0.5f, 0, 2},
        {40, base(40).U8(0x13).F32s({0.1f, 1.0f, 0.6f, 0.8f, 0.5f}).U8(2).U8(1).U8(7), 0.8f, 0.5f, 2, 2},
        {41, base(41).U8(0x13).F32s({0.1f, 1.0f, 0.6f, 0.8f, 0.5f}).U8(2).U8(1).U8(7), 0.8f, 0.5f, 2, 7},
    };
    for (const Case& c : cases)
    {
        ComponentSwimMotion swim;
        EXPECT_TRUE(Exactly(ReadRecord(c.version, c.rec, [&](Archive& ar) { swim.Serialize(ar); }))) << c.version;
        EXPECT_EQ(swim.m_SwimMode.m_dwFlags, 0x13);
        EXPECT_FLOAT_EQ(swim.m_fDecayMax, c.decayMax) << c.version;
        EXPECT_FLOAT_EQ(swim.m_fVelocityScale, c.velocityScale) << c.version;
        EXPECT_EQ(swim.m_nGearOp, c.op) << c.version;
        EXPECT_EQ(swim.m_nMaxGear, c.maxGear) << c.version;
    }
}
} // namespace directiontest

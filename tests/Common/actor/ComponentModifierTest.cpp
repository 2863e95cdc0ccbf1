// The modifier and cheap-blend components in a small scene: the cheap blend's tilt from its two
// rays, the same blend's weights and kept anchor, the residual's carried velocity, the data
// modifier's copies and hidden events, the health modifier's charge; and their records.
#include <gtest/gtest.h>

#include <cmath>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorEventData.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/ComponentCheapBlend.h"
#include "Common/actor/ComponentModifier.h"
#include "Common/actor/PushedEvents.h"
#include "Common/object/VarTypes.h"
#include "tests/Common/actor/ChainTestSupport.h"

namespace modifiertest
{
using namespace fightworld;
using namespace animtest;
using CLC = ComponentListContext;
const auto Before = ProbeComponent::Doing;

// The hop's joining anchor event has its anchor point 100 straight above the base: a pitch probe
// of 1 radian either way puts it 54.03 high, 84.15 ahead or behind.
bool BuildHopWithRaisedAnchor()
{
    if (!BuildIdleAndHop())
        return false;
    auto& joining = static_cast<AnchorEvent&>(*const_cast<Animation*>(Actor::LoadedAnimation(0, 1))->m_apEvent[0]);
    joining.m_vA = Vector3(0.0f, 0.0f, 100.0f);
    return true;
}

constexpr f32 kProbeZ = 54.030231f; // 100 cos 1
// The height a ray between the probe and the anchor point crosses at fraction t of the first pass.
f32 FirstPassZ(f32 t)
{
    return kProbeZ + t * 1.01f * (100.0f - kProbeZ);
}

class ModifierTest : public ChainTest
{
protected:
    bool BuildSkeleton() override { return BuildHopWithRaisedAnchor(); }
    // What the rest of the chain saw: the direction's pitch and the next contact.
    ProbeComponent* Seeing()
    {
        return Before([this](CLC& clc) {
            m_fPitch = clc.m_qDirection.GetEuler(X_AXIS);
            m_vNext = clc.m_pNAEAnchor->m_Pos.m_vWorld;
            m_vFromVelocity = clc.m_vFromVelocity;
            const auto* pResidual =
                static_cast<const AEDataTupleVector3*>(GetAEData(clc.m_pData, ActorEventData::DATA_ID_RESIDUAL_VELOCITY));
            m_vResidual = pResidual ? pResidual->m_Value.m_vWorld : Vector3(-1, -1, -1);
            m_bSourceResidual = GetAEData(clc.m_pFromData, ActorEventData::DATA_ID_RESIDUAL_VELOCITY) != nullptr;
            ++m_nSeen;
        });
    }
    // The source data of the chain: a residual of the velocity, and the source velocity.
    static ProbeComponent* Source(ActorEventData& residual, const Vector3& vResidual, const Vector3& vFrom)
    {
        return Before([&residual, vResidual, vFrom](CLC& clc) {
            residual.Init(ActorEventData::DATA_ID_RESIDUAL_VELOCITY);
            static_cast<AEDataTupleVector3*>(residual.m_pAEData)->m_Value.SetWorld(vResidual);
            residual.m_pNext = nullptr;
            clc.m_pFromData = &residual;
            clc.m_vFromVelocity = vFrom;
        });
    }
    f32 Health() const
    {
        f32 h = -1.0f;
        m_actor->GetVarFloat(Actor::VAR_HEALTH, h);
        return h;
    }

    f32 m_fPitch = 0.0f;
    Vector3 m_vNext = Vector3::Zero;
    Vector3 m_vFromVelocity = Vector3::Zero;
    Vector3 m_vResidual = Vector3::Zero;
    bool m_bSourceResidual = false;
    int m_nSeen = 0;
};

ComponentCheapBlend* Cheap(u16 flags, f32 angle = 1.0f)
{
    auto* p = new ComponentCheapBlend;
    p->m_CheapFlags = Flags16(flags);
    p->m_fAngle = angle;
    return p;
}
} // namespace modifiertest

namespace modifiertest
{
// The first pass casts from the probe landing to the untilted one: a hit at t gives the tilt
// -(t - 1) x m_fAngle (half of it half way, nothing at the end); a floor only on the other side
// is met by the second pass, which turns the other way: t x m_fAngle the other way round. Swapping
// the passes swaps which pass meets which side and negates the tilt, so a floor on one side tilts
// the same way either way. No hit, or a hit on what cannot be walked on, rejects.
TEST_F(ModifierTest, CheapBlendTiltsByWhereTheRaysMeetTheSurface)
{
    const f32 half = FirstPassZ(0.5f);
    struct Case
    {
        const char* what;
        f32 floor; // the underside of a slab 0.01 thick
        bool passes;
        f32 tilt;  // |pitch| / angle
    } cases[] = {
        {"half way", half - 0.01f, true, 0.5f},
        {"at the anchor point", 100.0f, true, 0.01f / 1.01f}, // the ray reaches 1% past it
        {"nothing to meet", 400.0f, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        World({Box3(-500, -500, c.floor, 500, 500, c.floor + 0.01f)});
        EXPECT_EQ(Passes({Cheap(ComponentCheapBlend::PROBE_PITCH, 0.8f), Seeing()}), c.passes);
        if (c.passes)
        {
            EXPECT_NEAR(std::fabs(m_fPitch), c.tilt * 0.8f, 2e-3f);
            EXPECT_NEAR(m_vNext.z, c.floor, 0.02f);
        }
    }
    // A floor only ahead, then only behind: one side is the first pass's, the other the second's,
    // and they tilt opposite ways by the same amount, swapped passes or not.
    f32 pitches[2] = {};
    for (int side = 0; side < 2; ++side)
    {
        World({side == 0 ? Box3(-500, -500, half - 0.01f, 500, 0, half) : Box3(-500, 0, half - 0.01f, 500, 500, half)});
        ASSERT_TRUE(Passes({Cheap(ComponentCheapBlend::PROBE_PITCH), Seeing()}));
        pitches[side] = m_fPitch;
        World({side == 0 ? Box3(-500, -500, half - 0.01f, 500, 0, half) : Box3(-500, 0, half - 0.01f, 500, 500, half)});
        ASSERT_TRUE(Passes({Cheap(ComponentCheapBlend::PROBE_PITCH | ComponentCheapBlend::SWAP_PASSES), Seeing()}));
        EXPECT_NEAR(m_fPitch, pitches[side], 2e-3f) << "swapped passes";
    }
    EXPECT_NEAR(pitches[0], -pitches[1], 2e-3f);
    EXPECT_NEAR(std::fabs(pitches[0]), 0.5f, 2e-3f);

    // What cannot be walked on rejects; the rest rejecting leaves the direction as it was.
    World({Box3(-500, -500, half - 0.01f, 500, 500, half)});
    actortest::GiveVars(m_pWorld->AddSlab(Box3(-500, -500, FirstPassZ(0.2f) - 0.01f, 500, 500, FirstPassZ(0.2f))),
                        {{20, new VarFlags(0x40)}});
    EXPECT_FALSE(Passes({Cheap(ComponentCheapBlend::PROBE_PITCH)}));
    World({Box3(-500, -500, half - 0.01f, 500, 500, half)});
    f32 pitchAfter = 1.0f;
    auto* outer = new ProbeComponent;
    outer->m_evaluate = [&](CLC& clc) {
        const EvalResult r = Component::NextComponent(clc);
        pitchAfter = clc.m_qDirection.GetEuler(X_AXIS);
        return r;
    };
    m_chain.m_bProbePasses = false;
    EXPECT_FALSE(Passes({outer, Cheap(ComponentCheapBlend::PROBE_PITCH)}));
    m_chain.m_bProbePasses = true;
    EXPECT_NEAR(pitchAfter, 0.0f, 1e-6f);
}

// Two probe axes turn 1/sqrt(2) radian about each: the probe landing of the anchor point straight
// above lies lower than with one axis, where a floor only the two-axis probe's ray reaches.
TEST_F(ModifierTest, CheapBlendProbesAboutSeveralAxesTurnLess)
{
    const f32 k = 1.0f / std::sqrt(2.0f);
    // About x and y by k each: the point 100 above ends near 100 cos k cos k.
    World({Box3(-500, -500, 0, 500, 500, 100.0f * std::cos(k) * std::cos(k) + 2.0f)});
    EXPECT_TRUE(Passes({Cheap(ComponentCheapBlend::PROBE_PITCH | ComponentCheapBlend::PROBE_ROLL), Seeing()}));
    World({Box3(-500, -500, 0, 500, 500, kProbeZ - 1.0f)});
    EXPECT_FALSE(Passes({Cheap(ComponentCheapBlend::PROBE_PITCH | ComponentCheapBlend::PROBE_ROLL)}));
}

// The same blend hands the current weights to the target; with its flag the next contact is the
// active one (moved by a chosen motion).
TEST_F(ModifierTest, SameBlendKeepsTheWeightsAndTheContact)
{
    ActorAnchor active(0, -1);
    active.m_Pos.SetWorld(Vector3(5.0f, 6.0f, 7.0f));
    f32 weights[2] = {};
    const auto setUp = Before([&](CLC& clc) {
        clc.m_pFromASC->m_afBlend[0] = 0.25f;
        clc.m_pFromASC->m_afBlend[1] = -0.5f;
        clc.GetTLC()->m_pActiveAnchor = &active;
    });
    const auto seeWeights = Before([&](CLC& clc) {
        weights[0] = clc.m_pToASC->m_afBlend[0];
        weights[1] = clc.m_pToASC->m_afBlend[1];
    });
    auto* keep = new ComponentSameBlend;
    EXPECT_TRUE(Passes({setUp, keep, seeWeights, Seeing()}));
    EXPECT_EQ(weights[0], 0.25f);
    EXPECT_EQ(weights[1], -0.5f);
    EXPECT_EQ(m_vNext.x, 5.0f);
    EXPECT_EQ(m_vNext.z, 7.0f);

    auto* weightsOnly = new ComponentSameBlend;
    weightsOnly->m_SameFlags = Flags8(0);
    active.m_Pos.SetWorld(Vector3(50.0f, 60.0f, 70.0f));
    EXPECT_TRUE(Passes({Before([&](CLC& clc) { clc.GetTLC()->m_pActiveAnchor = &active; }), weightsOnly, Seeing()}));
    EXPECT_NE(m_vNext.x, 50.0f);
}

// The residual carried: with the defaults (blend 0, scales 0.9, the new heading) a residual of the
// current state carries nothing, none carries the source velocity x 0.9 along the new heading;
// blend 1 carries the residual, blend 0.25 twice its quarter. The rest of the chain finds it as
// the residual the next transition starts from.
TEST_F(ModifierTest, ResidualCarriesTheMomentum)
{
    struct Case
    {
        const char* what;
        f32 blend;
        bool residual;
        u8 flags;
        Vector3 expected;
    } cases[] = {
        {"defaults with a residual", 0.0f, true, ComponentResidual::TAKE_NEW_HEADING, Vector3::Zero},
        {"defaults without one", 0.0f, false, ComponentResidual::TAKE_NEW_HEADING, Vector3(0.0f, -0.9f * 500.0f, 0.0f)},
        {"blend 1", 1.0f, true, 0, Vector3(90.0f, 0.0f, 0.0f)},
        {"blend 0.25", 0.25f, true, 0, Vector3(0.9f * 50.0f, 0.0f, 0.0f)},
        {"blend 0.25 without one", 0.25f, false, 0, Vector3(0.0f, 0.0f, 0.9f * 500.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ActorEventData residual;
        auto* component = new ComponentResidual;
        component->m_fBlend = c.blend;
        component->m_ResidualFlags = Flags8(c.flags);
        ProbeComponent* source = c.residual ? Source(residual, Vector3(100.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 500.0f))
                                            : Before([](CLC& clc) {
                                                  clc.m_pFromData = nullptr;
                                                  clc.m_vFromVelocity = Vector3(0.0f, 0.0f, 500.0f);
                                              });
        EXPECT_TRUE(Passes({source, component, Seeing()}));
        EXPECT_NEAR(m_vResidual.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(m_vResidual.y, c.expected.y, 1e-3f);
        EXPECT_NEAR(m_vResidual.z, c.expected.z, 1e-3f);
    }
}

// The data modifier: a copied residual reaches the new chain; a removed one is hidden from the
// rest of the chain and back afterwards.
TEST_F(ModifierTest, DataModifierCopiesAndHides)
{
    ActorEventData residual;
    auto* copy = new ComponentData;
    copy->m_dwCopy = Flags(1u << ActorEventData::DATA_ID_RESIDUAL_VELOCITY);
    EXPECT_TRUE(Passes({Source(residual, Vector3(7.0f, 0.0f, 0.0f), Vector3::Zero), copy, Seeing()}));
    EXPECT_EQ(m_vResidual.x, 7.0f);
    EXPECT_TRUE(m_bSourceResidual);

    auto* remove = new ComponentData;
    remove->m_dwRemove = Flags(1u << ActorEventData::DATA_ID_RESIDUAL_VELOCITY);
    EXPECT_TRUE(Passes({Source(residual, Vector3(7.0f, 0.0f, 0.0f), Vector3::Zero), remove, Seeing()}));
    EXPECT_FALSE(m_bSourceResidual);
    // Afterwards, seen by a component before it once the rest has run.
    bool bBack = false;
    auto* removeAgain = new ComponentData;
    removeAgain->m_dwRemove = Flags(1u << ActorEventData::DATA_ID_RESIDUAL_VELOCITY);
    auto* after = new ProbeComponent;
    after->m_evaluate = [&](CLC& clc) {
        const EvalResult r = Component::NextComponent(clc);
        bBack = clc.m_pFromData == &residual;
        return r;
    };
    EXPECT_TRUE(Passes({Source(residual, Vector3(7.0f, 0.0f, 0.0f), Vector3::Zero), after, removeAgain}));
    EXPECT_TRUE(bBack);
}

// The health modifier with its defaults: a landing from 900 to rest costs 1 of the 100; a later
// rejection gives it back; a loss that leaves no health refuses (reason 1) and the flag refuses
// any charge (reason 2); a loss within the safe speed costs nothing.
TEST_F(ModifierTest, HealthModifierChargesForImpacts)
{
    const auto landing = [](f32 speed) {
        return Before([speed](CLC& clc) {
            clc.m_vFromVelocity = Vector3(0.0f, 0.0f, -speed);
            clc.m_vCAEVelocity = Vector3::Zero;
            clc.m_dwCalcFlags |= CLC::VALID_CAE_VELOCITY;
        });
    };
    EXPECT_TRUE(Passes({landing(900.0f), new ComponentHealth}));
    EXPECT_NEAR(Health(), 99.0f, 1e-4f);
    EXPECT_TRUE(Passes({landing(800.0f), new ComponentHealth}));
    EXPECT_NEAR(Health(), 99.0f, 1e-4f);
    m_chain.m_bProbePasses = false;
    EXPECT_FALSE(Passes({landing(900.0f), new ComponentHealth}));
    EXPECT_NEAR(Health(), 99.0f, 1e-4f);
    m_chain.m_bProbePasses = true;

    struct Case
    {
        const char* what;
        f32 health;
        u8 flags;
        u32 note;
    } cases[] = {
        {"exactly the charge", 1.0f, 0, 0x2301},
        {"less than the charge", 0.5f, 0, 0x2301},
        {"charges refused", 100.0f, ComponentHealth::REFUSE_DAMAGE, 0x2302},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_actor->SetVarFloat(Actor::VAR_HEALTH, c.health);
        auto* health = new ComponentHealth;
        health->m_HealthFlags = Flags8(c.flags);
        u32 note = 0;
        auto* notes = new ProbeComponent;
        notes->m_evaluate = [&](CLC& clc) {
            const EvalResult r = Component::NextComponent(clc);
            const auto& rejections = clc.GetTLC()->m_aiRejections;
            note = rejections.Count() ? rejections[rejections.Count() - 1] : 0;
            return r;
        };
        EXPECT_FALSE(Passes({landing(900.0f), notes, health}));
        EXPECT_EQ(Health(), c.health);
        EXPECT_EQ(note, c.note);
    }
}

// The records at their gates.
TEST(ModifierRecords, FieldsAtTheirGates)
{
    const auto base = ComponentBase;
    ComponentCheapBlend narrow, wide;
    EXPECT_TRUE(Exactly(ReadRecord(112, base(112).U8(0x5).F32(0.5f), [&](Archive& ar) { narrow.Serialize(ar); })));
    EXPECT_EQ(narrow.m_CheapFlags.m_dwFlags, 0x105);
    EXPECT_EQ(narrow.m_fAngle, 0.5f);
    const Rec wideRec = base(115).U16(0x605).F32(0.25f);
    EXPECT_TRUE(Exactly(ReadRecord(115, wideRec, [&](Archive& ar) { wide.Serialize(ar); })));
    EXPECT_EQ(wide.m_CheapFlags.m_dwFlags, 0x605);
    EXPECT_EQ(WriteChunk(115, [&](Archive& ar) { wide.Serialize(ar); }), ChunkOf(115, wideRec.bytes()));

    ComponentResidual old, current;
    EXPECT_TRUE(Exactly(ReadRecord(123, base(123).U8(0x3).F32(0.5f).F32(0.75f), [&](Archive& ar) { old.Serialize(ar); })));
    EXPECT_EQ(old.m_fBlend, 1.0f);
    EXPECT_EQ(old.m_ResidualFlags.m_dwFlags, 0x1);
    EXPECT_TRUE(Exactly(ReadRecord(133, base(133).U8(0x1).F32(0.5f).F32(0.75f).F32(0.3f),
                                   [&](Archive& ar) { current.Serialize(ar); })));
    EXPECT_EQ(current.m_fBlend, 0.3f);
    EXPECT_EQ(current.m_fScaleB, 0.75f);

    ComponentHealth before, after;
    EXPECT_TRUE(Exactly(ReadRecord(80, base(80).F32(500.0f).F32(0.5f), [&](Archive& ar) { before.Serialize(ar); })));
    EXPECT_EQ(before.m_fSafeSpeed, 500.0f);
    EXPECT_TRUE(Exactly(ReadRecord(84, base(84).U8(1).F32(500.0f).F32(0.5f), [&](Archive& ar) { after.Serialize(ar); })));
    EXPECT_EQ(after.m_HealthFlags.m_dwFlags, 1);

    ComponentData data;
    EXPECT_TRUE(Exactly(ReadRecord(106, base(106).U32(0x100).U32(0x20), [&](Archive& ar) { data.Serialize(ar); })));
    EXPECT_EQ(data.m_dwRemove.m_dwFlags, 0x100u);
    EXPECT_EQ(data.m_dwCopy.m_dwFlags, 0x20u);
    ComponentSameBlend same;
    EXPECT_TRUE(Exactly(ReadRecord(106, base(106).U8(0), [&](Archive& ar) { same.Serialize(ar); })));
    EXPECT_EQ(same.m_SameFlags.m_dwFlags, 0);
}
} // namespace modifiertest

// The grab blends in a small scene of a wall ahead of a flight: the ray grab's timing by where its
// ray hits; the box grab's search, nearest cell first and its middle first, within its tries, a
// grab point on an edge of the blend triangles, its timing and the renderer's clipping switch
// left as it was; the face filter of later tests; and the records.
#include <gtest/gtest.h>

#include <vector>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ComponentGrab.h"
#include "Common/actor/ComponentInput.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/render/ClipVertex.h"
#include "tests/Common/actor/ChainTestSupport.h"
#include "tests/Common/math/MathTestSupport.h"

namespace grabtest
{
using namespace fightworld;
using namespace animtest;
using mathtest::ExpectNear;
using CLC = ComponentListContext;
const auto Before = ProbeComponent::Doing;

// What one try that reached the rest of the chain saw.
struct Try
{
    Vector3 m_vNext;
    f32 m_fTransTime;
    bool m_bExtraA, m_bExtraB;
    f32 m_fExtraA, m_fExtraB;
    f32 m_afWeight[2];
};

// A flight along -y at 400 a second that levels out halfway through the transition (its climb
// 98.1 spent by gravity in 0.1 s): the box grab's velocity is level, 400 times 0.85^0.1.
class GrabTest : public ChainTest
{
protected:
    bool BuildSkeleton() override { return BuildIdleAndGrab(); }
    void SetUp() override
    {
        ChainTest::SetUp();
        m_Flight.m_nRunState = 1;
        m_Flight.m_BallisticFlags = Flags8(0x10);
        m_Flight.m_vVelocity = Vector3(0.0f, -400.0f, 98.1f);
    }
    // The chain: the flight among the source's motions, the grab, a probe that notes each try and
    // passes only when told.
    bool Grab(Component* pGrab, bool bAccept = true)
    {
        auto* flying = Before([this](CLC& clc) { clc.m_pFromMotion = &m_Flight; });
        auto* seeing = new ProbeComponent;
        seeing->m_evaluate = [this, bAccept](CLC& clc) {
            const AnimStateContext& to = *clc.m_pToASC;
            m_aTries.push_back({clc.CalcNAEAnchor(false)->m_Pos.m_vWorld, clc.m_fTransTime,
                                clc.IsValid(CLC::VALID_EXTRA_TIME_A), clc.IsValid(CLC::VALID_EXTRA_TIME_B),
                                clc.m_fExtraTimeA, clc.m_fExtraTimeB, {to.m_afBlend[0], to.m_afBlend[1]}});
            return bAccept ? Component::NextComponent(clc) : EvalResult(EVAL_REJECTED);
        };
        m_aTries.clear();
        return Passes({flying, pGrab, seeing});
    }

    ActorEventMotionBallistic m_Flight;
    std::vector<Try> m_aTries;
};

ComponentBoxGrabBlend* BoxGrab(u8 flags = 0, u8 tries = 0)
{
    auto* p = new ComponentBoxGrabBlend;
    p->m_fGrabTime = 0.3f;
    p->m_GrabFlags = Flags8(flags);
    p->m_nMaxTries = tries;
    return p;
}

// A wall whose near face stands at y = -150, from z0 up.
AxisAlignedBoundingBox Wall(f32 z0 = -100.0f)
{
    return Box3(-100, -160, z0, 100, -150, 100);
}
} // namespace grabtest

namespace grabtest
{
// The ray grab: one ray from the next anchor's place (here the actor's) along the flight's
// velocity at the transition's end for the transition and grab time; the transition lasts until
// the hit is reached: a hit at the start leaves it nothing, one at the end its time and the grab
// time, the excess as extra time B. Not flying, or nothing hit: rejected.
TEST_F(GrabTest, TheRayGrabsTiming)
{
    auto* grab = new ComponentRayGrabBlend;
    grab->m_fGrabTime = 0.3f;
    // The ray: from the origin along (0, -400 x 0.85^0.2, 98.1 - 196.2) for 0.5 s.
    const Vector3 v = BallisticVelocity(m_Flight.m_vVelocity, 0.15f, 0.2f);
    const Vector3 end = v * 0.5f;
    World({Box3(-100, end.y - 10.0f, -200, 100, end.y, 200)});
    ASSERT_TRUE(Grab(grab));
    ASSERT_EQ(m_aTries.size(), 1u);
    EXPECT_NEAR(m_aTries[0].m_fTransTime, 0.5f, 1e-3f);
    EXPECT_TRUE(m_aTries[0].m_bExtraB);
    EXPECT_NEAR(m_aTries[0].m_fExtraB, 0.3f, 1e-3f);
    ExpectNear(m_aTries[0].m_vNext, end, 0.05);

    World({Box3(-100, -10.0f, -200, 100, -0.01f, 200)});
    auto* near = new ComponentRayGrabBlend;
    near->m_fGrabTime = 0.3f;
    ASSERT_TRUE(Grab(near));
    EXPECT_NEAR(m_aTries.at(0).m_fTransTime, 0.0f, 1e-4f);
    EXPECT_FALSE(m_aTries[0].m_bExtraB);

    World({});
    EXPECT_FALSE(Grab(new ComponentRayGrabBlend));
    EXPECT_FALSE(Passes({new ComponentRayGrabBlend})) << "not flying";
}

// The box swept along the flight (20 to the sides of it, 98 deep) meets the wall in its far
// quarter; the cells there are tried middle first, within the tries; the middle cell's grab point
// lies at the grab animation's own anchor, where the weights are 0. The point is reached after
// the transition (extra time B; A when the rays run from the far end). The renderer's clipping
// switch is as it was.
TEST_F(GrabTest, TheBoxGrabsSearch)
{
    World({Wall()});
    ClipVertex::sm_bScreenClip = true;
    ASSERT_TRUE(Grab(BoxGrab()));
    EXPECT_TRUE(ClipVertex::sm_bScreenClip) << "given back after the clip";
    ClipVertex::sm_bScreenClip = false;
    ASSERT_EQ(m_aTries.size(), 1u);
    // The middle cell across (4.4 wide: the box's 40 split in thirds twice), at the wall.
    const Try& first = m_aTries[0];
    EXPECT_NEAR(first.m_vNext.y, -150.0f, 0.05f);
    EXPECT_LT(std::fabs(first.m_vNext.x), 2.23f);
    EXPECT_LT(std::fabs(first.m_vNext.z), 2.23f);
    EXPECT_NEAR(first.m_afWeight[0], first.m_vNext.x / 20.0f, 1e-3f);
    EXPECT_NEAR(first.m_afWeight[1], first.m_vNext.z / 20.0f, 1e-3f);
    // Half the box deep Y, the point y = 150 - Y along it: (0.2 + 0.3) (Y + y) / 2Y.
    const f32 y = 0.5f * 400.0f * std::pow(0.85f, 0.1f) * 0.5f;
    EXPECT_NEAR(first.m_fTransTime, 0.2f, 1e-6f);
    EXPECT_TRUE(first.m_bExtraB);
    EXPECT_NEAR(first.m_fExtraB, 0.5f * 150.0f / (2.0f * y) - 0.2f, 1e-3f);

    ASSERT_TRUE(Grab(BoxGrab(ComponentBoxGrabBlend::FROM_FAR_END)));
    EXPECT_TRUE(m_aTries.at(0).m_bExtraA);
    EXPECT_FALSE(m_aTries[0].m_bExtraB);
    EXPECT_NEAR(m_aTries[0].m_vNext.y, -160.0f, 0.05f) << "met from behind: the wall's far face";

    // Rejected by the rest: every cell that counts is tried, unless the tries run out.
    EXPECT_FALSE(Grab(BoxGrab(0, 0), false));
    const size_t nAll = m_aTries.size();
    EXPECT_GT(nAll, 3u);
    EXPECT_FALSE(Grab(BoxGrab(0, 3), false));
    EXPECT_EQ(m_aTries.size(), 3u);
    EXPECT_FALSE(Grab(BoxGrab(0, 1), false));
    EXPECT_EQ(m_aTries.size(), 1u);
    for (const Try& t : m_aTries)
    {
        EXPECT_NEAR(t.m_vNext.y, -150.0f, 0.05f) << "only the nearest surface";
    }
}

// A wall that begins 5 above the flight: the middle cells hold nothing, and the first cell tried
// is the lowest above them; its weights are its grab point's place among the blend variants.
TEST_F(GrabTest, AWallAboveTheFlight)
{
    World({Wall(5.0f)});
    ASSERT_TRUE(Grab(BoxGrab()));
    const Try& first = m_aTries.at(0);
    EXPECT_LT(std::fabs(first.m_vNext.x), 2.23f);
    EXPECT_GT(first.m_vNext.z, 5.0f);
    EXPECT_NEAR(first.m_afWeight[0], first.m_vNext.x / 20.0f, 1e-3f);
    EXPECT_NEAR(first.m_afWeight[1], first.m_vNext.z / 20.0f, 1e-3f);
}

// The weights of a grab point by the blend triangles (the grab anchor and a variant of each
// axis): a point on an edge between them counts as inside (a weight of 0), one beyond every
// triangle fails.
TEST_F(GrabTest, GrabPointsOnTheBlendTriangles)
{
    struct Case
    {
        Vector3 point; // in the search frame
        bool inside;
        f32 w0, w1;
    } cases[] = {
        {{0, 0, 10}, true, 0.0f, 0.5f},   // between the anchor and the upper variant
        {{-10, 0, 0}, true, 0.5f, 0.0f},  // between the anchor and the variant of +x
        {{-5, 0, -5}, true, 0.25f, -0.25f},
        {{0, 0, 30}, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        int iReason = -3;
        f32 w[2] = {};
        auto* direct = Before([&](CLC& clc) {
            ComponentBoxGrabBlend grab;
            TryBoxGrabData data(grab, clc);
            RayCollisionContext ray;
            ray.m_vHitPoint = c.point;
            grab.CalcAnimBlend(ray, data, iReason);
            w[0] = clc.m_pToASC->m_afBlend[0];
            w[1] = clc.m_pToASC->m_afBlend[1];
        });
        EXPECT_TRUE(Passes({direct}));
        EXPECT_EQ(iReason == -3, c.inside) << c.point.x << "," << c.point.z;
        if (c.inside)
        {
            EXPECT_NEAR(w[0], c.w0, 1e-6f) << c.point.x << "," << c.point.z;
            EXPECT_NEAR(w[1], c.w1, 1e-6f) << c.point.x << "," << c.point.z;
        }
    }
}

// Not flying, a vertical launch that has stopped rising, or a grab animation without blend
// animations: rejected early and noted 0x2F0F (9999 of the class, the two overlapping).
TEST_F(GrabTest, EarlyRejectionsAreNoted)
{
    u32 dwNote = 0;
    const auto noting = [&dwNote] {
        auto* p = new ProbeComponent;
        p->m_evaluate = [&dwNote](CLC& clc) {
            const EvalResult r = Component::NextComponent(clc);
            dwNote = clc.GetTLC()->m_aiRejections.Count() ? clc.GetTLC()->m_aiRejections[0] : 0;
            return r;
        };
        return p;
    };
    EXPECT_FALSE(Passes({noting(), BoxGrab()}));
    EXPECT_EQ(dwNote, 0x2F0Fu);
    // Launched straight up from a centre facing up, falling by the transition's middle.
    m_Flight.m_BallisticFlags = Flags8(0x30);
    m_Flight.m_LaunchCentre.Qrot.FromEuler(Vector3(1.0f, 0.0f, 0.0f));
    ASSERT_GT(m_Flight.m_LaunchCentre.Qrot.GetHeadingDirection().z, 0.0f);
    dwNote = 0;
    EXPECT_FALSE(Passes({noting(), Before([this](CLC& clc) { clc.m_pFromMotion = &m_Flight; }), BoxGrab()}));
    EXPECT_EQ(dwNote, 0x2F0Fu);
    m_Flight.m_BallisticFlags = Flags8(0x10);
    for (s16& b : const_cast<Animation*>(Actor::LoadedAnimation(0, 1))->BlendAnims)
        b = -1;
    dwNote = 0;
    EXPECT_FALSE(Passes({noting(), Before([this](CLC& clc) { clc.m_pFromMotion = &m_Flight; }), BoxGrab()}));
    EXPECT_EQ(dwNote, 0x2F0Fu);
}

// The face filter of the later tests: a horizontal test keeps faces within its slopes; a facing
// test's first deciding cone (around its axis turned by the flight) keeps or drops the face, none
// deciding drops it; a face of a two-sided material whose normal points along the flight is taken
// from its other side. Without either test nothing is dropped.
TEST(FaceReject, TheLaterTestsChooseTheFaces)
{
    ComponentBoxGrabBlend grab;
    ComponentListContext clc(nullptr);
    TryBoxGrabData data(grab, clc);
    data.m_vFlightDirection = Vector3(0.0f, -1.0f, 0.0f);
    const Vector3 o = Vector3::Zero;
    // A floor (normal up) and a wall facing +y (toward an actor flying along -y).
    const Vector3 floor[3] = {o, Vector3(1, 0, 0), Vector3(0, 1, 0)};
    const Vector3 wall[3] = {o, Vector3(0, 0, 1), Vector3(1, 0, 0)};
    const auto rejects = [&data](const Vector3 (&f)[3], bool bFlip = false) {
        return ComponentFaceRejectCB(f[0], f[1], f[2], bFlip, nullptr, &data);
    };
    EXPECT_FALSE(rejects(floor));
    EXPECT_FALSE(rejects(wall));
    ComponentHorizontal horizontal;
    data.m_pHorizontal = &horizontal;
    EXPECT_FALSE(rejects(floor));
    EXPECT_TRUE(rejects(wall));
    data.m_pHorizontal = nullptr;
    ComponentAngle facing;
    ASSERT_TRUE(facing.m_aCones.Resize(1));
    facing.m_aCones[0].m_vAxis = Vector3(0.0f, -1.0f, 0.0f); // ahead: the reversed normal of a wall met
    facing.m_aCones[0].m_fMaxAngle = 0.5f;
    data.m_pAngle = &facing;
    EXPECT_FALSE(rejects(wall));
    EXPECT_TRUE(rejects(floor)) << "no cone decides";
    // The wall's back (normal -y, along the flight): dropped, unless two-sided.
    const Vector3 back[3] = {wall[0], wall[2], wall[1]};
    EXPECT_TRUE(rejects(back));
    EXPECT_FALSE(rejects(back, true));
    facing.m_aCones[0].m_ConeFlags = Flags8(ComponentAngle::ConeItem::EXCLUDING);
    EXPECT_TRUE(rejects(wall));
}

// The records: the grab time; the box grab's flags and splits from project version 25, its tries
// from 50.
TEST(GrabRecords, FieldsAtTheirGates)
{
    const auto base = ComponentBase;
    ComponentRayGrabBlend ray;
    EXPECT_TRUE(Exactly(ReadRecord(24, base(24).F32(0.5f), [&](Archive& ar) { ray.Serialize(ar); })));
    EXPECT_EQ(ray.m_fGrabTime, 0.5f);
    ComponentBoxGrabBlend old, middle, current;
    EXPECT_TRUE(Exactly(ReadRecord(24, base(24).F32(0.5f), [&](Archive& ar) { old.Serialize(ar); })));
    EXPECT_EQ(old.m_nDepthSplits, 2);
    EXPECT_TRUE(Exactly(ReadRecord(49, base(49).F32(0.5f).U8(5).U8(3).U8(1), [&](Archive& ar) { middle.Serialize(ar); })));
    EXPECT_EQ(middle.m_GrabFlags.m_dwFlags, 5);
    EXPECT_EQ(middle.m_nDepthSplits, 3);
    EXPECT_EQ(middle.m_nSideSplits, 1);
    EXPECT_EQ(middle.m_nMaxTries, 0);
    const Rec box = base(106).F32(0.5f).U8(5).U8(3).U8(1).U8(4);
    EXPECT_TRUE(Exactly(ReadRecord(106, box, [&](Archive& ar) { current.Serialize(ar); })));
    EXPECT_EQ(current.m_nMaxTries, 4);
    EXPECT_EQ(WriteChunk(106, [&](Archive& ar) { current.Serialize(ar); }), ChunkOf(106, box.bytes()));
}
} // namespace grabtest

#include "Common/anim/ProceduralAnimController.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Common/anim/AnimObjectRequester.h"
#include "Common/anim/PACInfo.h"
#include "Common/anim/PACWithTarget.h"
#include "tests/Common/anim/AnimObjectTestSupport.h"
#include "tests/support/ByteWriter.h"

namespace
{
using namespace animtest;

// An actor as far as the controllers can tell: its class is 1007.
class Figure : public Puppet
{
public:
    static inline const Class StaticClass = TestClass(CLASS_ACTOR, "Figure", &Puppet::StaticClass);
    const Class* DynamicClass() const override { return &StaticClass; }
};

// Skeleton 0: 0 root; 1 spine on 0; 2 an arm on 1 (numbered inside the spine's range); 3 neck on
// 1; 4 head on 3. Bones mirror onto themselves except the arm, whose mirror is bone 5 (not there).
void FillFigureSkeleton()
{
    ASSERT_TRUE(Skeletons.Resize(1));
    Skeleton& s = Skeletons[0];
    ASSERT_TRUE(s.Bones.Allocate(5));
    const s16 parents[] = {-1, 0, 1, 1, 3};
    const u16 depths[] = {0, 1, 2, 2, 3};
    for (s16 i = 0; i < 5; ++i)
        s.Bones[i] = Bone{i, parents[i], -1, -1, s16(i == 2 ? 5 : i), depths[i], Flags16(3), -1};
    ASSERT_TRUE(s.m_apPACInfo.Allocate(3));
    for (u32 k = 0; k < 3; ++k)
        s.m_apPACInfo[int(k)] = BasePACInfo::CreatePACInfo(CLASS_PAC_TORSO_TWIST + 500 + k);
}

template <class T>
T& Info(int k)
{
    return static_cast<T&>(*Skeletons[0].m_apPACInfo[k]);
}

Matrix3 Yawed(f32 yaw)
{
    Matrix3 m = Matrix3::I;
    m.SetRotation(Vector3(0.0f, 0.0f, yaw));
    return m;
}

f32 HeadingYaw(const Matrix3& m)
{
    return m.GetRotation().GetHeadingDirection().Yaw();
}

struct PACTest : testing::Test
{
    void SetUp() override
    {
        FillFigureSkeleton();
        m_hFigure->mSkel = 0;
        auto& twist = Info<PACTorsoTwistInfo>(0);
        twist.m_nFirstBone = 1;
        twist.m_nLastBone = 4;
        auto& look = Info<PACLookAtInfo>(1);
        look.m_nFirstBone = look.m_nLastBone = 4;
        auto& point = Info<PACPointAtInfo>(2);
        point.m_nFirstBone = point.m_nLastBone = 2;
        point.m_fYawMin = -10.0f;
        point.m_fYawMax = 10.0f;
        point.m_fPitchMin = -10.0f;
        point.m_fPitchMax = 10.0f;
        point.m_fTurnSpeed = 100.0f;
        SetUp_Matrices();
    }
    void SetUp_Matrices()
    {
        for (Matrix3& m : m_aMatrices)
            m = Matrix3::I;
    }
    void TearDown() override
    {
        PACTorsoTwist::InstallTorsoTwistSource(nullptr);
        m_hFigure->Destroy();
        Skeletons.Free();
    }
    static ProceduralAnimRequester Request(u8 kind)
    {
        ProceduralAnimRequester r;
        r.m_nKind = kind;
        return r;
    }
    template <class T>
    T& Start(const ProceduralAnimRequester& r, AnimObject& owner)
    {
        m_hStarted = owner.RequestProcedural(r);
        EXPECT_TRUE(m_hStarted.IsValid());
        return static_cast<T&>(*m_hStarted);
    }
    template <class T>
    T& Start(const ProceduralAnimRequester& r)
    {
        return Start<T>(r, *m_hFigure);
    }
    void Build(ProceduralAnimController& pac)
    {
        for (int b = 0; b < 5; ++b)
            pac.CompositeMatrices(m_aMatrices, b);
    }

    DialogRecorder m_dialogs;
    Handle<Figure> m_hFigure = BaseObject::Construct<Figure>();
    Handle<BaseController> m_hStarted;
    Matrix3 m_aMatrices[5];
};
}

TEST(ProceduralAnimController, KindsAndClasses)
{
    for (u32 id = 2028; id <= 2035; ++id)
        EXPECT_EQ(ProceduralAnimController::IsClassIDPAC(id), id >= 2032 && id <= 2034) << id;
    for (int kind = -1; kind <= 3; ++kind)
    {
        Handle<ProceduralAnimController> pac = ProceduralAnimController::CreatePAC(kind);
        EXPECT_EQ(pac.IsValid(), kind >= 0 && kind <= 2) << kind;
        if (pac.IsValid())
        {
            EXPECT_EQ(pac->DynamicClass()->m_dwID, ProceduralAnimController::sm_adwProceduralAnimIDs[kind]);
        }
    }
}

// Each kind joins the owner at the procedural band ORed with its relative priority and takes
// the request; the clock starts at minus the blend-in time.
TEST_F(PACTest, RequestsStartControllersAtTheirPriorities)
{
    const u32 priorities[] = {0x48000, 0x47000, 0x48000};
    for (u8 kind = 0; kind < 3; ++kind)
    {
        ProceduralAnimRequester r = Request(kind);
        r.m_fBlendIn = 0.25f;
        r.m_fWeight = 0.5f;
        auto& pac = Start<ProceduralAnimController>(r);
        EXPECT_EQ(pac.m_Priority, priorities[kind]);
        EXPECT_EQ(pac.GetOwner().Ptr(), m_hFigure.Ptr());
        EXPECT_EQ(pac.m_fTime, -0.25f);
        EXPECT_EQ(pac.m_fTargetWeight, 0.5f);
        EXPECT_EQ(pac.m_fWeight, 0.0f);
    }
    EXPECT_TRUE(m_dialogs.Texts().empty());
}

// A request is refused (null, the controller gone) when the skeleton has no settings for the
// class, or when the settings name bones the skeleton lacks or a chain that does not hang down
// from its first bone; the bad bones are reported.
TEST_F(PACTest, BadSettingsRefuseTheController)
{
    struct Row
    {
        const char* what;
        u8 kind;
        s16 first, last, reference;
        u8 mirror;
        bool reported;
    } rows[] = {
        {"first outside", 1, 9, 4, 0, 0, true},
        {"last outside", 1, 3, -1, 0, 0, true},
        {"last not below first", 1, 2, 4, 0, 0, true},
        {"reference outside", 1, 3, 4, 7, 0, true},
        {"mirror outside", 2, 2, 2, 0, 1, true},
    };
    for (const Row& row : rows)
    {
        DialogRecorder::Texts().clear();
        BasePACInfo& info = *Skeletons[0].m_apPACInfo[row.kind];
        info.m_nFirstBone = row.first;
        info.m_nLastBone = row.last;
        if (row.kind == 1)
            Info<PACLookAtInfo>(1).m_nReferenceBone = row.reference;
        ProceduralAnimRequester r = Request(row.kind);
        r.m_bMirror = row.mirror;
        EXPECT_FALSE(m_hFigure->RequestProcedural(r).IsValid()) << row.what;
        EXPECT_EQ(!DialogRecorder::Texts().empty(), row.reported) << row.what;
    }
    Skeletons[0].m_apPACInfo.Free();
    EXPECT_FALSE(m_hFigure->RequestProcedural(Request(0)).IsValid());
    EXPECT_FALSE(m_hFigure->RequestProcedural(Request(1)).IsValid());
    EXPECT_TRUE(m_hFigure->GetFirstController().IsNull());
}

// The chain's links are counted along the parents: stored bone depths that disagree (nothing
// checks them when the skeleton is read) change nothing.
TEST_F(PACTest, TheChainIsCountedAlongTheParents)
{
    for (int i = 0; i < Skeletons[0].Bones.Count(); ++i)
        Skeletons[0].Bones[i].Depth = u16(i == 4 ? 0 : 7);
    BasePACInfo& info = *Skeletons[0].m_apPACInfo[1];
    info.m_nFirstBone = 1;
    info.m_nLastBone = 4;
    auto& pac = Start<PACLookAt>(Request(1));
    EXPECT_EQ(pac.m_nChainLength, 3); // 1, 3, 4
    EXPECT_EQ(pac.m_aLinkAngles.size(), 3u);
}

// The blend envelope over time: blend-in 0.5 s, full weight, fade from the duration 2 s over
// 0.5 s, then gone; weights are of a target weight of 0.8.
TEST_F(PACTest, TheBlendEnvelope)
{
    ProceduralAnimRequester r = Request(0);
    r.m_fBlendIn = 0.5f;
    r.m_fBlendOut = 0.5f;
    r.m_fDuration = 2.0f;
    r.m_fWeight = 0.8f;
    auto& pac = Start<ProceduralAnimController>(r);
    const struct
    {
        f32 dt, weight;
        bool alive;
    } steps[] = {{0.25f, 0.4f, true}, {0.25f, 0.8f, true}, {1.5f, 0.8f, true},
                 {0.75f, 0.4f, true}, {0.25f, 0.0f, true}, {0.25f, 0.0f, false}};
    for (const auto& step : steps)
    {
        pac.Animate(step.dt);
        EXPECT_EQ(!pac.IsDestroyed(), step.alive) << pac.m_fTime;
        if (step.alive)
        {
            EXPECT_NEAR(pac.m_fWeight, step.weight, 1e-5f) << pac.m_fTime;
        }
    }
}

// BlendOut during the blend-in fades from the weight reached; 0 ends at once; a negative time
// keeps the fade time; a negative duration stays until told.
TEST_F(PACTest, BlendOut)
{
    ProceduralAnimRequester r = Request(0);
    r.m_fBlendIn = 1.0f;
    r.m_fBlendOut = 2.0f;
    auto& pac = Start<ProceduralAnimController>(r);
    pac.Animate(0.5f); // half way in: weight 0.5
    pac.BlendOut(-1.0f);
    EXPECT_EQ(pac.m_fBlendOutTime, 2.0f);
    pac.Animate(0.0f);
    EXPECT_NEAR(pac.m_fWeight, 0.5f, 1e-5f);
    pac.Animate(1.0f);
    EXPECT_NEAR(pac.m_fWeight, 0.0f, 1e-5f);

    r.m_fBlendIn = 0.0f;
    auto& forever = Start<ProceduralAnimController>(r);
    forever.Animate(1000.0f);
    EXPECT_EQ(forever.m_fWeight, 1.0f);
    forever.BlendOut(0.5f);
    EXPECT_EQ(forever.m_fDuration, 1000.0f);
    EXPECT_EQ(forever.m_fBlendOutTime, 0.5f);
    forever.BlendOut(0.0f);
    EXPECT_TRUE(forever.IsDestroyed());
}

// Duration, blend-in and blend-out all 0: no bone is touched and the first Animate ends it.
TEST_F(PACTest, AllZeroTimesNeverBendAndEndAtOnce)
{
    PACTorsoTwist::InstallTorsoTwistSource([](AnimObject&, f32& heading, f32& twist) {
        heading = 1.0f;
        twist = 0.0f;
        return true;
    });
    ProceduralAnimRequester r = Request(0);
    r.m_fDuration = r.m_fBlendIn = r.m_fBlendOut = 0.0f;
    auto& pac = Start<PACTorsoTwist>(r);
    pac.m_fWeight = 1.0f;
    Build(pac);
    EXPECT_EQ(HeadingYaw(m_aMatrices[4]), 0.0f);
    pac.Animate(0.1f);
    EXPECT_TRUE(pac.IsDestroyed());
}

// The twist follows the actor's at the twist speed within the maximum, and each link of the chain
// (1, 3, 4: the arm 2 lies in the index range but off the path) turns its share of the way to
// heading + twist.
TEST_F(PACTest, TorsoTwistTurnsThePathShareByShare)
{
    PACTorsoTwist::InstallTorsoTwistSource([](AnimObject&, f32& heading, f32& twist) {
        heading = 0.3f;
        twist = 0.6f;
        return true;
    });
    const struct
    {
        f32 maxTwist, speed, twist;
    } rows[] = {{1.0f, 10.0f, 0.6f}, {1.0f, 0.2f, 0.1f}, {0.3f, 10.0f, 0.3f}, {0.0f, 10.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
    for (const auto& row : rows)
    {
        Info<PACTorsoTwistInfo>(0).m_fMaxTwist = row.maxTwist;
        Info<PACTorsoTwistInfo>(0).m_fTwistSpeed = row.speed;
        auto& pac = Start<PACTorsoTwist>(Request(0));
        SetUp_Matrices();
        pac.Animate(0.5f);
        Build(pac);
        const f32 aim = 0.3f + row.twist;
        EXPECT_NEAR(pac.m_fTwist, row.twist, 1e-5f) << row.speed;
        EXPECT_NEAR(HeadingYaw(m_aMatrices[1]), aim / 3.0f, 1e-4f) << row.speed;
        EXPECT_NEAR(HeadingYaw(m_aMatrices[3]), aim * 2.0f / 3.0f, 1e-4f) << row.speed;
        EXPECT_NEAR(HeadingYaw(m_aMatrices[4]), aim, 1e-4f) << row.speed;
        EXPECT_EQ(HeadingYaw(m_aMatrices[2]), 0.0f) << row.speed;
        pac.Destroy();
    }
}

// A skeleton request moves the owner onto another skeleton: at the next build the controller
// takes its chain from the new skeleton's settings, and bends nothing when that skeleton has no
// settings for it or names bones it lacks (reported).
TEST_F(PACTest, ASkeletonSwitchTakesTheNewSkeletonsChain)
{
    PACTorsoTwist::InstallTorsoTwistSource([](AnimObject&, f32& heading, f32& twist) {
        heading = 0.3f;
        twist = 0.6f;
        return true;
    });
    Info<PACTorsoTwistInfo>(0).m_fMaxTwist = 1.0f;
    Info<PACTorsoTwistInfo>(0).m_fTwistSpeed = 10.0f;
    // Skeleton 1: three bones in a line, 0 the root.
    ASSERT_TRUE(Skeletons.Resize(2));
    Skeleton& small = Skeletons[1];
    ASSERT_TRUE(small.Bones.Allocate(3));
    for (s16 i = 0; i < 3; ++i)
        small.Bones[i] = Bone{i, s16(i - 1), -1, -1, i, u16(i), Flags16(3), -1};
    const struct
    {
        const char* what;
        bool settings;
        s16 first, last;
        int chain;
        bool reported;
    } rows[] = {
        {"no settings", false, 0, 0, 0, false},
        {"a chain of its own", true, 1, 2, 2, false},
        {"bones it lacks", true, 1, 4, 0, true},
    };
    for (const auto& row : rows)
    {
        small.m_apPACInfo.Free();
        ASSERT_TRUE(small.m_apPACInfo.Allocate(1));
        if (row.settings)
        {
            small.m_apPACInfo[0] = BasePACInfo::CreatePACInfo(CLASS_PAC_TORSO_TWIST + 500);
            small.m_apPACInfo[0]->m_nFirstBone = row.first;
            small.m_apPACInfo[0]->m_nLastBone = row.last;
            static_cast<PACTorsoTwistInfo&>(*small.m_apPACInfo[0]).m_fMaxTwist = 1.0f;
            static_cast<PACTorsoTwistInfo&>(*small.m_apPACInfo[0]).m_fTwistSpeed = 10.0f;
        }
        AnimObjectRequester onto{AnimObjectRequester::Skeleton, 0, 0, -1, 0.0f, 1.0f, 0};
        ASSERT_TRUE(m_hFigure->RequestAnimObject(onto));
        auto& pac = Start<PACTorsoTwist>(Request(0));
        ASSERT_EQ(pac.m_nChainLength, 3) << row.what; // 1, 3, 4 of skeleton 0
        pac.Animate(0.5f);
        DialogRecorder::Texts().clear();
        onto.m_iSkeleton = 1;
        ASSERT_TRUE(m_hFigure->RequestAnimObject(onto));
        const Matrix3* pMatrices = m_hFigure->Matrices();
        ASSERT_NE(pMatrices, nullptr);
        EXPECT_EQ(pac.m_nChainLength, row.chain) << row.what;
        EXPECT_EQ(DialogRecorder::Texts().empty(), !row.reported) << row.what;
        // Twist 0.6 on heading 0.3, shared along the chain.
        EXPECT_NEAR(HeadingYaw(pMatrices[1]), row.chain ? 0.45f : 0.0f, 1e-4f) << row.what;
        EXPECT_NEAR(HeadingYaw(pMatrices[2]), row.chain ? 0.9f : 0.0f, 1e-4f) << row.what;
        pac.Destroy();
    }
}

// An owner that is not an actor keeps the clock but its bones are left alone.
TEST_F(PACTest, OnlyActorsAreBent)
{
    PACTorsoTwist::InstallTorsoTwistSource([](AnimObject&, f32& heading, f32& twist) {
        heading = 1.0f;
        return true;
    });
    Handle<Puppet> puppet = BaseObject::Construct<Puppet>();
    puppet->mSkel = 0;
    const ProceduralAnimRequester r = Request(0);
    auto& pac = Start<PACTorsoTwist>(r, *puppet);
    pac.Animate(0.5f);
    Build(pac);
    EXPECT_EQ(HeadingYaw(m_aMatrices[4]), 0.0f);
    EXPECT_FLOAT_EQ(pac.m_fTime, 0.5f - r.m_fBlendIn);
    puppet->Destroy();
}

// The look-at turns the head towards a point ahead at a yaw, within the yaw limit and, over the
// first frame, a second's worth of turn speed.
TEST_F(PACTest, LookAtYawWithinLimitAndTurnSpeed)
{
    Info<PACLookAtInfo>(1).m_fYawLimit = 1.0f;
    const struct
    {
        f32 yaw, speed, reached;
    } rows[] = {{0.5f, 10.0f, 0.5f}, {1.0f, 10.0f, 1.0f}, {1.4f, 10.0f, 1.0f}, {-1.4f, 10.0f, -1.0f},
                {0.8f, 0.3f, 0.3f}};
    for (const auto& row : rows)
    {
        Info<PACLookAtInfo>(1).m_fTurnSpeed = row.speed;
        ProceduralAnimRequester r = Request(1);
        r.m_vOffset = Vector3(-std::sin(row.yaw), -std::cos(row.yaw), 0.0f) * 10.0f;
        r.m_fBlendIn = 0.0f;
        auto& pac = Start<PACLookAt>(r);
        SetUp_Matrices();
        pac.Animate(0.0f);
        Build(pac);
        EXPECT_NEAR(HeadingYaw(m_aMatrices[4]), row.reached, 1e-4f) << row.yaw << " " << row.speed;
        EXPECT_EQ(pac.m_fElapsed, 0.0f);
        pac.Destroy();
    }
}

// The point-at measures from the heading of the bone its arm hangs from (bone 1 here), and a
// mirrored one clamps yaw to the mirrored limits: [-65, 135] degrees becomes [-135, 65].
TEST_F(PACTest, PointAtYawFromTheParentWithMirroredLimits)
{
    const f32 k65 = 1.1344640f, k135 = 2.3561945f;
    const struct
    {
        f32 parentYaw, aimYaw;
        u8 mirror;
        f32 yaw;
    } rows[] = {{0.5f, 0.0f, 0, -0.5f}, {0.0f, 1.0f, 0, 1.0f}, {0.0f, 1.0f, 1, 1.0f},
                {0.0f, 1.5f, 1, k65}, {0.0f, -1.5f, 0, -k65}, {0.0f, -1.5f, 1, -1.5f}};
    auto& info = Info<PACPointAtInfo>(2);
    info.m_fYawMin = -k65;
    info.m_fYawMax = k135;
    Skeletons[0].Bones[2].MirrorBone = 2;
    for (const auto& row : rows)
    {
        ProceduralAnimRequester r = Request(2);
        r.m_vOffset = Vector3(-std::sin(row.aimYaw), -std::cos(row.aimYaw), 0.0f) * 10.0f;
        r.m_bMirror = row.mirror;
        auto& pac = Start<PACPointAt>(r);
        EXPECT_EQ(pac.ReferenceBone(), 1);
        SetUp_Matrices();
        m_aMatrices[1] = Yawed(row.parentYaw);
        pac.Animate(1.0f);
        Build(pac);
        EXPECT_NEAR(pac.m_fYaw, row.yaw, 1e-4f) << row.parentYaw << " " << row.aimYaw << " " << int(row.mirror);
        pac.Destroy();
    }
}

// An animated target whose skeleton keeps its look-at point at the root without offset is aimed
// at the middle of its bounds. A target object that is destroyed, or is the owner, is lost: the last point found stays and
// the controller starts its fade; a point target is never lost.
TEST_F(PACTest, ALostTargetFades)
{
    Handle<Puppet> target = BaseObject::Construct<Puppet>();
    target->mSkel = 0;
    target->m_Bounds = AxisAlignedBoundingBox{Vector3(1, 1, 1), Vector3(3, 3, 3)};
    ProceduralAnimRequester r = Request(1);
    r.m_hTarget = target;
    auto& pac = Start<PACLookAt>(r);
    EXPECT_EQ(pac.m_vTarget.x, 2.0f);
    pac.Animate(1.0f);
    pac.PostAnimate(1.0f);
    EXPECT_LT(pac.m_fDuration, 0.0f);
    target->Destroy();
    pac.PostAnimate(0.0f);
    EXPECT_EQ(pac.m_fDuration, pac.m_fTime);
    Vector3 aim = Vector3::Zero;
    EXPECT_FALSE(pac.GetTarget(aim));
    EXPECT_EQ(aim.x, 2.0f);

    r.m_hTarget = m_hFigure;
    auto& self = Start<PACLookAt>(r);
    self.PostAnimate(0.0f);
    EXPECT_GE(self.m_fDuration, 0.0f);

    r.m_hTarget = Handle<ControlledObject>();
    auto& fixed = Start<PACLookAt>(r);
    fixed.PostAnimate(0.0f);
    EXPECT_LT(fixed.m_fDuration, 0.0f);
}

namespace
{
constexpr u32 kLevel = ArchiveMagic("GCXR");
constexpr u32 kNext = 0x4E455854; // whatever the level stores after the controller

// The base controller record of a hand-made state: class ID, a GUID of its own, flags, priority.
ByteWriter BaseRecord(u32 id, u8 guid)
{
    return ByteWriter().U32(id).U8(guid).Zeros(15).U32(0).U32(0x47000);
}

// Reads the level chunk into pac, then the word after it; true when the archive closed cleanly.
bool ReadState(ProceduralAnimController& pac, u16 version, const Bytes& body, u32& next)
{
    const u16 versions[] = {version, 0};
    const Bytes level = ByteWriter().Chunk(kLevel, version, ByteWriter().Raw(body).U32(kNext).bytes).bytes;
    return ReadArchive(level, kLevel, versions, [&](Archive& ar) {
        pac.Serialize(ar);
        ar.Serialize(next);
    });
}
}

// A look-at written by its own Serialize reads back into a controller on the same chain.
TEST_F(PACTest, LookAtStateRoundTrip)
{
    ProceduralAnimRequester r = Request(1);
    r.m_vOffset = Vector3(1, 2, 3);
    r.m_fDuration = 4.0f;
    auto& stored = Start<PACLookAt>(r);
    stored.m_aLinkAngles[0] = {0.1f, 0.2f, 0.3f};
    stored.Animate(0.5f);
    const u16 versions[] = {182, 0};
    const Bytes bytes = WriteArchive(0, kLevel, versions, [&](Archive& ar) { stored.Serialize(ar); });
    Handle<BaseController> keep = m_hStarted;

    auto& read = Start<PACLookAt>(Request(1));
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(0, kLevel, versions));
    read.Serialize(*reader);
    EXPECT_TRUE(reader->Close());
    EXPECT_EQ(read.m_fDuration, 4.0f);
    EXPECT_EQ(read.m_fTime, stored.m_fTime);
    EXPECT_EQ(read.m_fElapsed, stored.m_fElapsed);
    EXPECT_EQ(read.m_vTarget.z, 3.0f);
    EXPECT_EQ(read.m_bHasTarget, 0);
    ASSERT_EQ(read.m_aLinkAngles.size(), 1u);
    EXPECT_EQ(read.m_aLinkAngles[0].fRoll, 0.3f);
}

// A look-at read before it has an owner keeps its stored per-link angles; the fix-up after the
// level gives it the owner's chain and keeps the angles when they fit it, else starts them afresh.
TEST_F(PACTest, LookAtReadBeforeItsOwnerKeepsItsAngles)
{
    auto& stored = Start<PACLookAt>(Request(1));
    stored.m_aLinkAngles[0] = {0.1f, 0.2f, 0.3f};
    const u16 versions[] = {182, 0};
    const Bytes bytes = WriteArchive(0, kLevel, versions, [&](Archive& ar) { stored.Serialize(ar); });
    for (const bool fits : {true, false})
    {
        // The other chain: neck and head.
        Info<PACLookAtInfo>(1).m_nFirstBone = fits ? 4 : 3;
        Handle<PACLookAt> read = BaseController::Construct<PACLookAt>();
        ASSERT_TRUE(ReadArchive(bytes, kLevel, versions, [&](Archive& ar) { read->Serialize(ar); }));
        ASSERT_EQ(read->m_aLinkAngles.size(), 1u);
        EXPECT_EQ(read->m_aLinkAngles[0].fYaw, 0.2f);

        read->SetOwner(Handle<ControlledObject>(m_hFigure), BaseController::kDefaultPriority);
        Archive level;
        read->Fixup(level);
        ASSERT_EQ(read->m_nChainLength, fits ? 1 : 2);
        ASSERT_EQ(read->m_aLinkAngles.size(), size_t(read->m_nChainLength));
        EXPECT_EQ(read->m_aLinkAngles[0].fRoll, fits ? 0.3f : 0.0f) << fits;
        read->Destroy();
    }
}

// Old levels: record version 0 holds the kind only; before 127 no target point, before 155 no
// point-at angles. A record version the reader does not know fails the load with a report
// instead of leaving the level out of step.
TEST_F(PACTest, OldAndUnknownStateRecords)
{
    const struct
    {
        const char* what;
        u16 level;
        Bytes record;
        bool ok;
        f32 time, yaw;
    } rows[] = {
        {"version 0 at 126", 126, ByteWriter().U8(0).U8(2).U32(0).U16(0).bytes, true, 1.0f, 0.0f},
        {"version 1 at 155", 155,
         ByteWriter().U8(1).U8(2).U8(0).F32(1).F32(-1).F32(0.5f).F32(0.5f).F32(1).F32(1).F32(0.25f).U32(0).U16(0)
             .U8(0).F32(1).F32(2).F32(3).F32(0.1f).F32(0.2f).bytes,
         true, 0.25f, 0.2f},
        {"version 2", 182, ByteWriter().U8(2).U8(2).bytes, false, 0.0f, 0.0f},
    };
    u8 guid = 1;
    for (const auto& row : rows)
    {
        DialogRecorder::Texts().clear();
        auto& pac = Start<PACPointAt>(Request(2));
        u32 next = 0;
        const Bytes body = BaseRecord(CLASS_PAC_POINT_AT, guid++).Raw(row.record).bytes;
        EXPECT_EQ(ReadState(pac, row.level, body, next), row.ok) << row.what;
        EXPECT_EQ(DialogRecorder::Texts().empty(), row.ok) << row.what;
        if (row.ok)
        {
            EXPECT_EQ(next, kNext) << row.what;
            EXPECT_EQ(pac.m_fTime, row.time) << row.what;
            EXPECT_EQ(pac.m_fYaw, row.yaw) << row.what;
            EXPECT_EQ(pac.m_nKind, 2) << row.what;
        }
    }
}

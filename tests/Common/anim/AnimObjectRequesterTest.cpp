/*
 * Tests the requests an animated object accepts, using a puppet on the fixture's skeleton 0 plus a
 * two-bone skeleton 1. Each AnimObjectRequester is built zeroed with only its flag bits set, then
 * handed to RequestAnimObject. The tests check its result, any dialog report, the object's
 * skeleton, animation and time afterwards, the messages seen, and the rebuilt bone count. Other
 * tests cover scale, player control, and controller requests that name nothing.
 */
#include "Common/anim/AnimObjectRequester.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/Common/anim/AnimObjectTestSupport.h"

// Requests made with the defaults name nothing to start.
TEST(AnimObjectRequesterTest, DefaultRequestsStartNothing)
{
    const OverlayAnimRequester overlay;
    EXPECT_EQ(overlay.m_nAnim, -1);
    EXPECT_EQ(overlay.m_bAdditive, 0);
    EXPECT_EQ(overlay.m_fBlendOut, 0.1f);
    const ProceduralAnimRequester procedural;
    EXPECT_EQ(procedural.m_nKind, ProceduralAnimRequester::kKinds);
    EXPECT_EQ(procedural.m_fDuration, -1.0f);
    EXPECT_FALSE(procedural.m_hTarget.IsValid());
}

namespace
{
using namespace animtest;

// Skeleton 1 beside the puppet's: two bones, no animations.
struct AnimObjectRequests : PuppetFixture
{
    // The base SetUp runs first so skeleton 0, the puppet and its probe exist before skeleton 1 is
    // added beside them.
    void SetUp() override
    {
        PuppetFixture::SetUp();
        ASSERT_TRUE(Skeletons.Resize(2));
        Skeleton& s = Skeletons[1];
        ASSERT_TRUE(s.Bones.Allocate(2));
        s.Bones[0] = Bone{0, -1, 1, -1, 0, 0, Flags16(3), -1};
        s.Bones[1] = Bone{1, 0, -1, -1, 1, 1, Flags16(3), -1};
    }
    static AnimObjectRequester Request(u32 flags)
    {
        AnimObjectRequester r;
        // Zeroing first means no field left unset by a row carries a stray value, so a row sets
        // only the parts it names.
        std::memset(&r, 0, sizeof r);
        r.m_dwFlags = flags;
        return r;
    }
};
}

// Each part of a request in its order; a part naming an index outside the project is reported
// and refused while the others apply.
TEST_F(AnimObjectRequests, TheBitsOfARequest)
{
    using R = AnimObjectRequester;
    struct Row
    {
        const char* what;
        u32 flags;
        u16 skeleton, meshSet;
        s16 anim;
        f32 time;
        bool applied;
        const char* report;
        // The object afterwards.
        u16 afterSkeleton;
        s16 afterAnim;
        f32 afterTime;
        std::vector<std::string> seen;
    } rows[] = {
        {"a new skeleton, no animation", R::Skeleton | R::AnimationFromStart, 1, 0, -1, 0, true, nullptr, 1, -1, 0.0f,
         {"3000c", "3000d", "30002"}},
        {"a skeleton outside the project", R::Skeleton | R::Time, 5, 0, 0, 0.75f, false,
         "rAOI.m_iSkeleton<Skeletons.Count()", 0, kWalk, 0.75f, {}},
        {"a mesh set the skeleton lacks", R::MeshSet, 0, 4, 0, 0, false,
         "rAOI.m_iMeshSet<Skeletons[mSkel].MeshSets.Count()", 0, kWalk, 0.25f, {}},
        {"another animation keeps the time", R::Animation, 0, 0, kSway, 0, true, nullptr, 0, kSway, 0.25f,
         {"3000c", "3000d", "30002"}},
        {"quietly, then a new time", R::Animation | R::Time | R::Quiet, 0, 0, kSway, 0.75f, true, nullptr, 0, kSway,
         0.75f, {"30002"}},
        {"an animation the list lacks", R::Animation, 0, 0, 9, 0, false,
         "rAOI.m_iAnimation>=0 and rAOI.m_iAnimation<Skeletons[mSkel].Animations.Count()", 0, kWalk, 0.25f, {}},
    };
    // Each row starts from the same state: skeleton 0, walk at 0.25, bones built, journal cleared.
    // Seen() then holds only what this request caused.
    for (const Row& row : rows)
    {
        DialogRecorder dialogs;
        m_hPuppet->mSkel = 0;
        m_hPuppet->mMajorAnim = AnimContext{0.25f, kWalk, Flags16(0)};
        // Building the bones here lets the later count check show that a skeleton change rebuilt
        // them.
        m_hPuppet->Matrices();
        Journal().clear();
        AnimObjectRequester r = Request(row.flags);
        r.m_iSkeleton = row.skeleton;
        r.m_iMeshSet = row.meshSet;
        r.m_iAnimation = row.anim;
        r.m_fTime = row.time;
        EXPECT_EQ(m_hPuppet->RequestAnimObject(r), row.applied) << row.what;
        // Only refused rows expect a dialog, and exactly the one line given.
        EXPECT_EQ(DialogRecorder::Texts(), row.report ? std::vector<std::string>{row.report} : std::vector<std::string>{})
            << row.what;
        EXPECT_EQ(m_hPuppet->mSkel, row.afterSkeleton) << row.what;
        // The mesh set stays 0 in every row, including the refused request for mesh set 4.
        EXPECT_EQ(m_hPuppet->mMeshSet, 0) << row.what;
        EXPECT_EQ(m_hPuppet->mMajorAnim.mAnim, row.afterAnim) << row.what;
        EXPECT_EQ(m_hPuppet->mMajorAnim.mTime, row.afterTime) << row.what;
        EXPECT_EQ(Seen(), row.seen) << row.what;
        // The bones are those of the skeleton the object now has.
        ASSERT_NE(m_hPuppet->Matrices(), nullptr) << row.what;
        // For example, the first row moves to skeleton 1, so two matrices; the refused rows stay
        // on skeleton 0 with its four bones.
        EXPECT_EQ(m_hPuppet->MatrixCount(), Skeletons[row.afterSkeleton].Bones.Count()) << row.what;
    }
}

TEST_F(AnimObjectRequests, ScaleAndPlayerControl)
{
    AnimObjectRequester r = Request(AnimObjectRequester::Scale);
    r.m_fScale = 2.0f;
    EXPECT_TRUE(m_hPuppet->RequestAnimObject(r));
    // The scale reaches m_fScale through the puppet's SetScale override.
    EXPECT_EQ(m_hPuppet->m_fScale, 2.0f);

    // A player controller already there stays; taking control away destroys it.
    static const Class kPlayer = TestClass(CLASS_PLAYER_CONTROLLER, "Player", CLASSOF(BaseController));
    // A probe given the player-controller class and owned by the puppet stands in for an existing
    // player controller.
    Handle<Probe> player = BaseController::Construct<Probe>();
    player->m_pClass = &kPlayer;
    player->m_name = "player";
    player->SetOwner(Handle<ControlledObject>(m_hPuppet), 0);
    r = Request(AnimObjectRequester::PlayerControl);
    r.m_bPlayerControl = 1;
    EXPECT_TRUE(m_hPuppet->RequestAnimObject(r));
    EXPECT_TRUE(m_hPuppet->GetController(CLASS_PLAYER_CONTROLLER) == Handle<BaseController>(player));
    r.m_bPlayerControl = 0;
    // Turning player control off removes that controller, and its destruction is journaled as
    // "player.Destroy".
    EXPECT_TRUE(m_hPuppet->RequestAnimObject(r));
    EXPECT_TRUE(m_hPuppet->GetController(CLASS_PLAYER_CONTROLLER).IsNull());
    EXPECT_EQ(JournalOf("Destroy"), std::vector<std::string>{"player.Destroy"});
}

TEST_F(AnimObjectRequests, ControllerRequestsThatNameNothingStartNothing)
{
    // None of the three requests may add a controller: default overlay anim -1, anim 9 beyond
    // skeleton 0's three animations, default procedural kind kKinds.
    const int n = m_hPuppet->NumControllers();
    EXPECT_FALSE(m_hPuppet->Request(OverlayAnimRequester()));
    OverlayAnimRequester beyond;
    beyond.m_nAnim = 9;
    EXPECT_FALSE(m_hPuppet->Request(beyond));
    EXPECT_FALSE(m_hPuppet->Request(ProceduralAnimRequester()));
    EXPECT_EQ(m_hPuppet->NumControllers(), n);
}

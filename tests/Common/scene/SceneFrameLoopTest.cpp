#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Common/base/Timer.h"
#include "Common/effects/SceneSound.h"
#include "Common/scene/Entity.h"
#include "Common/scene/Scene.h"
#include "Console/OS.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/RecordingSoundDriver.h"

namespace
{
// An entity that notes each update: its name, the step length and whether the scene had marked
// the step as the frame's last; it can run a piece of test code in its update.
class StepEntity : public Entity
{
public:
    static inline const Class StaticClass = {2971, "StepEntity", "test", 0, CLASSOF(Entity), nullptr, nullptr,
                                             nullptr};
    const Class* DynamicClass() const override { return &StaticClass; }

    struct Step
    {
        std::string m_name;
        f32 m_fDt;
        bool m_bRenderNext;
    };
    static std::vector<Step>& Steps()
    {
        static std::vector<Step> steps;
        return steps;
    }
    static std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const Step& s : Steps())
            names.push_back(s.m_name);
        return names;
    }

    void Animate(float dt) override
    {
        Handle<Scene> scene;
        scene = GetScene();
        Steps().push_back({m_name, dt, scene.IsValid() && scene->m_bRenderNext});
        if (m_onUpdate)
            m_onUpdate();
    }

    std::string m_name;
    std::function<void()> m_onUpdate;
};

// A scene run on the console's fixed-step clock, so that each frame lasts what the test says.
class SceneFrameLoop : public testing::Test
{
protected:
    void SetUp() override
    {
        StepEntity::Steps().clear();
        OSSetTimeMode(OS_TIME_FIXED_STEP);
        Timer::Initialise();
        Timer::ElapsedTime();
    }
    void TearDown() override
    {
        for (Handle<BaseObject>& o : m_objects)
            o->Destroy();
        m_hScene->Destroy();
        OSSetFrameStep(1.0 / 60.0);
        OSSetTimeMode(OS_TIME_REAL);
        EXPECT_TRUE(m_dialogs.Quiet()) << m_dialogs.Texts().front();
    }

    // One game frame of the given length.
    void Frame(double seconds)
    {
        if (seconds > 0.0)
        {
            OSSetFrameStep(seconds);
            OSAdvanceFrameTime();
        }
        m_hScene->Animate();
    }
    StepEntity* Unlisted(const char* name)
    {
        Handle<StepEntity> e = BaseObject::Construct<StepEntity>();
        m_objects.push_back(e);
        e->m_name = name;
        e->AddToScene(m_hScene, 0);
        return e.Ptr();
    }
    StepEntity* Listed(const char* name, bool firstList = false)
    {
        StepEntity* e = Unlisted(name);
        (firstList ? m_hScene->m_FirstList : m_hScene->m_StandardList).AddObject(Handle<BaseObject>(e));
        return e;
    }

    DialogRecorder m_dialogs;
    Handle<Scene> m_hScene = Scene::Create();
    std::vector<Handle<BaseObject>> m_objects;
};
}

TEST_F(SceneFrameLoop, FramesRunInFixedMicroStepsWithTheRemainderCarriedOver)
{
    constexpr f32 kStep = 1.0f / 30.0f;
    const struct
    {
        const char* what;
        f32 speed;
        double frame;
        std::vector<f32> steps; // the lengths of the steps run
        f32 remainder;
    } table[] = {
        {"a short frame waits", 1.0f, 0.02, {}, 0.02f},
        {"the next one completes a step", 1.0f, 0.02, {kStep}, 0.0066667f},
        {"a long frame is cut to five steps", 1.0f, 0.5, {kStep, kStep, kStep, kStep, kStep}, 0.0f},
        {"no time runs nothing", 1.0f, 0.0, {}, 0.0f},
        {"slow motion runs the scaled frame", 0.5f, 0.02, {0.01f}, 0.0f},
    };
    Listed("e");
    for (const auto& row : table)
    {
        StepEntity::Steps().clear();
        m_hScene->m_fPlaybackSpeed = row.speed;
        if (row.frame == 0.5)
            m_hScene->m_fTimeRemainder = 0.0f;
        const u32 before = m_hScene->m_dwAnimateID;
        Frame(row.frame);
        ASSERT_EQ(StepEntity::Steps().size(), row.steps.size()) << row.what;
        for (size_t i = 0; i < row.steps.size(); ++i)
        {
            EXPECT_NEAR(StepEntity::Steps()[i].m_fDt, row.steps[i], 1e-6f) << row.what;
            // Only the frame's last step is marked for rendering.
            EXPECT_EQ(StepEntity::Steps()[i].m_bRenderNext, i + 1 == row.steps.size()) << row.what;
        }
        EXPECT_EQ(m_hScene->m_dwAnimateID - before, row.steps.size()) << row.what;
        EXPECT_NEAR(m_hScene->m_fTimeRemainder, row.remainder, 1e-6f) << row.what;
    }
}

TEST_F(SceneFrameLoop, SceneTimeGrowsOnlyByMicroSteps)
{
    Listed("e");
    Frame(0.02);
    EXPECT_EQ(m_hScene->m_fTotalTime, 0.0f);
    Frame(0.5); // the clamped frame and the carried 0.02 s: five steps and the rest carried again
    EXPECT_NEAR(m_hScene->m_fTotalTime, 5.0f / 30.0f, 1e-6f);
}

TEST_F(SceneFrameLoop, TheFirstListRunsBeforeTheStandardList)
{
    Listed("standard");
    Listed("first", true);
    Frame(1.0 / 30.0 + 1e-6);
    EXPECT_EQ(StepEntity::Names(), (std::vector<std::string>{"first", "standard"}));
}

TEST_F(SceneFrameLoop, ListsChangedDuringTheirWalk)
{
    // Walk order is newest first: c, b, a.
    Listed("a");
    StepEntity* b = Listed("b");
    StepEntity* c = Listed("c");
    StepEntity* late = Unlisted("late");
    // c asks b to leave and brings in a newcomer, which waits for the next step.
    c->m_onUpdate = [&] {
        b->mFlags.SetFlags(ControlledObject::LEAVE_ANIM_LIST);
        late->Activate();
        c->m_onUpdate = nullptr;
    };
    m_hScene->AnimateMicrostep(0.1f, true, false);
    EXPECT_EQ(StepEntity::Names(), (std::vector<std::string>{"c", "a"}));
    EXPECT_FALSE(b->mFlags.TestFlag(ControlledObject::IN_ANIM_LIST | ControlledObject::LEAVE_ANIM_LIST));
    EXPECT_TRUE(late->mFlags.TestFlag(ControlledObject::IN_ANIM_LIST));

    StepEntity::Steps().clear();
    m_hScene->AnimateMicrostep(0.1f, true, false);
    EXPECT_EQ(StepEntity::Names(), (std::vector<std::string>{"late", "c", "a"}));
}

TEST_F(SceneFrameLoop, RemovingAnObjectNotOnTheListIsReported)
{
    StepEntity* listed = Listed("listed");
    StepEntity* other = Listed("other", true);
    other->mFlags.SetFlags(ControlledObject::LEAVE_ANIM_LIST);
    EXPECT_FALSE(m_hScene->m_StandardList.RemoveObject(Handle<BaseObject>(other)));
    EXPECT_EQ(m_dialogs.Texts(), std::vector<std::string>{"Didnt find object in AnimList"});
    m_dialogs.Texts().clear();
    // Its flags are cleared all the same; the list is unchanged.
    EXPECT_FALSE(other->mFlags.TestFlag(ControlledObject::IN_ANIM_LIST | ControlledObject::LEAVE_ANIM_LIST));
    EXPECT_EQ(m_hScene->m_StandardList.m_hHead.Ptr(), listed);
    EXPECT_TRUE(listed->mAnimationListNext.IsNull());
}

TEST_F(SceneFrameLoop, ProximityBandsByTheNearestPoint)
{
    static const f32 kRanges[3] = {10.0f, 20.0f, 30.0f};
    StepEntity* carrier = Listed("carrier");
    EXPECT_EQ(m_hScene->Proximity(Vector3::Zero), Scene::kFarthestProximity) << "no ranges";
    Scene::SetProximityRanges(kRanges);
    EXPECT_EQ(m_hScene->Proximity(Vector3::Zero), Scene::kFarthestProximity) << "no points";

    m_hScene->AddProximityPoint(Handle<BaseObject>(carrier));
    m_hScene->AddProximityPoint(Handle<BaseObject>(carrier));
    EXPECT_EQ(m_hScene->m_aProximals.Count(), 1);
    Frame(1.0 / 30.0 + 1e-6); // the points take their objects' centres
    const struct
    {
        f32 x;
        u8 band;
    } table[] = {{0.0f, 0}, {9.99f, 0}, {10.0f, 1}, {19.99f, 1}, {20.0f, 2}, {29.99f, 2}, {30.0f, 3}, {1e6f, 3}};
    for (const auto& row : table)
        EXPECT_EQ(m_hScene->Proximity(Vector3(row.x, 0, 0)), row.band) << row.x;

    // A point whose object is gone is dropped at the next frame.
    carrier->Destroy();
    Frame(1.0 / 30.0);
    EXPECT_EQ(m_hScene->m_aProximals.Count(), 0);
    Scene::SetProximityRanges(nullptr);
}

TEST_F(SceneFrameLoop, ACutSceneSoundDrivesTheClock)
{
    Listed("e");
    // A cut-scene sound whose platform sound reports the position the test gives.
    RecordingSoundDriver driver;
    Handle<SceneSound> sound = BaseObject::Construct<SceneSound>();
    m_objects.push_back(sound);
    const auto givePlatformSound = [&] { sound->m_pSound = new RecordingSoundDriver::Sound(driver, sound.Ptr()); };
    givePlatformSound();
    m_hScene->SyncTime(sound, 0.05f);
    EXPECT_EQ(m_hScene->m_fSyncBase, 0.05f - Scene::sm_fSampleCorrection);

    // The frame lasts what the sound played since the lock, whatever the clock says.
    RecordingSoundDriver::SoundOf(*sound)->m_fPosition = 0.11f;
    Frame(0.5);
    EXPECT_EQ(StepEntity::Steps().size(), 3u);
    // A sound that has not moved runs no step.
    StepEntity::Steps().clear();
    RecordingSoundDriver::SoundOf(*sound)->m_fPosition = 0.0f;
    Frame(0.5);
    EXPECT_TRUE(StepEntity::Steps().empty());
    EXPECT_EQ(m_hScene->m_fTimeRemainder, 0.0f);
    // Without a platform sound the clock runs and the lock stays.
    delete sound->m_pSound;
    sound->m_pSound = nullptr;
    Frame(0.11);
    EXPECT_EQ(StepEntity::Steps().size(), 3u);
    EXPECT_TRUE(m_hScene->m_hSyncSample.IsValid());
    // A finished sound lets the clock go.
    givePlatformSound();
    RecordingSoundDriver::SoundOf(*sound)->m_fPosition = -1.0f;
    Frame(0.02);
    EXPECT_TRUE(m_hScene->m_hSyncSample.IsNull());
    delete sound->m_pSound; // before its driver goes
    sound->m_pSound = nullptr;
}

TEST_F(SceneFrameLoop, LevelOfDetailBiasesFollowTheFrameTime)
{
    const struct
    {
        float dt;
        f32 start;
        f32 after;
    } table[] = {
        {0.095f, 1.0f, 1.0f},               // between 0.09 and 0.1 s: unchanged
        {0.05f, 1.0f, 0.995f},              // short frames lower it
        {0.2f, 1.0f, 1.01f},                // long ones raise it
        {0.05f, 0.5f, 0.5f},                // never below 0.5
        {0.5f, 2.0f, 2.0f},                 // nor above 2.0
        {0.05f, 0.0f, 0.0f},                // 0 stays 0
    };
    for (const auto& row : table)
    {
        Entity::sm_fLodBias = row.start;
        m_hScene->AnimateSingle(row.dt);
        EXPECT_NEAR(Entity::sm_fLodBias, row.after, 1e-6f) << row.dt << " from " << row.start;
    }
    Entity::sm_fLodBias = 1.0f;
}

TEST_F(SceneFrameLoop, CaptureNamesFollowTheFrameNumber)
{
    char name[64];
    m_hScene->AVIFileName(42, name);
    EXPECT_STREQ(name, "../avi/tes00042.tga");
}

// The sound canvas against the recording driver: where a sound starts, placing it while it is
// heard, stopping and resuming it, deleting sounds that are over or whose platform sound stopped,
// and a driver that makes no platform sound.
#include "tests/Common/effects/SoundTestSupport.h"

namespace
{
class SoundCanvasTest : public SoundLayerTest
{
protected:
    void SetUp() override
    {
        SoundLayerTest::SetUp();
        m_pScene = MakeScene();
    }
    // One rendered frame at scene time t after a step of dt, the sounds offered by the scene.
    void Frame(f32 t, f32 dt, std::initializer_list<Handle<SceneSound>> offered)
    {
        m_pScene->m_fTotalTime = t;
        m_pScene->m_fDeltaTime = dt;
        Canvas().BeginFrame();
        for (const Handle<SceneSound>& sound : offered)
            Canvas().Consider(sound);
        Canvas().EndFrame();
    }
    std::vector<f32> Played(const SceneSound* sound) const
    {
        std::vector<f32> offsets;
        for (const SoundCall& call : m_Driver.CallsNamed("Play", sound))
            offsets.push_back(call.m_args[0]);
        return offsets;
    }
    size_t Count(const char* name, const SceneSound* sound) const { return m_Driver.CallsNamed(name, sound).size(); }

    TestScene* m_pScene = nullptr;
};
}

// One frame's decision for a sound first offered at time t: whether it gets a platform sound, the
// offset it starts at and the start time it keeps.
TEST_F(SoundCanvasTest, WhereASoundStarts)
{
    struct Case
    {
        const char* what;
        f32 length;
        bool looping;
        f32 start, t, dt;
        f32 audibility;
        bool bCreated;
        f32 offset, startAfter;
    };
    const Case cases[] = {
        {"a loop begun 10.3 s ago, 4 s long", 4.0f, true, 0.0f, 10.3f, 0.1f, 0.0f, true, 2.3f, 0.0f},
        {"a one-shot begun 1.5 s ago", 4.0f, false, 1.0f, 2.5f, 0.1f, 0.0f, true, 1.5f, 1.0f},
        {"begun within the frame: rebased to now", 4.0f, false, 2.45f, 2.5f, 0.1f, 0.0f, true, 0.0f, 2.5f},
        {"begun less than 0.01 s ago, no step ran", 4.0f, false, 2.495f, 2.5f, 0.0f, 0.0f, true, 0.0f, 2.495f},
        {"a loop without length", 0.0f, true, 0.0f, 2.5f, 0.1f, 0.0f, true, 0.0f, 0.0f},
        {"begins later", 4.0f, false, 3.0f, 2.5f, 0.1f, 0.0f, false, 0.0f, 3.0f},
        {"not above the threshold", 4.0f, false, 2.0f, 2.5f, 0.1f, -30.0f, false, 0.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        const Handle<SceneSound> sound = Placed(MaterialLasting(c.length, c.looping), m_pScene, c.start, true, Vector3(7, 8, 9));
        m_Driver.m_audibility[sound.Ptr()] = c.audibility;
        Frame(c.t, c.dt, {sound});
        EXPECT_EQ(Count("CreateSound", sound.Ptr()), c.bCreated ? 1u : 0u) << c.what;
        EXPECT_EQ(sound->m_fStartTime, c.startAfter) << c.what;
        if (c.bCreated)
        {
            ASSERT_EQ(Played(sound.Ptr()).size(), 1u) << c.what;
            EXPECT_NEAR(Played(sound.Ptr())[0], c.offset, 1e-4f) << c.what;
            const std::vector<SoundCall> placed = m_Driver.CallsNamed("Place", sound.Ptr());
            ASSERT_EQ(placed.size(), 1u) << c.what;
            EXPECT_EQ(placed[0].m_args, (std::vector<f32>{7, 8, 9, 0, 0, 0, 1, 0, 0, 0})) << c.what;
            EXPECT_EQ(sound->m_bStarted, 1) << c.what;
        }
        EXPECT_EQ(Canvas().m_ahPlaying.Count(), c.bCreated ? 1 : 0) << c.what;
        sound->Destroy();
        Frame(c.t, c.dt, {});
    }
}

// Heard, the sound is placed each frame; out of hearing it stops, and heard again it resumes where
// it would have been (a loop wraps).
TEST_F(SoundCanvasTest, ASoundResumesAfterSilenceWhereItWouldHaveBeen)
{
    const Handle<SceneSound> sound = Placed(MaterialLasting(4.0f, true), m_pScene, 0.0f, true);
    Frame(1.0f, 0.1f, {sound});
    Frame(1.1f, 0.1f, {sound});
    EXPECT_EQ(Count("Place", sound.Ptr()), 2u);
    EXPECT_EQ(Played(sound.Ptr()), std::vector<f32>{1.0f});
    m_Driver.m_audibility[sound.Ptr()] = -40.0f;
    Frame(1.2f, 0.1f, {sound});
    EXPECT_EQ(Count("Delete", sound.Ptr()), 1u);
    EXPECT_EQ(sound->m_pSound, nullptr);
    EXPECT_EQ(sound->m_bStarted, 0);
    Frame(3.0f, 0.1f, {}); // not offered at all
    m_Driver.m_audibility.erase(sound.Ptr());
    Frame(6.5f, 0.1f, {sound});
    ASSERT_EQ(Played(sound.Ptr()).size(), 2u);
    EXPECT_NEAR(Played(sound.Ptr())[1], 2.5f, 1e-4f);
    EXPECT_EQ(Count("CreateSound", sound.Ptr()), 2u);
    sound->Destroy();
}

// A sound whose platform sound stopped is deleted: a transient object goes, a persistent one-shot
// stays silent, a persistent loop starts again.
TEST_F(SoundCanvasTest, ASoundWhosePlatformSoundStoppedIsDeleted)
{
    struct Case
    {
        const char* what;
        bool persistent, looping;
        size_t created;
        bool destroyed;
    };
    const Case cases[] = {
        {"transient", false, false, 1, true},
        {"persistent one-shot", true, false, 1, false},
        {"persistent loop", true, true, 2, false},
    };
    for (const Case& c : cases)
    {
        const Handle<SceneSound> sound = Placed(MaterialLasting(10.0f, c.looping), m_pScene, 0.0f, c.persistent);
        Frame(1.0f, 0.1f, {sound});
        ASSERT_NE(sound->m_pSound, nullptr) << c.what;
        RecordingSoundDriver::SoundOf(*sound)->m_bPlaying = false;
        Frame(1.1f, 0.1f, {sound});
        Frame(1.2f, 0.1f, {sound});
        EXPECT_EQ(Count("Delete", sound.Ptr()), 1u) << c.what;
        EXPECT_EQ(Count("CreateSound", sound.Ptr()), c.created) << c.what;
        EXPECT_EQ(sound->IsDestroyed(), c.destroyed) << c.what;
        sound->Destroy();
        Frame(1.3f, 0.1f, {});
    }
}

// A sound whose time is over is deleted when offered, heard or not; a transient sound is deleted
// once its time is over even if the scene never offers it.
TEST_F(SoundCanvasTest, SoundsThatAreOverAreDeleted)
{
    const ResourceHandle second = MaterialLasting(1.0f, false);
    const Handle<SceneSound> offered = Placed(second, m_pScene, 0.0f, false);
    const Handle<SceneSound> unheard = Placed(second, m_pScene, 0.0f, false);
    const Handle<SceneSound> forgotten = Placed(second, m_pScene, 0.0f, false);
    const Handle<SceneSound> persistent = Placed(second, m_pScene, 0.0f, true);
    m_Driver.m_audibility[unheard.Ptr()] = -50.0f;
    EXPECT_EQ(Canvas().m_ahTransient.Count(), 3);
    Frame(0.5f, 0.1f, {unheard});
    EXPECT_FALSE(unheard->IsDestroyed() || forgotten->IsDestroyed());
    Frame(1.5f, 0.1f, {offered, unheard, persistent});
    EXPECT_TRUE(offered->IsDestroyed());
    EXPECT_TRUE(unheard->IsDestroyed());
    EXPECT_TRUE(forgotten->IsDestroyed()) << "never offered";
    EXPECT_FALSE(persistent->IsDestroyed());
    EXPECT_EQ(Count("CreateSound", nullptr), 0u);
    EXPECT_EQ(Canvas().m_ahTransient.Count(), 0);
    persistent->Destroy();
}

// Without a platform sound from the driver, the sound is marked started and dropped in the next
// frame; a transient one then goes.
TEST_F(SoundCanvasTest, ADriverThatMakesNoPlatformSound)
{
    m_Driver.m_bMakeSounds = false;
    const Handle<SceneSound> sound = Placed(MaterialLasting(10.0f, false), m_pScene, 1.0f, false);
    Frame(1.0f, 0.1f, {sound, sound});
    EXPECT_EQ(Count("CreateSound", sound.Ptr()), 1u) << "offered twice, made once";
    EXPECT_EQ(sound->m_bStarted, 1);
    EXPECT_EQ(Canvas().m_ahPlaying.Count(), 1);
    Frame(1.1f, 0.1f, {sound});
    EXPECT_TRUE(sound->IsDestroyed());
    EXPECT_EQ(Canvas().m_ahPlaying.Count(), 0);
    EXPECT_EQ(Count("Play", nullptr), 0u);
}

// The frame: the game's roll-off set as it begins, the driver's own frame around the decisions, a
// sound gone from its scene passed over.
TEST_F(SoundCanvasTest, TheFrameBracketsTheDriversFrame)
{
    SoundCanvas::sm_Tuning = SoundTuning{-30.0f, 2.5f};
    const Handle<SceneSound> gone = Placed(MaterialLasting(4.0f, false), m_pScene, 0.0f, true);
    gone->RemoveFromScene(true);
    m_Driver.Calls().clear();
    Frame(1.0f, 0.1f, {gone});
    std::vector<std::string> names;
    for (const SoundCall& call : m_Driver.Calls())
        names.push_back(call.m_name);
    EXPECT_EQ(names, (std::vector<std::string>{"SetRollOff", "BeginFrame", "EndFrame"}));
    EXPECT_EQ(m_Driver.Calls()[0].m_args[0], 2.5f);
    EXPECT_EQ(gone->m_bChosen, 0);
    gone->Destroy();
}

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/Common/base/ArchiveTestSupport.h"
#include "Common/input/InputDemo.h"
#include "tests/Common/input/InputTestSupport.h"

namespace
{
// What one reading left on the device.
struct Reading
{
    f32 dt;
    u32 buttons, commands, changes;
    Vector3 filtered[2];
    Vector2 polar[2];
    int events;

    static Reading Of(const InputDevice& device, f32 dt)
    {
        const FilteredAxis* axis = device.m_Axis;
        return {dt,
                device.m_Buttons.m_dwFlags,
                device.m_commandButtons.m_dwFlags,
                device.m_commandChanges.m_dwFlags,
                {axis[0].m_vFilteredAxis, axis[1].m_vFilteredAxis},
                {axis[0].m_vPolar, axis[1].m_vPolar},
                device.m_ButtonHistory.m_aHistory.Count()};
    }
    bool operator==(const Reading& other) const { return std::memcmp(this, &other, sizeof *this) == 0; }
};

// A hand-made "DEMO" chunk: header, then the body bytes given.
class DemoBytes
{
public:
    DemoBytes& U8(u8 v) { return Put(&v, 1); }
    DemoBytes& U16(u16 v) { return Put(&v, 2); }
    DemoBytes& U32(u32 v) { return Put(&v, 4); }
    DemoBytes& F32(f32 v) { return Put(&v, 4); }

    // Writes the chunk of the version to a file.
    void Save(const char* path, u16 version) const
    {
        DemoBytes file;
        file.U32(ArchiveMagic("DEMO")).U16(version).U16(2).U32(u32(m_bytes.size()));
        file.m_bytes.insert(file.m_bytes.end(), m_bytes.begin(), m_bytes.end());
        HostFiles::Put(path, file.m_bytes);
    }

private:
    DemoBytes& Put(const void* p, std::size_t n) // the host is little-endian, as the file
    {
        const u8* bytes = static_cast<const u8*>(p);
        m_bytes.insert(m_bytes.end(), bytes, bytes + n);
        return *this;
    }
    Bytes m_bytes;
};

struct InputDemoTest : InputTest
{
    HostFiles files;
    DialogRecorder dialogs;

    // Starts a player of the file; false when it does not load.
    static bool Play(const char* path)
    {
        InputManager::sm_pDemo = new InputDemo(path, true);
        return InputManager::sm_pDemo->Load();
    }
    // One input step; returns the step length used.
    static f32 Step(f32 time, f32 dt)
    {
        InputManager::Animate(time, dt, true);
        return dt;
    }
};
}

TEST_F(InputDemoTest, ARecordingPlaysBackReadingForReading)
{
    ScriptedDevice& live = UseScriptedDevice();
    InputManager::sm_pDemo = new InputDemo("round.dem", false);
    struct Input
    {
        u32 raw;
        Vector3 stick, second;
        f32 dt;
    };
    const Input inputs[] = {
        {0x0, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.02f},
        {0x5, {0.3f, 0.9f, 0.0f}, {-0.5f, 0.25f, 0.0f}, 0.016f},
        {0x4, {-0.7f, 0.1f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.033f},
        {0x0, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.02f},
        {0x8, {0.05f, 0.0f, 0.0f}, {0.2f, 0.2f, 0.0f}, 0.02f},
    };
    std::vector<Reading> recorded;
    f32 time = 0.0f;
    for (const Input& input : inputs)
    {
        live.m_dwRaw = input.raw;
        live.m_vStick = input.stick;
        live.m_vSecond = input.second;
        time += Step(time, input.dt);
        recorded.push_back(Reading::Of(live, input.dt));
        if (recorded.size() == 3)
            InputManager::NewScene();
    }
    Step(time, -1.0f); // ends and stores the recording
    EXPECT_EQ(InputManager::sm_pDemo, nullptr);
    EXPECT_TRUE(dialogs.Quiet());

    ScriptedDevice& device = UseScriptedDevice(); // a fresh device whose own pad holds other input
    device.m_dwRaw = 0x2;
    device.m_vStick = Vector3(1.0f, 1.0f, 0.0f);
    ASSERT_TRUE(Play("round.dem"));
    time = 0.0f;
    for (const Reading& expected : recorded)
    {
        const f32 dt = Step(time, 99.0f); // the recorded step replaces this one
        EXPECT_TRUE(Reading::Of(device, dt) == expected) << "reading at " << time;
        time += dt;
    }
    EXPECT_EQ(Step(time, 99.0f), -1.0f); // the end: the player is gone
    EXPECT_EQ(InputManager::sm_pDemo, nullptr);
    EXPECT_TRUE(dialogs.Quiet());
}

TEST_F(InputDemoTest, OlderVersionsHaveNoSecondStick)
{
    struct Case
    {
        u16 version;
        u32 eventBits;
    };
    for (const Case& c : {Case{1, 0x20}, Case{2, 0x21}})
    {
        DemoBytes body;
        body.U32(64).U8(0).F32(0.5f);                   // frame time
        body.U8(1).F32(0.25f).F32(-0.5f).U32(0x4);      // axes and buttons, no second stick
        c.version == 1 ? body.U8(2).U16(5).U8(1)        // button event: bit index 5
                       : body.U8(2).U32(0x21).U8(1);    // button event: mask
        body.U8(3).U8(255);                             // new scene, end
        body.Save("old.dem", c.version);

        ScriptedDevice& device = UseScriptedDevice();
        device.m_vSecond = Vector3(0.5f, 0.5f, 0.0f);
        ASSERT_TRUE(Play("old.dem")) << c.version;
        EXPECT_EQ(Step(10.0f, 0.1f), 0.5f);
        EXPECT_EQ(device.m_Axis[InputDevice::AXIS_MAIN].m_vAxis.x, 0.25f);
        EXPECT_EQ(device.m_Axis[InputDevice::AXIS_MAIN].m_vAxis.y, -0.5f);
        EXPECT_EQ(device.m_Axis[InputDevice::AXIS_SECOND].m_vAxis.x, 0.0f);
        EXPECT_EQ(device.m_Buttons.m_dwFlags & ~INPUT_DEAD_STICK, 0x4u);
        const History& history = device.m_ButtonHistory;
        ASSERT_EQ(history.m_aHistory.Count(), 2); // the recorded event, then the press of raw bit 2
        EXPECT_EQ(history.m_aHistory[0].m_nEvent, c.eventBits);
        EXPECT_EQ(history.m_aHistory[0].m_fTime, 10.5f);
        EXPECT_EQ(history.m_aHistory[1].m_nEvent, 0x4u);
        EXPECT_EQ(Step(10.5f, 0.1f), -1.0f); // the new scene resets the device, then the end
        EXPECT_EQ(device.m_ButtonHistory.m_aHistory.Count(), 0);
        EXPECT_EQ(InputManager::sm_pDemo, nullptr);
    }
}

TEST_F(InputDemoTest, RecordsAreBoundByTheStoredCapacity)
{
    // A version-2 stream exactly filled to its capacity loads, although its records grow when
    // the second stick is added in memory.
    DemoBytes fits;
    fits.U32(32).U8(0).F32(0.1f).U8(1).F32(0.0f).F32(0.0f).U32(0).U8(1).F32(0.0f).F32(0.0f).U32(0).U8(255);
    fits.Save("fits.dem", 2);
    ASSERT_TRUE(Play("fits.dem"));
    InputManager::EndDemo();

    DemoBytes overrun; // the same records claiming less room than they take
    overrun.U32(31).U8(0).F32(0.1f).U8(1).F32(0.0f).F32(0.0f).U32(0).U8(1).F32(0.0f).F32(0.0f).U32(0).U8(255);
    overrun.Save("overrun.dem", 2);
    EXPECT_FALSE(Play("overrun.dem"));
    EXPECT_TRUE(dialogs.Saw("Input demo records overrun their buffer"));

    UseScriptedDevice();
    EXPECT_EQ(Step(0.0f, 0.1f), -1.0f); // a player that did not load plays nothing
    EXPECT_EQ(InputManager::sm_pDemo, nullptr);
}

TEST_F(InputDemoTest, CorruptStreamsAreRefused)
{
    struct Case
    {
        const char* name;
        u16 version;
        std::vector<u8> body;
        const char* message; // null: whatever the archive reports
    };
    const Case cases[] = {
        {"unknown.dem", 3, {32, 0, 0, 0, 3, 7, 255}, "Unknown record in input demo"},
        {"cut.dem", 3, {32, 0, 0, 0, 0, 0, 0}, nullptr},       // a frame time cut short
        {"noend.dem", 3, {32, 0, 0, 0, 3, 3, 3}, nullptr},     // no end record
        {"version.dem", 4, {32, 0, 0, 0, 255}, "Unsupported Version in Archive"},
    };
    for (const Case& c : cases)
    {
        DemoBytes body;
        for (u8 byte : c.body)
            body.U8(byte);
        body.Save(c.name, c.version);
        EXPECT_FALSE(Play(c.name)) << c.name;
        EXPECT_TRUE(!c.message || dialogs.Saw(c.message)) << c.name;
        InputManager::EndDemo();
    }
}

TEST_F(InputDemoTest, AQuitCommandOnThePadEndsPlayback)
{
    DemoBytes body;
    body.U32(128);
    for (int i = 0; i < 3; ++i)
        body.U8(0).F32(0.1f).U8(1).F32(0.0f).F32(1.0f).F32(0.0f).F32(0.0f).U32(0x1);
    body.U8(255).Save("quit.dem", 3);

    ScriptedDevice& device = UseScriptedDevice();
    InputManager::sm_dwDemoQuit = 0x80;
    ASSERT_TRUE(Play("quit.dem"));
    Step(0.0f, 0.1f);
    EXPECT_EQ(device.m_Buttons.m_dwFlags & ~INPUT_DEAD_STICK, 0x1u); // played
    device.m_dwRaw = 0x80;
    device.m_vStick = Vector3(1.0f, 0.0f, 0.0f);
    Step(0.1f, 0.1f);
    EXPECT_EQ(InputManager::sm_pDemo, nullptr);
    EXPECT_EQ(device.m_Buttons.m_dwFlags & ~INPUT_DEAD_STICK, 0x80u); // the live pad's reading
    EXPECT_EQ(device.m_Axis[InputDevice::AXIS_MAIN].m_vAxis.x, 1.0f);
}

TEST_F(InputDemoTest, AFileNameTooLongIsNotUsed)
{
    const std::string name(InputDemo::kMaxFileName + 1, 'd');
    InputDemo demo(name.c_str(), true);
    EXPECT_FALSE(dialogs.Quiet());
    EXPECT_FALSE(demo.Load());
}

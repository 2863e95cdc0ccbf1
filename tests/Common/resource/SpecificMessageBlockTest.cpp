/*
 * Checks, one code at a time, that a specific message block built from a serialized bar sends the
 * door the expected messages with the expected parameter layout, reports the expected blend times
 * and calls the time-bar services in the expected way. Each case builds a one-block bar with
 * Block, then Run executes it once past its start and once past its end while the door's answer
 * hook writes every message it receives into sent. FakeServices replaces the installed services
 * for the fixture's lifetime: it returns fixed data and records snap and target requests in
 * m_calls. Shape turns parameters into the compact text the tables compare against.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "Common/resource/TimeBarServices.h"
#include "tests/Common/resource/TimeBarTestSupport.h"

namespace
{
// The text of a value as the table below writes it.
std::string Shape(const Var* p)
{
    char text[64];
    // A null parameter prints as "-", so a code sent without parameters appears as, for example,
    // "b000d:-".
    if (!p)
        return "-";
    // Arrays print recursively as comma-joined elements in brackets, so an empty array prints "[]"
    // and a nested array prints nested brackets.
    if (const VarArray* array = p->As<VarArray>())
    {
        std::string s = "[";
        for (int i = 0; i < array->Count(); ++i)
            s += (i ? "," : "") + Shape(array->Element(i));
        return s + "]";
    }
    // Each scalar kind gets a one-letter prefix; floats use %g, so 0.5 prints as f0.5 and 2.0 as
    // f2, and a GUID shows only its Data1.
    if (const VarInt* n = p->As<VarInt>())
        std::snprintf(text, sizeof text, "i%d", int(n->m_nInt));
    else if (const VarFloat* f = p->As<VarFloat>())
        std::snprintf(text, sizeof text, "f%g", double(f->m_fFloat));
    else if (const VarBool* b = p->As<VarBool>())
        std::snprintf(text, sizeof text, "b%d", int(b->m_bBool));
    else if (const VarGUID* g = p->As<VarGUID>())
        std::snprintf(text, sizeof text, "g%u", unsigned(g->m_GUID.Data1));
    else if (const VarVector3* v = p->As<VarVector3>())
        std::snprintf(text, sizeof text, "v(%g,%g,%g)", double(v->m_vValue.x), double(v->m_vValue.y),
                      double(v->m_vValue.z));
    else if (p->As<VarPose>())
        return "pose";
    else
        return "?";
    // Only the scalar branches that format into text reach this line; arrays, poses and unknown
    // kinds have already returned.
    return text;
}

// Services that answer from fixed data and note what they were asked to do.
class FakeServices : public TimeBarServices
{
public:
    // Install returns the services it replaces, and the destructor reinstalls them, so these fakes
    // are active only while the fixture exists.
    FakeServices() : m_pPrevious(Install(this)) {}
    ~FakeServices() override { Install(m_pPrevious); }

    void SnapToObject(ControlledObject& object, Handle<BaseTarget> target) const override
    {
        // The static_cast assumes every snapped object is a Subject; the record is "snap "
        // followed by its name.
        m_calls.push_back("snap " + static_cast<Subject&>(object).m_name);
    }
    bool BoundsCentre(BaseTarget&, Vector3& centre) const override
    {
        // The centre is always (1,2,3) whatever the target, which the 0x80005 row expects as
        // "v(1,2,3)".
        centre = Vector3(1.0f, 2.0f, 3.0f);
        return true;
    }
    // Succeeds only for the object stored in m_pHardPoint, leaving the pose untouched, so by
    // default no hard point is found.
    bool HardPointPose(BaseTarget& object, Pose& pose) const override { return &object == m_pHardPoint; }
    void SetControllerTarget(BaseController&, Handle<BaseTarget> target, s16 index) const override
    {
        // Records the target's GUID Data1, or 0 for an invalid handle, followed by the index, for
        // example "target 8 5".
        m_calls.push_back("target " + std::to_string(target.IsValid() ? target->m_GUID.Data1 : 0) + " " +
                          std::to_string(index));
    }
    // i indexes m_abyButtons directly, so callers must stay within 0 to 4.
    u8 AIInputCommand(int i) const override { return m_abyButtons[i]; }

    // Mutable because every override is const but still has to record the call.
    mutable std::vector<std::string> m_calls;
    const BaseTarget* m_pHardPoint = nullptr;
    // Each entry is the bit number that AI command index reads from the button word passed to
    // 0xA002B.
    u8 m_abyButtons[5] = {3, 40, 5, 0, 0};

private:
    const TimeBarServices* m_pPrevious;
};

// A class record with the look-at id deriving from BaseController, so a controller pointing at it
// is found as a look-at controller.
const Class kLookAtClass = TestClass(CLASS_PAC_LOOK_AT, "PACLookAt", CLASSOF(BaseController));

// A controller standing for a look-at controller.
Handle<Probe> LookAtProbe()
{
    Handle<Probe> probe = BaseController::Construct<Probe>();
    probe->m_name = "look-at";
    // Setting m_pClass is all that makes this plain probe count as a look-at controller.
    probe->m_pClass = &kLookAtClass;
    return probe;
}

VarHandle* HandleTo(BaseTarget* object)
{
    // Heap-allocated; like the other parameters it is handed to Block together with the vector.
    VarHandle* h = new VarHandle;
    h->m_hBT = Handle<BaseTarget>(object);
    return h;
}

VarGUID* GuidOf(u32 id)
{
    VarGUID* g = new VarGUID;
    // Id 99 names no placed object, while 7 and 8 are the ids given to Place in these tests.
    g->m_GUID = TestGuid(id);
    return g;
}

struct SpecificBlocks : TimeBarTest
{
    FakeServices services;
    Subject* door = nullptr;
    // Each entry is "<message id in hex>:<Shape of its parameter>", filled by the door's answer
    // hook.
    std::vector<std::string> sent;
    std::vector<Handle<Subject>> standIns;
    // Owned here; replaced by every Block call and deleted in TearDown.
    TimeBar* bar = nullptr;

    void SetUp() override
    {
        TimeBarTest::SetUp();
        // Id 7 is the object that BarPlan's On(7) puts the test line on.
        door = m_pStage->Place("door", 7);
        door->m_answer = [this](const VarMessage& msg, Var*&) {
            char id[16];
            std::snprintf(id, sizeof id, "%x:", unsigned(msg.m_nID));
            sent.push_back(id + Shape(msg.m_pParam));
            // Returning false leaves the message unhandled after it has been recorded.
            return false;
        };
    }
    void TearDown() override
    {
        delete bar;
        TimeBarTest::TearDown();
    }

    // The one block of a bar on the door: a line of code with the parameters, start 1.0 and
    // duration 2.0.
    const SpecificMessageBlock& Block(u32 code, std::vector<Var*> params)
    {
        BarPlan plan;
        // One section holding one specific line on the door with a single block at start 1.0 and
        // duration 2.0.
        plan.Sections({0}).On(7).Line(GeneralMessageLine::kSpecific, code).Do(0, 1.0f, 2.0f, std::move(params));
        // Deleting the previous bar invalidates any block reference returned by an earlier call.
        delete bar;
        bar = new TimeBar;
        MemoryReader reader(plan.Write());
        EXPECT_TRUE(reader.Open(Archive::Headerless, 0, nullptr));
        bar->Serialize(*reader);
        // The scene is set only after the bar has been read back.
        bar->SetScene(m_pStage->Scene());
        // The first line group, its first line, its first section and its first block, which is
        // the block just planned.
        return static_cast<const SpecificMessageBlock&>(*bar->Line(0).Line(0)->Section(0)->Block(0));
    }
    // Runs the block from its start to its end; what it sent at the start and at the end.
    std::vector<std::string> Run(const SpecificMessageBlock& block, std::vector<std::string>* atEnd = nullptr)
    {
        u8 state = 0;
        // Time 100 is past the start at 1.0 plus any blend time in the table, so the block must
        // report it is running.
        block.Execute(100.0f, state);
        EXPECT_EQ(state, MessageBlock::kRunning);
        std::vector<std::string> atStart = sent;
        sent.clear();
        // Time 200 is past the end at 3.0 plus any run-on, so the block must finish and send its
        // closing messages.
        block.Execute(200.0f, state);
        EXPECT_EQ(state, MessageBlock::kFinished);
        if (atEnd)
            *atEnd = sent;
        sent.clear();
        return atStart;
    }
};

struct CodeCase
{
    // The block's code, its parameters, the messages expected at its start, and the blend-in and
    // blend-out times it must report.
    u32 m_dwCode;
    std::vector<Var*> m_params;
    std::vector<std::string> m_sent;
    float m_fBlendIn;
    float m_fBlendOut;
};

// The code table: the parameters of a block of duration 2.0, what it sends, its blend times.
std::vector<CodeCase> CodeTable(Subject* door)
{
    // Every helper call allocates a fresh Var, so no two rows share a parameter object.
    auto ints = [](std::initializer_list<int> values) {
        std::vector<Var*> v;
        for (int n : values)
            v.push_back(new VarInt(n));
        return v;
    };
    auto f = [](float x) { return new VarFloat(x); };
    auto i = [](int n) { return new VarInt(n); };
    // A code appears twice where an optional parameter changes the layout: 0x80004 with seven
    // parameters gets b0 appended, while with eight it carries i7; 0xA0009 with a fourth float
    // shows f4 in place of f1.
    return {
        {0x10017, ints({5}), {"10017:i5"}, 0, 0},
        {0x5000B, ints({5}), {"5000b:i5"}, 0, 0},
        {0xB000D, {}, {"b000d:-"}, 0, 0},
        {0x80004, {i(1), f(0.5f), f(0.25f), i(3), i(4), f(2.0f), i(6)}, {"80004:[i1,f1,f0.5,i3,i4,f2,i6,b0]"}, 0.5f,
         0.25f},
        {0x80004, {i(1), f(0.5f), f(0.25f), i(3), i(4), f(2.0f), i(6), i(7)}, {"80004:[i1,f1,f0.5,i3,i4,f2,i6,i7]"},
         0.5f, 0.25f},
        {0xB000C, {i(1), f(0.5f), f(0.25f), i(3), i(4), f(2.0f), i(6)}, {"80004:[i1,f1,f0.5,i3,i4,f2,i6,b0]"}, 0, 0},
        {0x80005, {HandleTo(door)}, {"80003:v(1,2,3)", "b0004:-"}, 0, 0},
        {0xA0001, ints({9}), {"b0003:[i100,i9,f1,f2]"}, 0, 0},
        {0xA0002, ints({9}), {"b0002:[i100,i9,f1,f2]"}, 0, 0},
        {0xA0003, ints({1, 2}), {"100001:[i1,i2]"}, 0, 0},
        {0xA0004, ints({9}), {"b0005:[i100,i9,f1,f2]"}, 0, 0},
        {0xA0005, {i(4), HandleTo(door)}, {"80009:i4", "b0004:-"}, 0, 0},
        {0xA0006, ints({9}), {"b0001:[i100,i9]"}, 0, 0},
        {0xA0008, {i(0), i(1), f(0.5f), f(0.25f)}, {"80006:[f2,f0.5,f0.25,f1,f1,i0,i1]"}, 0.5f, 0.25f},
        {0xA0009, ints({1, 2, 3}), {"b0006:[i100,i1,f1,f2,i2,i3,b1]"}, 0, 0},
        {0xA0009, {i(1), i(2), i(3), f(4.0f)}, {"b0006:[i100,i1,f4,f2,i2,i3,b1]"}, 0, 0},
        {0xA000A, ints({1, 2, 3}), {"b0008:[i100,i1,f1,f2,i2,i3,b1]"}, 0, 0},
        {0xA000B, ints({1, 2, 3}), {"b0007:[i100,i1,f1,f2,i2,i3,b1]"}, 0, 0},
        {0xA000C, ints({1, 2, 3}), {"b000a:[i100,i1,f1,f2,i2,i3,b1]"}, 0, 0},
        {0xA001B, ints({1, 2, 3}), {"b0006:[i100,i1,f1,f-1,i2,i3,b1]"}, 0, 0},
        {0xA001C, ints({1, 2, 3}), {"b0008:[i100,i1,f1,f-1,i2,i3,b1]"}, 0, 0},
        {0xA002C, ints({1, 2, 3}), {"b0007:[i100,i1,f1,f-1,i2,i3,b1]"}, 0, 0},
        {0xA002D, ints({1, 2, 3}), {"b000a:[i100,i1,f1,f-1,i2,i3,b1]"}, 0, 0},
        {0xA000D, {}, {"3000b:i0"}, 0, 0},
        {0xA000E, {i(0), HandleTo(door), i(2), i(3), i(4)}, {"3000e:[i0,f0,b0,i2,i3,i4]", "b0004:-"}, 0, 0},
        {0xA000F, ints({5}), {"90002:i5"}, 0, 0},
        {0xA0010, {}, {"f0001:-"}, 0, 0},
        {0xA0011, ints({5}), {"f0002:i5"}, 0, 0},
        {0xA0012, ints({5, 6}), {"10018:[i5,i6]"}, 0, 0},
        {0xA0013, {}, {"b000f:-"}, 0, 0},
        {0xA0014, {}, {"b0010:-"}, 0, 0},
        {0xA0015, ints({5}), {"b000c:i5"}, 0, 0},
        {0xA0016, {}, {"b000d:-"}, 0, 0},
        {0xA0017, ints({5}), {"b0009:[i5]"}, 0, 0},
        {0xA0018, {}, {"b000e:-"}, 0, 0},
        {0xA0019, {}, {"b000b:-"}, 0, 0},
        {0xA001D, ints({5}), {"1001f:[g7,i5]"}, 0, 0},
        {0xA001E, ints({5}), {"10020:[g7,i5]"}, 0, 0},
        {0xA001F, ints({5}), {"10021:[g7,i5]"}, 0, 0},
        {0xA0020, ints({5}), {"b0011:[i100,i5]"}, 0, 0},
        {0xA0021, ints({5}), {"110014:i5"}, 0, 0},
        {0xA0022, {}, {"110013:-"}, 0, 0},
        {0xA0023, ints({5}), {"110015:[i5]"}, 0, 0},
        {0xA0024, {f(0.5f), f(0.25f), i(2), i(3), i(4), i(5), i(6)}, {"80013:[f2,f0.5,f0.25,i2,i3,i4,i5,i6]"}, 0.5f,
         0.25f},
        {0xA0025, {i(0), f(0.75f)}, {"8000a:[i0,f0.75]"}, 0.75f, 0},
        {0xA0028, {}, {"b0012:[i100,f2]"}, 0, 0},
        {0xA0029, {}, {"b0012:[i100,f-1]"}, 0, 0},
        {0xA002A, ints({1, 2}), {"b0017:[i100,i1,i2]"}, 0, 0},
        {0xA002E, {}, {"8001b:-"}, 0, 0},
        {0x50001, {i(0), f(0.5f)}, {"50001:[i0,f0.5]"}, 0.5f, 0},
        {0x80008, {i(0), f(0.5f)}, {"80008:[i0,f0.5]"}, 0.5f, 0},
        {0xA0007, {}, {"a0007:[]"}, 0, 0},
        {0x20001, ints({1}), {"20001:[i1]"}, 0, 0},
        // Objects that are not there, and parameter arrays too short for their code.
        {0x80005, {new VarHandle}, {}, 0, 0},
        {0xA001A, {GuidOf(99)}, {}, 0, 0},
        {0xA0026, {GuidOf(7), i(0)}, {}, 0, 0},
        {0xA0001, {}, {}, 0, 0},
        {0xA0009, ints({1, 2}), {}, 0, 0},
        {0x80004, ints({1, 2, 3, 4, 5, 6}), {}, 2, 3},
    };
}
}

TEST_F(SpecificBlocks, EachCodeSendsItsMessagesWithTheirParameterLayout)
{
    for (CodeCase& c : CodeTable(door))
    {
        char trace[16];
        // The code in hex names the failing row in the trace, in the same form the expected
        // messages use.
        std::snprintf(trace, sizeof trace, "%x", unsigned(c.m_dwCode));
        SCOPED_TRACE(trace);
        const SpecificMessageBlock& block = Block(c.m_dwCode, c.m_params); // takes the parameters
        // Blend times are compared exactly, as the float literals written in the table.
        EXPECT_EQ(block.FindBlendInTime(), c.m_fBlendIn);
        EXPECT_EQ(block.FindBlendOutTime(), c.m_fBlendOut);
        EXPECT_EQ(Run(block), c.m_sent);
    }
    // Snap calls accumulate across every row of the table, because the services outlive each
    // rebuilt bar.
    EXPECT_EQ(services.m_calls, (std::vector<std::string>{"snap door", "snap door"}));
}

TEST_F(SpecificBlocks, BlendTimesMoveTheStartAndTheEnd)
{
    // 0x80004 starting at 1.0 with a lead-in of 0.5 (unscaled) and a run-on of 0.25.
    const SpecificMessageBlock& block =
        Block(0x80004, {new VarInt(1), new VarFloat(0.5f), new VarFloat(0.25f), new VarInt(3), new VarInt(4),
                        new VarFloat(2.0f), new VarInt(6)});
    // Start 1.0 minus the 0.5 blend-in gives 0.5: state stays 0 at exactly 0.5 and becomes running
    // just after; the end 1.0 + 2.0 + 0.25 gives 3.25, so it finishes only after that.
    struct Step
    {
        float m_fTime;
        u8 m_nState;
    } steps[] = {{0.5f, 0}, {0.5001f, 1}, {3.25f, 1}, {3.2501f, 2}};
    u8 state = 0;
    for (const Step& step : steps)
    {
        block.Execute(step.m_fTime, state);
        EXPECT_EQ(state, step.m_nState) << step.m_fTime;
    }
    // The block sends once, on starting; finishing adds nothing.
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(SpecificBlocks, AIButtonsPressAtTheStartAndReleaseAtTheEnd)
{
    // Commands 0 to 2 are buttons 3, 40 (past the word: never set) and 5.
    struct Case
    {
        s32 m_nButtons;
        std::vector<std::string> m_start;
        std::vector<std::string> m_end;
    } cases[] = {
        {0, {}, {}},
        {1 << 3, {"110006:-"}, {"110008:-"}},
        {-1, {"110006:-", "110019:-"}, {"110008:-", "11001a:-"}},
    };
    // 0 presses nothing; 1 << 3 sets only bit 3, the bit for command 0; -1 sets every bit, so
    // commands 0 and 2 (bits 3 and 5) each send a press at the start and a release at the end.
    for (const Case& c : cases)
    {
        std::vector<std::string> atEnd;
        EXPECT_EQ(Run(Block(0xA002B, {new VarInt(c.m_nButtons)}), &atEnd), c.m_start) << c.m_nButtons;
        EXPECT_EQ(atEnd, c.m_end) << c.m_nButtons;
    }
}

TEST_F(SpecificBlocks, LookAtAndPointAtGiveTheControllerOfTheirClassItsTarget)
{
    // The lamp, with id 8, is the object that GuidOf(8) names as the target.
    m_pStage->Place("lamp", 8);
    Handle<Probe> lookAt = LookAtProbe();
    // Attaches the look-at probe to the door, so the door has a look-at controller but no point-at
    // one.
    lookAt->SetOwner(Handle<ControlledObject>(door), BaseController::kDefaultPriority);
    Run(Block(0xA0026, {GuidOf(8), new VarInt(0x00050000)}));
    Run(Block(0xA0027, {GuidOf(8), new VarInt(0x00050000)})); // no point-at controller on the door
    EXPECT_EQ(services.m_calls, (std::vector<std::string>{"target 8 5"}));
}

TEST_F(SpecificBlocks, AHardPointSendsItsPose)
{
    // Only the mark answers HardPointPose, so the block finds its pose and sends it.
    services.m_pHardPoint = m_pStage->Place("mark", 8);
    EXPECT_EQ(Run(Block(0xA001A, {GuidOf(8)})), (std::vector<std::string>{"80007:pose", "b0004:-"}));
}

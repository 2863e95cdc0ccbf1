/*
 * Tests the InputController base record through Steering, a subclass that only registers its class
 * and returns its own m_Input from GetInput. The first test checks the starting input state: a
 * dead stick and an empty history with a 3-second duration. The second test checks that Serialize
 * stores only the base controller data, and that both writing and reading reset the input state to
 * time 0.
 */
#include <gtest/gtest.h>

#include "Common/input/InputController.h"
#include "tests/Common/object/ObjectTestSupport.h"

namespace
{
// A controller that steers with its own state, as the player's and the AI's do.
class Steering : public InputController
{
public:
    // Registers Steering as a subclass of InputController so the IsA checks in the first test have
    // a chain to follow.
    static inline const Class StaticClass = TestClass(2997, "Steering", CLASSOF(InputController));
    const Class* DynamicClass() const override { return &StaticClass; }
    InputState* GetInput() override { return &m_Input; }
};

using InputControllerTest = ObjectTest;
}

TEST_F(InputControllerTest, StartsAsADeadStickWithAnEmptyHistory)
{
    Handle<Steering> steering = BaseController::Construct<Steering>();
    EXPECT_TRUE(steering->DynamicClass()->IsA(CLASSOF(InputController)));
    EXPECT_TRUE(CLASSOF(InputController)->IsA(CLASSOF(BaseController)));
    const InputState* input = steering->GetInput();
    ASSERT_EQ(input, &steering->m_Input);
    EXPECT_EQ(input->m_fTime, 0.0f);
    EXPECT_EQ(input->m_fMagnitude, 0.0f);
    EXPECT_EQ(input->m_Down.m_dwFlags, INPUT_DEAD_STICK);
    EXPECT_EQ(input->m_History.m_fTime, 0.0f);
    EXPECT_EQ(input->m_History.m_fDuration, 3.0f);
    EXPECT_EQ(input->m_History.m_aHistory.Count(), 0);
}

// Only the base record is stored; reading it resets the input state to time 0.
TEST_F(InputControllerTest, StoresTheBaseRecordOnly)
{
    Handle<Steering> original = BaseController::Construct<Steering>();
    original->m_Priority = 7;
    // Pressing button 3 gives the state a set bit and a history event, so the check after writing
    // can show that Serialize cleared them.
    original->m_Input.ButtonEvent(3, true, 0.5f);
    const Bytes bytes = WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) { original->Serialize(ar); });
    EXPECT_EQ(bytes.size(), 28u); // class ID, GUID, flags, priority
    EXPECT_EQ(original->m_Input.m_Down.m_dwFlags, INPUT_DEAD_STICK); // writing resets it too

    Handle<Steering> copy = BaseController::Construct<Steering>();
    // The copy gets a time, an angle and a press before reading, so each one visibly goes back to
    // its default after Serialize.
    copy->m_Input.m_fTime = 2.0f;
    copy->m_Input.m_fAngle = 0.5f;
    copy->m_Input.ButtonEvent(1, true, 1.0f);
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(Archive::Headerless, 0, nullptr));
    copy->Serialize(*reader);
    EXPECT_TRUE(reader->Close());
    EXPECT_EQ(copy->m_Priority, 7u);
    EXPECT_EQ(copy->m_Input.m_fTime, 0.0f);
    EXPECT_EQ(copy->m_Input.m_fAngle, 0.0f);
    EXPECT_EQ(copy->m_Input.m_Down.m_dwFlags, INPUT_DEAD_STICK);
    EXPECT_EQ(copy->m_Input.m_Changes.m_dwFlags, 0u);
    // The one event is the press made on the copy before reading.
    EXPECT_EQ(copy->m_Input.m_History.m_aHistory.Count(), 1); // Initialise leaves the history
}

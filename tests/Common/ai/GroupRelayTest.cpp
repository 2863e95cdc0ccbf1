/*
 * Tests a group leader relaying messages and answering membership questions, driven only by
 * messages sent to an outsider object. SetUp puts four objects in one scene with fixed GUIDs, a
 * leader controller on the first, and member controllers on the first three. Relay wraps message
 * 0x7F0002 together with the GUID of a chosen object, and IsMember sends 0x10022 with two GUIDs
 * and returns the logged reply.
 */
#include <gtest/gtest.h>

#include "Common/ai/GroupControllers.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarObject.h"
#include "tests/Common/object/ObjectTestSupport.h"
#include "tests/Common/object/VarTestSupport.h"

namespace
{
// A group of three objects led by the first, all placed in one scene, and an outsider.
class GroupRelayTest : public ObjectTest
{
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        m_pScene = MakeSubject("scene");
        m_scenes.MakeScene(m_pScene);
        const char* names[] = {"leader", "m1", "m2", "outsider"};
        for (int i = 0; i < 4; ++i)
        {
            m_apObject[i] = MakeSubject(names[i]);
            m_apObject[i]->m_GUID.Set(0x100 + i, 0, 0, 0);
            m_scenes.Place(m_apObject[i], m_pScene);
        }
        // The leader's own object is also given a member controller, so the group has three
        // members.
        Handle<BaseController> leader = BaseController::Create(CLASS_GROUP_LEADER_CONTROLLER);
        leader->SetOwner(Handle<ControlledObject>(m_apObject[0]), BaseController::kDefaultPriority);
        for (int i = 0; i < 3; ++i)
        {
            Handle<GroupMemberController> member;
            member = BaseController::Create(CLASS_GROUP_MEMBER_CONTROLLER);
            member->Init(Handle<ControlledObject>(m_apObject[i]), HandleAs<GroupLeaderController>(leader));
        }
    }
    VarGUID* Naming(int i) const
    {
        VarGUID* g = new VarGUID;
        g->m_GUID = m_apObject[i]->m_GUID;
        return g;
    }
    // Sends id [GUID of object i, relayed message 0x7F0002] to the outsider.
    void Relay(u32 id, int i, u16 flags = 0)
    {
        VarMessage* relayed = new VarMessage;
        relayed->m_nID = 0x7F0002;
        relayed->m_Flags.m_dwFlags = flags;
        m_apObject[3]->MessageSend(Handle<ControlledObject>(), id, MakeArray({Naming(i), relayed}), false);
    }
    std::string IsMember(int member, int other)
    {
        Var* result = nullptr;
        m_apObject[3]->MessageSend(Handle<ControlledObject>(), 0x10022, MakeArray({Naming(member), Naming(other)}),
                                   result, false);
        VarPtr answer(result);
        // Returns an empty string when no reply comes back.
        return answer ? LogText(*answer) : "";
    }

    TestScenes m_scenes;
    Subject* m_pScene = nullptr;
    Subject* m_apObject[4] = {};
};
}

TEST_F(GroupRelayTest, RelaysReachTheLeaderOrEveryMember)
{
    const struct
    {
        u32 id;
        int through; // the object named in element 0
        u16 flags;
        Lines seen;
    } cases[] = {
        {0x1001F, 2, 0, {"leader.Msg 7f0002"}},
        {0x10020, 1, 0, {"leader.Msg 7f0002", "m1.Msg 7f0002", "m2.Msg 7f0002"}},
        // With "Sender" each member's message goes to the other party: the leader.
        {0x10020, 0, VarMessage::Sender, {"leader.Msg 7f0002", "leader.Msg 7f0002", "leader.Msg 7f0002"}},
        {0x10021, 1, 0, {}},
        {0x10020, 3, 0, {}}, // the outsider is in no group
    };
    // The journal is cleared for each case, and only lines for the relayed 0x7F0002 are compared.
    for (const auto& c : cases)
    {
        Journal().clear();
        Relay(c.id, c.through, c.flags);
        EXPECT_EQ(JournalOf("Msg 7f0002"), c.seen) << std::hex << c.id << " through " << c.through;
    }
}

TEST_F(GroupRelayTest, Membership)
{
    // True when both objects are members, the leader's object included, and false when either one
    // is the outsider.
    EXPECT_EQ(IsMember(1, 2), "Var Bool true");
    EXPECT_EQ(IsMember(2, 0), "Var Bool true");
    EXPECT_EQ(IsMember(1, 3), "Var Bool false");
    EXPECT_EQ(IsMember(3, 1), "Var Bool false");
}

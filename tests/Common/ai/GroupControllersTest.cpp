// A party: membership, follow slots, the party orders as the members and the leader receive them,
// the group's end and the records.
#include <cstdio>

#include "Common/actor/LockonController.h"
#include "Common/ai/AICallAndResponse.h"
#include "Common/ai/GroupControllers.h"
#include "tests/Common/ai/AITestSupport.h"
#include "tests/Common/base/ArchiveTestSupport.h"

using namespace aitest;

namespace
{
using OrderLines = std::vector<std::string>;

// One journal shared by the static OrderLog handlers, FakeLockon's Destroy and Played, so their
// lines interleave in the order they happened.
OrderLines& PartyJournal()
{
    static OrderLines seen;
    return seen;
}

// The player's lock-on as the leader's orders read it: an entity, or a land point when bLand.
class FakeLockon : public LockonController
{
public:
    // Registered under CLASS_PLAYER_LOCKON_CONTROLLER, so a lookup of that class on actor A finds
    // it.
    static inline const Class StaticClass =
        TestClass(CLASS_PLAYER_LOCKON_CONTROLLER, "FakeLockon", CLASSOF(LockonController));
    const Class* DynamicClass() const override { return &StaticClass; }
    // Keeps the target and attaches itself to the actor at default priority.
    void Init(Handle<Actor> hActor, Handle<Entity> hTarget) override
    {
        m_hTarget = hTarget;
        SetOwner(Handle<ControlledObject>(hActor), kDefaultPriority);
    }
    Handle<Entity> GetTarget() override { return m_hTarget; }
    Handle<ManipulateController> GetManipulate() override { return Handle<ManipulateController>(); }
    // Always reports the entity target. The land flag and point come from m_bLand and m_vLand.
    void GetEffectTarget(bool& bLand, Handle<Entity>& hEntity, Pose& pose) override
    {
        bLand = m_bLand;
        hEntity = m_hTarget;
        pose.Pos = m_vLand;
    }
    void Destroy() override
    {
        // Journaled before the base Destroy runs, so the journal shows where in an order the
        // lock-on was used up.
        PartyJournal().push_back("lock-on ends");
        BaseController::Destroy();
    }

    Handle<Entity> m_hTarget;
    bool m_bLand = false;
    Vector3 m_vLand = Vector3::Zero;
};

// Journals the orders (group 0x0B) its actor receives before the actor's AI sees them.
class OrderLog : public BaseController
{
public:
    static inline const Class StaticClass = TestClass(2944, "OrderLog", CLASSOF(BaseController));
    const Class* DynamicClass() const override { return &StaticClass; }
    // Journals only messages whose id has 0x0B in its upper 16 bits, as "<name> <hex id>" plus the
    // parameter list. For example, id 0xB0004 with no list gives "C b0004".
    bool MessageProc(const VarMessage& msg, Var*&) override
    {
        if ((u32(msg.m_nID) >> 16) == 0x0B)
            PartyJournal().push_back(m_name + " " + Hex(u32(msg.m_nID)) + Describe(msg.m_pParam));
        return false;
    }
    static std::string Hex(u32 id)
    {
        char ac[16];
        // %x prints lowercase hex without leading zeros.
        std::snprintf(ac, sizeof ac, "%x", id);
        return ac;
    }
    static std::string Number(f32 f)
    {
        char ac[32];
        // %g drops trailing zeros, so 10.0f prints "10" and 1000.0f prints "1000".
        std::snprintf(ac, sizeof ac, "%g", f);
        return ac;
    }
    // The order's list: numbers, truth values, objects by name, points.
    static std::string Describe(const Var* pParam)
    {
        const auto* pList = pParam ? pParam->As<VarArray>() : nullptr;
        // A null parameter, or one that is not a list, adds nothing at all, not even brackets.
        if (!pList)
            return "";
        std::string text;
        for (int i = 0; i < pList->Count(); ++i)
        {
            const Var* p = pList->Element(i);
            // The first element opens " [" and later ones are separated by a space. An element of
            // an unlisted kind still adds its separator.
            text += i ? " " : " [";
            if (const auto* pInt = p->As<VarInt>())
                text += std::to_string(pInt->m_nInt);
            else if (const auto* pFloat = p->As<VarFloat>())
                text += Number(pFloat->m_fFloat);
            else if (const auto* pBool = p->As<VarBool>())
                text += pBool->IsTrue() ? "true" : "false";
            else if (const auto* pHandle = p->As<VarHandle>())
                text += Name(pHandle->m_hBT.Ptr());
            else if (const auto* pGUID = p->As<VarGUID>())
                text += "guid " + Name(pGUID->m_hBT.Ptr());
            else if (const auto* pPoint = p->As<VarVector3>())
                text += "(" + Number(pPoint->m_vValue.x) + " " + Number(pPoint->m_vValue.y) + ")";
        }
        // Closes the list opened by the first element. A list with no elements therefore prints
        // just "]".
        return text + "]";
    }
    // Any pointer not registered in Names(), null included, prints "-".
    static std::string Name(const BaseTarget* p)
    {
        for (const auto& [pActor, name] : Names())
            if (pActor == p)
                return name;
        return "-";
    }
    static std::vector<std::pair<const BaseTarget*, std::string>>& Names()
    {
        // Filled in by Party::SetUp with each actor and its name, and cleared there first.
        static std::vector<std::pair<const BaseTarget*, std::string>> names;
        return names;
    }

    std::string m_name;
};

// Installed in place of the real response player. It journals "response <type> <actor> <other>
// <object>".
void Played(const CommandResponseCall& call)
{
    std::string text = "response " + std::to_string(call.m_iType) + " " + OrderLog::Name(call.m_hActor.Ptr()) + " " +
                       OrderLog::Name(call.m_hOther.Ptr()) + " " + OrderLog::Name(call.m_hObject.Ptr());
    // The position is appended only when x or y is nonzero, so a zero position reads the same as
    // none.
    if (call.m_vPosition.x != 0.0f || call.m_vPosition.y != 0.0f)
        text += " (" + OrderLog::Number(call.m_vPosition.x) + " " + OrderLog::Number(call.m_vPosition.y) + ")";
    PartyJournal().push_back(text);
}

// The leader A; members C and B, in that order; O an object the player can lock onto.
class Party : public AIWorld
{
protected:
    // Indexes into m_ahActor and kNames.
    enum
    {
        C,
        A,
        B,
        O
    };
    void SetUp() override
    {
        AIWorld::SetUp();
        // Leaves only the OrderLog controllers to receive the orders.
        m_hAI->Destroy(); // the orders are watched as they arrive
        OrderLog::Names().clear();
        // One OrderLog per actor, O included, each registered in Names() so lists can name the
        // objects.
        for (int i = 0; i < 4; ++i)
        {
            Handle<OrderLog> log = BaseController::Construct<OrderLog>();
            log->m_name = kNames[i];
            log->SetOwner(Handle<ControlledObject>(m_ahActor[i].Ptr()), BaseController::kDefaultPriority);
            OrderLog::Names().emplace_back(m_ahActor[i].Ptr(), kNames[i]);
        }
        // The leader sits on A. C joins before B, so the member list is C then B.
        m_hLeader = BaseController::Construct<GroupLeaderController>();
        m_hLeader->Init(Obj(A));
        m_ahMember[0] = Join(C);
        m_ahMember[1] = Join(B);
        // Responses are journaled through Played, and the journal is cleared so that SetUp's own
        // messages are not counted.
        m_pfnPrevious = InstallCommandResponsePlayer(&Played);
        PartyJournal().clear();
    }
    void TearDown() override
    {
        // The previous player comes back first. Destroying the leader also ends its members, as
        // ADisbandedPartyLeavesNoMembers shows, so only the handles are reset here.
        InstallCommandResponsePlayer(m_pfnPrevious);
        m_hLeader->Destroy();
        m_hLeader = Handle<GroupLeaderController>();
        for (auto& h : m_ahMember)
            h = Handle<GroupMemberController>();
        AIWorld::TearDown();
    }
    Handle<ControlledObject> Obj(int i) { return Handle<ControlledObject>(m_ahActor[i].Ptr()); }
    Handle<GroupMemberController> Join(int i)
    {
        Handle<GroupMemberController> member = BaseController::Construct<GroupMemberController>();
        member->Init(Obj(i), m_hLeader);
        return member;
    }
    // A lock-on on A targeting O. Its land point (10, 20) is reported only when bLand is set.
    Handle<FakeLockon> LockOn(bool bLand)
    {
        Handle<FakeLockon> lockon = BaseController::Construct<FakeLockon>();
        lockon->Init(m_ahActor[A], Handle<Entity>(m_ahActor[O].Ptr()));
        lockon->m_bLand = bLand;
        lockon->m_vLand = Vector3(10.0f, 20.0f, 0.0f);
        return lockon;
    }

    Handle<GroupLeaderController> m_hLeader;
    Handle<GroupMemberController> m_ahMember[2];
    CommandResponsePlayer m_pfnPrevious = nullptr;
};
}

// Each order as the members and the leader's responses see it, in order.
TEST_F(Party, OrdersReachTheMembersInTheirOrderOfEffects)
{
    enum Lock
    {
        NONE,
        ENTITY,
        LAND
    };
    // The parameter list that several orders share.
    const std::string kGotoO = " [100 O 1 -1 1000 6 true]";
    // Each case sends one order to C alone or to the whole group, optionally with a lock-on on the
    // entity O or on the land point. A case with an empty journal expects the order to do nothing
    // at all.
    const struct
    {
        int order;
        bool group;
        Lock lock;
        OrderLines seen;
    } cases[] = {
        {GroupLeaderController::ORDER_COME, false, NONE, {"C b0004", "response 7 A C -"}},
        {GroupLeaderController::ORDER_COME, true, NONE, {"C b0004", "B b0004", "response 8 A - -"}},
        {GroupLeaderController::ORDER_USE,
         false,
         ENTITY,
         {"lock-on ends", "response 9 A C O", "C b0004", "C b0007" + kGotoO}},
        {GroupLeaderController::ORDER_USE,
         true,
         ENTITY,
         {"lock-on ends", "C b0004", "C b0007" + kGotoO, "B b0004", "B b0007" + kGotoO, "response 10 A - O"}},
        {GroupLeaderController::ORDER_USE, false, NONE, {}},
        {GroupLeaderController::ORDER_GOTO,
         false,
         ENTITY,
         {"lock-on ends", "C b0004", "C b0006" + kGotoO, "response 1 A C O", "C b0012 [1 0]"}},
        {GroupLeaderController::ORDER_GOTO,
         true,
         LAND,
         {"lock-on ends", "C b0004", "C b0008 [100 (10 20) 1 -1 1000 6 true]", "response 3 A - - (10 20)",
          "C b0012 [1 0]", "B b0004", "B b0008 [100 (10 20) 1 -1 1000 6 true]", "response 3 A - - (10 20)",
          "B b0012 [1 0]"}},
        {GroupLeaderController::ORDER_GOTO,
         false,
         LAND,
         {"lock-on ends", "C b0004", "C b0008 [100 (10 20) 1 -1 1000 6 true]", "response 3 A C - (10 20)",
          "C b0012 [1 0]"}},
        {GroupLeaderController::ORDER_GOTO, true, NONE, {}},
        {GroupLeaderController::ORDER_HEAL, false, ENTITY, {"lock-on ends", "C b0004", "C b0019 [100 guid O]"}},
        {GroupLeaderController::ORDER_HEAL, true, ENTITY, {}},
        {GroupLeaderController::ORDER_THROW_SELF, false, NONE, {"C b0004", "C b0015 [100 guid A]", "response 13 A C -"}},
        {GroupLeaderController::ORDER_BOOST,
         false,
         NONE,
         {"C b0004", "C b0014 [100 guid A]", "response 22 A C -", "C b0012 [1 0]"}},
        {GroupLeaderController::ORDER_CATCH, false, NONE, {"C b0004", "C b0018 [100 guid A]", "C b0012 [1 0]"}},
        {GroupLeaderController::ORDER_CATCH, true, NONE, {}},
        {GroupLeaderController::ORDER_ESCAPE, false, ENTITY, {}},
        {GroupLeaderController::ORDER_PROTECT, true, ENTITY, {}},
        {GroupLeaderController::ORDER_ATTACK, false, ENTITY, {}},
        {42, false, ENTITY, {}},
    };
    // A fresh lock-on is made for each case that needs one.
    for (const auto& c : cases)
    {
        Handle<FakeLockon> lockon;
        if (c.lock != NONE)
            lockon = LockOn(c.lock == LAND);
        PartyJournal().clear();
        // A null member handle addresses the whole group.
        m_hLeader->SendCommand(c.group ? Handle<GroupMemberController>() : m_ahMember[0], c.order);
        EXPECT_EQ(PartyJournal(), c.seen) << "order " << c.order << (c.group ? " to the group" : " to C");
        // The lock-on ends exactly when the order used it.
        if (lockon.IsValid())
        {
            // The lock-on is gone from A exactly when the order produced any lines. An unused one
            // is destroyed here so the next case starts without it.
            EXPECT_EQ(m_ahActor[A]->GetController(CLASS_PLAYER_LOCKON_CONTROLLER).IsNull(), !c.seen.empty());
            lockon->Destroy();
        }
    }
}

TEST_F(Party, MembershipKeepsEachMemberOnce)
{
    DialogRecorder dialogs;
    EXPECT_EQ(m_hLeader->MemberCount(), 2);
    EXPECT_EQ(m_hLeader->GetMember(0), m_ahMember[0]);
    EXPECT_EQ(m_hLeader->GetMember(1), m_ahMember[1]);
    EXPECT_TRUE(m_hLeader->GetMember(2).IsNull());
    EXPECT_EQ(m_ahMember[1]->GetLeader(), Obj(A));
    EXPECT_EQ(m_hLeader->FindMember(Obj(B)), Handle<BaseController>(m_ahMember[1]));
    EXPECT_TRUE(m_hLeader->FindMember(Obj(O)).IsNull());

    // Adding a member already in the list fails. Adding a null handle fails as well and raises the
    // checked condition.
    EXPECT_FALSE(m_hLeader->AddMember(m_ahMember[0])); // the head of a list of two
    EXPECT_FALSE(m_hLeader->AddMember(Handle<GroupMemberController>()));
    EXPECT_TRUE(dialogs.Saw("item->m_hMember.IsValid()"));
    EXPECT_EQ(m_hLeader->MemberCount(), 2);

    // A member that goes leaves the group; one not in it cannot be taken out.
    m_ahMember[0]->Destroy();
    // Destroying a member removes it from the leader's list, and B moves to index 0.
    EXPECT_EQ(m_hLeader->MemberCount(), 1);
    EXPECT_EQ(m_hLeader->GetMember(0), m_ahMember[1]);
    // Removing the destroyed member again fails, and its leader reads null.
    EXPECT_FALSE(m_hLeader->RemoveMember(m_ahMember[0]));
    EXPECT_TRUE(m_ahMember[0]->GetLeader().IsNull());
}

// A, B, C follow and take 0, 1, 2; B leaves and C closes the gap; D takes the freed top slot.
TEST_F(Party, FollowSlotsCloseTheirGaps)
{
    // c joins with O and d with A, the leader's own actor, simply as extra members.
    Handle<GroupMemberController> a = m_ahMember[0], b = m_ahMember[1], c = Join(O), d = Join(A);
    for (const auto& m : {a, b, c})
        m->SetFollowLeader(true);
    // Slots are handed out in the order SetFollowLeader(true) is called.
    EXPECT_EQ(a->m_iFollowOffsetSlot, 0);
    EXPECT_EQ(b->m_iFollowOffsetSlot, 1);
    EXPECT_EQ(c->m_iFollowOffsetSlot, 2);
    b->SetFollowLeader(false);
    b->SetFollowLeader(false); // no change: nothing moves
    EXPECT_EQ(a->m_iFollowOffsetSlot, 0);
    EXPECT_EQ(c->m_iFollowOffsetSlot, 1);
    // b still holds slot 1, now also held by c, because only the members still following are
    // renumbered.
    EXPECT_EQ(b->m_iFollowOffsetSlot, 1); // its own slot stays
    d->SetFollowLeader(true);
    // d takes 2, the next slot after the two members still following.
    EXPECT_EQ(d->m_iFollowOffsetSlot, 2);
}

TEST_F(Party, ADisbandedPartyLeavesNoMembers)
{
    Handle<GroupMemberController> third = Join(O);
    // Destroying the leader destroys every member and clears each member's owner. The leader's
    // list pointer becomes null and its count 0.
    m_hLeader->Destroy();
    for (const auto& m : {m_ahMember[0], m_ahMember[1], third})
    {
        EXPECT_TRUE(m->IsDestroyed());
        EXPECT_TRUE(m->m_hOwner.IsNull());
    }
    EXPECT_EQ(m_hLeader->m_pMembers, nullptr);
    EXPECT_EQ(m_hLeader->MemberCount(), 0);
}

// 0x8000B relays its message to every member.
TEST_F(Party, TheLeaderRelaysAMessageToTheGroup)
{
    // The relayed message is handed over as the parameter. Only the members' logs journal it, in
    // list order.
    auto* pRelayed = new VarMessage;
    pRelayed->m_nID = 0xB0004;
    m_ahActor[A]->MessageSend(Handle<ControlledObject>(), GroupLeaderController::MSG_RELAY_TO_GROUP, pRelayed, false);
    EXPECT_EQ(PartyJournal(), (OrderLines{"C b0004", "B b0004"}));
}

namespace
{
// Writes the members' records, the leader's, and a tail tag into one chunk, then reads them back
// in the same order into new controllers.
class PartyRecord : public Party
{
protected:
    // The members' records, then the leader's.
    Bytes Write(GroupLeaderController& leader)
    {
        return WriteGameChunk([&](Archive& ar) {
            for (auto& m : m_ahMember)
                m->Serialize(ar);
            leader.Serialize(ar);
            // The tag written last lets Read confirm that the reader ended exactly where the
            // writer stopped.
            u32 tail = kNextTag;
            ar.Serialize(tail);
        });
    }
    // Reads into new controllers; true when the archive closed and the record was read exactly.
    bool Read(const Bytes& bytes)
    {
        for (auto& m : m_ahRead)
            m = BaseController::Construct<GroupMemberController>();
        m_hRead = BaseController::Construct<GroupLeaderController>();
        u32 tail = 0;
        MemoryReader reader(bytes);
        // If the chunk does not open, nothing is read and the result is false.
        if (!reader.Open(0, kGame, kTestVersions))
            return false;
        for (auto& m : m_ahRead)
            m->Serialize(*reader);
        m_hRead->Serialize(*reader);
        reader->Serialize(tail);
        const bool bClosed = reader->Close();
        // The handles are bound as the chunk closes; the leader then checks its list.
        m_hRead->Fixup(*reader);
        return bClosed && tail == kNextTag;
    }
    void SetUp() override
    {
        Party::SetUp();
        // Fixed, distinct GUIDs for the two members and the leader, set before any record is
        // written.
        for (int i = 0; i < 2; ++i)
            m_ahMember[i]->m_GUID.Set(0xB2000 + u32(i), 0, 0, 0);
        m_hLeader->m_GUID.Set(0xB2100, 0, 0, 0);
    }
    void TearDown() override
    {
        // Members and leader hold each other until destroyed.
        m_hRead->Destroy();
        // The read leader is destroyed before its members.
        for (auto& m : m_ahRead)
        {
            m->Destroy();
            m = Handle<GroupMemberController>();
        }
        m_hRead = Handle<GroupLeaderController>();
        Party::TearDown();
    }

    Handle<GroupMemberController> m_ahRead[2];
    Handle<GroupLeaderController> m_hRead;
};
}

TEST_F(PartyRecord, RoundTrip)
{
    // Values of -7 and 300 need more than one unsigned byte.
    m_ahMember[0]->m_iImportance = -7;
    m_ahMember[1]->m_iImportance = 300;
    ASSERT_TRUE(Read(Write(*m_hLeader)));
    EXPECT_EQ(m_hRead->MemberCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(m_hRead->GetMember(i), m_ahRead[i]);
        EXPECT_EQ(m_ahRead[i]->m_hGroup, m_hRead);
        EXPECT_EQ(m_ahRead[i]->m_iImportance, m_ahMember[i]->m_iImportance);
        // The follow slot and following flag come back as -1 and 0, not read from the record.
        EXPECT_EQ(m_ahRead[i]->m_iFollowOffsetSlot, -1);
        EXPECT_EQ(m_ahRead[i]->m_bFollowingLeader, 0);
    }
}

// A list naming a member twice keeps it once, reported; a gone member stays a null entry that
// every walk skips.
TEST_F(PartyRecord, ARepeatedMemberIsKeptOnce)
{
    DialogRecorder dialogs;
    // A second leader with the real leader's GUID, whose list is built by hand.
    Handle<GroupLeaderController> forged = BaseController::Construct<GroupLeaderController>();
    forged->m_GUID.Set(0xB2100, 0, 0, 0);
    // The list is B, C, B, null, B. After reading, the repeats of B are dropped while C and the
    // null entry stay, giving three entries.
    for (const auto& m : {m_ahMember[1], m_ahMember[0], m_ahMember[1], Handle<GroupMemberController>(), m_ahMember[1]})
    {
        auto* pItem = new GroupMemberListItem;
        pItem->m_hMember = m;
        forged->AddMember(pItem, false);
    }
    ASSERT_TRUE(Read(Write(*forged)));
    EXPECT_TRUE(dialogs.Saw("GroupLeaderController: a member listed twice is kept once"));
    ASSERT_EQ(m_hRead->MemberCount(), 3);
    EXPECT_EQ(m_hRead->GetMember(0), m_ahRead[1]);
    EXPECT_EQ(m_hRead->GetMember(1), m_ahRead[0]);
    EXPECT_TRUE(m_hRead->GetMember(2).IsNull());
    // A group order sent with a null entry in the list must still run.
    m_hRead->SendCommand(Handle<GroupMemberController>(), GroupLeaderController::ORDER_COME);
}

// A count the bytes cannot hold fails the record, reported, and leaves an empty list.
TEST_F(PartyRecord, ACountBeyondTheBytesFails)
{
    DialogRecorder dialogs;
    const Bytes bytes = WriteGameChunk([&](Archive& ar) {
        for (auto& m : m_ahMember)
            m->Serialize(ar);
        // Only the base part of the leader is written, followed by a hand-written count of 1000
        // with no entries behind it.
        m_hLeader->BaseController::Serialize(ar);
        u32 count = 1000;
        ar.Serialize(count);
        u32 tail = kNextTag;
        ar.Serialize(tail);
    });
    // Read fails, something is reported, and the read leader's list stays empty.
    EXPECT_FALSE(Read(bytes));
    EXPECT_FALSE(DialogRecorder::Texts().empty());
    EXPECT_EQ(m_hRead->MemberCount(), 0);
}

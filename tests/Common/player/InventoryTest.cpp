/*
 * Tests the inventory links that let one object carry another. Attaching gives the carried object
 * a child-side controller and its carrier a parent-side controller, sets the HAS_PARENT and
 * HAS_CHILDREN flags, and sends the carrier a message on each attach and leave. A leave always
 * follows the child's CaptureCentrePose. The tests cover re-attaching, refused parents, child
 * order and lookup, queries by message, repair of half links with ValidateAttach, destruction,
 * dropping by message, update order, serialization and a flag left without its controller.
 */
#include <gtest/gtest.h>

#include "Common/actor/Actor.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"
#include "Common/player/InventoryControllers.h"
#include "tests/Common/object/SceneTestSupport.h"
#include "tests/Common/object/VarTestSupport.h"

namespace
{
class InventoryTest : public SceneObjectTest
{
protected:
    // The messages of the inventory group that the boxes saw, in order.
    static Lines Notices()
    {
        // The substring ".Msg 1002" keeps every message whose id starts with those digits, such as
        // the attach (10024) and leave (10025) notices seen below, together with the
        // CaptureCentrePose that comes before each leave.
        Lines lines;
        for (const std::string& line : Journal())
            if (line.find(".Msg 1002") != std::string::npos || line.find(".CaptureCentrePose") != std::string::npos)
                lines.push_back(line);
        return lines;
    }
    static void Attach(Box* child, Box* parent) { child->AttachMe(Handle<ControlledObject>(parent), -1, nullptr); }
    // Walks the object's controller chain through m_hNext. IsA adds 0 or 1 per controller, so a
    // duplicated parent-side link would count 2.
    static int ParentLinks(const ControlledObject* o)
    {
        int n = 0;
        for (BaseController* c = o->mControllers.Ptr(); c; c = c->m_hNext.Ptr())
            n += c->IsA(CLASSOF(InventoryParentController));
        return n;
    }
    static std::string Ask(ControlledObject* o, u32 id, Var* param)
    {
        // The reply is allocated by the receiver and owned here, so it is deleted after being
        // turned into text; with no reply the text is empty.
        Var* result = nullptr;
        // An empty handle as sender.
        o->MessageSend(Handle<ControlledObject>(), id, param, result, false);
        std::string text = result ? LogText(*result) : "";
        delete result;
        return text;
    }
};

constexpr u16 kHasChildren = ControlledObject::HAS_CHILDREN;
constexpr u16 kHasParent = ControlledObject::HAS_PARENT;
}

TEST_F(InventoryTest, AttachAndDetachSequences)
{
    Box* first = MakeBox("first");
    Box* second = MakeBox("second");
    Box* item = MakeBox("item");
    Attach(item, first);
    EXPECT_EQ(Notices(), Lines{"first.Msg 10024"});
    EXPECT_TRUE(first->mFlags.TestFlag(kHasChildren));
    EXPECT_TRUE(item->mFlags.TestFlag(kHasParent));
    EXPECT_EQ(item->GetParent().Ptr(), first);
    EXPECT_EQ(first->GetChild(0).Ptr(), item);

    // To another parent: the old one is told first and carries nothing any more.
    Journal().clear();
    // Moving to a second parent: the child captures its centre pose, the old parent hears the
    // leave, then the new one hears the attach.
    Attach(item, second);
    EXPECT_EQ(Notices(), (Lines{"item.CaptureCentrePose", "first.Msg 10025", "second.Msg 10024"}));
    EXPECT_FALSE(first->mFlags.TestFlag(kHasChildren));
    EXPECT_EQ(ParentLinks(first), 0);

    // To the same parent again: one link, the leave before the new attach.
    Journal().clear();
    // Re-attaching to the same parent still sends a leave before the attach, and ParentLinks stays
    // at 1.
    Attach(item, second);
    EXPECT_EQ(Notices(), (Lines{"item.CaptureCentrePose", "second.Msg 10025", "second.Msg 10024"}));
    EXPECT_EQ(ParentLinks(second), 1);

    Journal().clear();
    item->UnAttachMe();
    EXPECT_EQ(Notices(), (Lines{"item.CaptureCentrePose", "second.Msg 10025"}));
    EXPECT_FALSE(item->mFlags.TestFlag(kHasParent));
    EXPECT_TRUE(item->GetParent().IsNull());
    // Leaving removes the child-side controller, so a plain box has none left.
    EXPECT_EQ(item->NumControllers(), 0);
    item->UnAttachMe(); // no parent: nothing
    // The journal was not cleared, so the count 2 shows the second call sent nothing.
    EXPECT_EQ(Notices().size(), 2u);
}

TEST_F(InventoryTest, NullOrSelfParentsAndCyclesAreRefused)
{
    Box* a = MakeBox("a");
    Box* b = MakeBox("b");
    Box* c = MakeBox("c");
    // A null parent and a itself as parent are both refused, so a stays free and b can hang from
    // it.
    a->AttachMe(Handle<ControlledObject>(), 0, nullptr);
    a->AttachMe(Handle<ControlledObject>(a), 0, nullptr);
    Attach(b, a);
    Attach(c, b);
    Journal().clear();
    // c hangs from b, which hangs from a, so attaching a under c would close a loop. It is
    // reported, no notice is sent, and c keeps its one link to b.
    Attach(a, c); // a carries c through b
    EXPECT_EQ(TakeReports(), Lines{"ControlledObject::AttachMe() the parent is carried by this object"});
    EXPECT_TRUE(Notices().empty());
    EXPECT_FALSE(a->mFlags.TestFlag(kHasParent));
    EXPECT_EQ(c->NumControllers(), 1);
    EXPECT_EQ(c->GetParent().Ptr(), b);
}

TEST_F(InventoryTest, ChildrenAndTheTreeBelow)
{
    Box* carrier = MakeBox("carrier");
    Box* a = MakeBox("a");
    Box* b = MakeBox("b");
    Box* grandchild = MakeBox("grandchild");
    Attach(a, carrier);
    Attach(b, carrier);
    Attach(grandchild, b);
    // GetChild counts from the newest child. Indices past the end or below zero give a null
    // handle.
    EXPECT_EQ(carrier->GetChild(0).Ptr(), b); // the latest attached first
    EXPECT_EQ(carrier->GetChild(1).Ptr(), a);
    EXPECT_TRUE(carrier->GetChild(2).IsNull());
    EXPECT_TRUE(carrier->GetChild(-1).IsNull());
    // FindChild searches the whole tree below, so the grandchild is found through b.
    EXPECT_EQ(carrier->FindChild(grandchild->m_GUID).Ptr(), grandchild);
    EXPECT_TRUE(carrier->FindChild(carrier->m_GUID).IsNull()); // the object itself is not compared
    // Message 0x10026 answers the number of direct children, 2 here, not counting the grandchild.
    EXPECT_EQ(Ask(carrier, 0x10026, nullptr), "Var Int 2");

    b->UnAttachMe();
    EXPECT_TRUE(carrier->mFlags.TestFlag(kHasChildren));
    EXPECT_EQ(Ask(carrier, 0x10026, nullptr), "Var Int 1");
    // With b gone, the grandchild still hangs from b and is no longer under the carrier.
    EXPECT_TRUE(carrier->FindChild(grandchild->m_GUID).IsNull());
    a->UnAttachMe();
    EXPECT_FALSE(carrier->mFlags.TestFlag(kHasChildren));
    EXPECT_EQ(Ask(carrier, 0x10026, nullptr), "Var Int 0");
}

TEST_F(InventoryTest, AQueryNamesTheCarrierAndTheCarriedByGuid)
{
    TestScene* scene = MakeScene();
    Box* carrier = MakeBox("carrier");
    Box* item = MakeBox("item");
    Box* asker = MakeBox("asker");
    for (Box* b : {carrier, item, asker})
        b->AddToScene(Handle<SceneBase>(scene), 0);
    auto guid = [](Box* b) {
        VarGUID* g = new VarGUID;
        g->m_GUID = b->m_GUID;
        return g;
    };
    // Message 0x10016 takes an array of two GUIDs and answers true only when the first object
    // carries the second. Swapping them gives false.
    EXPECT_EQ(Ask(asker, 0x10016, MakeArray({guid(carrier), guid(item)})), "Var Bool false");
    Attach(item, carrier);
    EXPECT_EQ(Ask(asker, 0x10016, MakeArray({guid(carrier), guid(item)})), "Var Bool true");
    EXPECT_EQ(Ask(asker, 0x10016, MakeArray({guid(item), guid(carrier)})), "Var Bool false");
}

TEST_F(InventoryTest, SearchesEndOnCyclesFromData)
{
    Box* a = MakeBox("a");
    Box* b = MakeBox("b");
    // Parent-side links in both directions, as a bad level could hold them.
    for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}})
    {
        // Init makes only the parent-side half, so a and b each list the other as a child with no
        // child controller behind it.
        Handle<BaseController> link = BaseController::Create(CLASS_INVENTORY_PARENT_CONTROLLER);
        static_cast<InventoryParentController*>(link.Ptr())->Init(Handle<ControlledObject>(from),
                                                                  Handle<ControlledObject>(to));
    }
    VEK_GUID nobody;
    nobody.Set(9, 9, 9, 9);
    // A GUID found nowhere makes the search end with null instead of going round the a–b loop.
    EXPECT_TRUE(a->FindChild(nobody).IsNull());
    EXPECT_EQ(a->FindChild(b->m_GUID).Ptr(), b);
    // Neither side links back with a child controller: both half links go.
    a->ValidateAttach();
    b->ValidateAttach();
    EXPECT_EQ(a->NumControllers() + b->NumControllers(), 0);
    EXPECT_FALSE(a->mFlags.TestFlag(kHasChildren));
}

TEST_F(InventoryTest, RepairAfterReadingDropsHalfLinks)
{
    Box* parent = MakeBox("parent");
    Box* child = MakeBox("child");
    Box* other = MakeBox("other");
    Attach(child, parent);
    Attach(other, parent);
    // The parent's controller for the child went by other means (as when it was not saved), and
    // the stored flags are not to be trusted.
    Handle<ControlledObject> childSide(child);
    // The parent carries only, so each of its controllers is a parent-side link and the cast
    // holds.
    for (BaseController* c = parent->mControllers.Ptr(); c; c = c->m_hNext.Ptr())
        if (static_cast<InventoryParentController*>(c)->GetChild() == childSide)
        {
            c->Destroy();
            break;
        }
    parent->mFlags.ClearFlags(kHasChildren);
    other->mFlags.ClearFlags(kHasParent);
    // The child loses its half link and HAS_PARENT. The parent's HAS_CHILDREN and other's
    // HAS_PARENT are set again from the link that is still whole.
    for (Box* b : {child, parent, other})
        b->ValidateAttach();
    EXPECT_FALSE(child->mFlags.TestFlag(kHasParent));
    EXPECT_EQ(child->NumControllers(), 0);
    EXPECT_TRUE(parent->mFlags.TestFlag(kHasChildren));
    EXPECT_TRUE(other->mFlags.TestFlag(kHasParent));
    EXPECT_EQ(ParentLinks(parent), 1);
}

TEST_F(InventoryTest, DestroyingAnObjectLetsGoOfEveryPartner)
{
    Box* parent = MakeBox("parent");
    Box* middle = MakeBox("middle");
    Box* a = MakeBox("a");
    Box* b = MakeBox("b");
    Attach(middle, parent);
    Attach(a, middle);
    Attach(b, middle);
    Journal().clear();
    middle->Destroy();
    EXPECT_FALSE(parent->mFlags.TestFlag(kHasChildren));
    EXPECT_EQ(parent->NumControllers(), 0);
    for (Box* child : {a, b})
    {
        EXPECT_FALSE(child->mFlags.TestFlag(kHasParent));
        EXPECT_EQ(child->NumControllers(), 0);
    }
    // The destroyed object first leaves its own parent, then lets go of its children newest first
    // (b, then a). Each child captures its centre pose before middle hears the leave.
    EXPECT_EQ(Notices(), (Lines{"middle.CaptureCentrePose", "parent.Msg 10025", "b.CaptureCentrePose",
                                "middle.Msg 10025", "a.CaptureCentrePose", "middle.Msg 10025"}));
}

TEST_F(InventoryTest, DroppingChildrenByMessage)
{
    Box* carrier = MakeBox("carrier");
    Box* crate = MakeBox("crate");
    Handle<BaseObject> actor = BaseObject::Create(CLASS_ACTOR);
    ASSERT_TRUE(actor.IsValid());
    Attach(crate, carrier);
    actor->AttachMe(Handle<ControlledObject>(carrier), -1, nullptr);
    Box* other = MakeBox("other");
    Attach(other, carrier);

    // Message 0x1001E drops only the actor child. The boxes keep their order, newest first.
    Ask(carrier, 0x1001E, nullptr); // only the actor leaves
    EXPECT_FALSE(actor->mFlags.TestFlag(kHasParent));
    EXPECT_EQ(carrier->GetChild(0).Ptr(), other);
    EXPECT_EQ(carrier->GetChild(1).Ptr(), crate);
    // Message 0x1001D drops every child and clears HAS_CHILDREN.
    Ask(carrier, 0x1001D, nullptr);
    EXPECT_FALSE(carrier->mFlags.TestFlag(kHasChildren));
    EXPECT_FALSE(crate->mFlags.TestFlag(kHasParent));
    EXPECT_FALSE(other->mFlags.TestFlag(kHasParent));

    Attach(crate, carrier);
    // Sent to the child, message 0x1001C makes the child leave its carrier.
    Ask(crate, 0x1001C, nullptr);
    EXPECT_FALSE(crate->mFlags.TestFlag(kHasParent));
    actor->Destroy();
}

TEST_F(InventoryTest, ACarrierWithoutBonesLeavesTheChildWhereItIsButIsUpdatedFirst)
{
    Box* parent = MakeBox("parent", Vector3(10, 0, 0));
    Box* child = MakeBox("child", Vector3(12, 1, 0));
    const Pose onTop(Vector3(0, 0, 3), Quat::I);
    // The box has no bones, so neither bone 2 nor the pose moves the child. Worked: it stays at
    // (12, 1, 0) although the parent moves to (20, 0, 0).
    child->AttachMe(Handle<ControlledObject>(parent), 2, &onTop);
    parent->SetPosition(Vector3(20, 0, 0));
    child->mFlags.SetFlags(ControlledObject::UPDATE_PENDING);
    parent->mFlags.SetFlags(ControlledObject::UPDATE_PENDING);
    // Updating a child with its parent still pending updates the parent first, which clears the
    // parent's UPDATE_PENDING.
    child->Update(0.1f);
    EXPECT_FALSE(parent->mFlags.TestFlag(ControlledObject::UPDATE_PENDING));
    EXPECT_EQ(XYZ(child->GetPosition()), XYZ(Vector3(12, 1, 0)));
}

TEST_F(InventoryTest, LinksRoundTripWithTheirControllers)
{
    Box* parent = MakeBox("parent");
    Box* child = MakeBox("child", Vector3(1, 2, 3));
    Attach(child, parent);
    InventoryChildController* icc =
        static_cast<InventoryChildController*>(child->GetControllerIsA(CLASSOF(InventoryChildController)).Ptr());
    icc->m_nBone = 4;
    icc->m_OffsetPose.Pos = Vector3(1, 2, 3);
    // The parent is written just before the controller, so on reading the controller's parent
    // handle comes back as reread, the object read in its place.
    const Bytes bytes = WriteGameChunk([&](Archive& ar) {
        parent->Serialize(ar);
        icc->Serialize(ar);
    });
    Box* reread = MakeBox("reread");
    Handle<BaseController> back = BaseController::Create(CLASS_INVENTORY_CHILD_CONTROLLER);
    ASSERT_TRUE(ReadGameChunk(bytes, [&](Archive& ar) {
        reread->Serialize(ar);
        back->Serialize(ar);
    }));
    InventoryChildController* read = static_cast<InventoryChildController*>(back.Ptr());
    EXPECT_EQ(read->GetParent().Ptr(), reread);
    EXPECT_EQ(read->m_nBone, 4);
    EXPECT_EQ(XYZ(read->m_OffsetPose.Pos), XYZ(Vector3(1, 2, 3)));
    read->Destroy();
}

TEST_F(InventoryTest, AParentFlagWithoutItsControllerIsReported)
{
    Box* orphan = MakeBox("orphan");
    orphan->mFlags.SetFlags(kHasParent);
    EXPECT_TRUE(orphan->GetParent().IsNull());
    // GetParent finds no child controller behind the flag, reports "hICC.IsValid()" and answers
    // null.
    EXPECT_EQ(TakeReports(), Lines{"hICC.IsValid()"});
    // UnAttachMe reports the lone flag and clears it.
    orphan->UnAttachMe();
    EXPECT_EQ(TakeReports(), Lines{"ControlledObject::UnAttachMe() HAS_PARENT flag set but no controller found!"});
    EXPECT_FALSE(orphan->mFlags.TestFlag(kHasParent));
}

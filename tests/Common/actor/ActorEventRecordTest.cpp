// The records of the actor's events: whole chains written and read back through the events' own
// Serialize (with everything an action owns), damaged chains refused cleanly, and chains far
// longer than any call stack read and freed one event at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorCapturedPose.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/ActorEventData.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/AnimStateContext.h"
#include "Common/effects/CollisionEffects.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/ByteWriter.h"

namespace
{
// The class ID that ends a chain. The hand-made records end their run of heads with it, and a null
// action pointer is written as it alone.
constexpr u32 kNone = ActorEventClassID::kNone;

// A transition carrying one of everything, followed by a cutback.
ActorEventAction* FullChain()
{
    // The head of the chain, with every field and owned part given a value the read-back test can
    // tell from the creation values.
    auto* t = new ActorEventActionTransition;
    t->Init(2, 0.5f, 0.75f, 0.1f, 0.2f);
    t->m_dwTag = 11;
    t->m_fElapsed = 0.25f;
    t->m_ActionFlags = Flags8(3);
    t->m_nState = ActorEventAction::STATE_STARTED;
    t->m_ToPose.SetWorld(Pose(Vector3(1.0f, 2.0f, 3.0f), Quat(0.0f, 0.0f, 0.6f, 0.8f)));
    t->m_iAnchorEvent = 4;
    t->m_qToDirection = Quat(0.0f, 0.0f, 0.8f, 0.6f);
    t->m_vVelocity = Vector3(0.0f, -100.0f, 0.0f);
    t->m_MapZone = InputMapZone(1, -2);

    // Four pending motions linked in the order ballistic, displace, lean, swim. They read back as
    // the class sequence 300, 303, 302, 301.
    auto* ballistic = new ActorEventMotionBallistic;
    ballistic->m_vVelocity = Vector3(0.0f, 3.0f, 400.0f);
    ballistic->m_MotionFlags = Flags8(ActorEventMotion::ATTACH_AT_START | ActorEventMotion::DETACH_AT_START);
    auto* displace = new ActorEventMotionDisplace;
    // Two displace stages, so the stage count and each stage's duration go through the record.
    EXPECT_TRUE(displace->m_aStages.Resize(2));
    displace->m_aStages[0] = {Vector3(1.0f, 0.0f, 0.0f), 2.0f};
    displace->m_aStages[1] = {Vector3(0.0f, 1.0f, 0.0f), 1.0f};
    auto* lean = new ActorEventMotionLean;
    lean->m_qLean = Quat(0.6f, 0.0f, 0.0f, 0.8f);
    auto* swim = new ActorEventMotionSwim;
    swim->m_nGear = 2;
    swim->m_fRoll = 0.5f;
    t->m_pPendingMotion = ballistic;
    ballistic->m_pNext = displace;
    displace->m_pNext = lean;
    lean->m_pNext = swim;

    // Four data events in one chain: a float item, a Vector3 tuple item, a handle item left at its
    // default (null), and one with no item.
    ActorEventData* data[4] = {new ActorEventData, new ActorEventData, new ActorEventData, new ActorEventData};
    data[0]->Init(ActorEventData::DATA_ID_TARGET_SPEED);
    static_cast<AEDataFloat*>(data[0]->m_pAEData)->m_fValue = 1.25f;
    data[1]->Init(ActorEventData::DATA_ID_CAE_VELOCITY);
    static_cast<AEDataTupleVector3*>(data[1]->m_pAEData)->m_Value.SetWorld(Vector3(5.0f, 6.0f, 7.0f));
    data[2]->Init(ActorEventData::DATA_ID_NOMINATED);
    data[3]->m_dwDataID = 2; // a kind that carries no item
    t->m_pPendingData = data[0];
    for (int i = 0; i < 3; ++i)
        data[i]->m_pNext = data[i + 1];

    // The first anchor is made with anchor 1 and event 3, and the second with anchor 2. The
    // read-back checks m_iEvent == 3 and m_iAnchor == 2.
    t->m_pNextAnchor = new ActorAnchor(1, 3);
    t->m_pNextAnchor->m_Pos.SetWorld(Vector3(10.0f, 0.0f, 0.0f));
    EXPECT_TRUE(t->m_pNextAnchor->m_aLayers.Resize(2));
    // The collision effects get one null handle, so the read-back expects exactly one effect.
    t->m_pNextAnchor->m_pCollisionEffects = new CollisionEffects;
    t->m_pNextAnchor->m_pCollisionEffects->Add(Handle<BaseObject>());
    t->m_pNextAnchor->m_pNext = new ActorAnchor(2, -1);

    t->m_pCapturedPose = new ActorCapturedPose;
    EXPECT_TRUE(t->m_pCapturedPose->AllocatePoses(2));
    t->m_pCapturedPose->m_pPoses[0] = Pose(Vector3(1.0f, 1.0f, 1.0f), Quat::I);
    t->m_pCapturedPose->m_pPoses[1] = Pose::I;
    // Only the from-context is set. m_pToASC stays null, so the record must carry a null context
    // inside a transition too.
    t->m_pFromASC = new AnimStateContext;
    t->m_pFromASC->Init(3, true, 1, -0.5f);
    t->m_pFromASC->CreateAC(AnimContext{0.3f, 1, Flags16(AnimContext::Mirrored)});

    // The cutback is the second and last action: it is the transition's m_pNext and has no m_pNext
    // of its own.
    auto* cutback = new ActorEventActionCutback;
    cutback->Init(2, 1.0f, 0.2f, 0.0f, 0.0f);
    cutback->m_fRate = 2.0f;
    cutback->m_fAnimTime = 0.9f;
    t->m_pNext = cutback;
    return t;
}

Bytes Write(ActorEventAction* chain)
{
    // SerializePtr is given the head only, so the whole chain and everything each action owns go
    // through that one call.
    return WriteGameChunk([&](Archive& ar) { ActorEventAction::SerializePtr(chain, ar); });
}

// A chunk holding the hand-made body, read as an action (or motion, data, any) chain.
template <class T>
bool Read(const Bytes& body, T*& out)
{
    // The hand-made body is wrapped in a game chunk of the first test version, so the same reader
    // path as a real save is used.
    const Bytes bytes = ByteWriter().Chunk(kGame, kTestVersions[0], body).bytes;
    return ReadGameChunk(bytes, [&](Archive& ar) { T::SerializePtr(out, ar); });
}

// An event's class ID and first part: tag 0, start time 0, animation -1.
ByteWriter& Head(ByteWriter& w, u32 id)
{
    // Writes the class ID, tag 0, start time 0.0 and 0xFFFFFFFF for the animation, which is read
    // back as -1.
    return w.U32(id).U32(0).F32(0.0f).U32(0xFFFFFFFF);
}
// A motion's part of the record, after its elapsed and reserved times.
ByteWriter& MotionPart(ByteWriter& w)
{
    // The motion-specific fields that follow a motion's shared head, given as fixed filler values.
    return w.F32(0.0f).F32(0.0f).U8(1).U8(0).F32(0.0f).U32(0).F32(0.0f);
}
} // namespace

// The chain written and read back is the same chain, byte for byte when written again, with
// everything the transition owns.
TEST(ActorEventRecord, AChainOfActionsReadsBackWhole)
{
    // Records every report raised while it lives; Quiet() at the end requires none during write,
    // read or rewrite.
    DialogRecorder dialogs;
    ActorEventAction* chain = FullChain();
    const Bytes bytes = Write(chain);
    ActorEventAction* read = nullptr;
    ASSERT_TRUE(ReadGameChunk(bytes, [&](Archive& ar) { ActorEventAction::SerializePtr(read, ar); }));
    ASSERT_NE(read, nullptr);
    // Writing the read chain again must give the same bytes, so nothing is lost, reordered or
    // defaulted on the way.
    EXPECT_EQ(Write(read), bytes);
    EXPECT_TRUE(dialogs.Quiet());

    ASSERT_EQ(read->GetClass(), ActorEventClassID::kTransition);
    auto& t = static_cast<ActorEventActionTransition&>(*read);
    EXPECT_EQ(t.m_dwTag, 11u);
    EXPECT_EQ(t.m_iAnim, 2);
    EXPECT_EQ(t.m_fStartTime, 0.5f);
    EXPECT_EQ(t.m_fElapsed, 0.25f);
    EXPECT_EQ(t.m_fExtraTimeB, 0.2f);
    EXPECT_EQ(t.m_ToPose.m_World.Pos.z, 3.0f);
    EXPECT_EQ(t.m_MapZone.m_iZone, -2);
    ASSERT_NE(t.m_pPendingMotion, nullptr);
    std::vector<u32> motions;
    for (ActorEventMotion* m = t.m_pPendingMotion; m; m = m->NextMotion())
        motions.push_back(m->GetClass());
    EXPECT_EQ(motions, (std::vector<u32>{300, 303, 302, 301}));
    // The search starts at the second motion, the displace, and finds that event itself.
    EXPECT_EQ(t.m_pPendingMotion->NextMotion()->FindFirstMotion(303, 0xFFFFFFFF)->GetClass(), 303u);
    const auto& displace = static_cast<ActorEventMotionDisplace&>(*t.m_pPendingMotion->NextMotion());
    ASSERT_EQ(displace.m_aStages.Count(), 2);
    EXPECT_EQ(displace.m_aStages[1].m_fDuration, 1.0f);
    ASSERT_NE(t.m_pPendingData, nullptr);
    // The data IDs 9, 1 and 11 look up the three items FullChain set: the float speed, the Vector3
    // velocity and the null nominated handle.
    EXPECT_EQ(static_cast<AEDataFloat*>(GetAEData(t.m_pPendingData, 9))->m_fValue, 1.25f);
    EXPECT_EQ(static_cast<AEDataTupleVector3*>(GetAEData(t.m_pPendingData, 1))->m_Value.m_vWorld.y, 6.0f);
    EXPECT_TRUE(static_cast<AEDataHandle*>(GetAEData(t.m_pPendingData, 11))->m_hObject.IsNull());
    // The data event of kind 2 is found by its ID and must have come back without an item.
    ActorEventData* noItem = t.m_pPendingData->FindFirstData(2);
    ASSERT_NE(noItem, nullptr);
    EXPECT_EQ(noItem->m_pAEData, nullptr);
    ASSERT_NE(t.m_pNextAnchor, nullptr);
    EXPECT_EQ(t.m_pNextAnchor->m_iEvent, 3);
    EXPECT_EQ(t.m_pNextAnchor->m_aLayers.Count(), 2);
    ASSERT_NE(t.m_pNextAnchor->m_pCollisionEffects, nullptr);
    EXPECT_EQ(t.m_pNextAnchor->m_pCollisionEffects->m_aEffects.Count(), 1);
    ASSERT_NE(t.m_pNextAnchor->m_pNext, nullptr);
    EXPECT_EQ(t.m_pNextAnchor->m_pNext->m_iAnchor, 2);
    ASSERT_NE(t.m_pCapturedPose, nullptr);
    EXPECT_EQ(t.m_pCapturedPose->m_nBones, 2);
    ASSERT_NE(t.m_pFromASC, nullptr);
    EXPECT_EQ(t.m_pFromASC->m_iState, 3);
    EXPECT_EQ(t.m_pFromASC->m_afBlend[1], -0.5f);
    ASSERT_NE(t.m_pFromASC->m_pAC, nullptr);
    EXPECT_EQ(t.m_pFromASC->m_pAC->mTime, 0.3f);
    EXPECT_EQ(t.m_pToASC, nullptr);
    ASSERT_NE(t.NextAction(), nullptr);
    EXPECT_EQ(t.NextAction()->GetClass(), ActorEventClassID::kCutback);
    EXPECT_EQ(static_cast<ActorEventActionCutback*>(t.NextAction())->m_fAnimTime, 0.9f);
    EXPECT_EQ(t.NextAction()->m_pNext, nullptr);
    // Deleting each head is expected to free the whole chain and what the actions own, or the
    // sanitizer reports a leak.
    delete read;
    delete chain;
}

// What a null pointer, a null state context and an empty capture store.
TEST(ActorEventRecord, EmptyPartsStoreTheirSmallestForm)
{
    ActorEventAction* none = nullptr;
    AnimStateContext* noContext = nullptr;
    auto* emptyCapture = new ActorCapturedPose;
    // A headerless archive at version 0, so the bytes are exactly the three pointers' smallest
    // forms.
    const Bytes bytes = WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) {
        ActorEventAction::SerializePtr(none, ar);
        AnimStateContext::SerializePtr(noContext, ar);
        ActorCapturedPose::SerializePtr(emptyCapture, ar);
    });
    // A null action is kNone alone, a null context one zero byte, and an empty capture a present
    // byte 1 followed by a pose count of 0.
    EXPECT_EQ(bytes, ByteWriter().U32(kNone).U8(0).U8(1).U32(0).bytes);
    ActorCapturedPose* read = nullptr;
    // Reading that same empty capture back gives a capture with zero bones and no pose array.
    MemoryReader reader(ByteWriter().U8(1).U32(0).bytes);
    ASSERT_TRUE(reader.Open(Archive::Headerless, 0, nullptr));
    ActorCapturedPose::SerializePtr(read, *reader);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->m_nBones, 0);
    EXPECT_EQ(read->m_pPoses, nullptr);
    delete read;
    delete emptyCapture;

    // A pose count beyond what the chunk holds is refused before anything is made for it.
    DialogRecorder dialogs;
    ActorCapturedPose* refused = nullptr;
    // The count 0x10000000 is followed by only 28 bytes. It must fail on the count check, before
    // any pose array is allocated.
    MemoryReader bad(ByteWriter().U8(1).U32(0x10000000).Zeros(28).bytes);
    ASSERT_TRUE(bad.Open(Archive::Headerless, 0, nullptr));
    ActorCapturedPose::SerializePtr(refused, *bad);
    // The failure is on the archive, and the out-pointer is left null rather than pointing at a
    // half-made capture.
    EXPECT_TRUE(bad->IsFailed());
    EXPECT_EQ(refused, nullptr);
    EXPECT_TRUE(dialogs.Saw("Count in archive larger than the data left"));
}

// Damaged chains fail the load with a report and leave no chain (what was read is freed; the
// sanitizer would see it leak).
TEST(ActorEventRecord, DamagedChainsAreRefusedWhole)
{
    ByteWriter displaceBefore;
    // One displace motion: its head, the kNone that ends the chain of heads, then its motion part.
    // The rows append a byte and a stage count to it.
    Head(displaceBefore, 303).U32(kNone);
    MotionPart(displaceBefore);
    const struct
    {
        const char* what;
        Bytes body;
        std::vector<std::string> reports;
    } rows[] = {
        {"an unknown class after a good event",
         [] {
             ByteWriter w;
             Head(w, 304);
             Head(w, 250).U32(kNone);
             return w.bytes;
         }(),
         {"Unknown ClassID in ActorEvent::SerializePtr"}},
        {"a data item type declared but never made",
         [] {
             ByteWriter w;
             // The data event's part is the data ID 3 and an item type of 3 that is declared but
             // never made, then a float.
             Head(w, 304).U32(kNone).U32(3).U32(3).F32(0.0f);
             return w.bytes;
         }(),
         {"AEData::CreateAEData called with unimplemented iDataID",
          "ActorEventData::Serialize: an item of a type that is never made"}},
        {"a data item of type none-at-all",
         [] {
             ByteWriter w;
             Head(w, 304).U32(kNone).U32(0).U32(0);
             return w.bytes;
         }(),
         {"AEData::CreateAEData called with iDataID == DATA_NULL",
          "ActorEventData::Serialize: an item of a type that is never made"}},
        {"a negative stage count", ByteWriter(displaceBefore).U8(0).U32(0xFFFFFFFF).bytes,
         {"Negative stage count in ActorEventMotionDisplace::Serialize"}},
        {"a stage count beyond the chunk", ByteWriter(displaceBefore).U8(0).U32(1000000).F32(0.0f).bytes,
         {"Count in archive larger than the data left"}},
        {"a chain cut short", ByteWriter(displaceBefore).U8(0).U32(1).F32(1.0f).bytes, {}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // A fresh recorder for each row, so each row's reports are compared on their own.
        DialogRecorder dialogs;
        ActorEvent* any = nullptr;
        // The rows are read as ActorEvent, so any family may appear. The failure must come from
        // the damage, not from a family mismatch.
        EXPECT_FALSE(Read(row.body, any));
        EXPECT_EQ(any, nullptr);
        const std::vector<std::string>& texts = dialogs.Texts();
        // The listed reports must come first and in order; any further reports after them are
        // allowed.
        ASSERT_GE(texts.size(), row.reports.size());
        EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + long(row.reports.size())), row.reports);
    }
}

// A chain of a family holds only events of it: a motion in an action chain is refused.
TEST(ActorEventRecord, AChainOfAFamilyRefusesAnotherFamily)
{
    DialogRecorder dialogs;
    ByteWriter w;
    // A cutback head followed by a swim motion head, read into an action pointer, so the second
    // event is of another family.
    Head(w, 201);
    Head(w, 301).U32(kNone);
    ActorEventAction* actions = nullptr;
    EXPECT_FALSE(Read(w.bytes, actions));
    EXPECT_EQ(actions, nullptr);
    EXPECT_TRUE(dialogs.Saw("ActorEvent::SerializePtr: an event of another kind in the chain"));
}

// A chain far longer than a call stack could hold, read and freed one event at a time.
TEST(ActorEventRecord, AVeryLongChainIsHandledWithoutRecursion)
{
    // 200000 events, far more than any call stack could take one frame per event.
    constexpr int kEvents = 200000;
    ByteWriter w;
    for (int i = 0; i < kEvents; ++i)
        Head(w, 304);
    w.U32(kNone);
    for (int i = 0; i < kEvents; ++i)
        w.U32(9).U32(kNone); // each a data event without item
    ActorEventData* chain = nullptr;
    // Reading and the later delete must both walk the chain iteratively; a recursive walk over
    // this many links would overflow the stack.
    ASSERT_TRUE(Read(w.bytes, chain));
    int n = 0;
    for (ActorEventData* d = chain; d; d = d->NextData())
        ++n;
    // Every one of the 200000 events must be linked into the chain read back, with none dropped or
    // merged.
    EXPECT_EQ(n, kEvents);
    delete chain;
}

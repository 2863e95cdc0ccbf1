/*
 * Tests BaseObject with the fixtures from SceneTestSupport. Areas covered are the class-ID factory
 * and its legacy path, construction outside the factory, and the scene graph (joining, moving,
 * leaving, validation). Also covered are the per-update visibility step, debug drawing, scene
 * messages and positional records across level versions 141 and 142. The final area is lifetime
 * when a scene node holds the last handle. TestScene and Box write the callbacks they receive into
 * a journal, so many checks compare the exact call sequence. TakeReports drains the report texts
 * after each step.
 */
#include <gtest/gtest.h>

#include "Common/base/ArchiveVersions.h"
#include "Common/object/HardPoint.h"
#include "Common/object/Inventory.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"
#include "tests/Common/object/SceneTestSupport.h"

namespace
{
using FactoryTest = ObjectTest;
using SceneGraphTest = SceneObjectTest;
using SceneUpdateTest = SceneObjectTest;
using SceneMessageTest = SceneObjectTest;
using RecordTest = ObjectTest;

// The report expected whenever the factory refuses an ID.
const char* const kRefused = "Object being created has an invalid ClassID";
}

TEST_F(FactoryTest, MakesTheRegisteredClassOfEachIdAndRefusesTheRest)
{
    const struct
    {
        u32 id;
        const Class* made; // null: refused and reported
    } table[] = {
        // The waypoint's class (1001, and 1026) and the emitter's (1019, and 1015 through the legacy
        // factory) are not in this program.
        {1011, CLASSOF(HardPoint)}, {1001, nullptr}, {1026, nullptr}, {1019, nullptr},
        {1015, nullptr},            {1000, nullptr}, {1002, nullptr}, {1020, nullptr}, {1027, nullptr},
        {999, nullptr},             {1024, nullptr}, {2035, nullptr}, {11002, nullptr},
    };
    // A refused ID gives a null handle with one kRefused report. A made object comes back with
    // reference count 2 and is destroyed before the next row.
    for (const auto& row : table)
    {
        Handle<BaseObject> made = BaseObject::Create(row.id);
        EXPECT_EQ(made.IsValid() ? made->DynamicClass() : nullptr, row.made) << row.id;
        EXPECT_EQ(TakeReports(), row.made ? Lines{} : Lines{kRefused}) << row.id;
        if (made.IsValid())
        {
            EXPECT_EQ(made->m_RefCnt, 2u);
            made->Destroy();
        }
    }
}

// The old emitter's ID is made by the emitter's class, which is not in this program: refused like
// an unknown ID. Any other ID gives nothing without a report.
TEST_F(FactoryTest, LegacyCreateKnowsOnlyTheOldEmitter)
{
    // These IDs return null without any report; only 1015 is refused with one.
    for (const u32 id : {1001u, 1019u, 1014u, 7u})
        EXPECT_TRUE(BaseObject::LegacyCreate(id).IsNull()) << id;
    EXPECT_TRUE(TakeReports().empty());
    EXPECT_TRUE(BaseObject::LegacyCreate(1015).IsNull());
    EXPECT_EQ(TakeReports(), Lines{kRefused});
}

TEST_F(FactoryTest, ObjectsMadeOutsideTheFactoryAreReportedButComplete)
{
    // Direct new is reported and Construct is not. Both start with proximity 3, zero contribution
    // and scene data, root ID all ones and no scene.
    Handle<Box> stray(new Box);
    EXPECT_EQ(TakeReports(), Lines{"BaseObject created by foul means!!"});
    Handle<Box> made = BaseObject::Construct<Box>();
    EXPECT_TRUE(TakeReports().empty());
    for (Box* b : {stray.Ptr(), made.Ptr()})
    {
        EXPECT_EQ(b->m_nProximity, 3);
        EXPECT_EQ(b->m_nPrevProximity, 3);
        EXPECT_EQ(b->m_nContribution, 0);
        EXPECT_EQ(b->m_iSceneData, 0);
        EXPECT_EQ(b->SceneRootID(), 0xFFFFFFFFul);
        EXPECT_TRUE(b->GetScene().IsNull());
    }
}

TEST_F(SceneGraphTest, AddingWithoutASceneOnlyComputesTheBounds)
{
    Box* box = MakeBox("box", Vector3(1, 2, 3));
    // With a null scene only the bounds are computed: one unit either side of (1, 2, 3).
    box->AddToScene(Handle<SceneBase>(), 0);
    EXPECT_EQ(XYZ(box->m_Bounds.m_vecMin), XYZ(Vector3(0, 1, 2)));
    EXPECT_EQ(XYZ(box->m_Bounds.m_vecMax), XYZ(Vector3(2, 3, 4)));
    EXPECT_EQ(box->m_pSceneGraphNode, nullptr);
    EXPECT_TRUE(Journal().empty());
    box->RemoveFromScene(false); // in no scene: nothing
    box->Destroy();
    // Destroying an object that was never placed only sets LEAVE_ANIM_LIST, with no scene
    // callbacks.
    EXPECT_TRUE(box->mFlags.TestFlag(ControlledObject::LEAVE_ANIM_LIST));
    EXPECT_TRUE(Journal().empty());
}

TEST_F(SceneGraphTest, JoiningMovingAndLeaving)
{
    TestScene* scene = MakeScene();
    Box* a = MakeBox("a");
    Box* b = MakeBox("b");
    // Root ID 0 is m_Root0; each join calls the scene's SGAdd and then the object's SceneAdd.
    a->AddToScene(Handle<SceneBase>(scene), 0x00000000);
    b->AddToScene(Handle<SceneBase>(scene), 0x00000000);
    EXPECT_EQ(Journal(), (Lines{"scene.SGAdd", "a.SceneAdd", "scene.SGAdd", "b.SceneAdd"}));
    EXPECT_EQ(scene->m_Root0.m_hObjects.Ptr(), b); // new objects go to the front
    EXPECT_EQ(b->m_hSceneNext.Ptr(), a);
    EXPECT_EQ(a->GetScene().Ptr(), scene);
    EXPECT_EQ(a->SceneRootID(), 0u);

    // Moves within a root and into another: no SceneAdd or SceneDel; only a new root (here of
    // another sub-scene) is told.
    Journal().clear();
    // Re-adding to the same root's list moves a to the front without callbacks; the count stays 2.
    a->AddToSceneGraph(scene->m_Root0.m_hObjects, &scene->m_Root0, false);
    EXPECT_EQ(scene->m_Root0.m_hObjects.Ptr(), a);
    EXPECT_EQ(scene->m_Root0.Count(), 2);
    // The move into m_Root1 journals two SGRemove calls, then SubSceneChanged and
    // SceneRootChanged, and the root ID becomes 0x00010000.
    a->AddToSceneGraph(scene->m_Root1.m_hObjects, &scene->m_Root1, false);
    EXPECT_EQ(Journal(), (Lines{"scene.SGRemove", "scene.SGRemove", "a.SubSceneChanged", "a.SceneRootChanged"}));
    EXPECT_EQ(scene->m_Root0.Count(), 1);
    EXPECT_EQ(scene->m_Root1.Count(), 1);
    EXPECT_EQ(a->SceneRootID(), 0x00010000u);

    Journal().clear();
    // Leaving calls the object's SceneDel before the scene's SGRemove, and clears the object's
    // scene.
    b->RemoveFromScene(false);
    EXPECT_EQ(Journal(), (Lines{"b.SceneDel", "scene.SGRemove"}));
    EXPECT_EQ(scene->m_Root0.Count(), 0);
    EXPECT_TRUE(b->GetScene().IsNull());
    Journal().clear();
    // Destroying a placed object leaves the scene the same way and also sets LEAVE_ANIM_LIST.
    a->Destroy();
    EXPECT_EQ(Journal(), (Lines{"a.SceneDel", "scene.SGRemove"}));
    EXPECT_TRUE(a->mFlags.TestFlag(ControlledObject::LEAVE_ANIM_LIST));
    EXPECT_EQ(scene->m_Root1.Count(), 0);
}

TEST_F(SceneGraphTest, PortalCrossing)
{
    TestScene* scene = MakeScene();
    Box* box = MakeBox();
    // Placed with root 0x0000FFFE, the object reports a crossing only once m_iSceneData is
    // nonzero. Re-adding to m_Root0 with a last argument of true ends it.
    box->AddToScene(Handle<SceneBase>(scene), 0x0000FFFE);
    EXPECT_FALSE(box->CrossingAPortal()); // no portal in the scene data
    box->m_iSceneData = 5;
    EXPECT_TRUE(box->CrossingAPortal());
    box->AddToSceneGraph(scene->m_Root0.m_hObjects, &scene->m_Root0, true);
    EXPECT_FALSE(box->CrossingAPortal());
}

TEST_F(SceneGraphTest, BoundsChangesReachTheSceneOnlyWhenTheyChange)
{
    TestScene* scene = MakeScene();
    Box* box = MakeBox("box", Vector3(4, 0, 0));
    box->AddToScene(Handle<SceneBase>(scene), 0);
    Journal().clear();
    // With the bounds unchanged, ForceValidate does not tell the scene.
    box->ForceValidate();
    EXPECT_TRUE(Journal().empty());

    // While UPDATE_PENDING is set, SetPosition defers validation, so the bounds still centre on
    // (4, 0, 0).
    box->mFlags.SetFlags(ControlledObject::UPDATE_PENDING);
    box->SetPosition(Vector3(8, 0, 0)); // still to be updated: validated in the update
    EXPECT_EQ(XYZ(box->m_Bounds.Center()), XYZ(Vector3(4, 0, 0)));
    EXPECT_TRUE(Journal().empty());
    box->mFlags.ClearFlags(ControlledObject::UPDATE_PENDING);
    // Once the flag is cleared, Validate finds the change and calls SGMove once; the scene records
    // the old centre (4, 0, 0).
    box->Validate();
    EXPECT_EQ(Journal(), Lines{"scene.SGMove"});
    EXPECT_EQ(XYZ(scene->m_vOldCentre), XYZ(Vector3(4, 0, 0)));
    EXPECT_EQ(XYZ(box->Center()), XYZ(Vector3(8, 0, 0)));
}

TEST_F(SceneUpdateTest, VisibilityContributionAndProximity)
{
    TestScene* scene = MakeScene();
    Box* box = MakeBox();
    box->AddToScene(Handle<SceneBase>(scene), 0);
    // The stored contribution is the fraction scaled by 255 and truncated: 0.5 gives 127 (from
    // 127.5) and 0.25 gives 63 (from 63.75). Culling gives 0 and clears VISIBLE. Outside the first
    // list, proximity is copied from the scene's 2.
    const struct
    {
        bool firstList, culled;
        float contribution;
        bool visible;
        u8 storedContribution, proximity;
    } steps[] = {
        {false, false, 0.5f, true, 127, 2},
        {false, true, 0.5f, false, 0, 2},
        {true, true, 0.25f, true, 63, 0}, // the first list counts everything visible and near
    };
    bool wasVisible = false;
    u8 previousContribution = 0, previousProximity = 3;
    scene->m_nProximity = 2;
    for (const auto& s : steps)
    {
        scene->m_bFirstListAnimate = s.firstList;
        scene->m_bCull = s.culled;
        scene->m_fContribution = s.contribution;
        box->mFlags.SetFlags(ControlledObject::UPDATE_PENDING);
        box->Update(0.1f);
        EXPECT_EQ(box->mFlags.TestFlag(ControlledObject::VISIBLE), s.visible);
        // The WAS_ and Prev values hold the previous update's results; before the first update
        // they are false, 0 and 3.
        EXPECT_EQ(box->mFlags.TestFlag(ControlledObject::WAS_VISIBLE), wasVisible);
        EXPECT_EQ(box->m_nContribution, s.storedContribution);
        EXPECT_EQ(box->m_nPrevContribution, previousContribution);
        EXPECT_EQ(box->m_nProximity, s.proximity);
        EXPECT_EQ(box->m_nPrevProximity, previousProximity);
        wasVisible = s.visible;
        previousContribution = s.storedContribution;
        previousProximity = s.proximity;
    }
    // An object in no scene skips the step.
    Box* loose = MakeBox("loose");
    // Without a scene, Update leaves VISIBLE as it was set and proximity at its initial 3.
    loose->mFlags.SetFlags(ControlledObject::UPDATE_PENDING | ControlledObject::VISIBLE);
    loose->Update(0.1f);
    EXPECT_TRUE(loose->mFlags.TestFlag(ControlledObject::VISIBLE));
    EXPECT_EQ(loose->m_nProximity, 3);
}

TEST_F(SceneUpdateTest, DebugBounds)
{
    TestScene* scene = MakeScene();
    Box* point = MakeBox("point", Vector3(1, 1, 1));
    // A half-size of 0 makes the bounds the single point (1, 1, 1).
    point->m_fHalf = 0.0f;
    point->AddToScene(Handle<SceneBase>(scene), 0);
    Journal().clear();
    point->Render();
    EXPECT_TRUE(Journal().empty()); // nothing drawn while switched off

    BaseObject::sm_bRenderBounds = true;
    point->Render();
    // The drawn box is centred on the point, so it spans -9 to 11.
    EXPECT_EQ(XYZ(scene->m_DrawnBox.m_vecMin), XYZ(Vector3(-9, -9, -9))); // a point is drawn 20 wide
    EXPECT_EQ(XYZ(scene->m_DrawnBox.m_vecMax), XYZ(Vector3(11, 11, 11)));
    EXPECT_EQ(XYZ(scene->m_vDrawnColour), XYZ(StdColor::Green));
    // With m_dwPlanes set to 0x4 the bounds are drawn red instead of green.
    scene->m_dwPlanes = 0x4;
    point->Render();
    EXPECT_EQ(XYZ(scene->m_vDrawnColour), XYZ(StdColor::Red));
    Journal().clear();
    scene->m_bCull = true;
    point->Render();
    // The switch is static, so it is turned off again before the check; later tests then run with
    // drawing off.
    BaseObject::sm_bRenderBounds = false;
    EXPECT_EQ(Journal(), Lines{"scene.Cull"});
}

TEST_F(SceneMessageTest, SceneLevelMessages)
{
    TestScene* scene = MakeScene();
    Box* placed = MakeBox("placed");
    placed->AddToScene(Handle<SceneBase>(scene), 0x00010000);
    Box* joiner = MakeBox("joiner");
    Var* result = nullptr;

    // This message sets the flag directly.
    joiner->MessageSend(Handle<ControlledObject>(), BaseObject::MSG_LEAVE_ANIM_LIST, nullptr, result, false);
    EXPECT_TRUE(joiner->mFlags.TestFlag(ControlledObject::LEAVE_ANIM_LIST));

    // A GUID resolved through an object in no scene names nothing: nothing changes.
    VarGUID* guid = new VarGUID;
    guid->m_GUID = placed->m_GUID;
    joiner->MessageSend(Handle<ControlledObject>(), BaseObject::MSG_JOIN_SCENE_OF, guid, result, false);
    EXPECT_TRUE(joiner->GetScene().IsNull());

    // Placed in the scene, it follows the named object into its root.
    joiner->AddToScene(Handle<SceneBase>(scene), 0);
    guid = new VarGUID;
    guid->m_GUID = placed->m_GUID;
    // Having joined root 0, the joiner moves to the placed object's root 0x00010000, and no result
    // is returned.
    joiner->MessageSend(Handle<ControlledObject>(), BaseObject::MSG_JOIN_SCENE_OF, guid, result, false);
    EXPECT_EQ(joiner->SceneRootID(), 0x00010000u);
    EXPECT_EQ(result, nullptr);
}

TEST_F(SceneMessageTest, SceneTimeComesFromTheObjectsScene)
{
    TestScene* scene = MakeScene();
    scene->m_fTotalTime = 12.5f;
    Box* box = MakeBox();
    Var* result = nullptr;
    // Without a scene, the failed check is reported and no result is given. In a scene, a VarFloat
    // holding the scene's total time comes back, and the test deletes it.
    box->MessageSend(Handle<ControlledObject>(), 0x1002C, nullptr, result, false);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(TakeReports(), Lines{"hScene.IsValid()"});
    box->AddToScene(Handle<SceneBase>(scene), 0);
    box->MessageSend(Handle<ControlledObject>(), 0x1002C, nullptr, result, false);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->As<VarFloat>()->m_fFloat, 12.5f);
    delete result;
    // The scene answers for itself.
    scene->MessageSend(Handle<ControlledObject>(), 0x1002C, nullptr, result, false);
    ASSERT_NE(result, nullptr);
    delete result;
}

TEST_F(SceneMessageTest, ACarriedObjectWithoutItsChildControllerIsStillValidated)
{
    TestScene* scene = MakeScene();
    Box* box = MakeBox();
    box->AddToScene(Handle<SceneBase>(scene), 0);
    // HAS_PARENT is set with no child controller. SetPosition reports the missing controller yet
    // still validates, giving one SGMove.
    box->mFlags.SetFlags(ControlledObject::HAS_PARENT);
    Journal().clear();
    box->SetPosition(Vector3(5, 0, 0));
    EXPECT_EQ(TakeReports(), Lines{"hICC.IsValid()"});
    EXPECT_EQ(Journal(), Lines{"scene.SGMove"});
    box->mFlags.ClearFlags(ControlledObject::HAS_PARENT);
}

namespace
{
// A concrete object of each positional kind.
template <class Base>
class Positioned : public Base
{
public:
    // Each instantiation has its own class object, all with ID 2994 and the template's base as
    // parent. Returning empty bounds at the origin lets the positional kinds be built without
    // geometry.
    static inline const Class StaticClass = TestClass(2994, "Positioned", CLASSOF(Base));
    const Class* DynamicClass() const override { return &StaticClass; }
    AxisAlignedBoundingBox CalculateBounds() override { return {Vector3::Zero, Vector3::Zero}; }
};

template <class T>
Handle<T> MakePositioned()
{
    return BaseObject::Construct<Positioned<T>>();
}

const u16 kLevelVersions[] = {142, 141, 0};

// Writes the object in a level chunk of the version (from 142 without the old name).
template <class T>
Bytes Store(T& object, u16 version)
{
    const u16 versions[] = {version, 0};
    // From version 142 the archive is opened with NoNameFields, which leaves out the 40-byte name
    // that older levels carry. The version list is the given version followed by 0.
    return WriteArchive(version >= 142 ? u32(Archive::NoNameFields) : 0, kGame, versions,
                        [&](Archive& ar) { object.Serialize(ar); });
}

template <class T>
bool Load(T& object, const Bytes& bytes, u16 version)
{
    MemoryReader reader(bytes);
    const u16 versions[] = {version, 0};
    if (!reader.Open(version >= 142 ? u32(Archive::NoNameFields) : 0, kGame, versions))
        return false;
    object.Serialize(*reader);
    // Loading succeeds only if Open succeeds and Close returns true after the read.
    return reader->Close();
}
}

TEST_F(RecordTest, PositionalRecordsRoundTrip)
{
    Handle<P_Object> p = MakePositioned<P_Object>();
    Handle<PR_Object> pr = MakePositioned<PR_Object>();
    Handle<PRS_Object> prs = MakePositioned<PRS_Object>();
    Handle<PRNUS_Object> prnus = MakePositioned<PRNUS_Object>();
    p->m_vPosition = Vector3(1, 2, 3);
    pr->m_Pose = Pose(Vector3(4, 5, 6), Quat(0, 0, 0.6f, 0.8f));
    prs->m_Pose = pr->m_Pose;
    prs->m_fScale = 2.5f;
    prnus->m_Pose = pr->m_Pose;
    prnus->m_vScale = Vector3(1, 2, 4);
    for (BaseObject* o : {(BaseObject*)p.Ptr(), (BaseObject*)pr.Ptr(), (BaseObject*)prs.Ptr(), (BaseObject*)prnus.Ptr()})
    {
        o->mFlags.m_dwFlags = 0x0201;
        o->m_iSceneData = 7;
    }
    // Identity (class ID and GUID), flags and scene data, then each kind's own fields.
    const size_t base = 12 + 4 + 16 + 2 + 4;
    const struct
    {
        BaseObject* object;
        size_t bytes;
    } records[] = {{p.Ptr(), base + 12}, {pr.Ptr(), base + 28}, {prs.Ptr(), base + 32}, {prnus.Ptr(), base + 40}};
    for (const auto& r : records)
    {
        EXPECT_EQ(Store(*r.object, 142).size(), r.bytes);
        EXPECT_EQ(Store(*r.object, 141).size(), r.bytes + 40); // older levels carry a 40-byte name
    }

    Handle<PRNUS_Object> back = MakePositioned<PRNUS_Object>();
    // A version-141 round trip, with its name field, restores the GUID, flags, scene data, pose
    // and per-axis scale.
    ASSERT_TRUE(Load(*back, Store(*prnus, 141), 141));
    EXPECT_EQ(back->m_GUID, prnus->m_GUID);
    EXPECT_EQ(back->mFlags.m_dwFlags, 0x0201);
    EXPECT_EQ(back->m_iSceneData, 7);
    EXPECT_EQ(XYZ(back->m_Pose.Pos), XYZ(Vector3(4, 5, 6)));
    EXPECT_EQ(back->m_Pose.Qrot.z, 0.6f);
    EXPECT_EQ(XYZ(back->m_vScale), XYZ(Vector3(1, 2, 4)));

    Handle<PRS_Object> backS = MakePositioned<PRS_Object>();
    ASSERT_TRUE(Load(*backS, Store(*prs, 142), 142));
    EXPECT_EQ(backS->m_fScale, 2.5f);
    Handle<P_Object> backP = MakePositioned<P_Object>();
    ASSERT_TRUE(Load(*backP, Store(*p, 142), 142));
    EXPECT_EQ(XYZ(backP->m_vPosition), XYZ(Vector3(1, 2, 3)));
    // A P_Object stores only a position, so its transform has the identity rotation, w = 1.
    EXPECT_EQ(backP->Transform().Qrot.w, 1.0f);
    for (BaseObject* o : {(BaseObject*)p.Ptr(), (BaseObject*)pr.Ptr(), (BaseObject*)prs.Ptr(), (BaseObject*)prnus.Ptr(),
                          (BaseObject*)back.Ptr(), (BaseObject*)backS.Ptr(), (BaseObject*)backP.Ptr()})
        o->Destroy();
}

TEST_F(RecordTest, PosesAreNormalisedAndScalesValidate)
{
    Handle<PR_Object> pr = MakePositioned<PR_Object>();
    // The rotation is normalised: (0, 0, 3, 4) has length 5 and becomes (0, 0, 0.6, 0.8).
    pr->SetTransform(Pose(Vector3(1, 0, 0), Quat(0, 0, 3, 4)), false);
    EXPECT_FLOAT_EQ(pr->GetPose().Qrot.z, 0.6f);
    EXPECT_FLOAT_EQ(pr->GetPose().Qrot.w, 0.8f);
    EXPECT_EQ(XYZ(pr->Transform().Pos), XYZ(Vector3(1, 0, 0)));
    Handle<P_Object> p = MakePositioned<P_Object>();
    // A P_Object keeps only the position, so the given rotation is dropped.
    p->SetTransform(Pose(Vector3(2, 0, 0), Quat(0, 0, 1, 0)), false);
    EXPECT_EQ(p->Transform().Qrot.w, 1.0f); // a position has no rotation
    Handle<PRS_Object> prs = MakePositioned<PRS_Object>();
    prs->SetScale(3.0f);
    EXPECT_EQ(prs->GetScale(), 3.0f);
    for (BaseObject* o : {(BaseObject*)pr.Ptr(), (BaseObject*)p.Ptr(), (BaseObject*)prs.Ptr()})
        o->Destroy();
}

TEST_F(SceneGraphTest, AnObjectHeldOnlyByItsNodeSurvivesItsOwnDestroy)
{
    TestScene* scene = MakeScene();
    Box* box = nullptr;
    {
        // Once this scope ends, only the scene node's handle keeps the box; the count then reads
        // 2.
        Handle<Box> made = BaseObject::Construct<Box>();
        box = made.Ptr();
        box->AddToScene(Handle<SceneBase>(scene), 0);
    }
    EXPECT_EQ(box->m_RefCnt, 2u);
    box->Destroy(); // leaving the node lets go of the last handle: freed after Destroy is done
    EXPECT_EQ(scene->m_Root0.Count(), 0);

    // An object whose last handle goes without Destroy is destroyed on the way out.
    {
        Handle<Box> unplaced = BaseObject::Construct<Box>();
        unplaced->m_name = "unplaced";
    }
    // Only the placed box's SceneDel is journaled; the unplaced object has no scene to leave on
    // its way out.
    EXPECT_EQ(JournalOf("SceneDel"), Lines{"box.SceneDel"});
}

TEST_F(SceneMessageTest, ActivationByHandleAndTheControllersScene)
{
    TestScene* scene = MakeScene();
    Box* box = MakeBox();
    Box* sender = MakeBox("sender");
    VarHandle* named = new VarHandle;
    named->m_hBT = Handle<BaseTarget>(box);
    // The handle names the target; while the target is in no scene, nothing is journaled. Once it
    // is placed, the same message calls the scene's Activate.
    sender->MessageSend(Handle<ControlledObject>(), 0x10017, named, false); // in no scene yet: nothing
    EXPECT_TRUE(JournalOf("Activate").empty());
    box->AddToScene(Handle<SceneBase>(scene), 0);
    named = new VarHandle;
    named->m_hBT = Handle<BaseTarget>(box);
    sender->MessageSend(Handle<ControlledObject>(), 0x10017, named, false);
    EXPECT_EQ(JournalOf("Activate"), Lines{"scene.Activate"});

    // A controller's scene is its owner's when the owner is a scene object.
    Handle<Probe> onBox = MakeProbe("onBox");
    EXPECT_TRUE(onBox->GetScene().IsNull());
    onBox->SetOwner(Handle<ControlledObject>(box), 1);
    EXPECT_EQ(onBox->GetScene().Ptr(), scene);
    Handle<Probe> onScene = MakeProbe("onScene");
    // Owned by the scene itself, a controller gets no scene.
    onScene->SetOwner(Handle<ControlledObject>(scene), 1);
    EXPECT_TRUE(onScene->GetScene().IsNull());
}

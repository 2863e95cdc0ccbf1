/*
 * Exercises how entities live in a Scene: placing them under root 0 and removing them, finding
 * them by GUID or by class and box, the two animation lists each microstep runs, proximity and
 * bounds drawing, skeleton questions answered by message, snapping, and GUID values resolved
 * through the scene. TracedEntity writes each Animate call and each skeleton answer into the
 * shared g_trace, so tests compare the trace with the order they expect. The SceneObjects fixture
 * empties the trace before each test and makes a new scene. In TearDown it destroys the scene,
 * then every entity it made, and fails the test if any dialog was raised.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/object/VarArray.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"
#include "tests/support/DrawnPrimitives.h"
#include "Common/render/Transformer.h"
#include "Common/scene/Entity.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SceneGraph.h"
#include "Common/scene/SceneGraphRoot.h"
#include "tests/Common/base/ArchiveTestSupport.h"

namespace
{
// Shared by every TracedEntity; SetUp empties it so each test sees only its own calls.
std::vector<std::string> g_trace;

// An entity that notes its updates (with the list the scene was running) and the messages it
// gets; it answers 0x70002 with 5.
class TracedEntity : public Entity
{
public:
    // The class record names Entity as the parent, so a class filter on CLASSOF(Entity) also
    // admits TracedEntity, as ContainObjectsFiltersByClassAndBox expects.
    static inline const Class StaticClass = {2993, "TracedEntity", "test", 0, CLASSOF(Entity), nullptr, nullptr,
                                             nullptr};
    const Class* DynamicClass() const override { return &StaticClass; }

    void Animate(float) override
    {
        // The scene's m_bFirstListAnimate is read at the moment of the call, so the suffix shows
        // which of the two lists ran this object; an object in no scene is traced as standard.
        Handle<SceneBase> scene = GetScene();
        g_trace.push_back(m_name + (scene.IsValid() && scene->m_bFirstListAnimate ? ".first" : ".standard"));
    }
    // Objects made with firstList true go on the first list, which AnimationListsInEachStep
    // expects to run before the standard one.
    bool StandardAnimationList() const override { return !m_bFirstList; }
    bool MessageProc(const VarMessage& msg, Var*& result) override
    {
        // Only the skeleton answer is handled here; every other message goes on to Entity.
        if (msg.m_nID != BaseObject::MSG_SKELETON_ANSWER)
            return Entity::MessageProc(msg, result);
        // A missing parameter, or one that is not a VarArray, leaves m_answer null and the trace
        // reads "none".
        m_answer = msg.m_pParam ? msg.m_pParam->As<VarArray>() : nullptr;
        g_trace.push_back(m_name + ".answer " + (m_answer ? std::to_string(m_answer->Count()) : "none"));
        if (m_answer)
        {
            // Element 0 is read as a VarAnim and element 1 as a VarInt; for an asker whose mSkel
            // is 4, AnAnimatedObjectAsksAboutItsSkeleton expects skeleton 4, anim -1 and int -1.
            const VarAnim* anim = m_answer->Element(0)->As<VarAnim>();
            g_trace.push_back("skeleton " + std::to_string(anim->m_nSkel) + " anim " + std::to_string(anim->m_nAnim) +
                              " int " + std::to_string(m_answer->Element(1)->As<VarInt>()->m_nInt));
        }
        // m_answer is only meaningful inside this call, so it is cleared before returning.
        m_answer = nullptr;
        // The sender receives this reply in its result pointer; the skeleton test reads 5 from it
        // and deletes it.
        result = new VarInt(5);
        return true;
    }

    std::string m_name;
    bool m_bFirstList = false;
    const VarArray* m_answer = nullptr;
};

class SceneObjects : public ::testing::Test
{
protected:
    void SetUp() override { g_trace.clear(); }
    // The scene is destroyed first, which takes the placed entities out of it, and then each
    // entity made by Make is destroyed.
    void TearDown() override
    {
        m_hScene->Destroy();
        for (Handle<TracedEntity>& e : m_entities)
            e->Destroy();
        EXPECT_TRUE(m_dialogs.Quiet()) << m_dialogs.Texts().front();
    }
    // The entity is in no scene yet; the fixture's list holds its handle so that TearDown can
    // destroy it.
    TracedEntity* Make(const char* name, bool firstList = false)
    {
        m_entities.push_back(BaseObject::Construct<TracedEntity>());
        m_entities.back()->m_name = name;
        m_entities.back()->m_bFirstList = firstList;
        return m_entities.back().Ptr();
    }
    TracedEntity* Placed(const char* name, bool firstList = false)
    {
        TracedEntity* e = Make(name, firstList);
        // Root ID 0 is root 0 of sub-scene 0, which the first placed object makes in an empty
        // scene.
        e->AddToScene(m_hScene, 0);
        return e;
    }

    DialogRecorder m_dialogs;
    Handle<Scene> m_hScene = Scene::Create();
    std::vector<Handle<TracedEntity>> m_entities;
};
}

// Asking the factory for CLASS_ENTITY gives a plain Entity, not a subclass.
TEST_F(SceneObjects, TheFactoryMakesEntities)
{
    Handle<BaseObject> e = BaseObject::Create(CLASS_ENTITY);
    ASSERT_TRUE(e.IsValid());
    EXPECT_EQ(e->DynamicClass(), CLASSOF(Entity));
    e->Destroy();
}

TEST_F(SceneObjects, ObjectsJoinTheRootNodeAndAreFoundByGuid)
{
    TracedEntity* a = Placed("a");
    TracedEntity* b = Placed("b");
    EXPECT_EQ(a->GetScene().Ptr(), m_hScene.Ptr());
    EXPECT_EQ(a->SceneRootID(), 0u);
    EXPECT_EQ(m_hScene->FindObject(b->m_GUID).Ptr(), b);
    // A GUID that no placed object carries finds nothing.
    VEK_GUID nobody;
    nobody.Set(7, 7, 7, 7);
    EXPECT_TRUE(m_hScene->FindObject(nobody).IsNull());
    Handle<Scene> scene;
    scene = b->FindScene();
    EXPECT_EQ(scene.Ptr(), m_hScene.Ptr());
    // Moves keep the object in its node; removal leaves the node.
    a->SetTransform(Pose(Vector3(5, 0, 0), Quat::I), false);
    EXPECT_EQ(a->GetScene().Ptr(), m_hScene.Ptr());
    a->RemoveFromScene(false);
    EXPECT_TRUE(m_hScene->FindObject(a->m_GUID).IsNull());
    EXPECT_TRUE(a->GetScene().IsNull());
}

TEST_F(SceneObjects, ContainObjectsFiltersByClassAndBox)
{
    TracedEntity* near = Placed("near");
    TracedEntity* far = Placed("far");
    // A search with a box passes only through nodes whose box meets it: the root the first
    // object made gets the world's box.
    m_hScene->GetRoot(0)->m_pNode->m_Box = {Vector3(-1000, -1000, -1000), Vector3(1000, 1000, 1000)};
    far->SetTransform(Pose(Vector3(100, 0, 0), Quat::I), false);
    std::vector<BaseTarget*> seen;
    // Records each object the search offers in the vector passed as data.
    auto collect = [](Handle<BaseTarget> h, const AxisAlignedBoundingBox*, void* data) {
        static_cast<std::vector<BaseTarget*>*>(data)->push_back(h.Ptr());
        return Handle<BaseTarget>();
    };
    const AxisAlignedBoundingBox box{Vector3(-1, -1, -1), Vector3(1, 1, 1)};
    // With no class given, only the box filters: far was moved to x = 100, so near alone lies in
    // the 2-unit cube about the origin.
    m_hScene->ContainObjects(nullptr, collect, &seen, &box);
    EXPECT_EQ(seen, std::vector<BaseTarget*>{near});
    seen.clear();
    // A Scene class filter matches no placed entity, while the Entity filter matches both
    // TracedEntities.
    m_hScene->ContainObjects(CLASSOF(Scene), collect, &seen, nullptr);
    EXPECT_TRUE(seen.empty());
    m_hScene->ContainObjects(CLASSOF(Entity), collect, &seen, nullptr);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(SceneObjects, AnimationListsInEachStep)
{
    TracedEntity* standard = Placed("standard");
    TracedEntity* first = Placed("first", true);
    TracedEntity* idle = Placed("idle");
    standard->Activate();
    first->Activate();
    first->Activate(); // listed once
    EXPECT_TRUE(standard->mFlags.TestFlag(ControlledObject::IN_ANIM_LIST));
    EXPECT_FALSE(idle->mFlags.TestFlag(ControlledObject::IN_ANIM_LIST));
    // One microstep runs the first list, with m_bFirstListAnimate set, before the standard list
    // and clears the flag afterwards; idle was never activated and does not run.
    m_hScene->AnimateMicrostep(0.1f, true, false);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"first.first", "standard.standard"}));
    EXPECT_FALSE(m_hScene->m_bFirstListAnimate);

    // Objects asked to leave are dropped at the next step; activation brings them back.
    g_trace.clear();
    // The request to leave only marks the object; the next microstep drops it from the list
    // without animating it.
    standard->MessageSend(Handle<ControlledObject>(), BaseObject::MSG_LEAVE_ANIM_LIST, nullptr, false);
    m_hScene->AnimateMicrostep(0.1f, true, false);
    EXPECT_EQ(g_trace, std::vector<std::string>{"first.first"});
    EXPECT_FALSE(standard->mFlags.TestFlag(ControlledObject::IN_ANIM_LIST));
    standard->Activate();
    // Activating again lists the object and also clears any pending mark to leave.
    EXPECT_FALSE(standard->mFlags.TestFlag(ControlledObject::LEAVE_ANIM_LIST));
    g_trace.clear();
    m_hScene->AnimateMicrostep(0.1f, true, false);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"first.first", "standard.standard"}));
}

TEST_F(SceneObjects, WithoutProximityPointsObjectsAreFarAndDrawTheirBounds)
{
    // No camera has set a view: the renderer's frustum is the one it starts with.
    Transformer::viewFrustum = FrustumBounds{};
    TracedEntity* e = Placed("e");
    e->Activate();
    m_hScene->AnimateMicrostep(0.1f, true, false);
    // With no proximity points, the step leaves the object at the farthest proximity.
    EXPECT_EQ(e->m_nProximity, Scene::kFarthestProximity);

    RecordingRasterBackEnd backEnd;
    DrawnPrimitives drawn;
    ASSERT_TRUE(drawn.Start(backEnd));
    // Bounds drawing is on only around this one Render call, so later tests draw nothing extra.
    BaseObject::sm_bRenderBounds = true;
    e->Render();
    BaseObject::sm_bRenderBounds = false;
    // The box's twelve edges; the first starts at its maximum corner.
    const DrawnPrimitives::Tally t = drawn.Collect();
    ASSERT_EQ(t.Lines(), 12);
    EXPECT_EQ(t.lines[0].pos.x, 10.0f);
    drawn.Stop();
}

TEST_F(SceneObjects, DestroyingTheSceneTakesItsObjectsOut)
{
    TracedEntity* e = Placed("e");
    e->Activate();
    // Destroying the scene both takes the entity out of it and removes it from the animation list.
    m_hScene->Destroy();
    EXPECT_TRUE(e->GetScene().IsNull());
    EXPECT_FALSE(e->mFlags.TestFlag(ControlledObject::IN_ANIM_LIST));
}

TEST_F(SceneObjects, AnAnimatedObjectAsksAboutItsSkeleton)
{
    TracedEntity* asker = Placed("asker");
    // A scene object that is not animated answers; an animated one takes the message as a
    // manipulation request.
    Handle<BaseObject> other = BaseObject::Create(CLASS_HARD_POINT);
    // Giving the asker a skeleton number makes it the animated side, the one that receives the
    // answer.
    asker->mSkel = 4;
    Var* result = nullptr;
    // The hard point is asked on the asker's behalf; a two-element answer reaches the asker's
    // MessageProc, and the asker's reply comes back in result.
    other->MessageSend(Handle<ControlledObject>(asker), BaseObject::MSG_ASK_SKELETON, nullptr, result, false);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"asker.answer 2", "skeleton 4 anim -1 int -1"}));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->As<VarInt>()->m_nInt, 5);
    delete result;

    // Naming no object, or one that is not animated, is taken and answered with nothing.
    g_trace.clear();
    // result still pointed at the reply deleted above; the send sets it back to null because no
    // one answers.
    other->MessageSend(Handle<ControlledObject>(), BaseObject::MSG_ASK_SKELETON, nullptr, result, false);
    EXPECT_EQ(result, nullptr);
    // The scene is a controlled object with no skeleton, so asking on its behalf also gets
    // nothing.
    other->MessageSend(Handle<ControlledObject>(m_hScene), BaseObject::MSG_ASK_SKELETON, nullptr, result, false);
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(g_trace.empty());
    other->Destroy();
}

TEST_F(SceneObjects, SnappingToAnObject)
{
    TracedEntity* target = Placed("target");
    target->SetTransform(Pose(Vector3(3, 4, 5), Quat::I), false);
    TracedEntity* mover = Make("mover");
    // Snapping puts the unplaced mover into the target's scene at the target's position, y = 4
    // included.
    mover->SnapToObject(Handle<BaseObject>(target));
    EXPECT_EQ(mover->GetScene().Ptr(), m_hScene.Ptr());
    EXPECT_EQ(mover->Transform().Pos.y, 4.0f);
}

TEST_F(SceneObjects, GuidsResolveThroughTheScene)
{
    TracedEntity* self = Placed("self");
    TracedEntity* other = Placed("other");
    TracedEntity* loose = Make("loose");
    m_hScene->m_GUID.Set(5, 5, 5, 5); // run alone, the scene is the first target and has the null GUID
    VarGUID g;
    g.m_GUID = other->m_GUID;
    // SetImplicit searches the scene of the object passed, so other is found starting from self.
    g.SetImplicit(Handle<BaseTarget>(self));
    EXPECT_EQ(g.m_hBT.Ptr(), other);
    g.m_GUID = m_hScene->m_GUID;
    g.SetImplicit(Handle<BaseTarget>(self));
    EXPECT_EQ(g.m_hBT.Ptr(), m_hScene.Ptr());
    VarGUID unplaced;
    unplaced.m_GUID = other->m_GUID;
    unplaced.SetImplicit(Handle<BaseTarget>(loose)); // in no scene: nothing to search
    EXPECT_TRUE(unplaced.m_hBT.IsNull());
}

namespace
{
// A controller of the scene that activates an object in its Animate.
class Activator : public BaseController
{
public:
    // Registered as a BaseController subclass so that SetOwner can attach it to the scene.
    static inline const Class StaticClass = {2992, "Activator", "test", 0, CLASSOF(BaseController), nullptr, nullptr,
                                             nullptr};
    const Class* DynamicClass() const override { return &StaticClass; }
    void Animate(float) override { m_pObject->Activate(); }

    BaseObject* m_pObject = nullptr;
};
}

TEST_F(SceneObjects, AnObjectActivatedDuringAStepRunsFromTheNext)
{
    TracedEntity* e = Placed("e");
    Handle<Activator> activator = BaseController::Construct<Activator>();
    activator->m_pObject = e;
    // Because the scene owns the activator, it runs inside the scene's own microstep.
    activator->SetOwner(Handle<ControlledObject>(m_hScene), BaseController::kDefaultPriority);
    // The entity is listed during this step but does not run in it; only the next step runs it,
    // once, on the standard list.
    m_hScene->AnimateMicrostep(0.1f, true, false);
    EXPECT_TRUE(e->mFlags.TestFlag(ControlledObject::IN_ANIM_LIST));
    EXPECT_TRUE(g_trace.empty());
    m_hScene->AnimateMicrostep(0.1f, true, false);
    EXPECT_EQ(g_trace, std::vector<std::string>{"e.standard"});
}

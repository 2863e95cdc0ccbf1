#pragma once
// A small world for the manipulation tests: one scene room; skeletons for actors (whose
// manipulation animations start with an anchor event on a known point), for the manipulated
// object, for props and for the camera; a lever (an animated object holding object variables,
// among them its manipulation list, variable 15) and actors that listen to what reaches them.

#include <initializer_list>
#include <string>
#include <vector>

#include "Common/manipulate/ManipulateAnimController.h"
#include "Common/manipulate/ManipulateObjectController.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarController.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"
#include "Common/scene/Entity.h"
#include "tests/Common/actor/ActorTestSupport.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/scene/SceneWorldSupport.h"
#include "tests/Common/object/VarTestSupport.h"
#include "tests/support/ActorFixture.h"
#include "tests/support/SlabScene.h"

namespace manipulatetest
{
using namespace actorfixture;

enum : int
{
    kActorSkeleton,
    kObjectSkeleton,
    kPropSkeleton,
    kCameraSkeleton,
    kSkeletons
};
// The actor skeleton's animations: manipulations starting on the left or the right of the
// centre (their first anchor event, on anchor kPullAnchor, lies there), and one without anchors.
enum : s16
{
    kIdle,
    kPullLeft,
    kPullRight,
    kNoAnchors,
};
inline const Vector3 kLeftStart(-50.0f, 0.0f, 0.0f);
inline const Vector3 kRightStart(50.0f, 0.0f, 0.0f);
constexpr u32 kPullAnchor = 1;
// The object's animations: its part of a manipulation, whose associated animations are a prop's,
// the camera's and the left pull; and one that links other objects.
enum : s16
{
    kLeverPull,
    kLeverLinked,
};
constexpr s16 kPropSwing = 0;
constexpr f32 kPullDuration = 2.0f;
// The object variable of object flags.
constexpr int kObjectFlagsVar = 20;
// The object class props of the prop and object skeletons are made as.
constexpr u32 kPropClass = CLASS_ENTITY;

// Records the messages that reach the owner's controllers, with the step of the world in which
// each came, leaving them untaken.
class Recorder : public BaseController
{
public:
    static inline const Class StaticClass = TestClass(2943, "Recorder", CLASSOF(BaseController));
    const Class* DynamicClass() const override { return &StaticClass; }

    struct Heard
    {
        u32 m_dwID;
        int m_nStep;
        std::string m_param; // the parameter as text, "" without one
        u32 m_dwSender;      // the low word of the sender's GUID
    };

    bool MessageProc(const VarMessage& msg, Var*& result) override
    {
        m_aHeard.push_back({u32(msg.m_nID), *m_pStep, msg.m_pParam ? Text(*msg.m_pParam) : "",
                            msg.m_Object.m_GUID.Data1});
        return false;
    }
    // The messages of the ID, in order.
    std::vector<Heard> Of(u32 id) const
    {
        std::vector<Heard> out;
        for (const Heard& h : m_aHeard)
            if (h.m_dwID == id)
                out.push_back(h);
        return out;
    }
    static std::string Text(const Var& v);

    std::vector<Heard> m_aHeard;
    const int* m_pStep = nullptr;
};

// The manipulated object: an entity of the object skeleton, its bounds a box on its base, which
// rays hit.
class Lever : public Entity
{
public:
    static inline const Class StaticClass = TestClass(2944, "Lever", CLASSOF(Entity));
    const Class* DynamicClass() const override { return &StaticClass; }
    AxisAlignedBoundingBox CalculateBounds() override
    {
        return {m_BasePose.Pos + Vector3(-20.0f, -20.0f, 0.0f), m_BasePose.Pos + Vector3(20.0f, 20.0f, 200.0f)};
    }
    bool Collide(RayCollisionContext& ctx) override
    {
        if (!slabscene::CollideBox(ctx, CalculateBounds()))
            return false;
        ctx.m_HitFace.m_hObject = Handle<BaseObject>(this);
        ctx.m_HitFace.m_dwRootID = u32(SceneRootID());
        return true;
    }
};

// Ground: a box whose faces stand for the level's own geometry (a hit names no object).
class Ground : public slabscene::Slab
{
public:
    bool Collide(RayCollisionContext& ctx) override
    {
        if (!slabscene::CollideBox(ctx, m_Box))
            return false;
        ctx.m_HitFace.m_hObject.SetHandle(nullptr);
        ctx.m_HitFace.m_dwRootID = 0;
        return true;
    }
};

class ManipulateWorld
{
public:
    ManipulateWorld();
    ~ManipulateWorld();

    // An actor of the actor skeleton, not in dynamic movement, standing at the position with a
    // recorder.
    Handle<FixtureActor> AddActor(const Vector3& at);
    // An animated object of the class at the position with a recorder, in the room.
    template <class T>
    Handle<T> Add(const Vector3& at)
    {
        Handle<T> o = BaseObject::Construct<T>();
        o->SetBasePosition(at);
        o->AddToScene(m_World.m_hScene, 0);
        Listen(*o);
        m_World.m_objects.push_back(Handle<BaseObject>(o.Ptr()));
        return o;
    }
    // Ground under the box, in the room.
    Ground& AddGround(const AxisAlignedBoundingBox& box)
    {
        Handle<Ground> g = BaseObject::Construct<Ground>();
        g->m_Box = box;
        g->AddToScene(m_World.m_hScene, 0);
        m_World.m_objects.push_back(Handle<BaseObject>(g.Ptr()));
        return *g;
    }
    // The recorder of an object made here.
    static Recorder& RecorderOf(const ControlledObject& o);
    Recorder& Listen(ControlledObject& o);
    // Object variable id of the object holds the value (taken over), replacing what it held.
    static void SetVar(ControlledObject& o, s16 id, Var* value);

    // A slot description: an actor of the skeleton with the attribute (-1 none) playing anim, or
    // the object of the GUID; its flags.
    static VarArray* Slot(s16 anim, u8 flags = 0, u16 skeleton = kActorSkeleton, int attribute = -1,
                          const VEK_GUID& guid = VEK_GUID::Null);
    // A slot of the object's own animation (the object named by its GUID).
    static VarArray* ObjectSlot(const BaseObject& object, s16 anim, u8 flags = 0);
    // A description made only of props: the skeleton's animation, nothing else.
    static VarArray* PropsOnly(s16 anim, u16 skeleton = kObjectSkeleton);
    // A manipulation of the slot descriptions, with a centre when given.
    static VarArray* Manipulation(std::initializer_list<Var*> slots, BaseObject* centre = nullptr);
    // The lever's manipulation list.
    void SetManipulations(std::initializer_list<Var*> manipulations);
    // A manipulate-anim controller on the lever with a table per manipulation (loops 1 each).
    Handle<ManipulateAnimController> MakeMAC(int tables, int state = -1);
    // The lever offers manipulation 0 from its state machine (a three-state machine in state 2,
    // whose request 1 is the manipulation with one loop).
    void OfferFromStateMachine();
    // The actor's ticket into the object's manipulations through the handshake (0x70001); null
    // when the object offers none.
    static Handle<ManipulateObjectController> Ticket(Actor& actor, BaseObject& object);
    // One update of the objects as the scene runs them, in order; the step count goes up first.
    void Step(std::initializer_list<ControlledObject*> objects, f32 dt = 0.1f);

    World m_World;
    Handle<Lever> m_hLever;
    int m_nStep = 0;
};
} // namespace manipulatetest

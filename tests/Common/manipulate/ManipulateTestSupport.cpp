/*
 * Builds the shared world for the manipulate tests: four skeletons (actor, object, prop, camera),
 * a lever, actors that each carry a Recorder, and helpers that write the lever's manipulation list
 * as nested Var arrays. The constructor builds the skeletons before adding the lever, and the
 * destructor destroys every tracked object before freeing the skeletons. A slot is a seven-element
 * array: attribute match, GUID, animation, idle, two -1 animations, then flags. A manipulation is
 * [slots] or [slots, centre handle].
 */
#include "tests/Common/manipulate/ManipulateTestSupport.h"


namespace manipulatetest
{
namespace
{
// A manipulation animation of the actor skeleton whose first anchor event stands at the start.
AnimDesc Pull(const Vector3& start)
{
    // The one anchor event's position is the start that tests rebuild with Start and compare
    // against GetPosition.
    AnimDesc d;
    d.m_fDuration = kPullDuration;
    d.m_dwFlags = 0;
    EventDesc e;
    e.m_nAnchor = kPullAnchor;
    e.m_vAnchor = start;
    d.m_aEvents.push_back(e);
    return d;
}

Animation* AnimationOf(int skeleton, int anim)
{
    // Does no range check; the skeleton must already be built and the index in range.
    return static_cast<Animation*>(Skeletons[skeleton].Animations[anim].m_pResource);
}

// The animation's associated chain starts at (skeleton, anim), n long.
void Associate(Animation& a, int n, int skeleton, int anim)
{
    // Only the head of a chain needs a length; the later links below carry 0 and just point
    // onward.
    a.nAssociated = u16(n);
    a.AssociatedSkel = s16(skeleton);
    a.AssociatedAnim = s16(anim);
}

void BuildSkeletons()
{
    // The actor skeleton has two root anchor points, at the origin and 100 below. Its animations,
    // in this order, are a default, the left pull, the right pull and one with no events, plus one
    // idle state.
    ActorSkeletonBuilder actor;
    actor.AddAnchorPoint(ActorSkeletonBuilder::kRoot, Vector3::Zero);
    actor.AddAnchorPoint(ActorSkeletonBuilder::kRoot, Vector3(0.0f, 0.0f, -100.0f));
    actor.AddAnimation(AnimDesc());
    actor.AddAnimation(Pull(kLeftStart));
    actor.AddAnimation(Pull(kRightStart));
    AnimDesc plain;
    plain.m_dwFlags = 0;
    actor.AddAnimation(plain);
    actor.AddState(StateDesc(kIdle));
    actor.Build(kActorSkeleton);
    Skeletons[kActorSkeleton].m_dwClassID = CLASS_ACTOR;
    // Each skeleton except the camera gets one mesh set.
    Skeletons[kActorSkeleton].MeshSets.Allocate(1);

    ActorSkeletonBuilder object;
    AnimDesc pull;
    pull.m_fDuration = kPullDuration;
    pull.m_dwFlags = 0;
    object.AddAnimation(pull);
    // A copy of pull with a link-controller event at time 1.0 added.
    AnimDesc linked = pull;
    EventDesc link;
    link.m_dwClass = EventClassID::kLinkController;
    link.m_fTime = 1.0f;
    linked.m_aEvents.push_back(link);
    object.AddAnimation(linked);
    object.Build(kObjectSkeleton);
    Skeletons[kObjectSkeleton].m_dwClassID = kPropClass;
    Skeletons[kObjectSkeleton].MeshSets.Allocate(1);

    ActorSkeletonBuilder prop;
    prop.AddAnimation(pull);
    prop.Build(kPropSkeleton);
    Skeletons[kPropSkeleton].m_dwClassID = kPropClass;
    Skeletons[kPropSkeleton].MeshSets.Allocate(1);

    ActorSkeletonBuilder camera;
    camera.AddAnimation(pull);
    camera.Build(kCameraSkeleton);
    Skeletons[kCameraSkeleton].m_dwClassID = CLASS_CAMERA;

    // Their events are found by class.
    for (int k = 0; k < kSkeletons; ++k)
        for (int i = 0; i < Skeletons[k].Animations.Count(); ++i)
            AnimationOf(k, i)->m_dwAllEvents = Flags(AnimationOf(k, i)->EventMask());
    // The lever's pull brings a prop's swing, the camera's animation and the left pull.
    Associate(*AnimationOf(kObjectSkeleton, kLeverPull), 3, kPropSkeleton, kPropSwing);
    Associate(*AnimationOf(kPropSkeleton, kPropSwing), 0, kCameraSkeleton, 0);
    Associate(*AnimationOf(kCameraSkeleton, 0), 0, kActorSkeleton, kPullLeft);
}
} // namespace

std::string Recorder::Text(const Var& v)
{
    return LogText(v);
}

ManipulateWorld::ManipulateWorld()
{
    // Skeletons come first because the lever is given the object skeleton right after it is added.
    BuildSkeletons();
    m_World.AddRoot(m_World.AddSubScene(), Box3(-5000, -5000, -5000, 5000, 5000, 5000));
    // The lever stands at (100, 0, 0); tests measure starts from this base.
    m_hLever = Add<Lever>(Vector3(100.0f, 0.0f, 0.0f));
    m_hLever->mSkel = u16(kObjectSkeleton);
    // Starts the lever with an empty variable set; SetVar fills it later.
    actortest::GiveVars(*m_hLever, {});
}

ManipulateWorld::~ManipulateWorld()
{
    // Objects are destroyed while the skeletons they use still exist; the list is then cleared.
    for (Handle<BaseObject>& o : m_World.m_objects)
        o->Destroy();
    m_World.m_objects.clear();
    Skeletons.Free();
}

Handle<FixtureActor> ManipulateWorld::AddActor(const Vector3& at)
{
    // Each actor gets a Recorder through Listen, so RecorderOf works for it, and it is tracked for
    // destruction.
    Handle<FixtureActor> actor = MakeActor(kActorSkeleton, -1);
    actor->SetBasePosition(at);
    actor->AddToScene(m_World.m_hScene, 0);
    Listen(*actor);
    m_World.m_objects.push_back(Handle<BaseObject>(actor.Ptr()));
    return actor;
}

Recorder& ManipulateWorld::Listen(ControlledObject& o)
{
    Handle<Recorder> r = BaseController::Construct<Recorder>();
    // The Recorder shares the world's step counter by pointer, so it sees every Step.
    r->m_pStep = &m_nStep;
    r->SetOwner(Handle<ControlledObject>(&o), 0);
    return *r;
}

Recorder& ManipulateWorld::RecorderOf(const ControlledObject& o)
{
    // The static_cast assumes a Recorder is attached; only objects passed to Listen have one.
    return static_cast<Recorder&>(*o.GetController(Recorder::StaticClass.m_dwID));
}

void ManipulateWorld::SetVar(ControlledObject& o, s16 id, Var* value)
{
    // Goes through the object's var controller when it has one; otherwise it gives the object a
    // one-pair variable set.
    if (VarController* vars = static_cast<VarController*>(o.GetController(CLASS_VAR_CONTROLLER).Ptr()))
        SetControllerVar(*vars, id, value);
    else
        actortest::GiveVars(o, {{id, value}});
}

VarArray* ManipulateWorld::Slot(s16 anim, u8 flags, u16 skeleton, int attribute, const VEK_GUID& guid)
{
    auto* match = new VarAttribute;
    match->m_nSkel = skeleton;
    // A negative attribute means none is needed; 3 sets index 3, which the first table test reads
    // back.
    if (attribute >= 0)
        match->m_Attribs.SetIdx(u32(attribute));
    auto* object = new VarGUID;
    object->m_GUID = guid;
    return MakeArray({match, object, new VarAnim(skeleton, anim), new VarAnim(skeleton, kIdle),
                      new VarAnim(skeleton, -1), new VarAnim(skeleton, -1), new VarInt(flags)});
}

VarArray* ManipulateWorld::ObjectSlot(const BaseObject& object, s16 anim, u8 flags)
{
    // Uses the object skeleton, no attributes and the object's GUID; the first table test shows
    // such a slot holding the object.
    VarArray* slot = Slot(anim, flags, u16(kObjectSkeleton), -1, object.m_GUID);
    return slot;
}

VarArray* ManipulateWorld::PropsOnly(s16 anim, u16 skeleton)
{
    // Uses an empty attribute match, a default GUID, no idle and flags 0; the first table test
    // shows it yields no slot.
    auto* object = new VarGUID;
    return MakeArray({new VarAttribute, object, new VarAnim(skeleton, anim), new VarAnim(skeleton, -1),
                      new VarAnim(skeleton, -1), new VarAnim(skeleton, -1), new VarInt(0)});
}

VarArray* ManipulateWorld::Manipulation(std::initializer_list<Var*> slots, BaseObject* centre)
{
    VarArray* list = MakeArray(slots);
    // Without a centre, the table falls back to the controller's owner.
    if (!centre)
        return MakeArray({list});
    auto* handle = new VarHandle;
    handle->m_hBT = Handle<BaseTarget>(centre);
    return MakeArray({list, handle});
}

void ManipulateWorld::SetManipulations(std::initializer_list<Var*> manipulations)
{
    SetVar(*m_hLever, s16(ManipulateAnimController::kManipulationListVar), MakeArray(manipulations));
}

Handle<ManipulateAnimController> ManipulateWorld::MakeMAC(int tables, int state)
{
    Handle<ManipulateAnimController> mac;
    mac = BaseController::Create(CLASS_MANIPULATE_ANIM_CONTROLLER);
    mac->Init(Handle<BaseObject>(m_hLever), state, tables);
    for (int i = 0; i < tables; ++i)
        mac->AddManip(i, i, 1);
    return mac;
}

void ManipulateWorld::OfferFromStateMachine()
{
    constexpr int kThreeStateTwoWay = 5;
    VarArray* loopAndNumber = MakeArray({new VarInt(1), new VarInt(0)});
    VarArray* actions = MakeArray({nullptr, nullptr, nullptr, loopAndNumber, nullptr});
    // The lever's variable 2 becomes [5, 2, actions, empty], with only the fourth action, [1, 0],
    // set.
    SetVar(*m_hLever, 2, MakeArray({new VarInt(kThreeStateTwoWay), new VarInt(2), actions, new VarArray}));
}

Handle<ManipulateObjectController> ManipulateWorld::Ticket(Actor& actor, BaseObject& object)
{
    Var* result = nullptr;
    object.MessageSend(Handle<ControlledObject>(&actor), 0x70001, nullptr, result, false);
    Handle<ManipulateObjectController> ticket;
    // A null reply, or one that is not a VarHandle, gives an empty handle.
    if (const VarHandle* h = result ? result->As<VarHandle>() : nullptr)
        ticket = h->m_hBT;
    // The reply is deleted here whether or not it held a handle.
    delete result;
    return ticket;
}

void ManipulateWorld::Step(std::initializer_list<ControlledObject*> objects, f32 dt)
{
    // The counter advances once per call. Only the listed objects are updated, in list order, each
    // flagged UPDATE_PENDING just before its Update.
    ++m_nStep;
    for (ControlledObject* o : objects)
    {
        o->mFlags.SetFlags(ControlledObject::UPDATE_PENDING);
        o->Update(dt);
    }
}
} // namespace manipulatetest

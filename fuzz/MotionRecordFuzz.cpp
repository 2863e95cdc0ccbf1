// Arbitrary bytes as the state-machine records of an animation project: after the first byte, an
// "ANIM" chunk whose version gates the fields. The first byte picks the record: 0 an animation
// state (its transitions and its component list, each component with its guard), 1 an
// interruption list (its rules). What reads whole is then used: the state's components (the
// tests' probe components, which pass the chain on) become the list of a state an actor evaluates
// a transition into, at an intermediate anchor so that segments nest; the rules become the actor's
// lists and every kind of event is offered to them; both are cloned and written back.

#include "Common/actor/Actor.h"
#include "Common/actor/ActorAnchor.h"
#include "Common/actor/Component.h"
#include "Common/actor/Evaluator.h"
#include "Common/actor/Interruption.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/ArchiveStream.h"
#include "Common/base/ArchiveVersions.h"
#include "fuzz/FuzzInput.h"
#include "tests/support/ActorFixture.h"
#include "tests/support/ProbeComponent.h"

namespace
{
using namespace actorfixture;

enum : int
{
    kStand,  // plays the walk; its list leads to kTarget
    kTarget, // plays the hop; its components are the record's
};

// A walk, and a hop whose middle anchor event is intermediate; the actor stands in kStand.
Actor& FuzzActor()
{
    static Handle<Actor>* s_phActor = new Handle<Actor>([] {
        ActorSkeletonBuilder builder;
        AnimDesc walk;
        walk.m_vRootVelocity = Vector3(10.0f, 0.0f, 0.0f);
        walk.m_aEvents = {EventDesc{0.0f, EventClassID::kAnchor, 1, 3, 0.1f, 0.2f},
                          EventDesc{0.5f, EventClassID::kAnchor, 1, 3, 0.6f, 0.7f}};
        AnimDesc hop = walk;
        hop.m_aEvents.insert(hop.m_aEvents.begin() + 1, EventDesc{0.25f, EventClassID::kAnchor, 2, 1});
        builder.AddAnimation(walk);
        builder.AddAnimation(hop);
        AnimStateTransition t;
        t.m_Flags = Flags(0);
        t.m_Anchors = Flags16(0xFFFF);
        t.m_nTargetState = kTarget;
        t.m_fTransTime = 0.2f;
        StateDesc stand(0);
        stand.m_aTransitions = {t};
        builder.AddState(stand);
        builder.AddState(StateDesc(1));
        builder.AddAnchorPoint(0, Vector3::Zero);
        builder.AddAnchorPoint(1, Vector3(0.0f, 0.0f, 5.0f));
        builder.AddAnchorPoint(1, Vector3(0.0f, 5.0f, 5.0f));
        builder.Build(0);
        return Handle<Actor>(MakeActor(0, kStand).Ptr());
    }());
    return **s_phActor;
}

// The records of one list handed to another (which lets go of its own).
void Hand(OneAllocPtrArray<BaseDataChunk>& from, OneAllocPtrArray<BaseDataChunk>& to)
{
    if (!to.Allocate(from.Count()))
        return;
    for (int i = 0; i < from.Count(); ++i)
    {
        to[i] = from[i];
        from[i] = nullptr;
    }
}

void UseComponents(AnimState& state)
{
    Actor& actor = FuzzActor();
    actor.InitialiseState(kStand);
    AnimState& target = Skeletons[0].AnimStates[kTarget];
    for (int i = 0; i < state.m_apComponents.Count(); ++i)
        if (const Component* pComponent = Component::At(state.m_apComponents, i))
            delete pComponent->Clone();
    Hand(state.m_apComponents, target.m_apComponents);
    const auto& e = static_cast<const AnchorEvent&>(*Actor::LoadedAnimation(0, 0)->m_apEvent[1]);
    actor.mMajorAnim.mTime = e.m_fTime;
    actor.m_pNextAnchor = new ActorAnchor(1, 1);
    actor.Evaluate(e, 1);
    Hand(target.m_apComponents, state.m_apComponents);
}

void UseRules(InterruptionList& list)
{
    Actor& actor = FuzzActor();
    actor.InitialiseState(kStand);
    actor.m_pActiveAnchor = new ActorAnchor(1, 0);
    Skeleton& s = Skeletons[0];
    s.m_aInterruptionList.Free();
    s.AnimStates[kStand].m_aInterruptionLists.Free();
    if (!s.m_aInterruptionList.Allocate(1) || !s.AnimStates[kStand].m_aInterruptionLists.Allocate(1))
        return;
    s.AnimStates[kStand].m_aInterruptionLists[0] = 0;
    Hand(list.m_apInterruption, s.m_aInterruptionList[0].m_apInterruption);
    InterruptionEventPanic panic(InterruptionEventPanic::REASON_NO_TRANSITION);
    InterruptionEventButton button(0x4, 0x1);
    InterruptionEventDamage damage;
    InterruptionEventCollision collision;
    InterruptionEventActormation actormation;
    actormation.m_iAnim = 1;
    InterruptionEventGrapple grapple;
    InterruptionEventRecoil recoil;
    for (f32 t : {0.05f, 0.15f, 0.3f})
        for (InterruptionEvent* pEvent : std::initializer_list<InterruptionEvent*>{
                 &panic, &button, &damage, &collision, &actormation, &grapple, &recoil})
        {
            actor.mMajorAnim.mTime = t;
            actor.OfferInterruption(*pEvent);
        }
    Hand(s.m_aInterruptionList[0].m_apInterruption, list.m_apInterruption);
    for (int i = 0; i < list.m_apInterruption.Count(); ++i)
        if (list.m_apInterruption[i])
            delete static_cast<Interruption*>(list.m_apInterruption[i])->Clone();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    FuzzActor();
    AnimState state;
    InterruptionList list;
    FuzzInput input(data + 1, size - 1, 0, ArchiveMagic("ANIM"), AnimProjectVersions);
    if (!input.m_bOpen)
        return 0;
    Archive& ar = input.m_Archive;
    const u16 version = u16(ar.Version());
    const bool bState = (data[0] & 1) == 0;
    if (bState)
        state.Serialize(ar);
    else
        list.Serialize(ar);
    // Handles read inside the records are bound when the chunk ends.
    if (!ar.Close())
        return 0;
    if (bState)
    {
        UseComponents(state);
        WriteBackChunk(ArchiveMagic("ANIM"), version, [&](Archive& out) { state.Serialize(out); });
    }
    else
    {
        UseRules(list);
        WriteBackChunk(ArchiveMagic("ANIM"), version, [&](Archive& out) { list.Serialize(out); });
    }
    return 0;
}

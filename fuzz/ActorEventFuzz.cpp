// Arbitrary bytes as the records of an actor's events. The first byte picks what is read from a
// headerless archive over the rest: 0 an action chain, 1 a motion chain, 2 a data chain, 3 a chain
// of any events, 4 an anchor chain, 5 a state context and a captured pose. What reads whole is
// then used: walked, linked, timed, cloned, measured and written back; an anchor is copied, matched
// and starts its contact's effects on an actor, a capture is what a transition of that actor
// blends from while its bones are built and captured again.

#include "Common/actor/Actor.h"
#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorCapturedPose.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/ActorEventData.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/Evaluator.h"
#include "fuzz/FuzzInput.h"
#include "Common/object/Inventory.h"
#include "tests/support/ActorFixture.h"

namespace
{
// Writes the record back into a scratch buffer.
template <class Write>
void WriteBack(Write write)
{
    static u8 s_abOut[1 << 16];
    MemoryArchiveStream stream(s_abOut, sizeof s_abOut);
    Archive out;
    if (out.Open(&stream, Archive::Writing | Archive::Headerless, 0, nullptr))
    {
        write(out);
        out.Close();
    }
}

void UseEvents(ActorEvent* chain)
{
    Matrix3 link(2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3, 0.5f);
    ActorEvent::UpdateLinkTransformAll(chain, &link, true);
    ActorEvent::UpdateLinkTransformAll(chain, &link, false);
    Handle<Actor> none;
    ComponentListContext clc(nullptr);
    clc.m_fTransTime = 0.5f;
    for (ActorEvent* e = chain; e; e = e->m_pNext)
    {
        e->GetDescriptionShort();
        delete e->Clone();
        if (e->GetCategory() == ActorEvent::CATEGORY_ACTION)
            static_cast<ActorEventAction*>(e)->GetT();
        if (e->GetCategory() != ActorEvent::CATEGORY_MOTION)
            continue;
        auto* m = static_cast<ActorEventMotion*>(e);
        m->ElapseTime(0.25f);
        m->GetBasePoseDelta(none);
        m->EstimateVelocity(9024, clc);
        m->PredictBasePoseDelta(1.0f, clc);
        m->CommitElapsedTime();
    }
    WriteBack([&](Archive& ar) { ActorEvent::SerializePtr(chain, ar); });
}

// An actor in a state of a two-bone skeleton with two anchor points and a material-effect set,
// made once and kept for the whole run.
Actor& FuzzActor()
{
    static Handle<Actor>* s_phActor = new Handle<Actor>([] {
        actorfixture::ActorSkeletonBuilder builder;
        actorfixture::AnimDesc walk;
        walk.m_vRootVelocity = Vector3(10.0f, 0.0f, 0.0f);
        builder.AddAnimation(walk);
        builder.AddState(actorfixture::StateDesc(0));
        builder.AddAnchorPoint(0, Vector3::Zero);
        builder.AddAnchorPoint(1, Vector3(0.0f, 0.0f, 5.0f));
        builder.Build(0);
        Skeletons[0].AnchorPoints[1].m_MaterialEffect = 0;
        if (Skeletons[0].m_aMaterialEffectSet.Allocate(1) && Skeletons[0].m_aMaterialEffectSet[0].m_aEffect.Allocate(1))
            Skeletons[0].m_aMaterialEffectSet[0].m_aEffect[0] = 3;
        Handle<Actor> hActor = actorfixture::MakeActor(0, 0);
        hActor->m_iMaterialEffectSet = 0;
        return hActor;
    }());
    return **s_phActor;
}

void UseAnchor(ActorAnchor* anchor)
{
    Matrix3 link(0, -1, 0, 5, 1, 0, 0, 0, 0, 0, 1, 0, 1.0f);
    anchor->UpdateLinkTransform(&link, true);
    anchor->CalcVelocity(0.1f);
    ActorAnchor copy(0, -1);
    copy.Init(*anchor);
    copy.InitLink(*anchor);
    copy.InitMatNorm(*anchor);
    copy.CheckMovableMatch(*anchor);
    InventoryAttachRequester iar;
    anchor->PrepareIAR(iar);
    GetBlendedFrictionAngles(*anchor, nullptr, nullptr);
    FuzzActor().CreateMaterialEffect(anchor, &copy);
    WriteBack([&](Archive& ar) { ActorAnchor::SerializePtr(anchor, ar); });
}

// A started transition of the fuzz actor that blends from the capture (taken over) while the
// bones are built and a new capture is made.
void UseCapture(ActorCapturedPose*& capture)
{
    Actor& actor = FuzzActor();
    auto* transition = new ActorEventActionTransition;
    transition->Init(0, 0.0f, 0.5f, 0.0f, 0.0f);
    transition->m_nState = ActorEventAction::STATE_STARTED;
    transition->m_fElapsed = 0.25f;
    transition->TakeCapture(capture);
    capture = nullptr;
    actor.m_pAction = transition;
    actor.CalculateMatrices();
    delete actor.CapturePose(false);
    actor.m_pAction = nullptr;
    delete transition;
}

void Read(int kind, const uint8_t* data, size_t size)
{
    ActorEvent* events = nullptr;
    ActorAnchor* anchor = nullptr;
    AnimStateContext* context = nullptr;
    ActorCapturedPose* capture = nullptr;
    {
        FuzzInput input(data, size, Archive::Headerless, 0, nullptr);
        if (!input.m_bOpen)
            return;
        Archive& ar = input.m_Archive;
        ActorEventAction* actions = nullptr;
        ActorEventMotion* motions = nullptr;
        ActorEventData* datas = nullptr;
        switch (kind)
        {
        case 0:
            ActorEventAction::SerializePtr(actions, ar);
            events = actions;
            break;
        case 1:
            ActorEventMotion::SerializePtr(motions, ar);
            events = motions;
            break;
        case 2:
            ActorEventData::SerializePtr(datas, ar);
            events = datas;
            break;
        case 3:
            ActorEvent::SerializePtr(events, ar);
            break;
        case 4:
            ActorAnchor::SerializePtr(anchor, ar);
            break;
        default:
            AnimStateContext::SerializePtr(context, ar);
            ActorCapturedPose::SerializePtr(capture, ar);
            break;
        }
        // The handles read are bound (or dropped) here, before anything is used or freed.
        ar.Close();
    }
    if (events)
        UseEvents(events);
    if (anchor)
        UseAnchor(anchor);
    if (context || capture)
        WriteBack([&](Archive& ar) {
            AnimStateContext::SerializePtr(context, ar);
            ActorCapturedPose::SerializePtr(capture, ar);
        });
    if (capture)
        UseCapture(capture);
    delete events;
    delete anchor;
    delete context;
    delete capture;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Read(data[0] % 6, data + 1, size - 1);
    return 0;
}

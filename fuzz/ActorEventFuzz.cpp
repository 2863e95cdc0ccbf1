// Arbitrary bytes as the records of an actor's events. The first byte picks what is read from a
// headerless archive over the rest: 0 an action chain, 1 a motion chain, 2 a data chain, 3 a chain
// of any events, 4 an anchor chain, 5 a state context and a captured pose. What reads whole is
// then used: walked, linked, timed, cloned, measured and written back.

#include "Common/actor/Actor.h"
#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorCapturedPose.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/ActorEventData.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/Evaluator.h"
#include "fuzz/FuzzInput.h"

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
    ComponentListContext clc;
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

void UseAnchor(ActorAnchor* anchor)
{
    Matrix3 link(0, -1, 0, 5, 1, 0, 0, 0, 0, 0, 1, 0, 1.0f);
    anchor->UpdateLinkTransform(&link, true);
    anchor->CalcVelocity(0.1f);
    WriteBack([&](Archive& ar) { ActorAnchor::SerializePtr(anchor, ar); });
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

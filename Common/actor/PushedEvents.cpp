/*
 * Links a stack-held motion and a stack-held data event onto the heads of a component list
 * context's chains, and unlinks them in the destructor. Each pusher records at most one of each
 * kind.
 */
#include "Common/actor/PushedEvents.h"

#include "Common/actor/ActorEventData.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/Evaluator.h"
#include "Common/base/Diagnostics.h"

PushedEvents::~PushedEvents()
{
    if (m_pMotion)
        m_pMotion->RemoveMotion(m_clc.m_pMotion);
    if (m_pData)
        m_pData->RemoveData(m_clc.m_pData);
}

void PushedEvents::Push(ActorEventMotion& motion)
{
    // A second motion on the same pusher is refused, because the pusher can unlink only one.
    if (!VEK_ASSERT(!m_pMotion))
        return;
    if (motion.NextMotion())
        AssertDialog("!NextMotion()", __FILE__, __LINE__);
    // Any successor the event already had is overwritten after the report, which detaches it from
    // this event.
    motion.m_pNext = m_clc.m_pMotion;
    m_clc.m_pMotion = &motion;
    m_pMotion = &motion;
}

void PushedEvents::Push(ActorEventData& data)
{
    if (!VEK_ASSERT(!m_pData))
        return;
    if (data.NextData())
        AssertDialog("!NextData()", __FILE__, __LINE__);
    data.m_pNext = m_clc.m_pData;
    m_clc.m_pData = &data;
    m_pData = &data;
}

void InitHandedVelocity(ActorEventData& data, const Vector3& v)
{
    data.Init(ActorEventData::DATA_ID_HANDED_VELOCITY);
    if (auto* pItem = static_cast<AEDataTupleVector3*>(data.m_pAEData))
        pItem->m_Value.SetWorld(v);
}

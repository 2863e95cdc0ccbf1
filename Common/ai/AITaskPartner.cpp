/*
 * Implements the shared part of the partner tasks: building the task from an order or from
 * explicit values, failing any task read back from a record, and turning macro-state messages into
 * mode changes. SetMode calls the kind's EnterMode before m_Mode changes, so the kind still sees
 * its old mode, and only then takes the status StatusOfMode gives for the new one.
 */
#include "Common/ai/AITaskPartner.h"

#include "Common/actor/Actor.h"
#include "Common/ai/AIUtils.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"

bool AIPartnerTask::Init(Handle<Actor> owner, const VarMessage& order)
{
    const Handle<ControlledObject> self(owner);
    VarGUID partner(self, order, 1);
    partner.SetImplicit(Handle<BaseTarget>(self));
    // Argument 0 is the priority and the order's sender becomes the origin.
    return Init(owner, HandleAs<ControlledObject>(order.m_Object.m_hBT), VarInt(self, order, 0).m_nInt,
                HandleAs<Actor>(partner.m_hBT));
}

bool AIPartnerTask::Init(Handle<Actor> owner, Handle<ControlledObject> origin, int priority, Handle<Actor> partner)
{
    // The refusal comes before AITask::Init, so a task without a partner never receives its owner,
    // origin or priority.
    if (!Present(partner))
    {
        SetMode(AITASK_MODE_FAIL);
        return false;
    }
    AITask::Init(owner, origin, priority);
    m_hPartner = partner;
    // The kind's first mode of its own; SetMode runs its EnterMode.
    SetMode(AITASK_MODE_SUCCEDED + 1);
    return true;
}

void AIPartnerTask::Serialize(Archive& ar)
{
    AITask::Serialize(ar);
    // Neither the mode nor the partner is stored: a task read back cannot go on.
    if (ar.IsLoading())
        m_aiStatus = AITASK_STATUS_FAILING;
}

bool AIPartnerTask::MessageProc(const VarMessage& msg, Var*& result)
{
    // The macro state is read through the owner, so the message is ignored for mode purposes while
    // the owner is invalid.
    if (u32(msg.m_nID) == MSG_MACRO_STATE && m_hOwner.IsValid())
        SetMode(ModeOnMacroState(u8(VarInt(Handle<ControlledObject>(m_hOwner), msg).m_nInt)));
    return AITask::MessageProc(msg, result);
}

void AIPartnerTask::SetMode(u8 iMode)
{
    if (iMode == m_Mode)
        return;
    EnterMode(iMode);
    if (iMode <= LastMode())
        m_aiStatus = StatusOfMode(iMode);
    else
        AssertDialog("0", __FILE__, __LINE__);
    m_Mode = iMode;
}

bool AIPartnerTask::PartnerPresent() const
{
    return Present(m_hPartner);
}

// What a brain's integrator, as its resource stores it, can never do. A brain that reads soundly
// may still be one a damaged byte has silenced (a stimulus's sign, a command's ID, an order's
// priority): it is read and run as its data says, and these findings are what its reader says of
// it. Only an integrator's own inputs act on it: each input runs with its integrator as the one
// the integrator commands reach, and a run within it gives that back when it ends.

#include <cmath>

#include "Common/ai/AIController.h"
#include "Common/ai/AILIntegrator.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarTypes.h"

namespace
{
// Whether a stimulus read from the parameter may be above 0: a number above 0, a true flag, or a
// message, which is run and answers what it will. Any other value reads as 0.
bool MayBePositive(const Var* pParam)
{
    if (!pParam)
        return false;
    if (const VarFloat* f = pParam->As<VarFloat>())
        return f->m_fFloat > 0.0f;
    if (const VarInt* n = pParam->As<VarInt>())
        return n->m_nInt > 0;
    if (const VarBool* b = pParam->As<VarBool>())
        return b->IsTrue();
    return pParam->As<VarMessage>() != nullptr;
}

bool MaySend(const VarMessage& msg, u32 dwCommand);

// Whether a message inside the value, which its receiver may run, may send the command.
bool InsideMaySend(const Var* pValue, u32 dwCommand)
{
    if (!pValue)
        return false;
    if (const VarMessage* msg = pValue->As<VarMessage>())
        return MaySend(*msg, dwCommand);
    if (const VarArray* array = pValue->As<VarArray>())
        for (int i = 0; i < array->Count(); ++i)
            if (InsideMaySend(array->Element(i), dwCommand))
                return true;
    return false;
}

// Whether running the message may give the integrator whose input runs it the command (a
// stimulus only when it may raise the value): the message itself, a message its receiver runs
// from its parameter, or the stimulus element, which runs whatever the stimulus carries.
bool MaySend(const VarMessage& msg, u32 dwCommand)
{
    const u32 dwID = u32(msg.m_nID);
    const bool bStimulus = dwID == AILIntegrator::MSG_ADD || dwID == AILIntegrator::MSG_ADD_PER_SECOND;
    if (dwID == AILIntegrator::MSG_STIMULUS_ELEMENT)
        return true;
    if (dwID == dwCommand)
        return !bStimulus || MayBePositive(msg.m_pParam);
    // A stimulus runs only a parameter that is itself a message.
    if (bStimulus)
        return msg.m_pParam && msg.m_pParam->As<VarMessage>() && InsideMaySend(msg.m_pParam, dwCommand);
    return InsideMaySend(msg.m_pParam, dwCommand);
}

// The priority an order states as a constant (element 0 of its parameter); null when it states none.
const VarInt* ConstantPriority(const VarMessage& order)
{
    const VarArray* args = order.m_pParam ? order.m_pParam->As<VarArray>() : nullptr;
    const Var* first = args ? args->Element(0) : nullptr;
    return first ? first->As<VarInt>() : nullptr;
}
}

bool AILIntegratorDefaults::AnyInputMaySend(u32 dwCommand) const
{
    for (int i = 0; i < m_aInputs.Count(); ++i)
        if (MaySend(m_aInputs[i].m_Msg, dwCommand))
            return true;
    return false;
}

const char* AILIntegratorDefaults::Inert() const
{
    // The value rises only from its start, a stimulus above 0 or a decay turned to growth.
    const bool bRises = m_fInitialValue >= AILIntegrator::kFiringValue || m_fDecay < 0.0f ||
                        AnyInputMaySend(AILIntegrator::MSG_ADD) || AnyInputMaySend(AILIntegrator::MSG_ADD_PER_SECOND) ||
                        AnyInputMaySend(AILIntegrator::MSG_NEGATE_DECAY) || AnyInputMaySend(AILIntegrator::MSG_GROW);
    if (!bRises)
        return "can never fire: its value only leaks and no input raises it";
    if (!m_bFireEnabled && !AnyInputMaySend(AILIntegrator::MSG_ENABLE_FIRING))
        return "can never post: its firing is off and no input turns it on";
    // Its orders are the actor's own, which an idle task (of priority -1 or more) outranks.
    const VarInt* priority = AIController::IsTaskOrder(u32(m_OutputMsg.m_nID)) ? ConstantPriority(m_OutputMsg) : nullptr;
    if (priority && priority->m_nInt < 0)
        return "posts an order of priority below 0, which the actor's idle task always outranks: the order is ignored";
    return nullptr;
}

const char* AILIntegratorDefaults::NumbersFault() const
{
    if (std::isnan(m_fDecay) || std::isnan(m_fInitialValue))
        return "has a decay or initial value that is not a number";
    return std::isfinite(m_fRefractoryTime) ? nullptr : "has a deaf time after firing that is not finite";
}

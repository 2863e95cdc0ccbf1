/*
 * Relays messages through the designer's table: when the owner receives a message, every pair with
 * that ID sends or posts its out-messages in order. MessageProc either answers the query IDs from
 * the current relay state or scans the pairs. Relay installs the incoming parameter and object
 * through CurrentRelay for its whole run. RelayOut picks each target through TargetOf, then posts
 * the message (never intercepting) or sends it and checks whether the answer intercepts.
 * m_pCurrentParam and m_hCurrentObject are the state that Query reads while out-messages are
 * delivered.
 */
#include "Common/object/MessageController.h"

#include "Common/base/GeneralLog.h"
#include "Common/object/ControlledObject.h"
#include "Common/object/SceneLookup.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"

VEK_DEFINE_CLASS(MessageController, BaseController, CLASS_MESSAGE_CONTROLLER, "MessageController")

bool MessageController::sm_bLogMessages = false;

namespace
{
// The relayed message's parameter and object for the time of one relay. A relay that runs while
// another of the same controller is active (a message sent back to the owner) replaces them,
// freeing the outer relay's copy, and clears them when it ends: the outer relay goes on without
// them.
class CurrentRelay
{
public:
    CurrentRelay(Var*& pParam, Handle<BaseTarget>& hObject, const VarMessage& incoming)
        : m_rpParam(pParam), m_rhObject(hObject)
    {
        // The new copy is made before the old one is freed.
        Var* pCopy = incoming.m_pParam ? incoming.m_pParam->Clone() : nullptr;
        delete m_rpParam;
        m_rpParam = pCopy;
        m_rhObject = incoming.m_Object.m_hBT;
    }
    // Runs on every exit from Relay, the early returns included, so the relay state never outlives
    // its relay.
    ~CurrentRelay()
    {
        delete m_rpParam;
        m_rpParam = nullptr;
        m_rhObject = Handle<BaseTarget>();
    }
    CurrentRelay(const CurrentRelay&) = delete;
    CurrentRelay& operator=(const CurrentRelay&) = delete;

private:
    Var*& m_rpParam;
    Handle<BaseTarget>& m_rhObject;
};
}

void MessageController::MsgPair::Serialize(Archive& ar)
{
    ar.Serialize(m_nID);
    m_aOut.Serialize(ar);
}

MessageController::~MessageController()
{
    // Frees the owned copy of a relayed parameter, if one is still held.
    delete m_pCurrentParam;
}

void MessageController::Init(Handle<ControlledObject> owner)
{
    SetOwner(owner, kDefaultPriority);
}

void MessageController::Serialize(Archive& ar)
{
    m_aPairs.Serialize(ar);
}

void MessageController::Destroy()
{
    delete m_pCurrentParam;
    // Nulled because the active relay's CurrentRelay destructor deletes it again and must find
    // null.
    m_pCurrentParam = nullptr;
    // The table is freed here, so a relay still running sees a count of zero and stops scanning.
    m_aPairs.Free();
    BaseController::Destroy();
}

void MessageController::Clone(Handle<ControlledObject> newOwner)
{
    // The copy's table is sized before Init; if the copy or that allocation fails, the copy never
    // joins newOwner's chain.
    Handle<BaseController> made = BaseController::Create(CLASS_MESSAGE_CONTROLLER);
    MessageController* pCopy = static_cast<MessageController*>(made.Ptr());
    if (!pCopy || !pCopy->m_aPairs.Allocate(m_aPairs.Count()))
        return;
    pCopy->Init(newOwner);
    for (int i = 0; i < m_aPairs.Count(); ++i)
    {
        const MsgPair& rSource = m_aPairs[i];
        MsgPair& rPair = pCopy->m_aPairs[i];
        rPair.m_nID = rSource.m_nID;
        if (!rPair.m_aOut.Allocate(rSource.m_aOut.Count()))
            return;
        for (int j = 0; j < rSource.m_aOut.Count(); ++j)
            rPair.m_aOut[j] = rSource.m_aOut[j];
    }
}

bool MessageController::MessageProc(const VarMessage& msg, Var*& result)
{
    // Compared as unsigned, so a negative ID can never fall into the query range.
    if (u32(msg.m_nID) >= QUERY_PARAM && u32(msg.m_nID) <= QUERY_ELEMENT3)
        return Query(msg, result);
    // The pairs go on being read while out-messages run, so the controller stays alive until
    // the relay ends; one destroyed meanwhile relays no more.
    Handle<BaseController> hSelf(this);
    // The count is re-read on every pass; every pair with a matching ID relays in turn until one
    // intercepts or the controller is destroyed.
    for (int i = 0; i < m_aPairs.Count() && !IsDestroyed(); ++i)
        if (m_aPairs[i].m_nID == msg.m_nID && Relay(m_aPairs[i], msg, result))
            return true;
    return false;
}

bool MessageController::Query(const VarMessage& msg, Var*& result) const
{
    const u32 dwID = u32(msg.m_nID);
    // Null when no relay is running.
    if (dwID == QUERY_PARAM)
        result = m_pCurrentParam ? m_pCurrentParam->Clone() : nullptr;
    else if (dwID == QUERY_OBJECT)
    {
        VarHandle* pHandle = new VarHandle;
        if (pHandle)
            pHandle->m_hBT = m_hCurrentObject;
        result = pHandle;
    }
    else if (m_pCurrentParam)
    {
        // 0xE0003-0xE0006 give indices 0-3; for example, 0xE0005 reads element 2. An index past
        // the array's end leaves result unset.
        const int index = int(dwID - QUERY_ELEMENT0);
        if (const VarArray* pArray = m_pCurrentParam->As<VarArray>())
        {
            if (index < pArray->Count())
                result = pArray->Element(index) ? pArray->Element(index)->Clone() : nullptr;
        }
        else if (index == 0)
            result = m_pCurrentParam->Clone();
    }
    // A query always counts as handled, even when it leaves no result.
    return true;
}

bool MessageController::Relay(MsgPair& pair, const VarMessage& incoming, Var*& result)
{
    // The incoming parameter and object stay readable through Query until this relay returns.
    CurrentRelay current(m_pCurrentParam, m_hCurrentObject, incoming);
    if (sm_bLogMessages)
        Common::M_Log << "Message In: " << int(incoming.m_nID) << endl;
    for (int i = 0; i < pair.m_aOut.Count(); ++i)
    {
        if (RelayOut(pair.m_aOut[i], incoming, result))
            return true;
        // Once the controller is destroyed, its remaining out-messages are not delivered.
        if (IsDestroyed())
            return false;
    }
    return false;
}

Handle<ControlledObject> MessageController::TargetOf(VarMessage& out, const VarMessage& incoming) const
{
    // Only an owner placed in a scene can find objects by GUID; the object found stays cached in
    // the table.
    Handle<ControlledObject> owner = m_hOwner;
    if (!out.m_Object.m_GUID.IsNull() && owner.IsValid() && SceneLookup::Get().IsPlaced(*owner))
        out.m_Object.SetImplicit(owner);
    Handle<ControlledObject> target;
    // An object named by the out-message wins; otherwise Sender picks the incoming message's
    // object; otherwise the owner is the target.
    if (out.m_Object.m_hBT.IsValid())
        target = out.m_Object.m_hBT;
    else if (out.m_Flags.TestFlag(VarMessage::Sender))
        target = incoming.m_Object.m_hBT;
    else
        target = owner;
    return target;
}

bool MessageController::RelayOut(VarMessage& out, const VarMessage& incoming, Var*& result)
{
    const Handle<ControlledObject> target = TargetOf(out, incoming);
    if (target.IsNull())
        return false;
    const Handle<ControlledObject> owner = m_hOwner;
    // The parameter is cloned, so the table's own parameter stays intact for the next relay.
    Var* pParam = out.m_pParam ? out.m_pParam->Clone() : nullptr;
    const bool bBroadcast = out.m_Flags.TestFlag(VarMessage::Broadcast);
    if (!out.m_Flags.TestFlag(VarMessage::EarlyExecute))
    {
        if (sm_bLogMessages)
            Common::M_Log << "   Message Out post: " << out << endl;
        // A posted message never intercepts, so the relay goes on with the next out-message.
        target->MessagePost(owner, u32(out.m_nID), pParam, bBroadcast, out.m_fTime);
        return false;
    }
    if (sm_bLogMessages)
        Common::M_Log << "   Message Out send: " << out << endl;
    // The receiver may destroy this controller and its table: nothing of out is read after it.
    const bool bIntercept = out.m_Flags.TestFlag(VarMessage::Intercept);
    Var* pAnswer = nullptr;
    target->MessageSend(owner, u32(out.m_nID), pParam, pAnswer, bBroadcast);
    if (bIntercept && pAnswer)
    {
        if (sm_bLogMessages)
        {
            Common::M_Log << "      Intercept return: ";
            pAnswer->LogDesc(Common::M_Log);
            Common::M_Log << endl;
        }
        // The answer is read as a bool; true hands the answer itself to the caller as result and
        // stops the relay, while false or a non-intercepting send deletes it.
        if (VarBool(owner, owner, pAnswer).m_bBool)
        {
            result = pAnswer;
            return true;
        }
    }
    delete pAnswer;
    return false;
}

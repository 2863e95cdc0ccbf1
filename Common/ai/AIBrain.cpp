/*
 * Builds a brain from a brain resource, one integrator per resource record, and runs it for one
 * owner. Animate and MessageProc wrap their work in a Running guard. While it is live, a Reset or
 * Destroy triggered by integrator inputs is only recorded. Settle carries that request out once
 * the last run ends, so the integrator array never vanishes under the loop using it. A brain may
 * chain one child, made through SetChild, which it steps and messages after itself. kMaxChain caps
 * the chain's length both when it is made and when it is loaded. Serialization recurses down the
 * chain in the same order.
 */
#include "Common/ai/AIBrain.h"

#include "Common/actor/Actor.h"
#include "Common/ai/AIResourceBrain.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"
#include "Common/resource/VarResource.h"

VEK_DEFINE_CLASS(AIBrain, BaseTarget, AIBrain::kClassID, "Brain")

namespace
{
// Brain commands are the IDs from kCommandGroup up to, but not including, kNextGroup.
constexpr u32 kCommandGroup = 0x140000;
constexpr u32 kNextGroup = 0x150000;
// The message the owner's variable controller answers with one element of an array.
constexpr u32 kMsgPickArgument = 0x20006;
// The shortest integrator record: a null handle, an empty name, the index, three floats, the flag.
constexpr u32 kMinIntegratorBytes = 4 + 5 + 4 + 3 * 4 + 1;
}

// Keeps the brain (a handle) and counts its run while a step or a message of its own runs.
class AIBrain::Running
{
public:
    explicit Running(AIBrain& brain) : m_hBrain(&brain) { ++brain.m_nRunning; }
    // Settle runs after every run ends, but it does nothing until the count is back to 0, so only
    // the outermost run acts on deferred requests.
    ~Running()
    {
        --m_hBrain->m_nRunning;
        m_hBrain->Settle();
    }
    // Copying is deleted so one guard cannot decrement the count twice.
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    Handle<AIBrain> m_hBrain;
};

AIBrain::AIBrain() : m_iVariable(0), m_iPriority(0), m_bExclusive(0), m_iDepth(1), m_nRunning(0), m_bResetPending(0)
{
}

AIBrain::~AIBrain()
{
    DropIntegrators();
}

Handle<AIBrain> AIBrain::Make(Handle<Actor> hOwner, const ResourceHandle& hResource, int iPriority, bool bExclusive)
{
    Handle<AIBrain> hBrain(new AIBrain);
    if (!hBrain->Init(hOwner, hResource, iPriority, bExclusive))
        Drop(hBrain);
    return hBrain;
}

void AIBrain::Drop(Handle<AIBrain>& hBrain)
{
    if (hBrain.IsValid())
        hBrain->Destroy();
    hBrain = Handle<AIBrain>();
}

bool AIBrain::Init(Handle<Actor> hOwner, const ResourceHandle& hResource, int iPriority, bool bExclusive)
{
    VEK_ASSERT(hOwner.IsValid());
    VEK_ASSERT(hResource.IsValid());
    m_hResource = hResource;
    m_hOwner = hOwner;
    m_iPriority = iPriority;
    m_bExclusive = bExclusive;
    VEK_ASSERT(m_aIntegrators.Count() == 0);
    // A brain resource refused as it loaded has said so: the actor goes without the brain.
    if (hOwner.IsNull() || !AIResourceBrain::AcceptName(hResource) || AIResourceBrain::Refused(hResource) || !MakeIntegrators())
    {
        m_hResource = ResourceHandle();
        return false;
    }
    // Creation inputs may ask for a reset or destruction; the guard defers them. The loop stops as
    // soon as the brain is destroyed.
    const Running run(*this);
    for (int i = 0; i < m_aIntegrators.Count() && !IsDestroyed(); ++i)
        m_aIntegrators[i].SendCreationMessage();
    // A reset asked for by the creation inputs would only build the brain again.
    m_bResetPending = 0;
    return true;
}

bool AIBrain::MakeIntegrators()
{
    const AIResourceBrain* pBrainResource = AIResourceBrain::Lock(m_hResource);
    if (!VEK_ASSERT(pBrainResource) || !m_aIntegrators.Allocate(pBrainResource->Count()))
        return false;
    for (int i = 0; i < m_aIntegrators.Count(); ++i)
        m_aIntegrators[i].Init(Handle<AIBrain>(this), m_hResource, i);
    return true;
}

void AIBrain::DropIntegrators()
{
    m_aIntegrators.Free();
}

void AIBrain::DropChild()
{
    Drop(m_hChild);
}

void AIBrain::Reset()
{
    if (m_nRunning > 0)
    {
        m_bResetPending = 1;
        return;
    }
    DropChild();
    DropIntegrators();
    // A copy is passed so that Init's own writes to m_hResource cannot change its argument.
    Init(m_hOwner, ResourceHandle(m_hResource), m_iPriority, m_bExclusive != 0);
}

void AIBrain::Settle()
{
    if (m_nRunning > 0)
        return;
    if (IsDestroyed())
        DropIntegrators();
    else if (m_bResetPending)
    {
        // The flag is cleared first; the nested Reset then runs at once because no run is under
        // way.
        m_bResetPending = 0;
        Reset();
    }
}

void AIBrain::SetChild(const ResourceHandle& hResource, int iPriority)
{
    if (m_hChild.IsValid() && m_hChild->m_hResource == hResource)
        return;
    // Priority -1 always replaces. Otherwise a child of priority 5 stays against a request of 3 or
    // 5 and is replaced by one of 7.
    if (m_hChild.IsValid() && iPriority != -1 && m_hChild->m_iPriority >= iPriority)
        return;
    DropChild();
    if (hResource.IsNull())
        return;
    // A brain at depth 8 gets no child, so a chain never holds more than kMaxChain brains.
    if (m_iDepth >= kMaxChain)
    {
        ErrorDialog("AIBrain: a child brain deeper than the chain allows is refused", __FILE__, __LINE__);
        return;
    }
    const Handle<AIBrain> hChild(new AIBrain);
    hChild->m_iDepth = m_iDepth + 1;
    // The child is stored before Init, with the parent's owner and exclusive flag. Only if Init
    // fails and it is still the child is it dropped.
    m_hChild = hChild;
    if (!hChild->Init(m_hOwner, hResource, iPriority, m_bExclusive != 0) && m_hChild == hChild)
        DropChild();
}

bool AIBrain::Animate(float dt)
{
    VEK_ASSERT(m_hOwner.IsValid());
    if (IsDestroyed())
        return false;
    const Running run(*this);
    int iFired = -1;
    int iBest = -1;
    for (int i = 0; i < m_aIntegrators.Count() && !IsDestroyed(); ++i)
    {
        if (!m_aIntegrators[i].Animate(dt))
            continue;
        if (!m_bExclusive)
        {
            m_aIntegrators[i].Fire();
            iFired = i;
        }
        else if (const int iPriority = m_aIntegrators[i].GetPriority(); iPriority > iBest)
        {
            iBest = iPriority;
            iFired = i;
        }
    }
    if (m_bExclusive && iFired >= 0 && !IsDestroyed())
        m_aIntegrators[iFired].Fire();
    if (m_hChild.IsValid() && !IsDestroyed())
        Handle<AIBrain>(m_hChild)->Animate(dt);
    return iFired >= 0;
}

bool AIBrain::MessageProc(const VarMessage& msg, Var*& result)
{
    if (IsDestroyed())
        return false;
    const Running run(*this);
    const u32 dwID = u32(msg.m_nID);
    if (dwID >= kCommandGroup && dwID < kNextGroup)
    {
        // An unaddressed command, or one in the group but outside the known range, skips this
        // brain's integrators and only goes to the child.
        if (dwID >= MSG_RESET && dwID <= MSG_SEND_ARGUMENT && Addressed(msg))
        {
            Command(msg, result);
            return true;
        }
    }
    else
        for (int i = 0; i < m_aIntegrators.Count() && !IsDestroyed(); ++i)
        {
            Var* pIgnored = nullptr;
            m_aIntegrators[i].MessageProc(msg, pIgnored);
            // Integrator results are discarded; only the child's answer can become the result.
            delete pIgnored;
        }
    const Handle<AIBrain> hChild = m_hChild;
    return hChild.IsValid() && !IsDestroyed() && hChild->MessageProc(msg, result);
}

bool AIBrain::Addressed(const VarMessage& msg) const
{
    const Handle<ControlledObject> hOwner(m_hOwner);
    const bool bArray = msg.m_pParam && msg.m_pParam->As<VarArray>();
    // The brain GUID is argument 0 of an array parameter, or the whole parameter otherwise. An
    // implicit GUID resolves to the owner, which never equals this brain.
    VarGUID brain = bArray ? VarGUID(hOwner, msg, 0) : VarGUID(hOwner, msg);
    brain.SetImplicit(Handle<BaseTarget>(m_hOwner));
    return brain.m_hBT.Ptr() == static_cast<const BaseTarget*>(this);
}

void AIBrain::Command(const VarMessage& msg, Var*& result)
{
    const Handle<ControlledObject> hOwner(m_hOwner);
    switch (u32(msg.m_nID))
    {
    case MSG_RESET:
        Reset();
        break;
    case MSG_SET_CHILD:
        // Argument 0 is the brain GUID, so command arguments start at index 1.
        SetChild(VarResource(hOwner, msg, 1).m_hResource, VarInt(hOwner, msg, 2).m_nInt);
        break;
    case MSG_GET_VARIABLE:
        result = new VarInt(m_iVariable);
        break;
    case MSG_SET_VARIABLE:
        m_iVariable = VarInt(hOwner, msg, 1).m_nInt;
        break;
    case MSG_GET_CHILD:
    {
        // The caller owns the returned value; with no child it holds a null resource.
        auto* pChild = new VarResource;
        if (m_hChild.IsValid())
            pChild->m_hResource = m_hChild->m_hResource;
        result = pChild;
        break;
    }
    case MSG_DROP_CHILD:
        DropChild();
        break;
    case MSG_GET_RESOURCE:
    {
        auto* pResource = new VarResource;
        pResource->m_hResource = m_hResource;
        result = pResource;
        break;
    }
    default:
        // The range check in MessageProc leaves MSG_SEND_ARGUMENT as the only ID reaching here.
        SendArgument(msg);
        break;
    }
}

void AIBrain::SendArgument(const VarMessage& msg)
{
    const Handle<ControlledObject> hOwner(m_hOwner);
    if (hOwner.IsNull())
        return;
    auto* pPick = new VarArray;
    *pPick->m_apVars.Append() = new VarArray(hOwner, msg, 1);
    *pPick->m_apVars.Append() = new VarInt(VarInt(hOwner, msg, 2).m_nInt);
    Var* pVarMsg = nullptr;
    // The owner answers kMsgPickArgument with a message chosen from the array by the index. That
    // message's ID is then sent to the owner with a cloned parameter, and the reply is deleted.
    hOwner->MessageSend(hOwner, kMsgPickArgument, pPick, pVarMsg, false);
    if (VEK_ASSERT(pVarMsg) && VEK_ASSERT(pVarMsg->IsA(CLASSOF(VarMessage))))
    {
        const VarMessage& chosen = static_cast<const VarMessage&>(*pVarMsg);
        hOwner->MessageSend(hOwner, u32(chosen.m_nID), chosen.m_pParam ? chosen.m_pParam->Clone() : nullptr, false);
    }
    delete pVarMsg;
}

void AIBrain::Destroy()
{
    // The base is destroyed first so IsDestroyed stops any loop still running. When a run is under
    // way, Settle drops the integrators once it ends.
    BaseTarget::Destroy();
    DropChild();
    if (m_nRunning == 0)
        DropIntegrators();
    m_hResource = ResourceHandle();
    m_hOwner = Handle<Actor>();
}

void AIBrain::Serialize(Archive& ar)
{
    SerializeAt(ar, m_iDepth);
}

void AIBrain::SerializeAt(Archive& ar, int iDepth)
{
    m_hResource.SerializeInClassTree(ar, AIResourceBrain::kClassID, true);
    if (ar.IsLoading())
    {
        VEK_ASSERT(m_aIntegrators.Count() == 0);
        // Loading replaces any integrators, which a fresh brain should not have.
        DropIntegrators();
    }
    m_aIntegrators.SerializeEach(ar, kMinIntegratorBytes, [&ar](AILIntegrator& integrator) { integrator.Serialize(ar); });
    u8 bChild = m_hChild.IsValid() ? 1 : 0;
    ar.Serialize(bChild);
    if (ar.IsLoading())
    {
        // A loaded child is built empty at the next depth and fills itself from its own record. A
        // flag saying child at depth 8 fails the whole archive.
        DropChild();
        if (bChild && !ar.IsFailed())
        {
            if (iDepth >= kMaxChain)
            {
                ErrorDialog("AIBrain::Serialize: child brains nested deeper than the chain allows", __FILE__, __LINE__);
                ar.Fail();
                return;
            }
            m_hChild = Handle<AIBrain>(new AIBrain);
            m_hChild->m_iDepth = iDepth + 1;
        }
        m_hOwner = Handle<Actor>();
    }
    if (m_hChild.IsValid())
        m_hChild->SerializeAt(ar, iDepth + 1);
    // The child's record sits between the child flag and the owner handle, so the owner is read
    // after the whole subchain.
    m_hOwner.Serialize(ar);
    ar.Serialize(m_iVariable);
    ar.Serialize(m_iPriority);
    ar.Serialize(m_bExclusive);
}

/*
 * A leaky integrator in an AI brain. Its value is raised by messages in the command group, decays
 * in Animate and, on reaching kFiringValue, drops to zero, starts a refractory period and reports
 * a firing, after which Fire posts the output message of its defaults to the owner. Any other
 * message runs the inputs whose trigger ID matches it, each a message run against the owner while
 * CurrentRun publishes the stimulus and this integrator. The defaults live in the brain resource
 * at m_iIndex and are looked up again on each use. Parameters cloned from them have their
 * placeholder messages replaced before they run.
 */
#include "Common/ai/AILIntegrator.h"

#include "Common/actor/Actor.h"
#include "Common/ai/AIBrain.h"
#include "Common/ai/AIController.h"
#include "Common/ai/AIResourceBrain.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"
#include "Common/resource/VarResource.h"
#include "Common/scene/Scene.h"

const VarMessage* AILIntegrator::sm_pMsg = nullptr;
int AILIntegrator::sm_nInputNesting = 0;

namespace
{
// The upper 16 bits of a message ID pick its group. IDs whose upper half equals kCommandGroup go
// to Command.
constexpr u32 kGroupMask = 0xFFFF0000;
constexpr u32 kCommandGroup = 0x160000;
// The shortest message record: version, flags, ID, delay, the shortest GUID, no parameter.
constexpr u32 kMinMessageBytes = 4 + 2 + 4 + 4 + 4 + 4;
// The input record adds its 4-byte trigger ID to the 22-byte message, making 26 bytes.
constexpr u32 kMinInputBytes = 4 + kMinMessageBytes;

u32 MessageObjectSize()
{
    // The size comes from the class information, not from sizeof.
    return CLASSOF(VarMessage)->m_dwSize;
}

// A run's statics, restored when it ends: an input run within another leaves the outer one's.
class CurrentRun
{
public:
    CurrentRun(const VarMessage& stimulus, AILIntegrator* pIntegrator)
        : m_pMsg(AILIntegrator::sm_pMsg), m_pIntegrator(AIController::sm_pAILIntegrator)
    {
        // The constructor saves the outer values before installing its own, and the destructor
        // puts them back on any exit from the scope.
        AILIntegrator::sm_pMsg = &stimulus;
        AIController::SetCurrentLInt(pIntegrator);
    }
    ~CurrentRun()
    {
        AILIntegrator::sm_pMsg = m_pMsg;
        AIController::SetCurrentLInt(m_pIntegrator);
    }
    CurrentRun(const CurrentRun&) = delete;
    CurrentRun& operator=(const CurrentRun&) = delete;

private:
    const VarMessage* m_pMsg;
    AILIntegrator* m_pIntegrator;
};
}

// ---------------------------------------------------------------------------------------------
// Defaults

void AILIntegratorDefaults::Serialize(Archive& ar)
{
    m_aInputs.SerializeEach(ar, kMinInputBytes, [&ar](LIntInput& input) {
        ar.Serialize(input.m_nTriggerID);
        input.m_Msg.Serialize(ar);
    });
    m_OutputMsg.Serialize(ar);
    ar.Serialize(m_iPriority);
    ar.Serialize(m_fDecay);
    ar.Serialize(m_fRefractoryTime);
    ar.Serialize(m_fInitialValue);
    ar.Serialize(m_bFireEnabled);
    // Two u16 words are kept for the layout. Zeros are written, and whatever is read into them is
    // dropped.
    u16 awUnused[2] = {0, 0};
    ar.Serialize(awUnused[0]);
    ar.Serialize(awUnused[1]);
}

u32 AILIntegratorDefaults::GetSize() const
{
    // For 3 inputs, this is sizeof(AILIntegratorDefaults) + 3 × (sizeof(LIntInput) + message
    // size), plus one more message size for the output message.
    return u32(sizeof(AILIntegratorDefaults)) + u32(m_aInputs.Count()) * (u32(sizeof(LIntInput)) + MessageObjectSize()) +
           MessageObjectSize();
}

// ---------------------------------------------------------------------------------------------
// The live integrator

AILIntegrator::AILIntegrator()
    : m_iIndex(0), m_fDecay(0.0f), m_fRefractory(0.0f), m_fValue(0.0f), m_bFireEnabled(1)
{
}

const AILIntegratorDefaults* AILIntegrator::Defaults() const
{
    if (!VEK_ASSERT(m_hAIBrainResource.IsValid()))
        return nullptr;
    // The resource is locked on every call. The result is null when the handle is invalid or the
    // lock fails.
    const AIResourceBrain* pBrainResource = AIResourceBrain::Lock(m_hAIBrainResource);
    return VEK_ASSERT(pBrainResource) ? pBrainResource->GetDefaults(m_iIndex) : nullptr;
}

Handle<Actor> AILIntegrator::Owner() const
{
    return m_hAIBrain.IsValid() ? m_hAIBrain->GetOwner() : Handle<Actor>();
}

void AILIntegrator::Init(Handle<AIBrain> hBrain, const ResourceHandle& hResource, int iIndex)
{
    m_hAIBrain = hBrain;
    m_hAIBrainResource = hResource;
    m_iIndex = iIndex;
    VEK_ASSERT(m_hAIBrain.IsValid());
    // The refractory time is cleared first. If the resource or its defaults are missing, decay,
    // value and fire enable keep their earlier values.
    m_fRefractory = 0.0f;
    if (!VEK_ASSERT(hResource.IsValid()))
        return;
    const AIResourceBrain* pBrainResource = AIResourceBrain::Lock(hResource);
    const AILIntegratorDefaults* pDefaults = VEK_ASSERT(pBrainResource) ? pBrainResource->GetDefaults(iIndex) : nullptr;
    if (!pDefaults)
        return;
    m_fDecay = pDefaults->m_fDecay;
    m_fValue = pDefaults->m_fInitialValue;
    m_bFireEnabled = pDefaults->m_bFireEnabled;
}

void AILIntegrator::SendCreationMessage()
{
    Var* result = nullptr;
    // The creation ID goes through RunInputs, so only inputs triggered by it run. Any result is
    // deleted.
    MessageProc(VarMessage(Handle<ControlledObject>(), LIntInput::kCreation, nullptr, 0, 0.0f), result);
    delete result;
}

bool AILIntegrator::Animate(float dt)
{
    // While deaf, the value is frozen and only the refractory time counts down, clamped at zero.
    if (Deaf())
    {
        m_fRefractory -= dt;
        if (m_fRefractory < 0.0f)
            m_fRefractory = 0.0f;
        return false;
    }
    // For example, a value of 5 with decay 2 and dt 0.5 becomes 4. A negative decay makes the
    // value grow here.
    m_fValue -= m_fDecay * dt;
    if (m_fValue < 0.0f)
        m_fValue = 0.0f;
    if (m_fValue < kFiringValue)
        return false;
    // Reaching the firing value resets it and starts the refractory time even when firing is
    // disabled. Only the return value honours m_bFireEnabled.
    m_fValue = 0.0f;
    const AILIntegratorDefaults* pDefaults = Defaults();
    m_fRefractory = pDefaults ? pDefaults->m_fRefractoryTime : 0.0f;
    return m_bFireEnabled != 0;
}

void AILIntegrator::Fire()
{
    const AILIntegratorDefaults* pDefaults = Defaults();
    const Handle<Actor> hOwner = Owner();
    if (!pDefaults || hOwner.IsNull())
        return;
    // The parameter is cloned so that replacing placeholders never changes the defaults held by
    // the resource.
    Var* pParam = pDefaults->m_OutputMsg.m_pParam ? pDefaults->m_OutputMsg.m_pParam->Clone() : nullptr;
    FindAndReplaceGetCurrentMsgs(pParam);
    hOwner->MessagePost(Handle<ControlledObject>(hOwner), u32(pDefaults->m_OutputMsg.m_nID), pParam, false, 0.0f);
}

int AILIntegrator::GetPriority() const
{
    const AILIntegratorDefaults* pDefaults = Defaults();
    return pDefaults ? pDefaults->m_iPriority : 0;
}

bool AILIntegrator::MessageProc(const VarMessage& msg, Var*& result)
{
    if ((u32(msg.m_nID) & kGroupMask) == kCommandGroup)
        Command(msg, result);
    else
        RunInputs(msg);
    return false;
}

void AILIntegrator::RunInputs(const VarMessage& msg)
{
    const AILIntegratorDefaults* pDefaults = Defaults();
    // The loop stops when the defaults are gone, and returns as soon as a run has destroyed or
    // cleared the brain.
    for (int i = 0; pDefaults && i < pDefaults->m_aInputs.Count(); ++i)
    {
        if (pDefaults->m_aInputs[i].m_nTriggerID != u32(msg.m_nID))
            continue;
        RunInput(msg, pDefaults->m_aInputs[i].m_Msg);
        if (m_hAIBrain.IsNull() || m_hAIBrain->IsDestroyed())
            return;
        pDefaults = Defaults(); // the run may have let the resource go and loaded it again
    }
}

void AILIntegrator::RunInput(const VarMessage& stimulus, const VarMessage& input)
{
    const Handle<Actor> hOwner = Owner();
    if (hOwner.IsNull())
        return;
    // Each nested RunInput raises the count, so inputs that trigger one another stop at
    // kMaxInputNesting.
    if (sm_nInputNesting >= kMaxInputNesting)
    {
        ErrorDialog("AILIntegrator: brain inputs trigger one another without end; the run is cut", __FILE__, __LINE__);
        return;
    }
    const Handle<BaseController> hAIC = hOwner->GetController(CLASS_AI_CONTROLLER);
    VEK_ASSERT(hAIC.IsValid());
    const CurrentRun run(stimulus, this);
    ++sm_nInputNesting;
    // The input is cloned so its placeholders are replaced in the copy. The object returned by Run
    // is deleted at once.
    VarMessage clone(input);
    FindAndReplaceGetCurrentMsgs(clone.m_pParam);
    delete clone.Run(Handle<ControlledObject>(hOwner), Handle<ControlledObject>(hOwner));
    --sm_nInputNesting;
}

void AILIntegrator::Command(const VarMessage& msg, Var*& result)
{
    const Handle<ControlledObject> hOwner(Owner());
    switch (u32(msg.m_nID))
    {
    case MSG_ADD_PER_SECOND:
    {
        const Handle<Actor> hActor = Owner();
        const Scene* pScene = hActor.IsValid() ? dynamic_cast<const Scene*>(hActor->GetScene().Ptr()) : nullptr;
        const f32 x = VarFloat(hOwner, msg).m_fFloat;
        // The amount is scaled by the scene's microstep interval. With x = 10 and an interval of
        // 0.02, the value rises by 0.2. The add is skipped while deaf or with no Scene.
        if (!Deaf() && pScene)
            m_fValue += x * pScene->m_fMicrostepInterval;
        break;
    }
    case MSG_ADD:
    {
        const f32 x = VarFloat(hOwner, msg).m_fFloat;
        if (!Deaf())
            m_fValue += x;
        break;
    }
    // The three decay commands work on its sign. With decay 2, MSG_GROW gives -2, so Animate
    // raises the value by 2 each second. MSG_LEAK makes it positive again, and MSG_NEGATE_DECAY
    // always flips it.
    case MSG_NEGATE_DECAY:
        m_fDecay = -m_fDecay;
        break;
    case MSG_GROW:
        if (m_fDecay >= 0.0f)
            m_fDecay = -m_fDecay;
        break;
    case MSG_LEAK:
        if (m_fDecay < 0.0f)
            m_fDecay = -m_fDecay;
        break;
    case MSG_DISABLE_FIRING:
        m_bFireEnabled = 0;
        break;
    case MSG_ENABLE_FIRING:
        m_bFireEnabled = 1;
        break;
    case MSG_RESTART:
        Init(m_hAIBrain, m_hAIBrainResource, m_iIndex);
        break;
    case MSG_STIMULUS_ELEMENT:
        result = StimulusElement(msg);
        break;
    default:
        break;
    }
}

Var* AILIntegrator::StimulusElement(const VarMessage& msg) const
{
    const Handle<ControlledObject> hOwner(Owner());
    // An array stimulus yields its element i. Any other parameter is returned whole, whatever i
    // is. An element that is a message is run against the owner, and its result is returned
    // instead of the message. The object returned is new.
    const int i = VarInt(hOwner, msg).m_nInt;
    if (!sm_pMsg || !sm_pMsg->m_pParam)
        return nullptr;
    const VarArray* pArray = sm_pMsg->m_pParam->As<VarArray>();
    const Var* pSource = pArray ? pArray->Element(i) : sm_pMsg->m_pParam;
    if (!pSource)
        return nullptr;
    Var* pAnswer = pSource->Clone();
    if (VarMessage* pMessage = pAnswer->As<VarMessage>())
    {
        Var* pRet = pMessage->Run(hOwner, hOwner);
        VEK_ASSERT(pRet);
        delete pAnswer;
        return pRet;
    }
    return pAnswer;
}

void AILIntegrator::FindAndReplaceGetCurrentMsgs(Var*& pVar) const
{
    if (!pVar)
        return;
    // The search recurses through array elements and message parameters. A placeholder message is
    // deleted and replaced in its slot with a new value.
    if (VarArray* pArray = pVar->As<VarArray>())
    {
        for (int i = 0; i < pArray->Count(); ++i)
            FindAndReplaceGetCurrentMsgs(pArray->m_apVars[i]);
        return;
    }
    VarMessage* pMessage = pVar->As<VarMessage>();
    if (!pMessage)
        return;
    Var* pReplacement = nullptr;
    switch (u32(pMessage->m_nID))
    {
    case PLACEHOLDER_BRAIN:
    {
        auto* pGUID = new VarGUID;
        pGUID->m_hBT = m_hAIBrain;
        pReplacement = pGUID;
        break;
    }
    case PLACEHOLDER_TARGET:
    {
        auto* pGUID = new VarGUID;
        const Handle<Actor> hOwner = Owner();
        // Without an AI controller, the target placeholder becomes a GUID whose handle was never
        // set.
        const auto hAIC = HandleAs<AIController>(hOwner.IsValid() ? hOwner->GetController(CLASS_AI_CONTROLLER)
                                                                   : Handle<BaseController>());
        if (hAIC.IsValid())
            pGUID->m_hBT = hAIC->GetSenses()->GetTarget();
        pReplacement = pGUID;
        break;
    }
    case PLACEHOLDER_RESOURCE:
    {
        auto* pResource = new VarResource;
        if (m_hAIBrain.IsValid())
            pResource->m_hResource = m_hAIBrain->GetResource();
        pReplacement = pResource;
        break;
    }
    default:
        FindAndReplaceGetCurrentMsgs(pMessage->m_pParam);
        return;
    }
    delete pVar;
    pVar = pReplacement;
}

void AILIntegrator::Serialize(Archive& ar)
{
    if (ar.IsLoading())
        m_hAIBrain = Handle<AIBrain>();
    m_hAIBrain.Serialize(ar);
    m_hAIBrainResource.SerializeInClassTree(ar, AIResourceBrain::kClassID, true);
    ar.Serialize(m_iIndex);
    ar.Serialize(m_fDecay);
    ar.Serialize(m_fRefractory);
    ar.Serialize(m_fValue);
    ar.Serialize(m_bFireEnabled);
}

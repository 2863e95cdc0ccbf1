#pragma once
// Leaky integrators, the cells of an AI brain. An integrator holds a value that stimuli raise and
// that leaks away over time; at 100 it fires: it posts its output message (an order or a command,
// usually) to its actor as the actor's own, resets to 0 and stays deaf for its refractory time.
// What a stimulus does is data: each input maps a message ID that reaches the brain (the senses'
// reports, task statuses, anything of group 0x13 and above) to a message run for the actor,
// usually one of the integrator commands of group 0x16, which the actor's AI controller hands to
// the integrator whose input is running.
//
// AILIntegratorDefaults is an integrator as a brain resource describes it; AILIntegrator is a live
// one in a brain.

#include "Common/base/Array.h"
#include "Common/base/Types.h"
#include "Common/object/Handle.h"
#include "Common/object/VarMessage.h"
#include "Common/resource/Resource.h"

class Actor;
class AIBrain;
class AIResourceBrain;

// One input: the message ID that triggers it and the message it runs.
struct LIntInput
{
    static constexpr u32 kCreation = 0x150001; // run once when the brain is built

    u32 m_nTriggerID = kCreation;
    VarMessage m_Msg;
};

class AILIntegratorDefaults
{
public:
    virtual ~AILIntegratorDefaults() = default;

    // u32 input count, each input (u32 trigger, message record), the output message record, s32
    // priority, f32 decay, refractory time and initial value, u8 fire-enabled, two u16 written as
    // 0 and not read. Counts are checked against the bytes left.
    void Serialize(Archive& ar);
    // The memory the brain resource counts for it: the record, and for each input an input entry
    // and a message, and the output message.
    u32 GetSize() const;
    // Why the integrator, as stored, can never act on its actor, worded to follow "integrator n"
    // (it never fires, never posts, or posts an order its actor ignores); null when it may. Said of a brain, never refused: the
    // integrator runs as its data says.
    const char* Inert() const;
    // Why the integrator's numbers cannot run, worded to follow "integrator n"; null when they can:
    // a decay or initial value that is not a number (the value would be no number), or a deaf
    // time after firing that is not finite (it would never run out, or hold no number).
    const char* NumbersFault() const;

    ReAllocArray<LIntInput> m_aInputs;
    VarMessage m_OutputMsg;       // its ID and parameter are posted when it fires
    s32 m_iPriority = 0;          // an exclusive brain fires the highest of a frame's firings
    f32 m_fDecay = 100.0f;        // value per second
    f32 m_fRefractoryTime = 0.0f; // seconds deaf after firing
    f32 m_fInitialValue = 0.0f;
    u8 m_bFireEnabled = 1;

private:
    // Whether running one of the inputs may give the integrator the command (a stimulus only when
    // it may raise the value).
    bool AnyInputMaySend(u32 dwCommand) const;
};

class AILIntegrator
{
public:
    // Integrator commands (group 0x16), sent to the actor by the messages an input runs.
    enum : u32
    {
        MSG_ADD_PER_SECOND = 0x160001, // value += x times the scene's micro-step, unless deaf
        MSG_ADD = 0x160002,            // value += x, unless deaf
        MSG_NEGATE_DECAY = 0x160003,
        MSG_GROW = 0x160004,           // a decay of 0 or more negated: the value grows by itself
        MSG_LEAK = 0x160005,           // a negative decay negated
        MSG_DISABLE_FIRING = 0x160006,
        MSG_ENABLE_FIRING = 0x160007,
        MSG_RESTART = 0x160008,        // back to the defaults
        MSG_STIMULUS_ELEMENT = 0x160009, // answers an element of the message that triggered the input
    };
    // Placeholders inside an input's or the output's parameter, replaced just before use.
    enum : u32
    {
        PLACEHOLDER_BRAIN = 0x110001,    // the integrator's brain (a GUID value holding it)
        PLACEHOLDER_TARGET = 0x120004,   // the senses' current target
        PLACEHOLDER_RESOURCE = 0x140007, // the brain's resource
    };
    static constexpr f32 kFiringValue = 100.0f;
    // How deep input runs may nest (an input whose message makes another input run, and so on).
    static constexpr int kMaxInputNesting = 16;

    AILIntegrator();
    virtual ~AILIntegrator() = default;

    // Keeps the brain, the resource and the index of its defaults there, and takes the defaults'
    // decay, initial value and fire-enabled flag; not deaf.
    void Init(Handle<AIBrain> hBrain, const ResourceHandle& hResource, int iIndex);
    // Runs the inputs triggered by 0x150001 once.
    void SendCreationMessage();
    // One step: deaf time runs out first; otherwise the value leaks (not below 0) and at 100 or
    // more resets and goes deaf. True when it reached 100 with firing enabled: the brain then
    // fires it (or, exclusive, the highest of the frame's).
    bool Animate(float dt);
    // Posts the output message to the brain's actor, from the actor, placeholders replaced.
    void Fire();
    int GetPriority() const;
    // Group 0x16 acts on this integrator; any other ID runs the inputs it triggers. Always false
    // (result receives 0x160009's answer).
    bool MessageProc(const VarMessage& msg, Var*& result);
    // Replaces the placeholders in a value (the value itself when it is one), in arrays and in
    // message parameters.
    void FindAndReplaceGetCurrentMsgs(Var*& pVar) const;
    // The brain's handle, the resource's name, s32 index, f32 decay, refractory and value, u8
    // fire-enabled.
    void Serialize(Archive& ar);

    Handle<AIBrain> m_hAIBrain;
    ResourceHandle m_hAIBrainResource;
    s32 m_iIndex;
    f32 m_fDecay;
    f32 m_fRefractory;
    f32 m_fValue;
    u8 m_bFireEnabled;

    // The message whose arrival is running an input; null when none runs.
    static const VarMessage* sm_pMsg;

private:
    const AILIntegratorDefaults* Defaults() const;
    Handle<Actor> Owner() const;
    bool Deaf() const { return m_fRefractory > 0.0f; }
    void RunInputs(const VarMessage& msg);
    void RunInput(const VarMessage& stimulus, const VarMessage& input);
    void Command(const VarMessage& msg, Var*& result);
    // 0x160009: element i of the triggering message's array parameter (its whole parameter when it
    // is not an array); a message is run and its answer given. Null without a triggering message
    // or for an index outside the array.
    Var* StimulusElement(const VarMessage& msg) const;

    static int sm_nInputNesting;
};

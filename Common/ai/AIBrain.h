#pragma once
// AIBrain (object class 1027): a brain instance, one set of live leaky integrators made from a
// brain resource for one actor. Its user (the brain task generator, the brain task, the idle task,
// the fight action) makes it with new and Init, steps it once a frame, hands it the messages the
// actor's AI controller routes to it and destroys it with Destroy. A brain may carry one child
// brain, made from another resource, that runs beside it and hears the same messages.
//
// Brain commands (group 0x14) name the brain they are for by a GUID value holding it (an
// integrator's 0x110001 placeholder gives one); a command for another brain goes down the chain of
// children.

#include "Common/ai/AILIntegrator.h"
#include "Common/base/Array.h"
#include "Common/object/BaseTarget.h"
#include "Common/object/Handle.h"
#include "Common/resource/Resource.h"

class Actor;
class Var;
class VarMessage;

class AIBrain : public BaseTarget
{
    VEK_DECLARE_CLASS(AIBrain)

    static constexpr u32 kClassID = 1027;
    // How many brains a chain may hold, the first one and its generations of children: a deeper
    // stored chain fails its load and a deeper child is refused.
    static constexpr int kMaxChain = 8;

    // Brain commands (group 0x14).
    enum : u32
    {
        MSG_RESET = 0x140001,          // [brain]
        MSG_SET_CHILD = 0x140002,      // [brain, resource, priority]
        MSG_GET_VARIABLE = 0x140003,   // [brain]: its variable
        MSG_SET_VARIABLE = 0x140004,   // [brain, value]
        MSG_GET_CHILD = 0x140005,      // [brain]: the child's resource
        MSG_DROP_CHILD = 0x140006,     // [brain]
        MSG_GET_RESOURCE = 0x140007,   // [brain]: its resource
        MSG_SEND_ARGUMENT = 0x140008,  // [brain, arguments, index]: sends the owner that argument
    };

    AIBrain();
    ~AIBrain() override;

    // A new brain of the resource for the owner, initialised; null when Init refuses it.
    static Handle<AIBrain> Make(Handle<Actor> hOwner, const ResourceHandle& hResource, int iPriority, bool bExclusive);
    // Destroys the brain a handle holds and lets it go.
    static void Drop(Handle<AIBrain>& hBrain);

    // Keeps owner, resource, priority and exclusive flag, makes one integrator per record of the
    // resource and runs their creation inputs. False, with no integrators, for a null owner or
    // resource, a resource that does not load, or a name that leaves the brain folder (reported).
    bool Init(Handle<Actor> hOwner, const ResourceHandle& hResource, int iPriority, bool bExclusive);
    // Back to the resource's defaults: the child goes, the integrators are made again and their
    // creation inputs run. While the brain's own step or message runs, it happens as they end.
    void Reset();
    // Makes a child of the resource (null: none) unless the child is of that resource already, or
    // priority is not -1 and the child's priority is at least priority.
    void SetChild(const ResourceHandle& hResource, int iPriority);
    const ResourceHandle& GetResource() const { return m_hResource; }
    Handle<Actor> GetOwner() const { return m_hOwner; }
    Handle<AIBrain> GetChild() const { return m_hChild; }

    // Steps every integrator and fires those that reached 100 (exclusive: only the one of
    // greatest priority, the first of equals, and never one of priority -1 or lower), then the
    // child. The answer is not used.
    virtual bool Animate(float dt);
    // Group 0x14: a command for this brain runs here (true), one for another brain goes to the
    // child. Any other message runs the integrators' inputs, then goes to the child, whose answer
    // is the result.
    bool MessageProc(const VarMessage& msg, Var*& result);
    // The resource's name, u32 integrator count and each integrator, u8 child flag and the child's
    // record, the owner's handle, s32 variable, s32 priority, u8 exclusive. Reading fails on counts
    // beyond the bytes left and on chains deeper than kMaxChain.
    void Serialize(Archive& ar) override;
    // Lets go of the integrators, the child, the resource and the owner. While the brain's own
    // step or message runs, its integrators go as they end.
    void Destroy() override;

    ResourceHandle m_hResource;
    OneAllocArray<AILIntegrator> m_aIntegrators;
    Handle<AIBrain> m_hChild;
    Handle<Actor> m_hOwner;
    s32 m_iVariable;
    s32 m_iPriority;
    u8 m_bExclusive;

private:
    // Counts a run of the brain's own (a step or a message) so that what its integrators' inputs
    // do to the brain waits for the run to end.
    class Running;

    bool MakeIntegrators();
    void DropIntegrators();
    void DropChild();
    // After a run of its own: a reset or destruction asked for during it.
    void Settle();
    // The command's brain is this one.
    bool Addressed(const VarMessage& msg) const;
    void Command(const VarMessage& msg, Var*& result);
    void SendArgument(const VarMessage& msg);
    // The record at a depth of the chain (1 for the first brain).
    void SerializeAt(Archive& ar, int iDepth);

    int m_iDepth;       // the brain's place in its chain, 1 for a brain without parent
    int m_nRunning;     // runs of its own under way
    u8 m_bResetPending; // a reset asked for during a run
};

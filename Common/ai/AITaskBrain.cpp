/*
 * Hosts an AIBrain in two ways. The generator keeps one brain made from a resource with priority 0
 * and exclusive set. The task makes one brain per order, with that order's priority and exclusive
 * flag. Each class owns its brain handle: it releases the old brain through AIBrain::Drop before
 * replacing it and in its destructor, and passes Animate and messages on to the brain. Both
 * classes register with their factories during static initialisation, so either can be made by
 * class ID when records are read.
 */
#include "Common/ai/AITaskBrain.h"

#include "Common/actor/Actor.h"
#include "Common/ai/AIBrain.h"
#include "Common/ai/AIResourceBrain.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarTypes.h"
#include "Common/resource/VarResource.h"

namespace
{
// The level version from which a brain generator stores its brain.
constexpr u16 kRecordBrain = 147;

[[maybe_unused]] const bool s_bRegistered =
    AITaskGen::Register(AITaskGen::CLASS_AITASKGEN_BRAIN, [] { return static_cast<AITaskGen*>(new AITaskGenBrain); }) &&
    AITask::Register(AITask::CLASS_AITASK_BRAIN, [] { return static_cast<AITask*>(new AITaskBrain); });

}

// ---------------------------------------------------------------------------------------------
// The brain task generator

AITaskGenBrain::~AITaskGenBrain()
{
    AIBrain::Drop(m_hBrain);
}

void AITaskGenBrain::Init(Handle<Actor> owner)
{
    VEK_ASSERT(owner.IsValid());
    AITaskGen::Init(owner);
}

void AITaskGenBrain::SetBrain(const ResourceHandle& hResource)
{
    // The old brain is dropped even when the new resource is null, so a null resource leaves the
    // generator with no brain at all.
    AIBrain::Drop(m_hBrain);
    if (hResource.IsValid())
        m_hBrain = AIBrain::Make(m_hOwner, hResource, 0, true);
}

void AITaskGenBrain::Reset()
{
    if (m_hBrain.IsValid())
        m_hBrain->Reset();
}

void AITaskGenBrain::Animate(float dt)
{
    // This works on a copy of the handle, so reassigning m_hBrain while the brain animates does
    // not change which brain this call reaches.
    if (const Handle<AIBrain> hBrain = m_hBrain; hBrain.IsValid())
        hBrain->Animate(dt);
}

bool AITaskGenBrain::MessageProc(const VarMessage& msg, Var*& result)
{
    // The generator's own messages come first, and the brain sees only those the base did not
    // take; the brain task asks in the opposite order.
    if (AITaskGen::MessageProc(msg, result))
        return true;
    const Handle<AIBrain> hBrain = m_hBrain;
    return hBrain.IsValid() && hBrain->MessageProc(msg, result);
}

void AITaskGenBrain::Serialize(Archive& ar)
{
    AITaskGen::Serialize(ar);
    if (ar.IsLoading())
    {
        // Reading replaces any brain with a blank one before the version check, so even a record
        // older than level 147 leaves the generator holding a brain.
        AIBrain::Drop(m_hBrain);
        m_hBrain = Handle<AIBrain>(new AIBrain);
    }
    if (ar.Version() < kRecordBrain)
        return;
    if (m_hBrain.IsValid())
    {
        m_hBrain->Serialize(ar);
        return;
    }
    // A generator without brain stores an empty one.
    Handle<AIBrain> hEmpty(new AIBrain);
    // Writing a blank brain keeps the record's layout the same as with a brain, since a reader
    // always reads one brain record here; the blank is dropped straight after.
    hEmpty->Serialize(ar);
    AIBrain::Drop(hEmpty);
}

// ---------------------------------------------------------------------------------------------
// The brain task

AITaskBrain::~AITaskBrain()
{
    AIBrain::Drop(m_hBrain);
}

bool AITaskBrain::Init(Handle<Actor> owner, const VarMessage& order)
{
    const Handle<ControlledObject> hOwner(owner);
    return Init(owner, HandleAs<ControlledObject>(order.m_Object.m_hBT), VarInt(hOwner, order, 0).m_nInt,
                VarResource(hOwner, order, 1).m_hResource, VarInt(hOwner, order, 2).m_nInt,
                VarBool(hOwner, order, 3).IsTrue());
}

bool AITaskBrain::Init(Handle<Actor> owner, Handle<ControlledObject> origin, int priority, const ResourceHandle& hBrain,
                       int iBrainPriority, bool bExclusive)
{
    VEK_ASSERT(hBrain.IsValid());
    // The name is checked before the task is initialised, so a refused order leaves the task and
    // any existing brain untouched.
    if (!AIResourceBrain::AcceptName(hBrain))
        return false;
    AITask::Init(owner, origin, priority);
    AIBrain::Drop(m_hBrain);
    m_hBrain = AIBrain::Make(owner, hBrain, iBrainPriority, bExclusive);
    return true;
}

void AITaskBrain::Serialize(Archive& ar)
{
    AITask::Serialize(ar);
    if (ar.IsLoading())
        AIBrain::Drop(m_hBrain);
    m_hBrain.Serialize(ar);
}

void AITaskBrain::Animate(float dt, InputState&)
{
    // The assert checks the member, while the call goes through the local copy.
    if (const Handle<AIBrain> hBrain = m_hBrain; VEK_ASSERT(m_hBrain.IsValid()))
        hBrain->Animate(dt);
}

bool AITaskBrain::MessageProc(const VarMessage& msg, Var*& result)
{
    const Handle<AIBrain> hBrain = m_hBrain;
    if (hBrain.IsValid() && hBrain->MessageProc(msg, result))
        return true;
    return AITask::MessageProc(msg, result);
}

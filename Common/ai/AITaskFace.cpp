/*
 * Turns an actor toward an object by writing stick input each frame. The task holds the target and
 * wraps one AIActionFace on it. The action recomputes the bearing from owner to target on every
 * status check and every Animate, so nothing about the turn is stored. Facing treats bearings near
 * 0 and near 2 pi alike as straight ahead, because the bearing wraps around a full turn. The task
 * reports success from the action's status and fails once the target is no longer present.
 */
#include "Common/ai/AITaskFace.h"

#include "Common/actor/Actor.h"
#include "Common/ai/AIUtils.h"
#include "Common/base/Archive.h"
#include "Common/input/InputState.h"
#include "Common/math/MathFunctions.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"

namespace
{
constexpr f32 kTwoPi = 2.0f * VEK_PI;
// The stick's magnitude just outside the tolerance and with the target straight behind.
constexpr f32 kWeakest = 0.4f;
constexpr f32 kStrongest = 1.0f;
// Bit 0 of the down word, let go while the actor faces its target.
constexpr u32 kCommandZero = 0x1;

[[maybe_unused]] const bool s_bRegistered =
    AITask::Register(AITask::CLASS_AITASK_FACE, [] { return static_cast<AITask*>(new AITaskFace); }) &&
    AIAction::Register(AIAction::CLASS_AIACTION_FACE, [] { return static_cast<AIAction*>(new AIActionFace); });

bool Facing(f32 fBearing)
{
    // For example, a bearing of 0.1 and one of 2 pi minus 0.1 both count as facing, since the
    // tolerance is about 0.126.
    return std::fabs(fBearing) < AIActionFace::kTolerance || std::fabs(fBearing) > kTwoPi - AIActionFace::kTolerance;
}
}

// ---------------------------------------------------------------------------------------------
// The action

void AIActionFace::Init(Handle<Actor> owner, Handle<BaseTarget> target)
{
    AIAction::Init(owner);
    m_hTarget = target;
}

void AIActionFace::Serialize(Archive& ar)
{
    AIAction::Serialize(ar);
    if (ar.IsLoading())
        m_hTarget = Handle<BaseTarget>();
    m_hTarget.Serialize(ar);
}

f32 AIActionFace::Bearing() const
{
    const Handle<BaseObject> hTarget = HandleAs<BaseObject>(m_hTarget);
    // A missing owner or target, or a target that is not a base object, yields 0. Facing counts 0
    // as already facing, so the action then succeeds and lets the stick go.
    if (!Present(m_hTarget) || hTarget.IsNull() || m_hOwner.IsNull())
        return 0.0f;
    return CalcBearingToObject(Handle<BaseObject>(m_hOwner), hTarget);
}

u8 AIActionFace::EvaluateStatus()
{
    m_aiActionStatus = Facing(Bearing()) ? AIACTION_STATUS_SUCCEDED : AIACTION_STATUS_WORKING;
    return m_aiActionStatus;
}

void AIActionFace::Animate(float, InputState& input)
{
    const f32 b = Bearing();
    if (Facing(b))
    {
        input.DeadStick();
        input.m_Down.ClearFlags(kCommandZero);
        return;
    }
    // Bearings up to pi turn one way (angle 0.25) and bearings beyond pi turn the other (0.75), so
    // the actor takes the shorter way round. The magnitude is 1.0 at exactly pi from either side
    // and approaches 0.4 toward 0 or 2 pi.
    if (b > 0.0f && b <= VEK_PI)
    {
        input.m_fAngle = 0.25f;
        input.m_fMagnitude = MapRange(b, 0.0f, VEK_PI, kWeakest, kStrongest);
    }
    else if (b > VEK_PI && b <= kTwoPi)
    {
        input.m_fAngle = 0.75f;
        input.m_fMagnitude = MapRange(b, VEK_PI, kTwoPi, kStrongest, kWeakest);
    }
    else
        input.m_fAngle = input.m_fMagnitude = 0.0f;
    // A bearing outside 0 to 2 pi leaves the stick centred and the dead-stick flag as it was; any
    // real push clears that flag.
    if (input.m_fMagnitude != 0.0f)
        input.m_Down.ClearFlags(INPUT_DEAD_STICK);
}

// ---------------------------------------------------------------------------------------------
// The task

bool AITaskFace::Init(Handle<Actor> owner, const VarMessage& order)
{
    const Handle<ControlledObject> hOwner(owner);
    const VarHandle object(hOwner, order, 1);
    const Handle<BaseObject> hTarget = HandleAs<BaseObject>(object.m_hBT);
    // The order's second value must name an object; otherwise the order is refused and no task is
    // set up.
    if (hTarget.IsNull())
        return false;
    Init(owner, HandleAs<ControlledObject>(order.m_Object.m_hBT), VarInt(hOwner, order, 0).m_nInt, hTarget);
    return true;
}

void AITaskFace::Init(Handle<Actor> owner, Handle<ControlledObject> origin, int priority, Handle<BaseObject> target)
{
    AITask::Init(owner, origin, priority);
    m_hTarget = target;
    auto* pFace = new AIActionFace;
    pFace->Init(owner, Handle<BaseTarget>(target));
    m_pAction = pFace;
}

void AITaskFace::Serialize(Archive& ar)
{
    AITask::Serialize(ar);
    if (ar.IsLoading())
        m_hTarget = Handle<BaseObject>();
    m_hTarget.Serialize(ar);
}

u8 AITaskFace::EvaluateStatus()
{
    // A target that has gone fails the task, even if the actor was facing it.
    if (!Present(m_hTarget))
        m_aiStatus = AITASK_STATUS_FAILING;
    else
        m_aiStatus = m_pAction && m_pAction->EvaluateStatus() == AIACTION_STATUS_SUCCEDED ? AITASK_STATUS_SUCCEDED
                                                                                        : AITASK_STATUS_WORKING;
    return m_aiStatus;
}

void AITaskFace::Animate(float dt, InputState& input)
{
    // With no action, as before Init, nothing is written to the input.
    if (m_pAction)
        m_pAction->Animate(dt, input);
}

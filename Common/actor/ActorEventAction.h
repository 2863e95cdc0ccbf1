#pragma once
// The action events (category 3): how an actor goes over from its old pose and animation into a
// new state over a duration. A transition (200) blends from a captured pose into a new animation
// state; a midblend (202) changes the blend weights inside the same state; a cutback (201), a
// tail after either, cuts the new animation short and re-enters the anchor-event evaluation for
// the part it skipped. Transition and midblend share the bridge, which carries everything the
// actor takes over when the new state begins. The frame update starts an action when the playing
// animation reaches its start time and ends it when its elapsed time reaches its duration.

#include "Common/actor/ActorEvent.h"
#include "Common/actor/Tuple.h"
#include "Common/base/Flags.h"
#include "Common/input/ControllerMap.h"

class ActorAnchor;
class ActorCapturedPose;
class ActorEventData;
class ActorEventMotion;
class AnimStateContext;

class ActorEventAction : public ActorEventWithDuration
{
public:
    // m_nState.
    enum : u8
    {
        STATE_BUILT = 0,
        STATE_STARTED = 1,
        STATE_ENDED = 2,
    };

    ActorEventAction() = default;

    // Actions own sub-objects a copy would share: cloning one is refused (reported; null). The
    // system never clones an action.
    ActorEvent* Clone() const override;
    u32 GetCategory() const override { return CATEGORY_ACTION; }
    // Elapsed time runs at the action's rate.
    void ElapseTime(f32 dt) override { m_fElapsed += dt * m_fRate; }
    // Duration, rate, the two extra times, flags, state, the two poses, the anchor event.
    void Serialize(Archive& ar) override;
    // The start and end poses.
    void UpdateLinkTransform(Matrix3* pLink, bool bToWorld) override;

    void Init(int iAnim, f32 fStartTime, f32 fDuration, f32 fExtraTimeA, f32 fExtraTimeB);
    // 1 at the start, 0 at the end: 1 - elapsed / duration. An action of no duration (0 or less)
    // is over at once: 0.
    f32 GetT() const;
    f32 GetRemainingTime() const { return m_fDuration - m_fElapsed; }
    bool IsStarted() const { return m_nState == STATE_STARTED; }
    // Hangs the chain after the last event that follows this one (it takes the chain over).
    void Append(ActorEventAction* pChain);
    // The next action of the chain; null at its end.
    ActorEventAction* NextAction() const { return static_cast<ActorEventAction*>(NextOf(CATEGORY_ACTION)); }

    // ActorEvent::SerializePtr for a chain of actions (an event of another family fails it).
    static void SerializePtr(ActorEventAction*& pHead, Archive& ar);

    f32 m_fDuration = 0.0f;
    f32 m_fRate = 1.0f; // elapsed time per second of frame time
    f32 m_fExtraTimeA = 0.0f;
    f32 m_fExtraTimeB = 0.0f;
    Flags8 m_ActionFlags{0};
    u8 m_nState = STATE_BUILT;
    TuplePose m_FromPose; // a midblend's base pose at its start
    TuplePose m_ToPose;   // the base pose the action leads to
    s32 m_iAnchorEvent = -1; // the anchor event joined in the target animation

protected:
    // The actor of the call; null when the handle holds none.
    static Actor* ActorOf(Handle<Actor>& hActor);
};

// What transitions and midblends hand the actor when the new state begins.
class ActorEventActionBridge : public ActorEventAction
{
public:
    ActorEventActionBridge() = default;
    // The pending motions, pending data and next anchor it still holds.
    ~ActorEventActionBridge() override;

    // The hand-over: stick zone, velocities, direction, the active anchor's event; motions
    // attached and detached; the pending data replaces the actor's; the passive look-at; the
    // button memory cleared; started; the actor's OnBridge.
    void OnStart(Handle<Actor>& hActor) override;
    // Motions attached and detached for the end; the active anchor's effects ended when it asks
    // for it; ended.
    void OnEnd(Handle<Actor>& hActor) override;
    // The poses, then the pending motions and data (whole chains), then the anchor.
    void UpdateLinkTransform(Matrix3* pLink, bool bToWorld) override;
    // The action's record, then directions, velocities, pending motions and data, the anchor and
    // the stick zone.
    void Serialize(Archive& ar) override;

    // Whether a lean motion is among the pending ones.
    bool HasPendingLean() const;

    Quat m_qFromDirection = Quat::I;
    Quat m_qToDirection = Quat::I; // becomes the actor's previous direction
    Vector3 m_vVelocityLEGACY = Vector3::Zero;
    Vector3 m_vVelocity = Vector3::Zero;
    ActorEventMotion* m_pPendingMotion = nullptr; // owned until attached
    ActorEventData* m_pPendingData = nullptr;     // owned until handed over
    ActorAnchor* m_pNextAnchor = nullptr;         // owned until the actor adopts the chain
    InputMapZone m_MapZone;                       // becomes the actor's stick zone

protected:
    // The end's work shared by every bridge class (the end of a transition, midblend or bridge).
    void EndBridge(Actor& actor);
};

// What transitions and cutbacks blend from: the pose of every bone captured at their start, the
// root's world pose there, and the centre pose blended to.
class CapturedBlend
{
public:
    CapturedBlend() = default;
    // The capture it holds.
    ~CapturedBlend();
    CapturedBlend(const CapturedBlend&) = delete;
    CapturedBlend& operator=(const CapturedBlend&) = delete;

    // Takes the capture in place of any held; its root becomes the centre blended from.
    void TakeCapture(ActorCapturedPose* pCapture);
    // The capture, then the two centres.
    void SerializeBlend(Archive& ar);
    // The two centres follow the link.
    void UpdateBlendLinks(Matrix3* pLink, bool bToWorld);

    ActorCapturedPose* m_pCapturedPose = nullptr; // owned: the pose blended from
    TuplePose m_FromCentre;                       // the root bone's world pose at the start
    TuplePose m_ToCentre;                         // the centre pose blended to
};

class ActorEventActionTransition : public ActorEventActionBridge, public CapturedBlend
{
public:
    ActorEventActionTransition() = default;
    // Both state contexts it holds.
    ~ActorEventActionTransition() override;

    u32 GetClass() const override { return ActorEventClassID::kTransition; }
    const char* GetDescription() const override { return "ActorEventActionTransition"; }
    const char* GetDescriptionShort() const override { return "Trans"; }
    // Captures the pose to blend from (unless an interruption handed one over), makes the target
    // context current, tells of a change of the dead flag, puts the base on the captured root,
    // then the bridge's hand-over and the actor's OnTransition.
    void OnStart(Handle<Actor>& hActor) override;
    // The base on the pose led to, then the bridge's end; in a state without attribute
    // animations the current manipulation takes over the actor.
    void OnEnd(Handle<Actor>& hActor) override;
    // The bridge's tuples, then the two centres.
    void UpdateLinkTransform(Matrix3* pLink, bool bToWorld) override;
    // The bridge's record, the capture, the two centres, both contexts, the direction, the
    // reserved vector.
    void Serialize(Archive& ar) override;

    AnimStateContext* m_pFromASC = nullptr;       // owned: the context replaced at the start
    AnimStateContext* m_pToASC = nullptr;         // owned until the start makes it current
    Quat m_qDirection = Quat::I;                  // the actor's direction at the start
    Vector3 m_vReserved = Vector3::Zero;          // stored only
};

class ActorEventActionMidblend : public ActorEventActionBridge
{
public:
    ActorEventActionMidblend() = default;

    u32 GetClass() const override { return ActorEventClassID::kMidblend; }
    const char* GetDescription() const override { return "ActorEventActionMidblend"; }
    const char* GetDescriptionShort() const override { return "Midb"; }
    // Notes the base pose (moved by the motions), the anchor offset in the world, the weights and
    // rate it blends from, then the bridge's hand-over.
    void OnStart(Handle<Actor>& hActor) override;
    // The base on the pose led to, the weights and rate blended to, then the bridge's end.
    void OnEnd(Handle<Actor>& hActor) override;
    // The bridge's tuples, then the anchor offset.
    void UpdateLinkTransform(Matrix3* pLink, bool bToWorld) override;
    // The bridge's record, the weights (from and to of axis 0, then of axis 1), the rates, the
    // reserved value, the anchor offset and whether it is set.
    void Serialize(Archive& ar) override;

    f32 m_afFromBlend[2] = {0.0f, 0.0f};
    f32 m_afToBlend[2] = {0.0f, 0.0f};
    f32 m_fFromSpeed = 1.0f;
    f32 m_fToSpeed = 1.0f;
    f32 m_fReserved2 = 0.0f; // stored only
    TupleVector3 m_AnchorOffset; // where the active anchor event's offset lay at the start
    u8 m_bAnchorOffsetSet = 0;
};

class ActorEventActionCutback : public ActorEventAction, public CapturedBlend
{
public:
    ActorEventActionCutback() = default;

    u32 GetClass() const override { return ActorEventClassID::kCutback; }
    const char* GetDescription() const override { return "ActorEventActionCutback"; }
    const char* GetDescriptionShort() const override { return "Cutb"; }
    // Captures the pose to blend from; started.
    void OnStart(Handle<Actor>& hActor) override;
    // The base on the pose led to; the first anchor event of the skipped stretch is evaluated
    // with the chain after the cutback as the actor's, and what it installs follows the cutback.
    void OnEnd(Handle<Actor>& hActor) override;
    // The poses, then the two centres.
    void UpdateLinkTransform(Matrix3* pLink, bool bToWorld) override;
    // The action's record, the capture, the two centres, the animation time.
    void Serialize(Archive& ar) override;

    f32 m_fAnimTime = 0.0f; // where the new animation is shown while the cutback plays
};

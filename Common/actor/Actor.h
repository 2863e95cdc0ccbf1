#pragma once
// Actor: every character, the player's and every computer-controlled one alike (class 1007). An
// entity whose animation is driven by the animation state machine of its skeleton: the actor is
// always in one animation state, plays it through its current state context, and at the anchor
// events of the animation evaluates the state's transitions. A chosen transition becomes a chain
// of action events (how the old and the new animation blend), motion events (how the root moves)
// and data events (values handed on), which the frame update plays out as the actor's time
// advances. Interruptions force a transition between anchors.
//
// The actor runs its state machine while it is dynamic (general flag GF_DYNAMIC); otherwise it
// animates as a plain entity until an anchor event that is a transition point brings it back.
//
// Sources: Actor.cpp (data and lifecycle), ActorUpdate.cpp (the frame update and time advance),
// ActorEventAction.cpp (what actions do to the actor), ActorTransitions.cpp (anchor events),
// ActorPose.cpp (pose composition), ActorLayers.cpp (animation layers and simple movement),
// ActorContacts.cpp (contact effects), ActorSteering.cpp (input, lock-on and steering),
// Interruption.cpp (interruptions), ActorAnimQueries.cpp (animation queries), ActorMessages.cpp
// (messages), ActorNotifications.cpp (cutscene anchors and windows), ActorAssault.cpp (attacks
// received).

#include <string>

#include "Common/actor/AnimStateContext.h"
#include "Common/actor/Component.h"
#include "Common/anim/EAProcessor.h"
#include "Common/base/Attributes.h"
#include "Common/base/LogStream.h"
#include "Common/input/ControllerMap.h"
#include "Common/math/Quat.h"
#include "Common/scene/Entity.h"

class ActorAnchor;
class ActorAssault;
class Camera;
class ActorCapturedPose;
class ActorEventAction;
class ActorEventActionBridge;
class ActorEventActionMidblend;
class ActorEventActionTransition;
class ActorEventData;
class ActorEventMotion;
class InputState;
class LockonController;
struct OverlayAnimRequester;
struct ProceduralAnimRequester;
class InterruptionEvent;
class InterruptionListContext;
class AnimStateTransition;
class TransContext;
class TransListContext;
class Var;
class VarAnim;
class VarMessage;
class MovementMode;
class Skeleton;

class Actor : public Entity
{
    VEK_DECLARE_CLASS(Actor)

    // General flags (mGeneralFlags) of the state machine.
    enum : u32
    {
        GF_DYNAMIC = GF_ACTOR_STATE_BONES, // the state machine runs
        GF_SIMPLE_MOVEMENT = 0x1000,       // moved by the AI without the state machine
        GF_SIMPLE_ROOT = GF_ROOT_NOT_ANIMATED, // set and cleared with GF_SIMPLE_MOVEMENT
    };
    // Object flag (mFlags) read by ColliderActive: the actor is on an animation list.
    static constexpr u16 COLLIDER_ACTIVE = IN_ANIM_LIST;

    // Object variables the actor reads and writes.
    enum : int
    {
        VAR_HEALTH = 0,
        VAR_AIR = 1,
        VAR_MAX_AIR = 19, // 100 when absent
        VAR_ALLEGIANCE = 22,
        VAR_BREATHLESSNESS = 26,
    };
    static constexpr f32 kDefaultMaxAir = 100.0f;

    // Messages the actor posts to itself.
    enum : u32
    {
        MSG_UNDERWATER = 0x80010,  // VarBool: the underwater flag changed (false after a panic)
        MSG_DEAD = 0x80011,        // VarBool: the dead flag changed
        MSG_DROWNING = 0x80012,    // no parameter: health is lost for want of air
        MSG_STATE_ENTERED = 0x12000E, // VarInt: the new current state, for the AI
        MSG_ASSAULTED = 0x120008,  // [VarGUID attacker, VarInt defences]: an attack began, for the AI
        MSG_WINDOW = 0x12000B,     // VarInt: a window event of the animation, for the AI
    };

    // A new actor: not dynamic, no state context, no anchors, no events; attribute 0 set; every
    // pose and vector it stores defined (poses the identity, vectors zero).
    Actor();
    // Deletes the assaults still held, then the entity part.
    ~Actor() override;

    // ---- Data and lifecycle (Actor.cpp) ----

    // Puts the actor into the state and makes it dynamic: the previous state machine, overlays
    // and procedural layers go, an inventory parent is left, the state's animation starts at 0,
    // the desired direction keeps only its heading and becomes the base rotation. Nothing without
    // a skeleton.
    void InitialiseState(int iState);
    // Stops the state machine keeping the pose the body has; the actor then animates as an
    // entity. Nothing without a skeleton.
    void MakeNonDynamic() override;
    // The state machine's objects (state context, the three event chains, the three anchors).
    void DestroyCommon();
    // DestroyCommon, the extra-animation programs ended and their processor deleted, the
    // assaults deleted, then the entity's clean-up.
    void Destroy() override;
    // With bRelink on a dynamic actor the move is a move of the space the actor is linked in:
    // it becomes the link delta, which every event and the active and next anchors follow.
    // Otherwise the animated object's move.
    void SetTransform(const Pose& pose, bool bRelink) override;
    // The base pose in the world (rotation normalised); its link-space copy follows.
    void SetBasePoseWS(const Pose& pose);
    // The context's time after its animation's time blocks; 0 for an animation index outside the
    // skeleton or one that is not loaded.
    f32 GetBlockedTime(const AnimContext& context) const;
    // Only a non-dynamic actor captures as an animated object does: a dynamic one keeps the
    // centre pose of its own composition.
    void CaptureCentrePose() override;
    // A warp (b false) puts a dynamic actor back into its skeleton's initial state first.
    void NotifyWarp(bool b) override;
    // After a level is read: the controllers' fix-up; then, for a dynamic actor, the detailed
    // state read is kept (its extra-animation programs fixed up) when it fits the skeleton (a
    // current context; states, animations and anchor points of the contexts, events and anchors
    // inside it), else the state machine restarts in state 0.
    void Fixup(Archive& ar) override;

    // ---- Records (ActorRecord.cpp) ----

    // The actor's record in level and saved-game files: from scene version 159 the entity's
    // record, a reserved byte, the attributes, the time-bar count, the AI group, the
    // call-and-response group (172 on) and the detailed block; older levels through
    // SerializeLegacy.
    void Serialize(Archive& ar) override;
    // The detailed block: version word (5), skip length, then the whole running state of the
    // state machine. A block of another version is stepped over by its skip length; the skip
    // must end inside the object's record. Reading a version-5 block marks the state as kept.
    void SerializeDetailed(Archive& ar);
    // Scene versions 10 to 158 (read only): a sub-version, then by it the entity's record and the
    // old attribute forms. A sub-version this build cannot read, or a level too old, fails the
    // load with its report: the records have no length to step over them by.
    void SerializeLegacy(Archive& ar);
    // The entity's numbers, and those of the running state the detailed block gives: the current
    // state's blends and rate, directions, velocities, the centre and link poses and the
    // animation speed.
    bool NumbersInReach() const override;

    static constexpr u16 kDetailedRecordVersion = 159;   // scene version of the current record
    static constexpr u16 kCallAndResponseVersion = 172;  // the call-and-response group from here
    static constexpr u32 kDetailedVersion = 5;           // the only detailed block read
    // The actor's own log (the detailed block's progress).
    static LogStream sm_Log;

    virtual bool IsCollider() const { return true; }
    virtual bool IsCollidee() const { return true; }
    virtual bool ColliderActive() const { return mFlags.TestFlags(COLLIDER_ACTIVE) != 0; }

    // The actor's skeleton; null when its index is outside the project.
    const Skeleton* GetSkeleton() const;
    // The current state's record; null without a current state context or for a state outside
    // the skeleton.
    const AnimState* GetCurrAnimState() const;
    // The current state index; -1 without a current state context.
    int GetAnimState() const { return m_pCurrASC ? m_pCurrASC->m_iState : -1; }
    // Whether the current state carries the flag (dead, underwater, surface water); false
    // without a current state.
    bool IsDead() const;
    bool IsUnderwater() const override;
    bool IsSurfaceWater() const override;
    bool IsDynamic() const { return mGeneralFlags.TestFlags(GF_DYNAMIC) != 0; }

    // Posts the message to the actor itself, without delay; the actor takes over the parameter.
    void PostToSelf(u32 dwID, Var* pParam);

    // The actor enters an animation state: its extra-animation programs follow.
    void OnAnimStateChange(const AnimState& state);
    // The actor as its extra-animation programs see it.
    EAContext MakeEAContext();

    // Tells every overlay controller (class exactly 2011, in chain order) to fade: within t when
    // its own fade is longer, else with its own fade; t = 0 removes those at once. The number told.
    int DestroyOverlayControllers(f32 t);
    // The same for the procedural controllers whose kind's bit (1 << kind) mask holds; the bits of
    // the kinds told.
    u32 DestroyProceduralControllers(u32 dwKindMask, f32 t);

    // A time bar starts driving the actor: one more in the count (reported and kept at 255), and
    // the look-at and point-at controllers fade out with their own fades: the time bar aims the
    // head now.
    void OnTimebarStart();
    // A time bar ends: one less in the count, never below 0.
    void OnTimebarEnd();

    // ---- Messages (ActorMessages.cpp) ----

    // The actor's messages: player control, warps, animations played outside the state machine,
    // overlay, look-at and point-at requests, animations forced through the interruptions, the
    // attribute set, the stick-zone question, manipulations, leaving a carrier and leading a
    // group. Every other message goes to the entity.
    bool MessageProc(const VarMessage& msg, Var*& result) override;

    // ---- Other events of the animation (ActorNotifications.cpp) ----

    // A cutscene animation touches the ground: the contact's sounds and particles where a ray
    // from the anchor point's bone meets a surface (or water). No anchor of the actor changes.
    void OnCutsceneAnchorEvent(const CutsceneAnchorEvent& e, int index) override;
    // A window of the animation opens: the AI hears of it (MSG_WINDOW).
    void OnWindowEvent(const WindowEvent& e, int index) override;

    // ---- Attacks received (ActorAssault.cpp) ----

    // An attack on this actor, lasting fTime seconds and calling for the defences of flags; the
    // AI hears of it (MSG_ASSAULTED, posted to the actor itself).
    void AddAssault(Handle<Actor> hAttacker, f32 fTime, Flags8 flags);

    // ---- Frame update and time advance (ActorUpdate.cpp) ----

    // One step of a dynamic actor: input, steering, assaults, breath and health, button
    // interruptions, the time advance, the health panic, the midblend's weights, the base pose,
    // the anchors' velocities and the extra-animation programs; then the damage events. A
    // non-dynamic actor animates as an entity (and runs on as an actor in the same step when an
    // anchor event made it dynamic).
    void Animate(float dt) override;
    // The input state of the first input controller that supplies one; otherwise a dead stick
    // shared by every actor without one.
    InputState* GetInput();
    // Air, health and breathlessness by the game's rates, each only when the actor has it.
    void UpdateVars(f32 dt);
    // New presses of command buttons within the step, offered as button interruptions (the
    // first one taken wins); every press is remembered as used.
    void CheckForButtonInterruptions(f32 dt);
    // Advances the current state by dt seconds, cutting the step at each action start and end,
    // event and loop wrap. Returns false (its result means nothing).
    bool IncrementTime(f32 dt);
    // The current animation wrapped: time 0, event cursor 0, and the root's movement over the
    // pass carried into the base pose (or the midblend's poses).
    void OnLoopAnim();
    // The state machine lost its way: back to state 0, the underwater notice cleared, and a forced
    // transition tried at each anchor point until one gives an action.
    void Panic();

    // ---- Actions (ActorEventAction.cpp) ----

    // Makes pNew the current state context (it takes the major animation) and returns the old
    // one (which gets its own copy of the animation). Overlays and procedural layers the new
    // state forbids fade within blendTime; procedural kind 0 starts when the new state allows
    // it and the old did not.
    AnimStateContext* ChangeCurrASC(AnimStateContext* pNew, f32 fBlendTime);
    // Called at the end of every transition start; nothing here.
    virtual void OnTransition() {}
    // Called at the end of every bridge start: the AI hears of the new state, the
    // extra-animation programs follow it.
    void OnBridge();
    // Detaches the motions flagged for it and attaches the bridge's pending motions flagged for
    // it, at the action's start (bAtStart) or end.
    void ManageMotionAttachDetach(ActorEventActionBridge* pBridge, bool bAtStart);

    // ---- Anchor events and transitions (ActorTransitions.cpp) ----
    // The actor may leave its state only at the anchor events of its animation. At a transition
    // point the anchor point becomes its next contact and the transitions of its current state
    // (or of the nearest ancestor that has any) are evaluated in list order; the first that yields
    // a chain of events wins. Without one, a panic interruption is offered, and failing that the
    // actor panics.

    // An anchor event of the playing animation was reached (index: in the animation). A
    // transition point brings a non-dynamic actor back into its state machine first; an
    // intermediate anchor only moves the anchors on.
    void OnAnchorEvent(const AnchorEvent& e, int index) override;
    // Makes a non-dynamic actor dynamic again at the event: in the state dynamic movement resumes
    // in when it has no state context, the following camera and the manipulation told, the AI
    // told (0x12000D), the time at the event, the direction the root's.
    void ReEnterDynamicMovement(const AnchorEvent& e, int index);
    // At an intermediate anchor: the anchors move one step on; the next one is the anchor left
    // when it is to be returned to, else the one the action chain holds.
    void AdvanceIntermediateAnchor();
    // The transition list evaluated at the event (index -1 for a forced transition), the anchors
    // shifted for it. True when a transition was taken (its chain installed) or an evaluation
    // handed control on; otherwise everything is as it was.
    bool Evaluate(const AnchorEvent& e, int index);
    // Whether the actor's transition list is being evaluated now (another actor's grapple must not
    // change its state under the evaluation).
    bool IsEvaluatingTransitions() const { return m_nEvaluating != 0; }
    // The list of the current state (or its nearest ancestor with one) at the anchor (as the body
    // uses it), the event and the part of its window: the first transition's result that is not a
    // rejection (EVAL_REJECTED when there is none).
    EvalResult EvaluateTransList(int iAnchor, int iEvent, int iWindow);
    // One transition: its target state, animation and anchor event resolved, its source and
    // times prepared, its target state's components run. Rejected when any cannot be resolved.
    EvalResult EvaluateTrans(const AnimStateTransition& t, TransListContext& tlc);
    // The target state's component chain of the transition.
    static EvalResult EvaluateComponentList(TransContext& tc);
    // The index of the animation's first anchor event at the anchor that may be entered; with
    // bAll every anchor event is searched, else only the first. -1 when none (or not loaded).
    int FindTargetAnchor(int iAnim, int iAnchor, bool bAll) const;
    // The same for an animation context: all of a loop's events (or of one flagged so), the
    // anchor mirrored with the context; a mirror-neutral animation is searched again played the
    // other way, which toggles the context's mirroring.
    int FindTargetAnchor(AnimContext& ac, int iAnchor) const;
    // The mask with each anchor's bit moved to its mirror's.
    static u32 MirrorAnchorFlags(int iSkeleton, u16 wMask);
    // The animation the state plays for the actor's attributes; -1 for none or a state outside
    // the skeleton.
    int GetAnimIdxUsingAttributes(int iState) const;

    // ---- Interruptions (Interruption.cpp) ----

    // Offers the event to the current state's interruption lists: the first rule that accepts it
    // and an anchor of its mask at which its state's transition list yields a transition wins.
    // True when one took it.
    bool EvaluateInterruptionList(InterruptionEvent& event);
    // Offers the event with the interruption being tried (sm_pILC) saved, cleared and restored
    // around it, as every new interruption evaluation must.
    bool OfferInterruption(InterruptionEvent& event);
    // The transition list of the state evaluated as if the actor stood in it (mirrored or not)
    // at an anchor event at the anchor now; the state is the current one again afterwards.
    bool Interrupt(int iState, bool bMirror, int iAnchor, ActorAnchor* pMaterialAnchor, ActorAnchor* pLinkAnchor,
                   InterruptionListContext& ilc);
    // A transition forced now from the anchor point, the next contact placed there (with the
    // material and normal, and the link, of the anchors given); true when one was taken.
    bool ForceImmediateTransition(int iAnchor, ActorAnchor* pMaterialAnchor, ActorAnchor* pLinkAnchor);
    // The entity damage system's interruptions: a blow (taken: fResult receives what the
    // interruption hands back) and a recoil of the actor's own strike.
    bool GenerateInterruptionDamage(Handle<Entity> hAttacker, Handle<Entity> hSource, f32 fAmount, Flags16 sides,
                                    u32 dwDamageFlags, u8 nKind, bool bCondition1, bool bCondition2,
                                    f32& fResult) override;
    bool GenerateInterruptionRecoil(Handle<BaseObject> hSource, bool bWeak) override;
    // Another actor grapples this one.
    bool GenerateInterruptionGrapple(Handle<Actor> hGrappler, u8 bNoOverride, u8 nKind, AnimStateContext* pASC,
                                     Pose pose, f32 fTransTime, ActorAnchor* pAnchor);

    // ---- Pose composition (ActorPose.cpp) ----
    // A started transition or cutback (the head action, started, of class 200 or 201) blends the
    // state's animations in over a captured pose by w = 1 - GetT(), from 0 to 1; a started
    // midblend (202) moves the state's blend weights and the base between two poses.

    // The base pose for this step: the blended centre during a started transition or cutback;
    // during a started midblend, from the anchor (the animation's anchor point kept on the active
    // anchor, turning between the two directions) over a real move, else between the two poses;
    // otherwise the base pose as it stands. Always true.
    bool CalcBasePose(Pose& out);
    // The centre pose of a started transition or cutback: from its start centre to its target
    // centre by w. Outside one, reported, the base pose.
    Pose CalcPose() const;
    // The base the actor stands on. While a started transition or cutback blends, the base pose
    // holds the blended centre (the root bone's world pose): then the base under that centre, the
    // state's animation root at its time taken back out of it; otherwise the base pose.
    Pose StandingBasePose() const;
    // During a started midblend, the state context's weights (set and adjusted) between the
    // midblend's source and target weights by w, then adjusted for sequential blending.
    void UpdateBlends();
    // Composites the context's animation at its time (mirrored with it) and the blends of its two
    // axes, so that the main animation and each blend get their shares of fWeight over what the
    // values hold. A main animation that does not load composites nothing; a blend that does not
    // load counts as none.
    static void CompositeAnimState(DOFcompositor& dc, int iSkeleton, const AnimStateContext& asc, f32 fWeight);
    // One animation at the compositor's time and mirroring with the weight; nothing for null.
    static void CompositeAnim(DOFcompositor& dc, const Animation* pAnim, f32 fWeight);
    // A dynamic actor composes its state (by w over the capture while a transition or cutback
    // blends; a cutback shows the animation at its own time), then its controllers' layers
    // (not while capturing). Otherwise as an entity.
    void CompositeDOF(DOFcompositor& dc) const override;
    // A dynamic actor outside simple movement builds its bones from the rest poses (the capture's
    // while a transition or cutback blends, which then place the root by the base alone), the
    // composed state, the swim roll and the motions' displacement, on the scratch of 64 bones;
    // while sm_pCapturedPose is set it fills that capture instead and builds no matrices.
    // Otherwise as an entity.
    void CalculateMatrices() override;
    // A new capture, owned by the caller, of every bone as the state composes now (the base pose
    // for this step stored first): entry 0 the root bone's world pose (with the motions'
    // displacement unless bWithoutMotion; the blended base while a transition or cutback blends),
    // the others local to their parents. None for a skeleton outside 1 to 64 bones.
    ActorCapturedPose* CapturePose(bool bWithoutMotion);
    // Adds the displacement of the actor's motions to the pose's position.
    void UpdateMotionBase(Pose& pose);
    // When the first motion runs and swims: the pose turned about its own Y axis by minus the
    // roll (during a started midblend, plus the roll blend times GetT(), wrapped into -pi..pi).
    void UpdateMotionCenter(Pose& pose) const;
    // x negated when mirrored, then every component scaled (unless the scale is exactly 1); a
    // rotation mirrored as (-x, y, z, -w) and never scaled.
    static Vector3 ApplyMirrorScale(const Vector3& v, bool bMirror, f32 fScale);
    static Quat ApplyMirrorScale(const Quat& q, bool bMirror, f32 fScale);
    static Pose ApplyMirrorScale(const Pose& p, bool bMirror, f32 fScale);
    // Playing an animation directly stops the state machine.
    void PlayAnimation(const AnimContext& context, bool bInvalidate, bool bQuiet, bool bRebase) override;
    // The entity's alpha, unless white-out, a non-dynamic actor or a time bar holds it: 0 in
    // simple movement, else faded out as the camera following the actor comes within 0.3 of the
    // actor's half diagonal.
    f32 CalculateAlpha() override;
    // The alpha a faded out by the camera (which fades only with bit 0 of its flags set): the
    // distance from the actor's bounds to the camera's centre over 0.3 times the bounds' half
    // diagonal, at most 1.
    f32 FadeForCamera(f32 a, const Handle<Camera>& hCamera) const;

    // ---- Animation layers and simple movement (ActorLayers.cpp) ----

    // A dynamic actor in a state with flag 0x8 makes no overlay; otherwise as an animated object.
    Handle<BaseController> RequestOverlay(const OverlayAnimRequester& r) override;
    // Kinds outside 0 to 2 are refused; a dynamic actor makes only the kinds its state's
    // procedural mask allows; otherwise as an animated object.
    Handle<BaseController> RequestProcedural(const ProceduralAnimRequester& r) override;
    // On: the base pose takes the root bone's world pose and the state machine stops placing the
    // bones. Off: the base pose goes where the state's blended animation root lands on the root
    // bone (kept when the state's animation is outside the skeleton). Either way the bones are
    // rebuilt.
    void SetSimpleMovement(bool bOn);
    // SetSimpleMovement(false) while in simple movement; nothing otherwise.
    void ExitSimpleMovement();

    // ---- Contacts (ActorContacts.cpp) ----

    // Starts the material effects of a new contact once (flag 0x10): the effect classes and
    // weights of its loaded layers at its point and normal, the effect of the actor's
    // material-effect set for the anchor point, taking over the running effects of pPrevious
    // when that one hands them over (0x80). An anchor without layers is only marked.
    void CreateMaterialEffect(ActorAnchor* pAnchor, ActorAnchor* pPrevious);

    // ---- Control, lock-on and steering (ActorSteering.cpp) ----

    // The controller classes that drive an actor.
    static constexpr u32 kPlayerControllerClassID = 2005;
    static constexpr u32 kAIControllerClassID = 2040;

    // The first actor of the game's level scene with a player controller; null when none.
    static Handle<Actor> FindPlayerActor();
    // Player (true) or AI control: the controller of that kind is made and attached at priority
    // 0 unless the actor has one, and the other kind's goes.
    void SetPlayerController(bool bPlayer);
    // The player's lock-on controller, else any lock-on controller; null when not locked on.
    Handle<LockonController> GetLockonController() const;
    bool IsLockon() const;
    // The lock-on ended: a target point was found last step and the actor is not locked on.
    bool IsLastLockon() const { return m_bLastLockon && !IsLockon(); }
    // Where the actor should stand to manipulate what its lock-on holds (asked from the active
    // anchor's position); false, vOut untouched, without a lock-on holding a manipulation.
    bool GetLockonTarget(Vector3& vOut);
    // Locked on, with the camera following the actor in its look-at mode.
    bool IsLookat() const;
    // The active anchor's world position, else the base position.
    const Vector3& GetActiveAnchorPos() const;
    Vector3 ActiveAnchorPos() const override { return GetActiveAnchorPos(); }
    // The next anchor's world position, else the active anchor's, else the base position.
    const Vector3& GetNextAnchorPos() const;
    const Vector3& GetFinalAnchorPos() const { return GetNextAnchorPos(); }
    // The movement mode of the current state; null without a current state inside the skeleton
    // or when the state has none.
    virtual const MovementMode* GetCurrMovementMode() const;
    // Its class ID (10000-10004), or 0.
    u32 GetCurrMovementModeClassID() const;
    // The current state's adjusted blend weights (two); null without a current state context.
    f32* GetCurrBlend() { return m_pCurrASC ? m_pCurrASC->m_afBlendAdjusted : nullptr; }
    // The desired direction from the input through the current state's movement mode; state 0
    // never steers.
    void UpdateDesiredDirection(InputState& input, Quat& qDesired);
    // What the torso-twist controller turns the spine by: the current movement mode's answer
    // (heading = the yaw of the heading bone, twist = how far the actor's direction is turned
    // from it); false without a mode.
    virtual bool GetTorsoTwist(f32& fHeading, f32& fTwist);
    // The follow camera's rotation through the current movement mode: qOut holds the camera's
    // proposal and is kept by the camera only when the answer is true; false without a mode.
    bool GetCameraDir(f32 fDT, const Vector3& vTarget, const Quat& qCurrent, Quat& qOut);
    // The head's passive look-at, chosen when a bridge action starts: the lock-on's aim, or the
    // nearest visible object worth a look in a box ahead of the head; the look-at controller is
    // made, re-aimed or blended out.
    void UpdatePassiveLookAt();

    // ---- What the movement modes read (ActorSteering.cpp) ----

    // The root's world pose: the root bone's matrix when the bones are built, else the base pose.
    Pose RootPose() const;
    // The head action when it is a started transition; null otherwise.
    const ActorEventActionTransition* RunningTransition() const;
    // The first motion of the class in force; null when none.
    ActorEventMotion* FirstMotion(u32 dwClassID) const;
    // The skeleton's controller map; null for a negative index or one beyond the skeleton's maps.
    const ControllerMap* GetControllerMap(int iMap) const;
    // The head action when it is started and of one of the classes; null otherwise.
    const ActorEventAction* StartedAction(u32 dwClassA, u32 dwClassB) const;

    // ---- Animation queries (ActorAnimQueries.cpp) ----
    // Every query blends sequentially over the animation's two blend axes (axis 0, then axis 1 from
    // that) by the adjusted weights: a negative weight toward the axis's negative animation, a
    // positive one toward its positive animation; an axis without that animation leaves the value.

    // The index of the first anchor event after iAfter; on a looping animation, else the first
    // from the start (iAfter itself may come back); -1 for none or an animation that is not loaded.
    static int FindNextAnchorEvent(int iSkeleton, int iAnim, int iAfter);
    // a followed by b (b in a's frame).
    static Pose GetRelPose(const Pose& a, const Pose& b);
    // The root pose of the context's animation at time (the context's own time when negative),
    // blended; the identity when the animation is not loaded. Neither mirrored nor scaled.
    static Pose GetBlendedAnimPose(int iSkeleton, AnimStateContext& context, f32 fTime);
    // The root's movement over one pass of the animation blended by the weights, mirrored; the
    // identity when the animation is not loaded.
    static Pose GetBlendedDeltaPose(int iSkeleton, int iAnim, const f32* pfWeights, bool bMirrored);
    static Pose GetBlendedDeltaPose(int iSkeleton, const AnimStateContext& context);
    // How far the animation's anchor point moves from anchor event iFrom (none when negative) to
    // iTo, blended and mirrored; one pass of the root more when the stretch wraps past the end
    // (iTo not after iFrom). Zero when the animation is not loaded; an index that names no anchor
    // event counts as an anchor at the root.
    static Vector3 GetBlendedAnchorOffset(int iSkeleton, int iAnim, const f32* pfWeights, bool bMirrored, int iFrom,
                                          int iTo);
    static Vector3 GetBlendedAnchorOffset(int iSkeleton, const AnimStateContext& context, int iFrom, int iTo);
    // The base pose that puts the animation's anchor point at event iEvent (blended, mirrored and
    // scaled) on the world position, facing the Euler angles.
    static Pose GetBasePoseFromAnchor(int iSkeleton, const AnimStateContext& context, int iEvent,
                                      const Vector3& vAnchorPos, const Vector3& vEuler, f32 fScale);
    // The anchor point of the other side: indices below 1, and points whose bone or mirror bone
    // lies outside the skeleton, are their own mirror; a point on a bone with another mirror
    // bone mirrors to the first point on that bone, a point on a bone that mirrors itself to the
    // last other point on the same bone (itself when there is none).
    static int MirrorAnchorSkel(int iSkeleton, int iAnchor);

    // ---- Data ----

    u8 m_bLastLockon;                   // a lock-on target point was found this step
    Vector3 m_vLastLockon;              // that point
    u8 m_iTimebarRefCount;              // time bars playing on the actor; kept below 255
    Flags m_dwUserInterruptButtons;     // command bits offered as button interruptions lately
    ReAllocArray<ActorAssault*> m_apAssaults; // owned: attacks received, aged every step
    EAProcessor* m_pEAProcessor;        // owned; made with the actor
    bool m_bSerializeDetailed;          // a detailed state was read and kept
    Attributes m_Attribs;               // choose the animation of a state; tested by guards
    f32 m_fAnimSpeedUpScalar;           // speed-up of the actor's animations
    s16 m_aiStateHistory[8];            // the last states entered; 0x4000: entered mirrored
    u8 m_iLatestStateHistory;           // the newest entry of the history
    ActorAnchor* m_pPreviousAnchor;     // owned: the contact left at the last anchor
    ActorAnchor* m_pActiveAnchor;       // owned: the contact stood on now
    ActorAnchor* m_pNextAnchor;         // owned: the contact the running action leads to
    AnimStateContext* m_pCurrASC;       // owned; its animation context is mMajorAnim
    ActorEventMotion* m_pMotion;        // owned: the motions in force
    ActorEventData* m_pData;            // owned: the data in force
    ActorEventAction* m_pAction;        // owned: the running action, then the pending ones
    InputMapZone m_CurrMapZone;         // the current state's stick zone, from the last bridge
    Pose m_LastCP;                      // the last centre pose
    u8 m_bLastCPValid;
    Quat m_qDirection;                  // the direction the actor wants to face
    Vector3 m_vVelocityLEGACY;          // the velocity in the older convention, from the last bridge
    Vector3 m_vVelocity;                // the velocity, from the last bridge
    Quat m_qPrevDirection;              // the direction handed over by the last bridge
    Pose m_BasePoseLS;                  // the base pose in the space the actor is linked in
    Pose m_LinkBasePose;                // the base pose when the actor linked to a moving anchor
    Matrix3 m_mLinkDelta;               // how the linked object moved since; identity unlinked
    u8 m_iAIStateInfoGroupIndx;
    u8 m_iCallAndResponseGroupIndx;
    Vector3 m_vLastValidCenter;         // bounds centre at the last transition at a real anchor
    // What the transition evaluations did, for observers such as the actor trace: how many
    // transition points were evaluated, and the index in its list of the transition the last
    // list evaluation took (-1 none).
    u32 m_nAnchorEvaluations = 0;
    s32 m_iLastTransition = -1;

    // The state history (m_aiStateHistory): its length, and the mark of a state entered mirrored.
    static constexpr int kStateHistory = 8;
    static constexpr s16 kHistoryMirrored = 0x4000;

    // While set, the bone composition fills this capture instead of building matrices.
    static ActorCapturedPose* sm_pCapturedPose;
    // Set when an anchor event makes a non-dynamic actor dynamic within its entity update, so
    // that the step goes on as a dynamic one.
    static bool sm_bAnimateAsActor;
    // The interruption being tried while it forces a transition; null otherwise.
    static InterruptionListContext* sm_pILC;

private:
    // Whether the detailed state read fits the skeleton: a current context, and every state,
    // animation and anchor point named by the contexts, events and anchors inside the skeleton.
    bool DetailedStateFits() const;
    // The actor's skeleton as a line of the log names it.
    std::string SkeletonText() const;
    // The events, the active and next anchors and the base pose follow the link delta (a move
    // of the space the actor is linked in, or the delta read for an attached actor).
    void FollowLinkDelta();
    // Between the skip word and the end of the object's record (or of the chunk when the record's
    // end is not known); reported and the archive failed otherwise.
    static bool SkipFits(Archive& ar, u32 skip);
    // The assault count and records; reading makes each assault before its record.
    void SerializeAssaults(Archive& ar);
    void DeleteAssaults();
    // The anchor as the body plays it: mirrored when the current animation plays mirrored.
    int PlayedAnchor(int iAnchor) const;
    // A new contact of the anchor point where its bone holds it now (at the base without the
    // point or its bone).
    ActorAnchor* NewAnchorAtPoint(int iAnchor);
    // The part of the anchor event's window the animation time lies in: 0 at the event's time,
    // 1 in its first part, 2 in its second.
    int WindowPart(const AnchorEvent& e) const;
    // A taken transition's chain becomes the actor's: its bridge's next anchor becomes the next
    // contact, which the actor then follows.
    void InstallChain(ActorEventAction* pChain);
    // Hangs the actor on the object a linked next contact rides on (or keeps it there), lets go
    // of a parent otherwise, and moves it into the next contact's sub-scene.
    void FollowNextAnchor();
    // The list context of an evaluation at the event.
    void FillTransListContext(TransListContext& tlc, int iListState, int iEvent, int iAnchor, int iWindow);
    // The base pose the transitions start from (moved by the running motions).
    Pose TransitionBasePose();
    // EvaluateTrans into the target context (its animation context the caller's).
    EvalResult EvaluateInto(const AnimStateTransition& t, TransListContext& tlc, const AnimState& state,
                            AnimStateContext& to);
    // Whether the animation is entered mirrored in the state (from a context mirrored or not, at
    // the anchor as passed).
    bool EnteredMirrored(const Animation& anim, const AnimState& state, bool bMirroredContext, int iAnchor) const;
    // The Euler angles the new state starts facing.
    Vector3 StartDirection(u32 dwFlags, int iIn, const TransListContext& tlc, AnimStateContext& from) const;

    // A started transition or cutback, a started midblend.
    const ActorEventAction* StartedBlend() const;
    const ActorEventActionMidblend* StartedMidblend() const;
    // The camera following the actor: the one its camera-target controller names; null when it
    // has none.
    Handle<Camera> FollowingCamera() const;
    // The state machine's reset shared by InitialiseState and MakeNonDynamic: its objects, the
    // animation layers and the inventory parent go; the link delta becomes the identity.
    void ResetStateMachine();
    // The parts of MessageProc (ActorMessages.cpp): the attribute messages and the group
    // messages, each true when it took the message.
    bool AttributeMessage(const VarMessage& msg, Var*& result);
    bool GroupMessage(const VarMessage& msg);
    // An animation of the actor's own skeleton that is loaded plays outside the state machine,
    // from its start; any other is ignored.
    void PlayOutsideStateMachine(const VarAnim& anim);
    // Such an animation is offered to the interruption lists (an actormation event).
    void ForceAnimation(const VarAnim& anim, f32 fTransTime);
    // Whether the stick of the actor's input controllers (the last one that supplies an input
    // decides) lies in the zone of a skeleton's controller map the question names (skeleton <<
    // 16 | map << 8 | zone as a signed byte); false for 0 and for a skeleton or map that does
    // not exist.
    bool IsStickInZone(s32 nQuestion);
    // A manipulate-object controller made for the object the message names (its animation and
    // table), in a new reply; the reply holds none when the controller class is not in the program.
    Var* AcceptManipulation(const VarMessage& msg);
    // Stops the state machine for an animation played outside it: the reset, the buttons offered
    // and the last centre forgotten, simple movement left. Nothing without a skeleton.
    void LeaveStateMachine();
    // Restarts the state machine in the skeleton's initial state at the position (turned to the
    // rotation when one is given, else as the restart leaves the base) and rebuilds the bones.
    void WarpTo(const Vector3& vPos, const Quat* pRotation);
    // Where the base pose must stand for the current state's blended animation root to land on
    // the root bone's current world pose (leaving simple movement; an animation of no index
    // counts as a root at the base); false, pose untouched, when the animation lies beyond the
    // skeleton's or there are no bones.
    bool BasePoseUnderRoot(Pose& pose);
    // Where the base stands for the current state's blended animation root (at the animation's
    // time, scaled) to lie at the world pose of the matrix, whose scale is ignored.
    Pose BaseUnder(Matrix3 centre) const;
    // Starts the procedural layer of kind 0 (the torso twist).
    void RequestTorsoTwist();
    // The base pose's link-space copy from the base pose and the link delta.
    void UpdateBasePoseLS();
    // The step of a dynamic actor's state machine (the parts of Animate between the damage).
    void StepStateMachine(f32 dt);
    // Ages the assaults by dt; those that run out go.
    void AgeAssaults(f32 dt);
    // With health exactly 0 outside a dead state: a panic offered, and the step advanced again
    // when it was taken.
    void HealthPanic(f32 dt);
    // The anchors' velocities over the step: the actor's three, then those the bridges hold.
    void UpdateAnchorVelocities(f32 dt);

    // One call of the time advance up to its first cut (ActorUpdate.cpp): false when the step is
    // done, true with dt the rest of the step to advance after the cut.
    struct TimeAdvance;
    struct TimePass;
    bool AdvanceOnce(f32& dt, TimeAdvance& advance);
    // The cut of a state without a loaded animation.
    bool AdvanceWithoutAnimation(TimeAdvance& advance);
    // The cut at the end of the animation.
    bool AdvanceAtAnimationEnd(f32& dt, const Animation& anim, const TimePass& pass);
    // Where the animation leaves nothing to play: the pending head action starts; a started one
    // ends there (starting it again would restart it over and over, at every step).
    void StartOrEndHeadAction(ActorEventAction& action);
    // The started head action runs out: its whole duration elapsed, ended, off the chain.
    void EndStartedAction(ActorEventAction& action);
    // The head action ended: its successor becomes the head and it is deleted (unless its end
    // left another chain in its place).
    void EndHeadAction(ActorEventAction* pAction);
    // The started head action's elapsed time for the action time left; a time left of 0 or less
    // is reported.
    void SetActionTimeLeft(ActorEventAction& action, f32 fLeft);
    void ElapseMotions(f32 dt);
    // A time advance that cannot go on, reported once until a step ends normally again.
    void ReportStuck(const char* pszText);

    bool m_bStuckReported = false;
    u8 m_nEvaluating = 0; // transition-list evaluations running (nested through interruptions)
};

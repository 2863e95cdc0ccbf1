#pragma once
// The contexts of one transition evaluation at an anchor event, all on the stack of the evaluating
// functions. The TransListContext describes the actor at the anchor event (one per evaluation of a
// state's transition list); the TransContext one candidate transition (its target state context,
// joining anchor, times and direction); the ComponentListContext is what every motion component
// sees: it refers to both and derives on demand what the components test and adjust (poses,
// anchors, velocities and times at the current and next anchor events of the target animation,
// cutbacks), caching each value under a bit of a validity mask so that backtracking only has to
// restore the mask.
//
// In the names: AE an anchor event of an animation (its three times, 0, 1 and 2, open, split and
// close the window in which the actor may leave the state); CAE the current anchor event, where
// the target animation joins the actor's current anchor; NAE the next anchor event of the target
// animation after the CAE; BP a base pose (the character's base, the origin of its animation); CP
// a centre pose (the animation's root placed in the world); CB a cutback (a cutback event of the
// target animation that lets it skip the stretch between its two times).
//
// Also the small shared pieces of the components: opponents, rejection notes, held values, the
// ballistic flight, the scene-query filters and the debug drawing (which draws nothing).

#include "Common/actor/Actor.h"
#include "Common/base/Array.h"
#include "Common/input/ControllerMap.h"
#include "Common/math/Pose.h"
#include "Common/object/OneAllocPtrArray.h"

class ActorAnchor;
class ActorCapturedPose;
class ActorEventData;
class ActorEventMotion;
class AnchorEvent;
class Animation;
class AnimStateContext;
class ComponentContext;
class ContainContext;
class InputState;
class InterruptionListContext;
class OrientedBoundingBox;
class Ray;
class RayCollisionContext;
class RenderList;
class Scene;
class Var;

// One candidate target found around the actor (gathered by the fight components, Opponents.h):
// any entity, an actor or not.
struct Opponent
{
    Handle<Entity> m_hObject;
    s32 m_iIndex = -1;
    f32 m_fDistance = 10000.0f;
    f32 m_fYaw = 0.0f;
    u8 m_bFoe = 0;
    u8 m_bLockonTarget = 0;
};

// The actor at the anchor event whose state's transition list is evaluated.
class TransListContext
{
public:
    enum : u32
    {
        OPPONENTS_GATHERED = 0x2, // m_dwFlags
    };

    TransListContext() = default;
    // Deletes the captured pose and the new data it holds.
    ~TransListContext();
    TransListContext(const TransListContext&) = delete;
    TransListContext& operator=(const TransListContext&) = delete;

    // Appends the note of a component's rejection: (reason & 0xFFFF) | (((class ID - 9000) << 8)
    // & 0xFFFF00). The two parts overlap; stored error-test records rely on the sum as it is.
    void AddRejection(u32 dwReason, u32 dwComponentClassID);
    // The scene the actor stands in; null when none.
    Scene* GetScene() const;
    // The ray (set up again first) and the box query against the actor's scene, from the actor's
    // place in it; false, nothing found, without a scene.
    bool Collide(RayCollisionContext& ray) const;
    bool Contain(ContainContext& box) const;

    Handle<Actor> m_hActor;
    s32 m_iSkeleton = -1;
    f32 m_fScale = 1.0f; // every pose read from animation data is scaled by it
    InputState* m_pInput = nullptr;
    InputMapZone m_MapZone;
    Quat m_qDirection = Quat::I;
    InterruptionListContext* m_pILC = nullptr; // set when an interruption forces the evaluation
    f32 m_fLockonRotation = 0.0f;
    u8 m_bHasLockon = 0;
    ActorAnchor* m_pPrevAnchor = nullptr;
    Quat m_qPrevDirection = Quat::I;
    ActorCapturedPose* m_pCapturedPose = nullptr; // owned
    AnimStateContext* m_pCurrASC = nullptr;
    ActorEventMotion* m_pMotion = nullptr;
    ActorEventData* m_pData = nullptr;
    Pose m_BasePose = Pose::I;
    Vector3 m_vVelocityLEGACY = Vector3::Zero;
    Vector3 m_vVelocity = Vector3::Zero;
    ActorEventData* m_pNewData = nullptr; // owned: carried into every built chain
    s32 m_iState = -1;
    u8 m_bMirror = 0;
    s32 m_iFromAE = -1;
    s32 m_iAnchor = 0;
    s32 m_iMirroredAnchor = 0;
    u32 m_dwAnchorMask = 1;
    s32 m_iWindow = 0;
    ActorAnchor* m_pActiveAnchor = nullptr;
    s32 m_iTransition = 0;
    ReAllocArray<u32> m_aiRejections;
    u32 m_dwFlags = 0;
    ReAllocArray<Opponent> m_aOpponents;
};

// One candidate transition of the list.
class TransContext
{
public:
    explicit TransContext(TransListContext* pTLC) : m_pTLC(pTLC) {}
    TransContext(const TransContext&) = delete;
    TransContext& operator=(const TransContext&) = delete;

    TransListContext* GetTLC() const { return m_pTLC; }

    TransListContext* m_pTLC;
    s32 m_iFromAnchorTime = 0;
    AnimStateContext* m_pFromASC = nullptr; // the current state context at that anchor time
    Pose m_FromBP = Pose::I;
    s32 m_iCAE = -1;
    s32 m_iCAEAnchorTime = 0;
    AnimStateContext* m_pToASC = nullptr;
    u8 m_bShortAnim = 0;
    u8 m_bMidblend = 0;
    u32 m_dwTransFlags = 0;
    f32 m_fTransTime = 0.0f;
    f32 m_fTransTimeSet = 0.0f;
    s32 m_iNestLevel = 0;
    const OneAllocPtrArray<BaseDataChunk>* m_papComponents = nullptr; // the target state's (Component::At)
    Vector3 m_vDirectionEuler = Vector3::Zero;
    Quat m_qDirection = Quat::I;
    InputMapZone m_MapZone;
    f32 m_fZoneX = 0.0f;
    f32 m_fZoneY = 0.0f;
    ComponentContext* m_pContexts = nullptr;
    // Components the driver has run for the transition, over all its segments and retries.
    u32 m_nComponentSteps = 0;
};

// What every component of one transition's chain (or one nested segment of it) sees.
class ComponentListContext
{
public:
    // The validity bits of m_dwCalcFlags, with the value each guards.
    enum : u32
    {
        VALID_CAE_BP = 0x1,
        VALID_CAE_CP = 0x2,
        VALID_CAE_VELOCITY_LEGACY = 0x4,
        VALID_CAE_VELOCITY = 0x8,
        VALID_NAE_BP_START = 0x10,
        VALID_NAE_CP_MID = 0x40,
        VALID_NAE_ANCHOR = 0x80, // the contents of *m_pNAEAnchor
        VALID_CB_EVENT = 0x100,  // m_iCBEvent: the cutback was found
        VALID_CB_BP = 0x200,
        VALID_CB_CP = 0x400,
        VALID_EXTRA_TIME_A = 0x800,
        VALID_EXTRA_TIME_B = 0x1000,
        VALID_MOTION = 0x2000, // the source motion was validated
    };

    explicit ComponentListContext(TransContext* pTC) : m_pTC(pTC) {}
    ComponentListContext(const ComponentListContext&) = delete;
    ComponentListContext& operator=(const ComponentListContext&) = delete;

    TransListContext* GetTLC() const { return m_pTC ? m_pTC->GetTLC() : nullptr; }

    // The start of one chain's evaluation: the fields from the transition and its list, the next
    // anchor event after the CAE, and naeAnchor (the caller's, kept for the evaluation) made the
    // anchor of that event (its anchor point mirrored with the target animation, its collision
    // type), its placement not yet current. False, the transition rejected, when the target
    // animation has no next anchor event.
    bool Prepare(ActorAnchor& naeAnchor);
    // Prepare's second part, which a nested segment's context runs on its own: the next anchor
    // event after m_iCAE and its anchor.
    bool PrepareNAE(ActorAnchor& naeAnchor);

    // Seconds from the start of the transition to the NAE's second time (bMid) or first time,
    // passing over the cutback when one is set.
    f32 CalcTimeNAE(bool bMid);
    // The transition's time; with a cutback on a midblend, at most the time to the cut.
    f32 CalcTimeCAE();
    // The displacement the chosen motions predict t seconds of animation into the transition;
    // the identity without motions.
    Pose CalcCAEMotion(f32 t, bool bTemporary);
    // The predicted move from t1 to t2.
    Pose CalcCAEMotionDiff(f32 t1, f32 t2, bool bTemporary);
    void ValidateCAEMotion(bool bTemporary);
    // Whether the NAE is a full anchor (a transition point); false without the target animation.
    bool IsLastPass();
    // Whether the transition continues the same animation: bit 30 of the flags clear, the same
    // anchor event, state, animation and animation mirroring.
    static bool IsMidblend(int iSkeleton, int iFromAE, const AnimStateContext& from, int iToAE,
                           const AnimStateContext& to, u32 dwTransFlags);

    // The cached values: each is computed on first ask and kept while its bit stays set; with
    // bTemporary it is computed without setting its bit (a probe that leaves the mask as it was).
    // The base pose that puts the target animation's anchor point at the CAE on the current
    // anchor, facing m_qDirection.
    const Pose& CalcCAEBP(bool bTemporary);
    // The target animation's root at the CAE in the world.
    const Pose& CalcCAECP(bool bTemporary);
    // The velocity from the source centre to the NAE's mid centre over the time to the NAE;
    // zero when that time is 0.
    const Vector3& CalcCAEVelocity(bool bTemporary);
    // The target animation's average root velocity over one pass, turned by the CAE base.
    const Vector3& CalcCAEVelocityLEGACY(bool bTemporary);
    // The anchor at the NAE (placed where the anchor point will be; one second later when
    // bTemporary).
    ActorAnchor* CalcNAEAnchor(bool bTemporary);
    // The base pose that puts the anchor point at the NAE on the NAE anchor.
    const Pose& CalcNAEBPStart(bool bTemporary);
    // The root at the NAE's second time in the world, with the cutback taken out and the motions
    // added.
    const Pose& CalcNAECPMid(bool bTemporary);
    // The cutback event that brings the segment down to m_fCBFraction of its time (its cut
    // centred in its stretch); -1 when none does or no fraction below 1 is set.
    int CalcCB();
    // The base and centre poses at the end of the cut.
    const Pose& CalcCBBP();
    const Pose& CalcCBCP();
    // Whether any of the validity bits is set.
    bool IsValid(u32 dwBits) const { return (m_dwCalcFlags & dwBits) != 0; }
    // The target animation, loaded; null otherwise.
    const Animation* TargetAnimation() const;
    // Anchor event i of the target animation; null when it is not one.
    const AnchorEvent* TargetEvent(int i) const;
    // Whether this segment's transition is a midblend (IsMidblend of its contexts).
    bool IsMidblendHere() const;

    TransContext* m_pTC;
    s32 m_iFromAE = -1;
    s32 m_iFromAnchorTime = -1;
    AnimStateContext* m_pFromASC = nullptr;
    Pose m_FromBP = Pose::I;
    Pose m_FromCP = Pose::I;
    Vector3 m_vFromVelocityLEGACY = Vector3::Zero;
    Vector3 m_vFromVelocity = Vector3::Zero;
    ActorEventMotion* m_pFromMotion = nullptr;
    ActorEventData* m_pFromData = nullptr;
    ActorAnchor* m_pPrevAnchor = nullptr;
    Quat m_qFromDirection = Quat::I;
    s32 m_iCAE = -1;
    s32 m_iCAEAnchorTime = -1;
    AnimStateContext* m_pToASC = nullptr;
    ActorAnchor* m_pCAEAnchor = nullptr;
    Quat m_qDirection = Quat::I;
    ActorEventMotion* m_pMotion = nullptr;
    ActorEventData* m_pData = nullptr;
    Pose m_CAEBP = Pose::I;
    Pose m_CAECP = Pose::I;
    Vector3 m_vCAEVelocityLEGACY = Vector3::Zero;
    Vector3 m_vCAEVelocity = Vector3::Zero;
    s32 m_iNAE = -1;
    Pose m_NAEBPStart = Pose::I;
    Pose m_NAECPMid = Pose::I;
    ActorAnchor* m_pNAEAnchor = nullptr; // the builder's; VALID_NAE_ANCHOR says it is current
    f32 m_fCBFraction = 1.0f;            // 1 or more: no cutback
    f32 m_fCBStart = 0.0f;
    f32 m_fCBLength = 0.0f;
    f32 m_fCBBlend = 0.0f;
    f32 m_fCBEnd = 0.0f;
    s32 m_iCBEvent = -1;
    Pose m_CBBP = Pose::I;
    Pose m_CBCP = Pose::I;
    s32 m_iNextComponent = 0;
    u32 m_dwTransFlags = 0;
    f32 m_fTransTime = 0.0f;
    f32 m_fExtraTimeA = 0.0f;
    f32 m_fExtraTimeB = 0.0f;
    u32 m_dwCalcFlags = 0;

private:
    // Stores the value's bit unless bTemporary.
    void Validate(u32 dwBit, bool bTemporary);
    int SkeletonIndex() const;
    f32 Scale() const;
    // Time t of the target animation in the actor's time: divided by the target state's speed
    // (kept as it is at speed 0, where the state stands still).
    f32 ToStateTime(f32 t) const;
    // The source and target contexts' animation times; 0 without them.
    f32 FromTime() const;
    f32 ToTime() const;
    bool HasCutback() const { return m_fCBFraction < 1.0f; }
    // Passed through the actor's scale, not mirrored.
    Pose Scaled(const Pose& p) const;
    // The target animation's root at time t (its own time when negative), blended and scaled.
    Pose TargetRoot(f32 t) const;
    // The target animation's root movement over one pass, blended, mirrored and scaled.
    Pose TargetPass() const;
    // A root pose of the target animation one pass later: the pass taken in the base's frame,
    // where the root moves (the root itself may be turned, as a skeleton whose bones run up its
    // y axis has it).
    Pose AfterPass(const Pose& root) const;
};


// Where a flight from start with the velocity is after t seconds: integrated in steps of 0.01 s
// (at least one), the horizontal speed decaying by (1 - drag) per second, gravity pulling down.
// A flight is followed for at most 1000 s: later times give the position at 1000 s.
Vector3 BallisticPosition(const Vector3& vStart, const Vector3& vVelocity, f32 fDrag, f32 t);
// The velocity of that flight after t seconds.
Vector3 BallisticVelocity(const Vector3& vVelocity, f32 fDrag, f32 t);
// Rewrites a pair of blend weights for sequential blending (axis 0, then axis 1 from that): with
// both non-zero, w[0] becomes w[0] / (1 - |w[1]|) (+-1 when that is nearly 0). Weights outside
// -1.001..1.001 afterwards are reported and kept.
void AdjustBlendWeights(f32* pfWeights);
// The contact's friction angles: the friction-weighted sums of its layers' materials that take
// part in friction, normalised when the weights sum to 1. False (zero angles) when none takes
// part. Either output may be null.
bool GetBlendedFrictionAngles(const ActorAnchor& anchor, f32* pfAngleA, f32* pfAngleB);

// ---- Scene-query filters ----
// Each takes the candidate object and the query's data and answers whether the object takes part.
// Variable 20 of an object is read as flags: 0x20 marks a possible foe, 0x40 an object that cannot
// be walked through. An attached object (carried by a parent) answers as its parent does.

// Data: the evaluating actor's handle. False for the actor and for objects it carries.
bool NoActorChildrenCB(Handle<BaseObject> hObject, void* pData);
// Data: none. False for objects that cannot be walked through.
bool NoNonTraversableCB(Handle<BaseObject> hObject, void* pData);
// Data: the evaluating actor's handle. False exactly for foes: a living actor marked 0x20 of
// another allegiance, or any other object marked 0x20.
bool OnlyFoesCB(Handle<BaseObject> hObject, void* pData);
// Data: the evaluating actor's handle. False for foes; true for other actors.
bool NoFoesCB(Handle<BaseObject> hObject, void* pData);
// Data: the ComponentListContext. True only for the object nominated by the context's data
// (data kind 11).
bool NoNominatedCB(Handle<BaseObject> hObject, void* pData);
// Data: the evaluating actor's handle. True only for water volume boxes that NoActorChildrenCB
// accepts.
bool OnlyWaterVBoxesCB(Handle<BaseObject> hObject, void* pData);
// Data: the evaluating actor's handle. True only for float volumes (volume boxes flagged
// FLOAT_VOLUME) that NoActorChildrenCB accepts.
bool OnlyFloatVBoxesCB(Handle<BaseObject> hObject, void* pData);
// Data: the evaluating actor's handle. False for float volumes; NoActorChildrenCB decides the rest.
bool NoFloatVBoxesCB(Handle<BaseObject> hObject, void* pData);

// The data of FuserCB: which filters run, in this order (bit 0 NoActorChildrenCB, bit 1
// NoNonTraversableCB, bit 2 NoFoesCB, bit 3 NoNominatedCB), and their data.
struct FuserData
{
    enum : u32
    {
        NO_ACTOR_CHILDREN = 0x1,
        NO_NON_TRAVERSABLE = 0x2,
        NO_FOES = 0x4,
        NO_NOMINATED = 0x8,
    };

    u32 m_dwFlags = 0;
    Handle<Actor>* m_phActor = nullptr;
    ComponentListContext* m_pCLC = nullptr;
};
// Data: a FuserData. The chosen filters in order; the first false ends with false.
bool FuserCB(Handle<BaseObject> hObject, void* pData);
// A ray query whose hit an anchor is placed on (hit point, normal, object, face, scene root),
// passing faces of see-through materials (collision bit 0x20), its objects filtered by the fuser
// with the filters of dwFuserFlags for the evaluating actor.
void SetUpAnchorRay(RayCollisionContext& ray, FuserData& fuser, u32 dwFuserFlags, ComponentListContext& clc);

// ---- Debug drawing of the components: draws nothing ----
void RenderDebugBox(const OrientedBoundingBox& box, const Vector3& vColour, RenderList* pList);
void RenderDebugPoint(const Vector3& vPosition, const Vector3& vColour, f32 fSize, RenderList* pList);
void RenderDebugLine(const Ray& ray, const Vector3& vColour, RenderList* pList);
void RenderDebugLine(const Ray& ray, const Vector3& vColourA, const Vector3& vColourB, RenderList* pList);
void RenderDebugLine(const Vector3& vFrom, const Vector3& vTo, const Vector3& vColour, RenderList* pList);

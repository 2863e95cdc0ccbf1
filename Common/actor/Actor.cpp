/*
 * Builds, resets and tears down an actor's state machine, and keeps its base pose in step with the
 * space it is linked in. InitialiseState, MakeNonDynamic and LeaveStateMachine each begin with
 * ResetStateMachine, whose DestroyCommon deletes the state context, the three event chains and the
 * three anchors, so pointers to them taken before the call dangle afterwards. The base pose is
 * held twice: SetBasePoseWS derives the link-space copy through the inverse link delta, and
 * SetTransform on a dynamic actor rebuilds the delta and lets FollowLinkDelta carry events,
 * anchors and the world pose along. The controller helpers only tell layers to blend out and
 * report what they told.
 */
#include "Common/actor/Actor.h"

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorAssault.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/ActorEventData.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/anim/AnimObjectRequester.h"
#include "Common/anim/MotionRecords.h"
#include "Common/anim/OverlayAnimController.h"
#include "Common/anim/ProceduralAnimController.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/GeneralLog.h"

VEK_DEFINE_CLASS(Actor, Entity, CLASS_ACTOR, "Actor")

ActorCapturedPose* Actor::sm_pCapturedPose = nullptr;
bool Actor::sm_bAnimateAsActor = false;
InterruptionListContext* Actor::sm_pILC = nullptr;

namespace
{
// The torso-twist controllers of the animation system ask their owner through this.
bool ActorTorsoTwist(AnimObject& owner, f32& fHeading, f32& fTwist)
{
    // Owners that are not actors get false here, and GetTorsoTwist is not called for them.
    auto* pActor = dynamic_cast<Actor*>(&owner);
    return pActor && pActor->GetTorsoTwist(fHeading, fTwist);
}

struct Installer
{
    Installer() { PACTorsoTwist::InstallTorsoTwistSource(&ActorTorsoTwist); }
};
// The constructor runs during static initialisation of this file's globals, so the source is
// installed before main; its order against other files' statics is unspecified.
const Installer s_Installer;

// Every procedural controller kind.
constexpr u32 kAllProceduralKinds = 0xFFFFFFFF;

// The general flags of the state machine's simple movement.
constexpr u32 kSimpleMovementFlags = Actor::GF_SIMPLE_MOVEMENT | Actor::GF_SIMPLE_ROOT;
} // namespace

Actor::Actor()
    : m_bLastLockon(0), m_vLastLockon(Vector3::Zero), m_iTimebarRefCount(0), m_dwUserInterruptButtons(0),
      m_pEAProcessor(new EAProcessor), m_bSerializeDetailed(false), m_fAnimSpeedUpScalar(1.0f), m_aiStateHistory{},
      m_iLatestStateHistory(0), m_pPreviousAnchor(nullptr), m_pActiveAnchor(nullptr), m_pNextAnchor(nullptr),
      m_pCurrASC(nullptr), m_pMotion(nullptr), m_pData(nullptr), m_pAction(nullptr), m_LastCP(Pose::I),
      m_bLastCPValid(0), m_qDirection(Quat::I), m_vVelocityLEGACY(Vector3::Zero), m_vVelocity(Vector3::Zero),
      m_qPrevDirection(Quat::I), m_BasePoseLS(Pose::I), m_LinkBasePose(Pose::I), m_mLinkDelta(Matrix3::I),
      m_iAIStateInfoGroupIndx(0), m_iCallAndResponseGroupIndx(0), m_vLastValidCenter(Vector3::Zero)
{
    m_Attribs.SetIdx(0);
}

Actor::~Actor()
{
    // An actor freed without Destroy still lets go of everything it owns.
    DestroyCommon();
    // After Destroy this pointer is null and the delete does nothing; an actor freed without
    // Destroy loses its processor without Terminate.
    delete m_pEAProcessor;
    DeleteAssaults();
}

void Actor::DeleteAssaults()
{
    // The array is cleared after the deletes, so the second call (Destroy, then the destructor)
    // finds nothing to delete twice.
    for (int i = 0; i < m_apAssaults.Count(); ++i)
        delete m_apAssaults[i];
    m_apAssaults.Clear();
}

// ---------------------------------------------------------------------------------------------
// The skeleton and the current state

const Skeleton* Actor::GetSkeleton() const
{
    return Skeletons.Valid(mSkel) ? &Skeletons[mSkel] : nullptr;
}

const AnimState* Actor::GetCurrAnimState() const
{
    const Skeleton* pSkeleton = GetSkeleton();
    // A state of -1, or one at or past the skeleton's state count, gives null, so IsDead and the
    // water tests read false instead of indexing out of range.
    if (!pSkeleton || !m_pCurrASC || m_pCurrASC->m_iState < 0 || m_pCurrASC->m_iState >= pSkeleton->AnimStates.Count())
        return nullptr;
    return &pSkeleton->AnimStates[m_pCurrASC->m_iState];
}

bool Actor::IsDead() const
{
    const AnimState* pState = GetCurrAnimState();
    return pState && pState->m_Flags.TestFlag(AnimState::Dead);
}

bool Actor::IsUnderwater() const
{
    const AnimState* pState = GetCurrAnimState();
    return pState && pState->m_Flags.TestFlag(AnimState::Underwater);
}

bool Actor::IsSurfaceWater() const
{
    const AnimState* pState = GetCurrAnimState();
    return pState && pState->m_Flags.TestFlag(AnimState::SurfaceWater);
}

// ---------------------------------------------------------------------------------------------
// Entering and leaving the state machine

void Actor::ResetStateMachine()
{
    DestroyCommon();
    // With t = 0, FadeWithin passes 0 to each controller whose own fade is positive; one whose own
    // fade is 0 or less gets -1 and fades with its own.
    DestroyOverlayControllers(0.0f);
    DestroyProceduralControllers(kAllProceduralKinds, 0.0f);
    if (mFlags.TestFlags(HAS_PARENT))
        UnAttachMe();
    // With the identity delta, Linked leaves a pose as it is, so link space and world space
    // coincide until the actor relinks.
    m_mLinkDelta = Matrix3::I;
}

bool Actor::BasePoseUnderRoot(Pose& pose)
{
    const Skeleton* pSkeleton = GetSkeleton();
    const Matrix3* pRoot = BuiltBoneMatrix(0);
    // A negative animation index passes this test; only one at or past the skeleton's animation
    // count fails, leaving the pose untouched.
    if (!pSkeleton || !pRoot || mMajorAnim.mAnim >= pSkeleton->Animations.Count())
        return false;
    pose = BaseUnder(*pRoot);
    return true;
}

Pose Actor::BaseUnder(Matrix3 centre) const
{
    const Pose animated = m_pCurrASC ? GetBlendedAnimPose(mSkel, *m_pCurrASC, -1.0f) : GetAnimPose(mSkel, mMajorAnim, 1.0f);
    const Pose root = ApplyMirrorScale(animated, false, Scale());
    // Scale removed, then the animated root's rotation and position taken back out: with identity
    // rotations, a root 1 unit ahead of the base and a centre at z = 5 give a base at z = 4.
    centre.RemoveScale();
    centre.Rotate(root.Qrot.GetConjugate());
    centre.Translate(-root.Pos);
    return centre.GetTransform();
}

void Actor::InitialiseState(int iState)
{
    const Skeleton* pSkeleton = GetSkeleton();
    if (!pSkeleton)
        return;
    ResetStateMachine();
    m_pCurrASC = new AnimStateContext;
    m_pCurrASC->m_iState = iState;
    m_pCurrASC->m_pAC = &mMajorAnim;
    // The state's animation may be -1 when it has none; the value is stored as it is.
    mMajorAnim = AnimContext{0.0f, s16(GetAnimIdxUsingAttributes(iState)), Flags16(0)};
    mGeneralFlags.ClearFlags(GF_MATRICES_VALID);
    const AnimState* pState = GetCurrAnimState();
    if (pState && pState->m_ProceduralFlags.TestFlag(1u << ProceduralAnimRequester::kTorsoTwist))
        RequestTorsoTwist();
    // Only the heading of the desired direction is kept; the body stands upright on it.
    Vector3 euler = m_qDirection.GetEuler();
    euler.pitch = euler.roll = 0.0f;
    m_qDirection.FromEuler(euler);
    // When simple movement is on and BasePoseUnderRoot succeeds, it replaces this rotation; when
    // it fails, the base keeps the heading set here.
    m_BasePose.Qrot = m_qDirection;
    if (mGeneralFlags.TestFlags(GF_SIMPLE_MOVEMENT))
    {
        BasePoseUnderRoot(m_BasePose);
        mGeneralFlags.ClearFlags(kSimpleMovementFlags | GF_MATRICES_VALID);
    }
    mGeneralFlags.SetFlags(GF_DYNAMIC);
    // Both velocities restart at zero, so nothing carried from the old state moves the new one.
    m_vVelocityLEGACY = m_vVelocity = Vector3::Zero;
    m_dwUserInterruptButtons = Flags(0);
    m_bLastCPValid = 0;
}

void Actor::MakeNonDynamic()
{
    if (!GetSkeleton())
        return;
    ResetStateMachine();
    m_dwUserInterruptButtons = Flags(0);
    m_bLastCPValid = 0;
    if (mGeneralFlags.TestFlags(GF_SIMPLE_MOVEMENT))
    {
        BasePoseUnderRoot(m_BasePose);
        // Unlike LeaveStateMachine, the flags are cleared directly here rather than through
        // ExitSimpleMovement.
        mGeneralFlags.ClearFlags(kSimpleMovementFlags);
    }
    mGeneralFlags.ClearFlags(GF_DYNAMIC);
}

void Actor::LeaveStateMachine()
{
    if (!GetSkeleton())
        return;
    ResetStateMachine();
    m_dwUserInterruptButtons = Flags(0);
    m_bLastCPValid = 0;
    ExitSimpleMovement();
    mGeneralFlags.ClearFlags(GF_DYNAMIC);
}

void Actor::WarpTo(const Vector3& vPos, const Quat* pRotation)
{
    const Skeleton* pSkeleton = GetSkeleton();
    // Without a skeleton or its settings, state 0 is asked for, and InitialiseState then returns
    // at once when there is no skeleton.
    InitialiseState(pSkeleton && pSkeleton->m_pSettings ? pSkeleton->m_pSettings->m_nInitialState : 0);
    if (pRotation)
        SetBasePose(Pose(vPos, *pRotation));
    else
        SetBasePosition(vPos);
    NotifyWarp(false);
    // The bones are rebuilt at once, so the warped pose is in the matrices before the next update.
    Matrices();
}

void Actor::DestroyCommon()
{
    if (m_pCurrASC && m_pCurrASC->m_pAC == &mMajorAnim)
        m_pCurrASC->DetachAC(); // mMajorAnim is the actor's own
    delete m_pCurrASC;
    delete m_pAction;
    delete m_pMotion;
    delete m_pData;
    delete m_pPreviousAnchor;
    delete m_pActiveAnchor;
    delete m_pNextAnchor;
    // Nulling every pointer lets DestroyCommon run again harmlessly, as it does when the
    // destructor follows Destroy.
    m_pCurrASC = nullptr;
    m_pAction = nullptr;
    m_pMotion = nullptr;
    m_pData = nullptr;
    m_pPreviousAnchor = m_pActiveAnchor = m_pNextAnchor = nullptr;
}

void Actor::Destroy()
{
    DestroyCommon();
    if (m_pEAProcessor)
        m_pEAProcessor->Terminate(MakeEAContext());
    delete m_pEAProcessor;
    m_pEAProcessor = nullptr;
    // An assault names its attacker, which may be the actor itself (a stored one may): the
    // handles go now, not with the last of them.
    DeleteAssaults();
    Entity::Destroy();
}

// ---------------------------------------------------------------------------------------------
// Poses

namespace
{
// The pose moved by a link matrix.
Pose Linked(const Matrix3& link, const Pose& pose)
{
    Matrix3 m = link;
    m.Translate(pose.Pos);
    m.Rotate(pose.Qrot);
    return m.GetTransform();
}
} // namespace

void Actor::UpdateBasePoseLS()
{
    Matrix3 inverse;
    // InvertOrthogonal suits the delta because SetTransform builds it from a translation and
    // normalised rotations only.
    inverse.InvertOrthogonal(m_mLinkDelta);
    m_BasePoseLS = Linked(inverse, m_BasePose);
}

void Actor::SetBasePoseWS(const Pose& pose)
{
    m_BasePose = pose;
    m_BasePose.Qrot.Normalise();
    UpdateBasePoseLS();
}

void Actor::SetTransform(const Pose& pose, bool bRelink)
{
    if (!IsDynamic() || !bRelink)
    {
        Entity::SetTransform(pose, bRelink);
        return;
    }
    // The move of the link space since the actor linked: to the pose from the pose at linking.
    Matrix3 delta = Matrix3::I;
    // The delta is the new pose followed by the inverse of the pose at linking: with identity
    // rotations, a link pose at x = 2 and a new pose at x = 5 give a delta moving by 3 along x.
    delta.SetTranslation(pose.Pos);
    delta.Rotate(pose.Qrot.GetNormalised());
    delta.Rotate(m_LinkBasePose.Qrot.GetConjugate());
    delta.Translate(-m_LinkBasePose.Pos);
    m_mLinkDelta = delta;
    // Events, anchors and the base move first; the bones are then marked stale so the next build
    // uses the moved base.
    FollowLinkDelta();
    mGeneralFlags.ClearFlags(GF_MATRICES_VALID);
    // BaseObject's version, not Entity's, takes the relinked move of a dynamic actor.
    BaseObject::SetTransform(pose, bRelink);
}

void Actor::FollowLinkDelta()
{
    // The previous anchor is not moved; only the event chains and the active and next anchors
    // follow the delta.
    ActorEvent::UpdateLinkTransformAll(m_pAction, &m_mLinkDelta, true);
    ActorEvent::UpdateLinkTransformAll(m_pMotion, &m_mLinkDelta, true);
    ActorEvent::UpdateLinkTransformAll(m_pData, &m_mLinkDelta, true);
    if (m_pActiveAnchor)
        m_pActiveAnchor->UpdateLinkTransform(&m_mLinkDelta, true);
    if (m_pNextAnchor)
        m_pNextAnchor->UpdateLinkTransform(&m_mLinkDelta, true);
    m_BasePose = Linked(m_mLinkDelta, m_BasePoseLS);
}

f32 Actor::GetBlockedTime(const AnimContext& context) const
{
    const Animation* pAnim = LoadedAnimation(mSkel, context.mAnim);
    return pAnim ? pAnim->BlockTime(context.mTime) : 0.0f;
}

void Actor::CaptureCentrePose()
{
    if (!IsDynamic())
        Entity::CaptureCentrePose();
}

// ---------------------------------------------------------------------------------------------
// Extra-animation programs, time bars and animation layers

void Actor::RequestTorsoTwist()
{
    ProceduralAnimRequester request;
    request.m_nKind = ProceduralAnimRequester::kTorsoTwist;
    Request(request);
}

void Actor::PostToSelf(u32 dwID, Var* pParam)
{
    MessagePost(Handle<ControlledObject>(this), dwID, pParam, false, 0.0f);
}

EAContext Actor::MakeEAContext()
{
    EAContext ctx;
    ctx.Init(Handle<AnimObject>(this), m_Attribs);
    return ctx;
}

void Actor::OnAnimStateChange(const AnimState& state)
{
    if (m_pEAProcessor)
        m_pEAProcessor->OnStateChange(state, MakeEAContext());
}

void Actor::OnTimebarStart()
{
    // A count at its limit stays there rather than wrapping to 0.
    if (VEK_ASSERT(m_iTimebarRefCount < 255))
        ++m_iTimebarRefCount;
    // With t = -1, FadeWithin passes -1 whatever the controller's own fade, since both branches
    // give -1, so each fades with its own time.
    DestroyProceduralControllers(MaskBit(ProceduralAnimRequester::kLookAt) | MaskBit(ProceduralAnimRequester::kPointAt),
                                 -1.0f);
}

void Actor::OnTimebarEnd()
{
    if (m_iTimebarRefCount > 0)
        --m_iTimebarRefCount;
}

namespace
{
// Tells the controller to fade within t when its own fade is longer, else with its own fade.
template <class C>
void FadeWithin(C& c, f32 t, f32 fOwnFade)
{
    // With t = 0.2, a controller whose own fade is 0.5 is told 0.2; one whose own fade is 0.1 is
    // told -1 and keeps its 0.1.
    c.BlendOut(fOwnFade > t ? t : -1.0f);
}
} // namespace

int Actor::DestroyOverlayControllers(f32 t)
{
    int n = 0;
    for (Handle<BaseController> c = GetFirstController(), next; c.IsValid(); c = next)
    {
        // The next handle is read before the controller is told, as one told to fade at once may
        // leave the chain.
        next = c->GetNext();
        // Only an exact class match counts; a class derived from the overlay controller is passed
        // over.
        if (c->DynamicClass()->m_dwID != CLASS_OVERLAY_ANIM_CONTROLLER)
            continue;
        auto& overlay = static_cast<OverlayAnimController&>(*c);
        FadeWithin(overlay, t, overlay.m_fBlendOutTime);
        ++n;
    }
    return n;
}

u32 Actor::DestroyProceduralControllers(u32 dwKindMask, f32 t)
{
    u32 dwTold = 0;
    // A mask of 0 starts from an empty handle, so nothing is visited and 0 comes back.
    for (Handle<BaseController> c = dwKindMask ? GetFirstController() : Handle<BaseController>(), next; c.IsValid();
         c = next)
    {
        next = c->GetNext();
        if (!ProceduralAnimController::IsClassIDPAC(c->DynamicClass()->m_dwID))
            continue;
        auto& pac = static_cast<ProceduralAnimController&>(*c);
        const u32 dwBit = MaskBit(pac.m_nKind);
        if (!(dwKindMask & dwBit))
            continue;
        FadeWithin(pac, t, pac.m_fBlendOutTime);
        // Several controllers of one kind set the same bit, so the result tells which kinds were
        // reached, not how many controllers.
        dwTold |= dwBit;
    }
    return dwTold;
}

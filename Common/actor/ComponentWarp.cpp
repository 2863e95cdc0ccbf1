/*
 * Warps carry the actor's root by a displacement motion and try the rest of the component chain
 * with it. WarpMotion builds that one-stage motion on the stack for the transition or segment
 * time, links it at the head of the context's motions, and unlinks it when it goes out of scope.
 * The ray-hit warp moves the anchor point to the surface that a vertical ray meets. The array warp
 * tries listed offsets in order. The adaptive warp runs the plain chain first, then steps outwards
 * through the cells of a 3×3×3 grid by growing distances and skips directions that a ray finds
 * blocked.
 */
#include "Common/actor/ComponentWarp.h"

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/Evaluator.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/math/Color.h"
#include "Common/scene/Scene.h"

VEK_DEFINE_ABSTRACT_CLASS(ComponentWarp, Component, "Warp Base")
VEK_DEFINE_CLASS(ComponentWarpRayHit, ComponentWarp, ComponentClassID::kWarpRayHit, "Warp Ray Hit")
VEK_DEFINE_CLASS(ComponentWarpArray, ComponentWarp, ComponentClassID::kWarpArray, "Warp Array Modifier")
VEK_DEFINE_CLASS(ComponentWarpAdapt, ComponentWarp, ComponentClassID::kWarpAdapt, "Warp Adaptive Modifier")
VEK_DEFINE_CLASS(ComponentTeleport, Component, ComponentClassID::kTeleport, "XXX EXPT Teleport")

namespace
{
// Project versions that add fields.
constexpr u16 kRayFields = 96;
// The array warp's offsets exist only from this version. Earlier records load an empty list, which
// makes the warp a pass-through.
constexpr u16 kOffsets = 67;
// A displacement over less time than this is no displacement: the warp stands aside.
constexpr f32 kShortestDisplacement = 0.01f;
// Faces of the actor's surroundings with this collision bit stop no warp ray.
constexpr u32 kSeeThrough = 0x20;
// How far above (or below) the point the ray of each mode starts, in ray lengths.
constexpr f32 kDownStart = 0.01f;
// A downward ray starts just above the point; the other modes start half a ray length back.
constexpr f32 kAroundStart = 0.5f;
// The ray starts a little further back still, so that a surface at its start is met.
constexpr f32 kStartMargin = 0.001f;

// The six orders of three things (axes or direction classes).
constexpr int kOrder[ComponentWarpAdapt::kOrders][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
// The cells of the direction classes, in the order each is tried.
constexpr int kFaces[] = {4, 22, 10, 16, 12, 14};
// Cells are base-3 numbers of three digits 0 to 2, each digit giving −1, 0 or +1 on one axis. The
// corners have no middle digit, and the edges have exactly one.
constexpr int kCorners[] = {0, 2, 6, 8, 18, 20, 24, 26};
constexpr int kEdges[] = {1, 7, 19, 25, 3, 5, 21, 23, 9, 11, 15, 17};
// One direction class: its cells and their count.
struct DirectionClass
{
    const int* m_pCells;
    int m_nCells;
};
constexpr DirectionClass kClasses[3] = {{kFaces, 6}, {kCorners, 8}, {kEdges, 12}};

// The displacement motion a warp tries the rest of its chain with: on the warp's stack, linked at
// the head of the context's motions while it lives (the built action keeps a copy).
class WarpMotion
{
public:
    // The displacement time is the transition time with TRANSITION_TIME, plus the time to the next
    // anchor event with SEGMENT_TIME. With neither flag it stays 0, and the motion is never
    // linked.
    WarpMotion(ComponentListContext& clc, u32 dwClassID, const Flags8& warpFlags) : m_clc(clc)
    {
        m_Motion.m_dwSignature = ActorEventMotion::GenSignature(dwClassID, 0);
        const bool bAtStart = warpFlags.TestFlags(ComponentWarp::TRANSITION_TIME) != 0;
        m_Motion.m_MotionFlags.SetFlags(ActorEventMotion::DETACH_AT_START |
                                        (bAtStart ? ActorEventMotion::ATTACH_AT_START : ActorEventMotion::ATTACH_AT_END));
        m_Motion.m_nRunState = 1;
        ActorEventMotionDisplace::DisplaceStage* pStage = m_Motion.m_aStages.Append();
        if (bAtStart)
            m_fTime += clc.m_fTransTime;
        if (warpFlags.TestFlags(ComponentWarp::SEGMENT_TIME))
            m_fTime += clc.CalcTimeNAE(false) - clc.CalcTimeCAE();
        // The negated comparison also leaves a NaN time unlinked, so Try is only meaningful after
        // IsUsed returns true.
        if (!pStage || !(m_fTime >= kShortestDisplacement))
            return;
        pStage->m_fDuration = m_fTime;
        if (m_Motion.NextMotion())
            AssertDialog("!NextMotion()", __FILE__, __LINE__);
        // Linking at the head makes this displacement the first motion that later components and
        // predictions see.
        m_Motion.m_pNext = clc.m_pMotion;
        clc.m_pMotion = &m_Motion;
        m_bLinked = true;
    }
    // Unlinks on every return path of the warp, so an evaluation never leaves a pointer to this
    // stack object in the context.
    ~WarpMotion()
    {
        if (m_bLinked)
            m_Motion.RemoveMotion(m_clc.m_pMotion);
    }
    WarpMotion(const WarpMotion&) = delete;
    WarpMotion& operator=(const WarpMotion&) = delete;

    // Whether the displacement takes long enough to be used.
    bool IsUsed() const { return m_bLinked; }
    // The rest of the chain with the root carried by d over the displacement's time.
    EvalResult Try(const Vector3& d)
    {
        // The displacement becomes a constant velocity over the stage. For example, d = (2, 0, 0)
        // over 0.5 gives (4, 0, 0).
        m_Motion.m_vVelocity = d / m_fTime;
        m_Motion.m_aStages[0].m_vVelocity = m_Motion.m_vVelocity;
        return Component::NextComponent(m_clc);
    }

private:
    ComponentListContext& m_clc;
    ActorEventMotionDisplace m_Motion;
    f32 m_fTime = 0.0f;
    bool m_bLinked = false;
};

const Vector3& CurrentAnchorPos(const ComponentListContext& clc)
{
    // The current anchor event's world position, or the source base pose position when there is no
    // anchor.
    return clc.m_pCAEAnchor ? clc.m_pCAEAnchor->m_Pos.m_vWorld : clc.m_FromBP.Pos;
}

// The ray from start along delta against the actor's scene, from the actor's place in it.
bool Cast(RayCollisionContext& ray, const TransListContext& tlc, const Vector3& vStart, const Vector3& vDelta)
{
    ray.m_Ray.Start = vStart;
    ray.m_Ray.Delta = vDelta;
    return tlc.Collide(ray);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The base

void ComponentWarp::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    m_WarpFlags.Serialize(ar);
}

Matrix3 ComponentWarp::WarpFrame(const ComponentListContext& clc) const
{
    Matrix3 frame = Matrix3::I;
    // With DIRECTION_FRAME, offsets turn with the wanted direction; otherwise they turn with the
    // source pose's rotation.
    frame.SetRotation(m_WarpFlags.TestFlags(DIRECTION_FRAME) ? clc.m_qDirection : clc.m_FromCP.Qrot);
    return frame;
}

// ---------------------------------------------------------------------------------------------
// Ray hit

void ComponentWarpRayHit::Serialize(Archive& ar)
{
    ComponentWarp::Serialize(ar);
    // Older records keep the default ray flags and length.
    if (ar.Version() < kRayFields)
        return;
    m_RayFlags.Serialize(ar);
    ar.Serialize(m_fRayLength);
}

EvalResult ComponentWarpRayHit::Evaluate(ComponentListContext& clc) const
{
    const TransListContext& tlc = *clc.GetTLC();
    // Mode values above MODE_UP reject outright.
    const int iMode = m_RayFlags.m_dwFlags & MODE_MASK;
    if (iMode > MODE_UP)
        return EVAL_REJECTED;
    // Where the anchor point will be at the next anchor event, as far as the motions chosen carry it.
    const Vector3 vMoved = clc.m_pMotion ? clc.m_pMotion->PredictBasePoseDelta(clc.CalcTimeNAE(true), clc).Pos : Vector3::Zero;
    const Vector3 vPoint = CurrentAnchorPos(clc) + vMoved;
    Vector3 v = Vector3(0.0f, 0.0f, -1.0f) * (m_fRayLength * tlc.m_fScale);
    // Only MODE_DOWN starts just above the point and measures the hit from there. The other modes,
    // including MODE_UP with its flipped ray, start half a length back and subtract that half, so
    // the hit may lie half a length on either side.
    f32 fStartShare = kAroundStart;
    if (iMode == MODE_DOWN)
        fStartShare = kDownStart;
    else if (iMode == MODE_UP)
        v = -v;
    const Vector3 vStart = vPoint - v * fStartShare;
    const f32 h0 = iMode == MODE_DOWN ? 0.0f : kAroundStart;

    Handle<Actor> hActor = tlc.m_hActor;
    FuserData fuser;
    // The fuser's filters decide which faces count as hits; see-through faces are rejected before
    // them.
    fuser.m_dwFlags = FuserData::NO_ACTOR_CHILDREN | FuserData::NO_NON_TRAVERSABLE |
                      (m_RayFlags.TestFlags(IGNORE_FOES) ? u32(FuserData::NO_FOES) : 0u);
    fuser.m_phActor = &hActor;
    fuser.m_pCLC = &clc;
    RayCollisionContext ray;
    ray.m_dwRejected |= kSeeThrough;
    ray.m_pfnCallback = FuserCB;
    ray.m_pCallbackData = &fuser;
    if (m_RayFlags.TestFlags(LINK_TO_HIT))
        ray.m_dwFlags |= ActorAnchor::kLinkQueryFlags;
    const bool bHit = Cast(ray, tlc, vStart - v * kStartMargin, v);
    RenderDebugLine(ray.m_Ray, StdColor::Teal, nullptr);
    // A miss rejects only with MISS_REJECTS; otherwise the chain runs without a warp.
    if (!bHit)
        return m_RayFlags.TestFlags(MISS_REJECTS) ? EVAL_REJECTED : NextComponent(clc);
    const f32 t = ray.m_fHitT;
    WarpMotion motion(clc, GetClassID(), m_WarpFlags);
    if (!motion.IsUsed())
        return NextComponent(clc);
    // Without LINK_TO_HIT the anchor is left as it is.
    if (!m_RayFlags.TestFlags(LINK_TO_HIT))
        return motion.Try(v * (t - h0));
    // The current anchor rides on the object hit, where it stands.
    ActorAnchor* pSaved = clc.m_pCAEAnchor;
    // The riding anchor keeps the anchor and event indices of the current one. Its world position
    // is read before the swap, so it is the old anchor's position.
    ActorAnchor riding(pSaved ? pSaved->m_iAnchor : -1, pSaved ? pSaved->m_iEvent : -1);
    riding.Init(ray, Handle<Scene>(tlc.GetScene()));
    riding.m_Pos.SetWorld(CurrentAnchorPos(clc));
    clc.m_pCAEAnchor = &riding;
    const EvalResult r = motion.Try(v * (t - h0));
    // The previous anchor is put back before the local riding anchor goes out of scope, whatever
    // the chain returned.
    clc.m_pCAEAnchor = pSaved;
    return r;
}

// ---------------------------------------------------------------------------------------------
// Array

void ComponentWarpArray::Serialize(Archive& ar)
{
    ComponentWarp::Serialize(ar);
    if (ar.Version() >= kOffsets)
        SerializeComponentArray(ar, m_avOffsets, 3 * sizeof(f32), [](Archive& a, Vector3& o) { o.Serialize(a); });
}

EvalResult ComponentWarpArray::Evaluate(ComponentListContext& clc) const
{
    // An empty list steps aside instead of rejecting.
    if (m_avOffsets.Count() == 0)
        return NextComponent(clc);
    const Matrix3 frame = WarpFrame(clc);
    WarpMotion motion(clc, GetClassID(), m_WarpFlags);
    if (!motion.IsUsed())
        return NextComponent(clc);
    const f32 fScale = clc.GetTLC()->m_fScale;
    EvalResult r = EVAL_REJECTED;
    // Each offset is scaled by the actor's scale, then turned into the warp frame. The first
    // offset the chain does not reject wins.
    for (int i = 0; i < m_avOffsets.Count() && r == EVAL_REJECTED; ++i)
        r = motion.Try(frame.TransformVector(m_avOffsets[i] * fScale));
    return r;
}

// ---------------------------------------------------------------------------------------------
// Adaptive

void ComponentWarpAdapt::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    m_AdaptFlags.Serialize(ar);
    SerializeComponentArray(ar, m_afDistances, sizeof(f32), [](Archive& a, f32& d) { a.Serialize(d); });
}

bool ComponentWarpAdapt::OrdersValid() const
{
    // Both the axis order in the low bits and the class order above CLASS_ORDER_SHIFT must index
    // kOrder.
    return (m_AdaptFlags.m_dwFlags & AXES_MASK) < kOrders && (m_AdaptFlags.m_dwFlags >> CLASS_ORDER_SHIFT & 7) < kOrders;
}

int ComponentWarpAdapt::GetDirection(int n) const
{
    // n counts through the enabled classes one after another, in the chosen class order. For
    // example, with order 0 and all classes enabled, n = 7 passes the six faces and lands on the
    // second corner, cell 2. −1 ends the list.
    const int iOrder = m_AdaptFlags.m_dwFlags >> CLASS_ORDER_SHIFT & 7;
    if (iOrder >= kOrders || n < 0)
        return -1;
    for (const int iClass : kOrder[iOrder])
    {
        if (m_AdaptFlags.TestFlag(u16(NO_FACES << iClass)))
            continue;
        if (n < kClasses[iClass].m_nCells)
            return kClasses[iClass].m_pCells[n];
        n -= kClasses[iClass].m_nCells;
    }
    return -1;
}

bool ComponentWarpAdapt::CellDirection(int iCell, Vector3& vDirection) const
{
    const int iAxes = m_AdaptFlags.m_dwFlags & AXES_MASK;
    if (iAxes >= kOrders)
        return false;
    // The digits read from the highest place down. Cell 4 gives 0, 1, 1, which is (−1, 0, 0) with
    // axis order 0.
    const int aDigit[3] = {iCell / 9, iCell / 3 % 3, iCell % 3};
    for (int axis = 0; axis < 3; ++axis)
    {
        const int digit = aDigit[kOrder[iAxes][axis]];
        // An ONLY_NO_X bit drops every cell that moves on that axis, and the direction is marked
        // blocked.
        if (m_AdaptFlags.TestFlag(u16(ONLY_NO_X << axis)) && digit != 1)
            return false;
        const f32 f = f32(digit - 1);
        vDirection[axis] = m_AdaptFlags.TestFlag(u16(NEGATE_X << axis)) ? -f : f;
    }
    return true;
}

EvalResult ComponentWarpAdapt::Evaluate(ComponentListContext& clc) const
{
    if (!OrdersValid())
        return EVAL_REJECTED;
    // Adapting is only worth rays when the plain transition fails.
    const EvalResult rPlain = NextComponent(clc);
    if (rPlain != EVAL_REJECTED)
        return rPlain;
    const TransListContext& tlc = *clc.GetTLC();
    const Matrix3 frame = WarpFrame(clc);
    WarpMotion motion(clc, GetClassID(), m_WarpFlags);
    // A displacement too short to be used gives back the chain's result without a displacement.
    if (!motion.IsUsed())
        return NextComponent(clc);
    Handle<Actor> hActor = tlc.m_hActor;
    RayCollisionContext ray;
    // Any hit is enough to block a direction, so the ray does not need the nearest one.
    ray.m_dwFlags |= CollisionContext::ANY_HIT;
    ray.m_dwRejected |= kSeeThrough;
    ray.m_pfnCallback = NoActorChildrenCB;
    ray.m_pCallbackData = &hActor;
    Vector3 avDirection[kDirections];
    bool abBlocked[kDirections] = {};
    int nCount = kDirections;
    // Every direction is tried at the nearest distance before any is tried at the next. An empty
    // distance list tries nothing and rejects.
    for (int iDistance = 0; iDistance < m_afDistances.Count(); ++iDistance)
        for (int n = 0; n < nCount; ++n)
        {
            // Directions are built once, on the first distance pass. The first missing cell
            // shortens nCount for every later distance.
            if (iDistance == 0)
            {
                const int iCell = GetDirection(n);
                if (iCell < 0)
                {
                    nCount = n;
                    break;
                }
                Vector3 v(0.0f);
                abBlocked[n] = !CellDirection(iCell, v);
                avDirection[n] = frame.TransformVector(v) * tlc.m_fScale;
            }
            if (abBlocked[n])
                continue;
            const Vector3 vDelta = avDirection[n] * m_afDistances[iDistance];
            // Each ray runs from the source pose position along the whole displacement. A
            // direction that hits stays blocked at every larger distance too.
            const bool bHit = Cast(ray, tlc, clc.m_FromCP.Pos, vDelta);
            RenderDebugLine(ray.m_Ray, StdColor::Olive, nullptr);
            if (bHit)
            {
                abBlocked[n] = true;
                continue;
            }
            const EvalResult r = motion.Try(vDelta);
            if (r != EVAL_REJECTED)
                return r;
        }
    return EVAL_REJECTED;
}

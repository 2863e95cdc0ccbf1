/*
 * Grabs a surface during a ballistic flight found in the from-motion. The ray grab casts one ray
 * along the flight velocity. The box grab sweeps an oriented box along the flight and lets the
 * scene's contain search call TryBoxGrab cell by cell: it clips the closest face to the cell,
 * casts a ray, picks blend weights from the hit point, and times the transition. Both set the next
 * anchor from the ray hit and rewrite the current anchor event's poses and velocity. HandOnFlight
 * then pushes a straight ballistic motion and the handed velocity data and evaluates the rest of
 * the chain, restoring the transition time and calc flags when that rejects.
 */
#include "Common/actor/ComponentGrab.h"

#include <cfloat>
#include <cmath>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorEventData.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/AnimStateContext.h"
#include "Common/actor/ComponentCondition.h"
#include "Common/actor/ComponentInput.h"
#include "Common/actor/PushedEvents.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/effects/WorldClip.h"
#include "Common/math/Color.h"
#include "Common/math/MathFunctions.h"
#include "Common/math/PhysicalConstants.h"

VEK_DEFINE_ABSTRACT_CLASS(ComponentGrabBlend, Component, "Grab Blend Base")
VEK_DEFINE_CLASS(ComponentRayGrabBlend, ComponentGrabBlend, ComponentClassID::kRayGrabBlend, "Grab (Ray) Blend")
VEK_DEFINE_CLASS(ComponentBoxGrabBlend, ComponentGrabBlend, ComponentClassID::kBoxGrabBlend, "Grab (Box) Blend")

namespace
{
// Project versions that add the box grab's fields.
constexpr u16 kBoxFields = 25;
// Like kBoxFields, this is a project version, from which m_nMaxTries is stored; it is not a number
// of tries.
constexpr u16 kMaxTries = 50;
// Faces of this collision bit are not grabbed.
constexpr u32 kSeeThrough = 0x20;
// 1/√2; projects blend offsets onto axes turned 45° in CalcCCSize.
constexpr f32 kDiagonal = 0.70710677f;
// Turns the box a quarter of π about its y entry when DIAGONAL is set; this matches the 45°
// projection of its extents.
constexpr f32 kRollDiagonal = -0.7853982f;
const Vector3 kUp(0.0f, 0.0f, 1.0f);

// The flight angles of a velocity: its elevation, no roll, the yaw of the flight's direction.
Vector3 FlightAngles(const Vector3& v, const ActorEventMotionBallistic& flight)
{
    // The elevation is π/2 minus the angle to up, so a horizontal velocity gives 0 and a
    // straight-up one gives π/2.
    return Vector3(0.5f * VEK_PI - v.GetNormalised().AngleWithUnit(kUp), 0.0f, flight.m_qDirection.GetEuler(Z_AXIS));
}

Matrix3 EulerFrame(const Vector3& euler, const Vector3& vAt)
{
    Matrix3 m = Matrix3::I;
    m.SetRotation(euler);
    m.SetTranslation(vAt);
    return m;
}

// A stored event vector placed for the target: mirrored with its animation, scaled.
Vector3 Placed(const ComponentListContext& clc, const Vector3& v)
{
    // Needs the target's animation state context.
    return Actor::ApplyMirrorScale(v, clc.m_pToASC->IsAnimMirrored(), clc.GetTLC()->m_fScale);
}

// The query filter's data for the actor: neither the actor and what it carries nor objects that
// cannot be walked through.
FuserData GrabFilter(TransListContext& tlc, ComponentListContext& clc)
{
    FuserData fuser;
    fuser.m_dwFlags = FuserData::NO_ACTOR_CHILDREN | FuserData::NO_NON_TRAVERSABLE;
    // The actor's handle is held by pointer.
    fuser.m_phActor = &tlc.m_hActor;
    fuser.m_pCLC = &clc;
    return fuser;
}

// A grab ray: the hit's point, normal, object, face and scene root recorded, see-through faces and
// the filter's objects left out.
void SetUpGrabRay(RayCollisionContext& ray, FuserData& filter, const Vector3& vStart, const Vector3& vDelta)
{
    ray.m_Ray.Start = vStart;
    ray.m_Ray.Delta = vDelta;
    // The hit flags an anchor needs are added, so ActorAnchor::Init can take the ray afterwards.
    ray.SetupContext(true);
    ray.m_dwFlags |= ActorAnchor::kLinkQueryFlags;
    ray.m_dwRejected |= kSeeThrough;
    ray.m_pfnCallback = FuserCB;
    // The filter is held by pointer, so it must outlive the Collide call that uses the ray.
    ray.m_pCallbackData = &filter;
}

// The two coordinates in the animation's x-z plane.
struct XZ
{
    f32 x, z;
};
XZ Across(const Vector3& v, bool bMirrored)
{
    // Mirroring negates x, matching the target animation's mirroring.
    return {bMirrored ? -v.x : v.x, v.z};
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The grab base

void ComponentGrabBlend::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    ar.Serialize(m_fGrabTime);
}

const ActorEventMotionBallistic* ComponentGrabBlend::FindFlight(const ComponentListContext& clc)
{
    // The first ballistic motion of any signature; null when there is no from-motion or no such
    // motion.
    return static_cast<const ActorEventMotionBallistic*>(
        clc.m_pFromMotion ? clc.m_pFromMotion->FindFirstMotion(ActorEventClassID::kBallistic, ActorEventMotion::kAnySignature)
                          : nullptr);
}

EvalResult ComponentGrabBlend::HandOnFlight(ComponentListContext& clc, const ActorEventMotionBallistic& flight,
                                            const Vector3& v, f32 fTransTime, u32 dwCalcFlags) const
{
    ActorEventMotionBallistic straight;
    ActorEventData handed;
    PushedEvents pushed(clc);
    straight.m_dwSignature = ActorEventMotion::GenSignature(GetClassID(), 0);
    // The motion attaches and detaches at its start and stops at its end. It starts from the
    // current anchor event's centre pose with that event's velocity, in the flight's direction.
    straight.m_MotionFlags.SetFlags(ActorEventMotion::ATTACH_AT_START | ActorEventMotion::DETACH_AT_START |
                                    ActorEventMotion::STOP_AT_END);
    straight.m_nRunState = 1;
    straight.m_qDirection = flight.m_qDirection;
    straight.m_LaunchCentre = clc.m_CAECP;
    straight.m_BallisticFlags.SetFlags(ActorEventMotionBallistic::STRAIGHT);
    straight.m_vVelocity = clc.m_vCAEVelocityLEGACY;
    pushed.Push(straight);
    InitHandedVelocity(handed, v);
    pushed.Push(handed);
    const EvalResult r = NextComponent(clc);
    if (r == EVAL_REJECTED)
    {
        // Only the time and the flags are put back. Poses, extra times and velocity written before
        // stay as they are, but the restored flags no longer mark them valid.
        clc.m_fTransTime = fTransTime;
        clc.m_dwCalcFlags = dwCalcFlags;
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// Ray grab

EvalResult ComponentRayGrabBlend::Evaluate(ComponentListContext& clc) const
{
    const ActorEventMotionBallistic* pFlight = FindFlight(clc);
    const AnchorEvent* pCAE = clc.TargetEvent(clc.m_iCAE);
    const AnchorEvent* pNAE = clc.TargetEvent(clc.m_iNAE);
    if (!pFlight || !pCAE || !pNAE || !clc.m_pCAEAnchor)
        return EVAL_REJECTED;
    TransListContext& tlc = *clc.GetTLC();
    // Saved before any change, for HandOnFlight to restore on rejection.
    const f32 fTransTime = clc.m_fTransTime;
    const u32 dwCalcFlags = clc.m_dwCalcFlags;
    // The flight's velocity at its elapsed time, carried through air resistance over the
    // transition time.
    const Vector3 v = BallisticVelocity(pFlight->CalcBallisticVel(pFlight->m_fElapsed), PhysicalConstants::AirResistance,
                                        clc.m_fTransTime);
    const Vector3 a = FlightAngles(v, *pFlight);
    const Vector3& vAnchor = clc.m_pCAEAnchor->m_Pos.m_vWorld;
    // The frame at the anchor, less the current event's stored point, and turned to the flight
    // angles. Placing the next event's point in it gives where that point stands when the actor is
    // posed along the flight.
    const Matrix3 m = EulerFrame(a, vAnchor - pCAE->m_vA);
    const Vector3 s = m.TransformPoint(Placed(clc, pNAE->m_vA));
    FuserData filter = GrabFilter(tlc, clc);
    RayCollisionContext ray;
    // The ray covers the distance flown over the grab time plus the transition time.
    SetUpGrabRay(ray, filter, s, v * (m_fGrabTime + clc.m_fTransTime));
    const bool bHit = tlc.Collide(ray);
    RenderDebugLine(ray.m_Ray, StdColor::Cyan, nullptr);
    if (!bHit)
        return EVAL_REJECTED;
    clc.m_dwCalcFlags |= ComponentListContext::VALID_NAE_ANCHOR;
    clc.m_pNAEAnchor->Init(ray, Handle<Scene>(tlc.GetScene()));

    // Timed to reach the point: within the transition, or after it by extra time B.
    const f32 t = ray.m_fHitT;
    // The hit fraction of that total time. With transition 0.4, grab 0.6 and t 0.3, g is 0.3,
    // which shortens the transition to 0.3. With t 0.7, g is 0.7, giving extra time B of 0.3 and a
    // transition of 0.7.
    const f32 g = (fTransTime + m_fGrabTime) * t;
    if (g < fTransTime)
        clc.m_fTransTime = g;
    else
    {
        clc.m_fExtraTimeB = g - fTransTime;
        clc.m_dwCalcFlags |= ComponentListContext::VALID_EXTRA_TIME_B;
        clc.m_fTransTime = fTransTime + clc.m_fExtraTimeB;
    }
    AnimStateContext& to = *clc.m_pToASC;
    // The base pose is moved along the velocity to where the actor is after g. The centre pose is
    // taken relative to the blended pose at the unmoved anchor.
    clc.m_CAEBP = Actor::GetBasePoseFromAnchor(tlc.m_iSkeleton, to, clc.m_iCAE, vAnchor + v * g, a, tlc.m_fScale);
    clc.m_CAECP = Actor::GetRelPose(Actor::GetBasePoseFromAnchor(tlc.m_iSkeleton, to, clc.m_iCAE, vAnchor, a, tlc.m_fScale),
                                    Actor::GetBlendedAnimPose(tlc.m_iSkeleton, to, -1.0f));
    clc.m_vCAEVelocityLEGACY = v;
    clc.m_dwCalcFlags |= ComponentListContext::VALID_CAE_BP | ComponentListContext::VALID_CAE_CP |
                         ComponentListContext::VALID_CAE_VELOCITY_LEGACY;
    return HandOnFlight(clc, *pFlight, v, fTransTime, dwCalcFlags);
}

// ---------------------------------------------------------------------------------------------
// Box grab

void ComponentBoxGrabBlend::Serialize(Archive& ar)
{
    ComponentGrabBlend::Serialize(ar);
    if (ar.Version() >= kBoxFields)
    {
        // Projects older than version 25 keep the default flags and split counts.
        m_GrabFlags.Serialize(ar);
        ar.Serialize(m_nDepthSplits);
        ar.Serialize(m_nSideSplits);
    }
    if (ar.Version() >= kMaxTries)
        ar.Serialize(m_nMaxTries);
}

void ComponentBoxGrabBlend::CalcProjected(TryBoxGrabData& data, ComponentListContext& clc, int& iReason) const
{
    const ActorEventMotionBallistic* pFlight = FindFlight(clc);
    if (!pFlight)
    {
        iReason = int(kReason);
        return;
    }
    data.m_pFlight = pFlight;
    const f32 fRate = clc.m_pToASC->m_fSpeed;
    // Converts animation time to real time; a zero speed counts as 1. Example: speed 2 gives 0.5.
    data.m_fTimeScale = fRate != 0.0f ? 1.0f / fRate : 1.0f;
    data.m_fGrabSpan = data.m_fTimeScale * (clc.m_fTransTime + m_fGrabTime);
    // The velocity halfway through the transition, in real time.
    data.m_vVelocity = BallisticVelocity(pFlight->CalcBallisticVel(pFlight->m_fElapsed), PhysicalConstants::AirResistance,
                                         0.5f * clc.m_fTransTime * data.m_fTimeScale);
    // A vertical launch whose centre faced upward grabs only while it still rises.
    if (pFlight->m_BallisticFlags.TestFlags(ActorEventMotionBallistic::KIND_MASK) == ActorEventMotionBallistic::KIND_MASK &&
        pFlight->m_LaunchCentre.Qrot.GetHeadingDirection().z > 0.0f &&
        !(clc.m_vFromVelocityLEGACY.z > 0.0f && data.m_vVelocity.z > 0.0f))
    {
        iReason = int(kReason);
        return;
    }
    // The speed sizes the box's depth and normalises the flight direction.
    data.m_fSpeed = data.m_vVelocity.Length();
    data.m_vFlightAngles = FlightAngles(data.m_vVelocity, *pFlight);
}

void ComponentBoxGrabBlend::CalcCC(TryBoxGrabData& data, ComponentListContext& clc, int& iReason) const
{
    const AnchorEvent* pCAE = clc.TargetEvent(clc.m_iCAE);
    const AnchorEvent* pNAE = clc.TargetEvent(clc.m_iNAE);
    const Vector3& e = data.m_vFlightAngles;
    // The pose frame at the current anchor, turned to the flight angles; the event points must
    // exist, which Evaluate checked.
    const Matrix3 flight = EulerFrame(e, clc.m_pCAEAnchor->m_Pos.m_vWorld);
    const Vector3 p = flight.TransformPoint(Placed(clc, pNAE->m_vA - pCAE->m_vA));
    // The frame's depth axis (+y) along the flight: turned half round and pitched the other way.
    data.m_SearchFrame =
        EulerFrame(Vector3(-e.x, 0.0f, NormaliseAngle(e.z + VEK_PI)), p + data.m_vVelocity * (0.5f * data.m_fGrabSpan));
    data.m_Contain.m_Box.m = data.m_SearchFrame;
    if (m_GrabFlags.TestFlags(DIAGONAL))
        data.m_Contain.m_Box.m.Rotate(Vector3(0.0f, kRollDiagonal, 0.0f));
    // The rejection set-up runs first; the size step may still fail and set the reason.
    CalcCCRejection(data, clc);
    CalcCCSize(data, clc, iReason);
}

void ComponentBoxGrabBlend::CalcCCRejection(TryBoxGrabData& data, ComponentListContext& clc) const
{
    const OneAllocPtrArray<BaseDataChunk>& list = *clc.m_pTC->m_papComponents;
    // Only later components that will evaluate are scanned. If a kind appears twice, the last one
    // found wins.
    for (int i = clc.m_iNextComponent; i < list.Count(); ++i)
    {
        const Component* pLater = Component::At(list, i);
        if (!pLater || !pLater->WillEvaluate(clc))
            continue;
        switch (pLater->GetClassID())
        {
        case ComponentClassID::kHorizontal:
            data.m_pHorizontal = static_cast<const ComponentHorizontal*>(pLater);
            break;
        case ComponentClassID::kAngle:
            data.m_pAngle = static_cast<const ComponentAngle*>(pLater);
            break;
        case ComponentClassID::kMaterial:
        {
            const auto* pMaterial = static_cast<const ComponentMaterial*>(pLater);
            // The material masks go to the contain search so that faces of other materials are
            // left out before any try.
            data.m_Contain.m_dwAccepted = pMaterial->m_AnyOf.m_dwFlags;
            data.m_Contain.m_dwRequired = pMaterial->m_AllOf.m_dwFlags;
            data.m_Contain.m_dwRejected = pMaterial->m_NoneOf.m_dwFlags;
            break;
        }
        default:
            break;
        }
    }
    // The face callback is installed only when a slope or angle test is to be applied.
    if (data.m_pHorizontal || data.m_pAngle)
    {
        data.m_vFlightDirection = data.m_vVelocity / data.m_fSpeed;
        data.m_qFlightRotation.FromEuler(data.m_vFlightAngles);
        data.m_Contain.m_pfnTriangleCallback = ComponentFaceRejectCB;
        data.m_Contain.m_pTriangleData = &data;
    }
    // Kept inside data, so its address stays valid for the whole search.
    data.m_Filter = GrabFilter(*clc.GetTLC(), clc);
    data.m_Contain.m_pfnCallback = FuserCB;
    data.m_Contain.m_pCallbackData = &data.m_Filter;
}

void ComponentBoxGrabBlend::CalcCCSize(TryBoxGrabData& data, ComponentListContext& clc, int& iReason) const
{
    const bool bSmallest = m_GrabFlags.TestFlags(SMALLEST_EXTENTS) != 0;
    // Smallest extents start from FLT_MAX and shrink; largest extents start from 0 and grow.
    f32 fWidth = bSmallest ? FLT_MAX : 0.0f;
    f32 fHeight = fWidth;
    const Animation* pAnim = clc.TargetAnimation();
    const AnchorEvent* pNAE = clc.TargetEvent(clc.m_iNAE);
    bool bCounted = false;
    for (int j = 0; j < 4; ++j)
    {
        if (pAnim->BlendAnims[j] < 0 || !Actor::LoadedAnimation(clc.GetTLC()->m_iSkeleton, pAnim->BlendAnims[j]))
            continue;
        const f32 dx = pNAE->m_avA[j].x - pNAE->m_vA.x;
        const f32 dz = pNAE->m_avA[j].z - pNAE->m_vA.z;
        const bool bDiagonal = m_GrabFlags.TestFlags(DIAGONAL) != 0;
        // Each loaded blend contributes its next-event offset from the base point in x-z. Example:
        // dx = dz = 1 gives width 1.414 and height 0 with DIAGONAL, and 1 and 1 without.
        const f32 w = std::fabs(bDiagonal ? kDiagonal * dx + kDiagonal * dz : dx);
        const f32 h = std::fabs(bDiagonal ? kDiagonal * dz - kDiagonal * dx : dz);
        fWidth = bSmallest ? std::fmin(fWidth, w) : std::fmax(fWidth, w);
        fHeight = bSmallest ? std::fmin(fHeight, h) : std::fmax(fHeight, h);
        bCounted = true;
    }
    // No loaded blend leaves no extent, so the box grab fails.
    if (!bCounted)
    {
        iReason = int(kReason);
        return;
    }
    const f32 s = clc.GetTLC()->m_fScale;
    // Half-extents: the depth is half of speed times span, so a speed of 10 over a span of 0.8
    // gives 4, covering the 8 flown.
    data.m_Contain.m_Box.size = Vector3(fWidth * s, 0.5f * data.m_fSpeed * data.m_fGrabSpan, fHeight * s);
}

EvalResult ComponentBoxGrabBlend::Evaluate(ComponentListContext& clc) const
{
    TransListContext& tlc = *clc.GetTLC();
    if (!clc.TargetEvent(clc.m_iCAE) || !clc.TargetEvent(clc.m_iNAE) || !clc.m_pCAEAnchor)
        return EVAL_REJECTED;
    TryBoxGrabData data(*this, clc);
    data.m_nTriesLeft = m_nMaxTries;
    // -3 means that no reason has been set; each step that fails writes kReason.
    int iReason = -3;
    CalcProjected(data, clc, iReason);
    if (iReason == -3)
        CalcCC(data, clc, iReason);
    if (iReason != -3)
    {
        // The failure is recorded with this component's class, then the transition is rejected.
        tlc.AddRejection(u32(iReason), GetClassID());
        return EVAL_REJECTED;
    }
    Scene* pScene = tlc.GetScene();
    if (!pScene)
        return EVAL_REJECTED;
    Scene::ContainSearchContext& search = data.m_Search;
    search.m_dwRootID = u32(tlc.m_hActor->SceneRootID());
    // The box is split into cells by these counts, side counts across and depth count along the
    // flight.
    search.m_nLimit[X_AXIS] = m_nSideSplits;
    search.m_nLimit[Y_AXIS] = m_nDepthSplits;
    search.m_nLimit[Z_AXIS] = m_nSideSplits;
    search.m_nDepthAxis = Y_AXIS;
    search.m_bHitTest = 0;
    search.pvData = &data;
    // Each cell is handed to TryBoxGrab.
    search.m_fnRestart = &ComponentBoxGrabBlend::TryBoxGrab;
    // The search's result counts only when it reports success; otherwise the transition is
    // rejected.
    return pScene->ContainSearch(search, data.m_Contain) ? data.m_Result : EVAL_REJECTED;
}

bool ComponentBoxGrabBlend::TryBoxGrab(void* pData, ContainContext&)
{
    auto& data = *static_cast<TryBoxGrabData*>(pData);
    // Counted before the step check, so a try that ran out of steps is counted too.
    --data.m_nTriesLeft;
    // Each cell tried counts among the transition's steps, which bound the search.
    if (!TakeStep(*data.m_pCLC))
        return true;
    data.m_Result = data.m_pComponent->TryBoxGrab(data);
    // Returning true ends the search: on an accepted result, or when the count reaches zero.
    return data.m_Result != EVAL_REJECTED || data.m_nTriesLeft == 0;
}

void ComponentBoxGrabBlend::CalcMeanPoint(TryBoxGrabData& data, int& iReason) const
{
    const OrientedBoundingBox& cell = data.m_Contain.m_Box;
    // World corners at the negative and positive half-extents.
    const Vector3 lo = cell.m.TransformPoint(-cell.size);
    const Vector3 hi = cell.m.TransformPoint(cell.size);
    const Vector3 x = cell.m.GetColumn(0).GetNormalised();
    const Vector3 y = cell.m.GetColumn(1).GetNormalised();
    const Vector3 z = cell.m.GetColumn(2).GetNormalised();
    // Each keeps the side toward the cell's inside.
    const auto through = [](const Vector3& n, const Vector3& at) { return Plane(n.x, n.y, n.z, -n.DotProduct(at)); };
    const Plane planes[6] = {through(-y, hi), through(y, lo), through(x, lo), through(-x, hi), through(z, lo), through(-z, hi)};
    // The face the search found closest; an index out of range fails the try.
    const int iFace = data.m_Search.m_nClosest;
    if (iFace < 0 || iFace >= data.m_Contain.m_aFaces.Count())
    {
        iReason = int(kReason);
        return;
    }
    const CollisionFace& face = data.m_Contain.m_aFaces[iFace];
    const Vector3 corners[3] = {face.m_aVertex[0], face.m_aVertex[1], face.m_aVertex[2]};
    Vector3 clipped[kMaxClippedCorners];
    // The part of the triangle inside the cell; no corners means the face misses the cell.
    const int n = ClipTriangleByPlanes(corners, planes, 6, clipped);
    if (n == 0)
    {
        iReason = int(kReason);
        return;
    }
    Vector3 sum = Vector3::Zero;
    for (int k = 0; k < n; ++k)
        sum += clipped[k];
    // The mean of the clipped corners is a point on the face inside the cell; for a triangle
    // wholly inside, it is the centroid.
    data.m_vMeanPoint = sum / f32(n);
    data.m_vCellLow = lo;
    data.m_vCellDepth = y;
}

bool ComponentBoxGrabBlend::TestGrabRay(RayCollisionContext& ray, TryBoxGrabData& data) const
{
    const bool bFromFar = m_GrabFlags.TestFlags(FROM_FAR_END) != 0;
    const Vector3 c = bFromFar ? data.m_Contain.m_Box.GetVertex(0) : data.m_vCellLow;
    const Vector3& y = data.m_vCellDepth;
    // The mean point moved along the depth axis onto the plane of the start corner, so the ray
    // starts at the cell's entry face.
    const Vector3 s = data.m_vMeanPoint - y * y.DotProduct(data.m_vMeanPoint - c);
    const AxisAlignedBoundingBox& uvw = data.m_Search.m_UVW;
    // The length is the full sweep scaled by the cell's extent along y in m_UVW; for example, 0.25
    // gives a quarter of the velocity times the span. FROM_FAR_END casts backward from the far
    // corner.
    const Vector3 delta = (bFromFar ? -data.m_vVelocity : data.m_vVelocity) * data.m_fGrabSpan *
                          (uvw.m_vecMax.y - uvw.m_vecMin.y);
    SetUpGrabRay(ray, data.m_Filter, s, delta);
    const bool bHit = data.m_pCLC->GetTLC()->Collide(ray);
    RenderDebugLine(ray.m_Ray, StdColor::Red, nullptr);
    return bHit;
}

void ComponentBoxGrabBlend::CalcAnimBlend(RayCollisionContext& ray, TryBoxGrabData& data, int& iReason) const
{
    ComponentListContext& clc = *data.m_pCLC;
    const Animation* pAnim = clc.TargetAnimation();
    const AnchorEvent& en = *clc.TargetEvent(clc.m_iNAE);
    const bool bMirrored = clc.m_pToASC->IsAnimMirrored();
    // The hit point in the search frame, found through the inverse of the frame's rotation.
    const Vector3 l = data.m_SearchFrame.VectorTransformByOrthogonalInverse(ray.m_vHitPoint);
    const XZ e = Across(en.m_vA, bMirrored);
    // The base next-event point shifted by the hit's local x (subtracted) and z (added).
    const XZ p{e.x - l.x, e.z + l.z};
    for (int i = 0; i < 2; ++i)
    {
        if (pAnim->BlendAnims[i] < 0)
            continue;
        const XZ a = Across(en.m_avA[i], bMirrored);
        for (int j = 0; j < 2; ++j)
        {
            if (pAnim->BlendAnims[2 + j] < 0)
                continue;
            const XZ c = Across(en.m_avA[2 + j], bMirrored);
            // Twice the signed area of the triangle A, C, E; zero means the three points are
            // collinear, so the pair is skipped.
            const f32 d = (c.x - a.x) * (e.z - a.z) - (e.x - a.x) * (c.z - a.z);
            if (d == 0.0f)
                continue;
            // The barycentric weights of A, C and E at p: all 0 or more inside the triangle.
            const f32 u = ((c.x - p.x) * (e.z - p.z) - (e.x - p.x) * (c.z - p.z)) / d;
            const f32 w = ((e.x - p.x) * (a.z - p.z) - (a.x - p.x) * (e.z - p.z)) / d;
            const f32 k = ((a.x - p.x) * (c.z - p.z) - (c.x - p.x) * (a.z - p.z)) / d;
            if (u < 0.0f || w < 0.0f || k < 0.0f)
                continue;
            AnimStateContext& to = *clc.m_pToASC;
            // u and w are the weights of A and C. Blend 0 comes from the pair 0/1 and blend 1 from
            // 2/3, each negative for the pair's first. Example: p at A gives u = 1 and w = 0, so
            // with i = 0, blend 0 becomes -1.
            to.m_afBlend[0] = to.m_afBlendAdjusted[0] = i == 0 ? -u : u;
            to.m_afBlend[1] = to.m_afBlendAdjusted[1] = j == 0 ? -w : w;
            AdjustBlendWeights(to.m_afBlendAdjusted);
            data.m_vGrabPoint = l;
            return;
        }
    }
    // No triangle of the blend points holds p, so this try fails.
    iReason = int(kReason);
}

EvalResult ComponentBoxGrabBlend::TryBoxGrab(TryBoxGrabData& data) const
{
    ComponentListContext& clc = *data.m_pCLC;
    int iReason = -3;
    CalcMeanPoint(data, iReason);
    if (iReason != -3)
        return EVAL_REJECTED;
    RayCollisionContext ray;
    if (!TestGrabRay(ray, data))
        return EVAL_REJECTED;
    ray.CalcHitPoint();
    CalcAnimBlend(ray, data, iReason);
    if (iReason != -3)
        return EVAL_REJECTED;

    // Timed by how far along the unsplit box the point lies.
    const f32 fTransTime = clc.m_fTransTime;
    const u32 dwCalcFlags = clc.m_dwCalcFlags;
    const f32 fHalfDepth = data.m_Search.m_pConOrig->size.y;
    // g is the fraction of the grab point's depth across the unsplit box, scaled by the total
    // time. Example: half depth 4 and y = 0 give 0.5, so with a total of 1.0, g is 0.5; y = -4
    // gives 0.
    const f32 g = (m_fGrabTime + fTransTime) * (fHalfDepth + data.m_vGrabPoint.y) / (2.0f * fHalfDepth);
    if (g < fTransTime)
        clc.m_fTransTime = g;
    else if (m_GrabFlags.TestFlags(FROM_FAR_END))
    {
        clc.m_fExtraTimeA = g - fTransTime;
        clc.m_dwCalcFlags |= ComponentListContext::VALID_EXTRA_TIME_A;
    }
    else
    {
        clc.m_fExtraTimeB = g - fTransTime;
        clc.m_dwCalcFlags |= ComponentListContext::VALID_EXTRA_TIME_B;
    }
    TransListContext& tlc = *clc.GetTLC();
    AnimStateContext& to = *clc.m_pToASC;
    // Unlike the ray grab, the base pose stays at the anchor; only the flight angles turn it.
    clc.m_CAEBP = Actor::GetBasePoseFromAnchor(tlc.m_iSkeleton, to, clc.m_iCAE, clc.m_pCAEAnchor->m_Pos.m_vWorld,
                                               data.m_vFlightAngles, tlc.m_fScale);
    clc.m_CAECP = Actor::GetRelPose(clc.m_CAEBP, Actor::GetBlendedAnimPose(tlc.m_iSkeleton, to, -1.0f));
    clc.m_vCAEVelocityLEGACY = data.m_vVelocity;
    clc.m_dwCalcFlags |= ComponentListContext::VALID_CAE_BP | ComponentListContext::VALID_CAE_CP |
                         ComponentListContext::VALID_CAE_VELOCITY_LEGACY | ComponentListContext::VALID_NAE_ANCHOR;
    clc.m_pNAEAnchor->Init(ray, Handle<Scene>(tlc.GetScene()));
    return HandOnFlight(clc, *data.m_pFlight, data.m_vVelocity, fTransTime, dwCalcFlags);
}

bool ComponentFaceRejectCB(const Vector3& a, const Vector3& b, const Vector3& c, bool bFlip, const Matrix3* pFrame,
                           void* pData)
{
    const auto& data = *static_cast<const TryBoxGrabData*>(pData);
    Vector3 n = (b - a).CrossProduct(c - a).GetNormalised();
    if (pFrame)
        n = pFrame->TransformVector(n) * pFrame->ooScale;
    // With flipping, the normal is turned to face against the flight.
    if (bFlip && n.DotProduct(data.m_vFlightDirection) > 0.0f)
        n = -n;
    if (const ComponentHorizontal* pHorizontal = data.m_pHorizontal)
    {
        const f32 c0 = n.DotProduct(kUp);
        // The slope from up, clamped before acos: a floor gives 0 and a wall π/2. Outside the
        // horizontal component's range, the face is rejected.
        const f32 fAngle = c0 >= 1.0f ? 0.0f : c0 <= -1.0f ? VEK_PI : std::acos(c0);
        if (std::fabs(fAngle) < pHorizontal->m_fMinSlope || std::fabs(fAngle) > pHorizontal->m_fMaxSlope)
            return true;
    }
    if (const ComponentAngle* pAngle = data.m_pAngle)
    {
        // The first cone that gives a nonzero decision settles the face, rejecting it when that
        // decision is negative. A face that no cone decides is rejected; without an angle
        // component, the face is kept.
        for (int i = 0; i < pAngle->m_aCones.Count(); ++i)
            if (const s32 iDecision = pAngle->m_aCones[i].TestCone(n, false, data.m_qFlightRotation))
                return iDecision < 0;
        return true;
    }
    return false;
}

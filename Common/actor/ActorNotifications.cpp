// The other events of the actor's animation: the anchor points of cutscene animations, which only
// make the sounds and particles of a foot or hand touching the ground, and the windows, which the
// AI hears of.

#include "Common/actor/Actor.h"
#include "Common/actor/ActorAnchor.h"
#include "Common/actor/Evaluator.h"
#include "Common/anim/Skeleton.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/object/VarTypes.h"
#include "Common/scene/Scene.h"

namespace
{
// CutsceneAnchorEvent::m_CutsceneFlags.
constexpr u32 kRayModeMask = 0xF;
constexpr u32 kWaterOnly = 0x100;
enum : u32
{
    kRayTowardsPoint = 0, // from the root towards the anchor point's bone
    kRayUpwards = 1,      // up through the anchor point's bone, then up to it from below
};
// The query of a contact ray: the hit object and what a contact's effects need of the hit; water
// boxes take part in the water-only query.
constexpr u32 kContactQuery = CollisionContext::OWNER_HANDLE | 0x10 | 0x8;
constexpr u32 kWaterQuery = kContactQuery | 0x4;
// Faces with this collision bit make no contact.
constexpr u32 kSeeThrough = 0x20;
// The upward rays are this long, before the actor's scale.
constexpr f32 kUpRay = 100.0f;
// The ray towards the anchor point reaches this far past it, in root-to-point distances.
constexpr f32 kTowardsReach = 1.5f;
} // namespace

void Actor::OnCutsceneAnchorEvent(const CutsceneAnchorEvent& e, int)
{
    const Skeleton* pSkeleton = GetSkeleton();
    int iAnchor = int(e.m_nAnchor);
    if (m_pCurrASC && m_pCurrASC->IsAnimMirrored())
        iAnchor = MirrorAnchorSkel(mSkel, iAnchor);
    SceneBase* pScene = GetScene().Ptr();
    if (!pSkeleton || !pScene || iAnchor < 0 || iAnchor >= pSkeleton->AnchorPoints.Count())
        return;
    const Matrix3* pBone = BuiltBoneMatrix(pSkeleton->AnchorPoints[iAnchor].mBone);
    const Matrix3* pRoot = BuiltBoneMatrix(0);
    if (!pBone || !pRoot)
        return;
    Handle<Actor> hSelf(this);
    RayCollisionContext ray;
    ray.m_pCallbackData = &hSelf;
    if (e.m_CutsceneFlags.TestFlags(kWaterOnly))
    {
        ray.m_dwFlags |= kWaterQuery;
        ray.m_pfnCallback = OnlyWaterVBoxesCB;
    }
    else
    {
        ray.m_dwFlags |= kContactQuery;
        ray.m_pfnCallback = NoActorChildrenCB;
        ray.m_dwRejected |= kSeeThrough;
    }
    const Vector3 vPoint = pBone->GetTranslation();
    const auto cast = [&](const Vector3& vStart, const Vector3& vDelta) {
        ray.m_Ray.Start = vStart;
        ray.m_Ray.Delta = vDelta;
        ray.SetupContext(true);
        return pScene->Collide(ray, Handle<BaseObject>(this));
    };
    bool bHit = false;
    switch (e.m_CutsceneFlags.m_dwFlags & kRayModeMask)
    {
    case kRayUpwards:
    {
        const Vector3 vUp(0.0f, 0.0f, kUpRay * Scale());
        bHit = cast(vPoint, vUp) || cast(vPoint - vUp, vUp);
        break;
    }
    case kRayTowardsPoint:
        if (e.m_nAnchor != 0)
            bHit = cast(pRoot->GetTranslation(), (vPoint - pRoot->GetTranslation()) * kTowardsReach);
        break;
    default:
        break;
    }
    if (!bHit)
        return;
    // The contact lives only to start its effects; those still tracked stop with it.
    ActorAnchor contact(-1, -1);
    contact.Init(ray, Handle<Scene>(dynamic_cast<Scene*>(pScene)));
    contact.m_iAnchor = iAnchor;
    contact.m_iCollisionType = s32(e.m_dwValue);
    CreateMaterialEffect(&contact, nullptr);
}

void Actor::OnWindowEvent(const WindowEvent& e, int)
{
    PostToSelf(MSG_WINDOW, new VarInt(e.m_nWindow));
}

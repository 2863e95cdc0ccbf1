// The camera information of an animated object's animations: where the camera animation
// associated with a character animation puts the camera while the character plays it.

#include <iterator>

#include "Common/anim/AnimObject.h"
#include "Common/anim/Skeleton.h"

namespace
{
// The camera animation associated with anim, loaded; null when there is none.
const Animation* CameraAnimation(const Animation& anim)
{
    int nSkeleton = -1;
    const int nAnim = anim.FindAssociatedCameraAnim(&nSkeleton);
    if (nAnim < 0 || !Skeletons.Valid(nSkeleton))
        return nullptr;
    const ResourceHandle& h = Skeletons[nSkeleton].Animations[nAnim];
    Resource* p = h.IsValid() ? h->Lock() : nullptr;
    return p && p->IsA(CLASSOF(Animation)) ? static_cast<const Animation*>(p) : nullptr;
}
}

bool AnimObject::GetCameraInfo(const AnimContext& ctx, const Pose& base, Pose& pose, f32& zoom, f32& roll, f32& fov,
                               f32 weight)
{
    const Animation* anim = AnimationAt(ctx.mAnim);
    const Animation* camera = anim ? CameraAnimation(*anim) : nullptr;
    if (!camera)
        return false;

    // Bone 0: the look-at point, the view rotation and the field of view; bone 1: the zoom (its y)
    // and the roll.
    Vector3 t0 = Vector3::Zero, t1 = Vector3::Zero;
    Quat r0 = Quat::I, r1 = Quat::I;
    f32 f = fov;
    DOFdescriptor dofs[] = {{&t0, 0, DOFKind::kPosition}, {&r0, 0, DOFKind::kRotation},
                            {&t1, 1, DOFKind::kPosition}, {&r1, 1, DOFKind::kRotation},
                            {&f, 0, DOFKind::kCameraFloat}};
    const bool bMirrored = ctx.mFlags.TestFlag(AnimContext::Mirrored);
    DOFcompositor dof{Flags(bMirrored ? u32(DOFcompositor::Mirrored) : 0u), dofs, int(std::size(dofs)), ctx.mTime, 1.0f};
    camera->CompositeDOF(dof);

    const f32 s = Scale();
    r1.Rotate(X_AXIS, VEK_HALF_PI);
    const f32 a = r1.GetEuler(Y_AXIS);

    // The camera animation was authored on the animation's own root: take the root motion out
    // of the base pose, then place the look-at frame on it.
    const Pose root = GetAnimPose(mSkel, ctx, s);
    Matrix3 m = Matrix3::I;
    m.SetRotation(base.Qrot);
    m.SetTranslation(base.Pos);
    m.Rotate(root.Qrot.GetConjugate());
    m.Translate(-root.Pos);
    m.Translate(t0 * s);
    m.Rotate(r0);
    const Pose p = m.GetTransform();

    if (weight >= 1.0f)
    {
        pose = p;
        zoom = s * t1.y;
        roll = -a;
        fov = f;
        return true;
    }
    pose.Pos = pose.Pos + (p.Pos - pose.Pos) * weight;
    pose.Qrot = pose.Qrot.SlerpNear(p.Qrot, weight);
    zoom += weight * (s * t1.y - zoom);
    roll += weight * ShortTurn(-a - roll);
    fov += weight * (f - fov);
    return true;
}

bool AnimObject::GetCameraInfoBlended(const AnimContext& ctx, const Pose& base, Pose& pose, f32& zoom, f32& roll,
                                      f32& fov, const f32* weights)
{
    const Animation* anim = AnimationAt(ctx.mAnim);
    if (!anim)
        return false;
    const s16* partners = anim->BlendAnims;
    bool result = GetCameraInfo(ctx, base, pose, zoom, roll, fov, 1.0f);
    const int nAnims = Skeletons.Valid(mSkel) ? Skeletons[mSkel].Animations.Count() : 0;
    for (int axis = 0; axis < 2; ++axis)
    {
        // Each axis blends in its first partner for a negative weight, its second for a positive.
        const s16 negative = partners[2 * axis], positive = partners[2 * axis + 1];
        AnimContext partner = ctx;
        f32 w = 0.0f;
        if (negative >= 0 && negative < nAnims && weights[axis] < 0.0f)
        {
            partner.mAnim = negative;
            w = -weights[axis];
        }
        else if (positive >= 0 && positive < nAnims && weights[axis] > 0.0f)
        {
            partner.mAnim = positive;
            w = weights[axis];
        }
        else
            continue;
        // Every part is sampled, whatever an earlier one gave.
        result = GetCameraInfo(partner, base, pose, zoom, roll, fov, w) && result;
    }
    return result;
}

bool AnimObject::CameraAnimationLost(const AnimContext& ctx) const
{
    if (!Skeletons.Valid(mSkel) || ctx.mAnim < 0 || ctx.mAnim >= Skeletons[mSkel].Animations.Count())
        return false;
    const Animation* anim = AnimationAt(ctx.mAnim);
    bool bLost = !anim;
    if (anim)
        anim->FindAssociatedCameraAnim(nullptr, &bLost);
    return bLost;
}

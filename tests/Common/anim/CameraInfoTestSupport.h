#pragma once
// A project for the camera information of animations: skeleton 0 a one-bone character whose
// animations walk its root along -y, skeleton 1 the two-bone camera skeleton (class 1005) with a
// camera animation associated with each character animation but the last.

#include "Common/anim/Skeleton.h"
#include "tests/Common/anim/AnimationTestSupport.h"

namespace animtest
{
// A camera animation's constant channels.
struct CameraKeys
{
    Vector3 m_vLookAt; // bone 0's position
    Quat m_qView;      // bone 0's rotation
    f32 m_fZoomY;      // bone 1's y (the zoom, negated by the convention)
    f32 m_fRoll;       // bone 1 turned so that the roll read from it is -m_fRoll
    f32 m_fFOV;        // bone 0's float channel
};

// Character animations of skeleton 0.
enum : s16
{
    kRun = 0,      // 1 s: the root from (0,0,0) to (0,-10,0); camera animation 0
    kRunWide = 1,  // its blend partner on axis 0 (positive side); camera animation 1
    kNoCamera = 2, // no camera animation
};

inline const CameraKeys kRunCamera{Vector3(0, 5, 2), Quat(0.6f, 0.0f, 0.0f, 0.8f), -300.0f, 2.5f, 1.0f};
inline const CameraKeys kRunWideCamera{Vector3(0, 5, 12), Quat::I, -500.0f, -3.0f, 2.0f};

inline Animation* ReadAnimationOf(s16 skeleton, const Rec& tracks, f32 duration)
{
    auto* anim = new Animation;
    EXPECT_TRUE(Exactly(ReadAnimation(*anim, AnimChunk(16, AnimHead(16, 0, skeleton).U32(0).U32(0).Append(tracks)))));
    anim->m_Flags.SetFlags(Resource::Dynamic);
    anim->mDuration = duration;
    return anim;
}

inline Animation* MakeCameraAnimation(const CameraKeys& k)
{
    Quat bone1 = Quat::I;
    bone1.Rotate(Y_AXIS, k.m_fRoll);
    bone1.Rotate(X_AXIS, -VEK_HALF_PI);
    const Rec tracks = Rec()
                           .S16(5)
                           .Append(TrackHead(0, DOFKind::kPosition, Track::KEY_VECTOR_CONSTANT))
                           .U16(1)
                           .F32s({k.m_vLookAt.x, k.m_vLookAt.y, k.m_vLookAt.z})
                           .Append(TrackHead(0, DOFKind::kRotation, Track::KEY_QUAT_CONSTANT))
                           .U16(1)
                           .F32s({k.m_qView.x, k.m_qView.y, k.m_qView.z, k.m_qView.w})
                           .Append(TrackHead(1, DOFKind::kPosition, Track::KEY_VECTOR_CONSTANT))
                           .U16(1)
                           .F32s({0, k.m_fZoomY, 0})
                           .Append(TrackHead(1, DOFKind::kRotation, Track::KEY_QUAT_CONSTANT))
                           .U16(1)
                           .F32s({bone1.x, bone1.y, bone1.z, bone1.w})
                           .Append(TrackHead(0, DOFKind::kCameraFloat, Track::KEY_FLOAT_CONSTANT))
                           .F32(k.m_fFOV);
    return ReadAnimationOf(1, tracks, 1.0f);
}

inline void FillSkeleton(Skeleton& s, int nBones, int nAnims)
{
    ASSERT_TRUE(s.Bones.Allocate(nBones));
    for (s16 i = 0; i < nBones; ++i)
        s.Bones[i] = Bone{i, s16(i - 1), -1, -1, i, 0, Flags16(3), -1};
    ASSERT_TRUE(s.BoneSets.Allocate(1));
    ASSERT_TRUE(s.BoneSets[0].Poses.Allocate(nBones));
    for (int i = 0; i < nBones; ++i)
        s.BoneSets[0].Poses[i] = Pose::I;
    ASSERT_TRUE(s.Animations.Allocate(nAnims));
}

inline void FillCameraProject()
{
    ASSERT_TRUE(Skeletons.Resize(2));
    FillSkeleton(Skeletons[0], 1, 3);
    FillSkeleton(Skeletons[1], 2, 2);
    Skeletons[1].m_dwClassID = Skeleton::kCameraClassID;
    Skeletons[1].Animations[0] = ResourceHandle(MakeCameraAnimation(kRunCamera));
    Skeletons[1].Animations[1] = ResourceHandle(MakeCameraAnimation(kRunWideCamera));
    const Rec walk = Rec().S16(1).Append(TrackHead(0, DOFKind::kPosition, Track::KEY_VECTOR_LINEAR)).U16(2).F32s({0, 0, 0, 0, 1, 0, -10, 0});
    for (s16 i = 0; i < 3; ++i)
    {
        Animation* anim = ReadAnimationOf(0, walk, 1.0f);
        if (i != kNoCamera)
        {
            anim->nAssociated = 1;
            anim->AssociatedSkel = 1;
            anim->AssociatedAnim = i;
        }
        if (i == kRun)
            anim->BlendAnims[1] = kRunWide;
        Skeletons[0].Animations[i] = ResourceHandle(anim);
    }
}
}

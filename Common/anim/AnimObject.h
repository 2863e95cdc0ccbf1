#pragma once
// AnimObject: the animated scene object, base of entities, cameras, lights and particle
// emitters. For now it keeps its pose, its skeleton index and the centre pose its animation
// continues from; playing animations, bone matrices and events come with the animation system.

#include "Common/base/Flags.h"
#include "Common/object/BaseObject.h"

class AnimObject : public BaseObject
{
    VEK_DECLARE_ABSTRACT_CLASS(AnimObject)

    static constexpr u16 kNoSkeleton = 0xFFFF;
    // General flags (mGeneralFlags) read by the scene and drawing.
    enum : u32
    {
        GF_MATRICES_VALID = 0x4, // the bone matrices are those of the current pose
    };

    AnimObject();

    Pose Transform() const override { return m_Pose; }
    // Takes the pose (rotation normalised), then the base steps.
    void SetTransform(const Pose& pose, bool bNoAttach) override;
    // A point at the object's position until meshes give it extent.
    AxisAlignedBoundingBox CalculateBounds() override;
    // The current pose becomes the base the animation continues from.
    void CaptureCentrePose() override;
    // The controllers are told of the warp.
    void NotifyWarp(bool b) override;
    // Places the object at the target, in the target's scene-graph root.
    void SnapToObject(Handle<BaseObject> target);

    Pose m_Pose;
    Pose m_CentrePose;  // where the animation continues from
    u16 m_nSkeleton;    // index into the skeleton array; kNoSkeleton for none
    // General flags; no bone matrices are computed yet, so none is ever marked valid.
    Flags mGeneralFlags;
};

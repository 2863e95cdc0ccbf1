#pragma once
// AnimObject: the animated scene object, base of entities, cameras, lights and particle
// emitters. For now it keeps its pose, its skeleton index and the centre pose its animation
// continues from; playing animations, bone matrices and events come with the animation system.

#include "Common/anim/Animation.h"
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

    // The version of the stored record written.
    static constexpr u32 kRecordVersion = 2;

    AnimObject();

    // The object's record in levels and saved games: a record version, then from version 1 the
    // base-object record, the base pose, the major animation, skeleton and mesh set, both flag
    // words and (version 2) the centre pose. Read, the centre pose of an older record is taken
    // from the base pose, the valid bit is cleared and a mesh set the skeleton lacks becomes 0.
    void Serialize(Archive& ar) override;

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
    Flags mSpecificFlags; // for derived classes; stored with the object
    AnimContext mMajorAnim; // the major animation
    u16 mMeshSet;         // index of the mesh set in the skeleton
};

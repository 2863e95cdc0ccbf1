#pragma once
// AnimObject: the animated scene object, base of entities, cameras, lights and particle
// emitters. It keeps its pose, its skeleton index, the centre pose its animation continues from
// and its bone matrices. Until animations are sampled, the bone matrices are the object's world
// transform (matrix 0) carried down the skeleton's reference pose; playing animations and events
// come with the animation system.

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
    ~AnimObject() override;

    // Frees the bone matrices, then the base object's clean-up.
    void Destroy() override;

    // The bone matrices of the current pose, one per bone of the skeleton (one without a
    // skeleton); the first is the object's world transform. Allocated on first use and
    // recomputed through CalculateMatrices whenever they are not valid. Null only when memory
    // runs out.
    const Matrix3* Matrices();
    int MatrixCount() const { return m_nMatrices; }
    // Computes the bone matrices of the current pose and marks them valid.
    virtual void CalculateMatrices();
    // The major animation's channels at its time (mirrored with it), then the controllers'.
    void CompositeDOF(DOFcompositor& dof) const override;
    // The major animation; null when there is none or it cannot be loaded.
    const Animation* MajorAnimation() const;
    // The uniform scale of the object's matrices; animated objects are not scaled.
    virtual f32 Scale() const { return 1.0f; }
    virtual void SetScale(f32 s) {}

    // The object's record in levels and saved games: a record version, then from version 1 the
    // base-object record, the base pose, the major animation, skeleton and mesh set, both flag
    // words and (version 2) the centre pose. Read, the centre pose of an older record is taken
    // from the base pose, the valid bit is cleared and a mesh set the skeleton lacks becomes 0.
    void Serialize(Archive& ar) override;

    Pose Transform() const override { return m_Pose; }
    // Takes the pose (rotation normalised; the bone matrices become out of date), then the base
    // steps.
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
    Flags mGeneralFlags;
    Flags mSpecificFlags; // for derived classes; stored with the object
    AnimContext mMajorAnim; // the major animation
    u16 mMeshSet;         // index of the mesh set in the skeleton

private:
    // Makes room for one matrix per bone; false when memory runs out.
    bool AllocMatrices();

    Matrix3* m_pMatrices = nullptr; // owned
    int m_nMatrices = 0;
};

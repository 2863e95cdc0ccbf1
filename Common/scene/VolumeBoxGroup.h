#pragma once
// VolumeBoxGroup (object class 1012): the owner of a set of volume boxes and of the points their
// corners share. The group has a pose that places all its points at once; morphs move single
// points. The group keeps its boxes in a list in the order they joined (at level fixup).

#include "Common/object/Handle.h"
#include "Common/object/PositionalObjects.h"
#include "Common/scene/VolumeBox.h"

// The points of a group: the local position (as stored and moved by morphs) and the transformed
// position (placed by the group's pose) of each.
class VolumeBoxPoints
{
public:
    struct Element
    {
        Vector3 m_vLocal;
        Vector3 m_vTransformed;
    };

    VolumeBoxPoints() : m_paElement(nullptr), m_nElements(0) {}
    ~VolumeBoxPoints() { Clear(); }
    VolumeBoxPoints(const VolumeBoxPoints&) = delete;
    VolumeBoxPoints& operator=(const VolumeBoxPoints&) = delete;

    // From version 6: the count, then the local positions. Reading into a filled array is
    // refused (reported, the archive fails); read points start where they lie (untransformed).
    void Serialize(Archive& ar);
    // transformed = pose rotation x local + pose position, for every point.
    void TransformPoints(const Pose& pose);
    void SetPointPos(int i, const Vector3& v) { m_paElement[i].m_vLocal = v; }
    bool Valid(int i) const { return i >= 0 && u32(i) < m_nElements; }
    // Frees the array.
    void Clear();
    // Room for n points at the origin; false when memory runs out.
    bool Alloc(u32 n);

    Element* m_paElement;
    u32 m_nElements;
};

// One entry of a group's box list.
struct GroupListItem
{
    Handle<VolumeBox> m_hBox;
    GroupListItem* m_pNext;
};

class VolumeBoxGroup : public PR_Object
{
    VEK_DECLARE_CLASS(VolumeBoxGroup)

public:
    VolumeBoxGroup();
    // Frees the list and the points.
    ~VolumeBoxGroup() override;

    // From version 55 the pose record; before 59 a dropped name; from 31 the points.
    void Serialize(Archive& ar) override;
    // A group stored without points (from version 32) destroys itself; otherwise the base steps,
    // then FixupForVBoxBug, then a box whose shape its code cannot work with refuses the level.
    void Fixup(Archive& ar) override;
    // Destroys every live box from the last to the first, lets go of the list and frees the points.
    void Destroy() override;
    // The bounds (outside the group's own update); a group left without boxes destroys itself,
    // otherwise every box validates.
    void Validate() override;
    // A zero-size box at the group's position.
    AxisAlignedBoundingBox CalculateBounds() override;
    // The pose, then the transformed points, the boxes' trees and their bounds.
    void SetTransform(const Pose& pose, bool bNoAttach) override;
    // The pose of the sub-scene's matrix, then the transformed points, the trees and the boxes' bounds.
    void SubSceneMoved(const Matrix3* m) override;
    // A group without boxes, or being destroyed, destroys itself; otherwise the points are placed
    // by the pose, every box's tree is built and the boxes take their bounds.
    virtual void FixupForVBoxBug();

    // Appends the box at the tail of the list; a null handle is reported.
    void AddGroupItem(Handle<VolumeBox> pBox);
    // The live boxes of the list (a destroyed box no longer counts).
    int BoxCount() const;
    // The n-th live box in list order; null when n is out of range.
    Handle<VolumeBox> GetBox(int n) const;
    int PointCount() const { return int(m_Points.m_nElements); }
    const Vector3& PointPosition(int i) const { return m_Points.m_paElement[i].m_vLocal; }
    const Vector3& TransformedPointPosition(int i) const { return m_Points.m_paElement[i].m_vTransformed; }
    // Sets the local position of point i; false (nothing moved) for an index outside the group.
    bool SetPointPosition(int i, const Vector3& v);
    // The transformed points from the pose; with rebuild, every box's tree in list order.
    void CalculateTransformedPoints(bool bRebuild);
    // True while Destroy runs or after it.
    bool BeingDestroyed() const { return m_bDestroying || IsDestroyed(); }

    GroupListItem* m_pBoxes; // the list head; owned
    VolumeBoxPoints m_Points;

private:
    void FreeList();
    void ValidateBoxes();
    // Refuses the level when one of its boxes, as the points now stand, has a shape its own code
    // cannot work with (VolumeBox::ShapeFault).
    void RefuseUnusableBox(Archive& ar) const;
    bool m_bDestroying;
};

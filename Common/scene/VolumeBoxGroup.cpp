/*
 * Keeps a volume-box group's shared points and its list of boxes through loading, posing, morphing
 * and destruction. VolumeBoxPoints holds each point's local position and a transformed copy that
 * TransformPoints fills from the group's pose. Morphs write local positions through
 * SetPointPosition; CalculateTransformedPoints then re-places every point and can rebuild each
 * live box's tree. AddGroupItem appends boxes in join order. Fixup places the points, validates
 * the boxes and refuses the level when a box reports a shape fault.
 */
#include "Common/scene/VolumeBoxGroup.h"

#include <new>
#include <string>

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/Memory.h"
#include "Common/math/Matrix.h"
#include "Common/scene/GeometryRecordSupport.h"

VEK_DEFINE_CLASS(VolumeBoxGroup, PR_Object, CLASS_VOLUME_BOX_GROUP, "VolumeBoxGroup")

namespace
{
// Scene versions of the group record's parts.
constexpr u16 kPointsRecordVersion = 6;  // the points record exists
constexpr u16 kGroupPointsVersion = 31;  // the group stores its points
constexpr u16 kGroupPoseVersion = 55;    // the group stores its pose record
constexpr u16 kNoGroupNameVersion = 59;  // no 40-byte name follows the pose
// The least a stored point takes.
constexpr u32 kPointBytes = 3 * sizeof(f32);
}

// ---- VolumeBoxPoints ----

bool VolumeBoxPoints::Alloc(u32 n)
{
    // Clear runs first, so a zero count or a failed allocation leaves the points empty rather than
    // holding the old array.
    Clear();
    if (n == 0)
        return true;
    m_paElement = static_cast<Element*>(S_Mem::Alloc((unsigned long)n * sizeof(Element), true));
    if (!m_paElement)
        return false;
    for (u32 i = 0; i < n; ++i)
        m_paElement[i] = Element{Vector3::Zero, Vector3::Zero};
    m_nElements = n;
    return true;
}

void VolumeBoxPoints::Clear()
{
    S_Mem::Free(m_paElement);
    m_paElement = nullptr;
    m_nElements = 0;
}

void VolumeBoxPoints::Serialize(Archive& ar)
{
    if (ar.Version() < kPointsRecordVersion)
        return;
    // When writing this is the current count; when loading it is replaced by the stored value.
    u32 count = m_nElements;
    ar.Serialize(count);
    if (ar.IsLoading())
    {
        // Points are read only into an empty array: whatever the file says, nothing is overwritten.
        if (m_paElement || m_nElements)
        {
            ErrorDialog(count ? "m_paElement==0 and m_nElements==0" : "m_paElement==0", __FILE__, __LINE__);
            ar.Fail();
            return;
        }
        // A count that the archive's remaining bytes could not hold at 12 bytes a point stops the
        // read before any allocation.
        if (!ar.CheckCount(count, kPointBytes))
            return;
        if (!Alloc(count))
        {
            ErrorDialog("Out of memory for volume-box points", __FILE__, __LINE__);
            ar.Fail();
            return;
        }
    }
    for (u32 i = 0; i < m_nElements; ++i)
    {
        m_paElement[i].m_vLocal.Serialize(ar);
        // A point whose coordinates fail the check ends the read before the transformed copies are
        // set.
        if (!CheckCoordinates(ar, &m_paElement[i].m_vLocal.x, 3))
            return;
    }
    // Until the group's pose places them, read points stand where they were stored.
    if (ar.IsLoading())
        for (u32 i = 0; i < m_nElements; ++i)
            m_paElement[i].m_vTransformed = m_paElement[i].m_vLocal;
}

void VolumeBoxPoints::TransformPoints(const Pose& pose)
{
    // Example: with no rotation and a position of (1,0,0), local (0,2,0) becomes (1,2,0).
    Matrix3 m = Matrix3::I;
    m.SetRotation(pose.Qrot);
    m.SetTranslation(pose.Pos);
    for (u32 i = 0; i < m_nElements; ++i)
        m_paElement[i].m_vTransformed = m.TransformPoint(m_paElement[i].m_vLocal);
}

// ---- VolumeBoxGroup ----

VolumeBoxGroup::VolumeBoxGroup() : m_pBoxes(nullptr), m_bDestroying(false) {}

VolumeBoxGroup::~VolumeBoxGroup()
{
    FreeList();
}

void VolumeBoxGroup::FreeList()
{
    while (GroupListItem* item = m_pBoxes)
    {
        m_pBoxes = item->m_pNext;
        // Items are built with placement new in S_Mem memory, so each is destroyed explicitly and
        // freed with S_Mem, never with delete.
        item->~GroupListItem();
        S_Mem::Free(item);
    }
}

void VolumeBoxGroup::AddGroupItem(Handle<VolumeBox> pBox)
{
    if (!VEK_ASSERT(pBox.IsValid()))
        return;
    // Walking to the tail keeps join order, which GetBox indexes by; a failed allocation drops the
    // box without a report.
    GroupListItem** link = &m_pBoxes;
    while (*link)
        link = &(*link)->m_pNext;
    void* memory = S_Mem::Alloc(sizeof(GroupListItem), false);
    if (!memory)
        return;
    *link = new (memory) GroupListItem{pBox, nullptr};
}

namespace
{
bool Live(const GroupListItem& item)
{
    // A destroyed box stays in the list until FreeList, so every walk filters it out here.
    return item.m_hBox.IsValid() && !item.m_hBox->IsDestroyed();
}
}

int VolumeBoxGroup::BoxCount() const
{
    int n = 0;
    for (const GroupListItem* item = m_pBoxes; item; item = item->m_pNext)
        n += Live(*item) ? 1 : 0;
    return n;
}

Handle<VolumeBox> VolumeBoxGroup::GetBox(int n) const
{
    // n counts down only on live entries: for [live A, dead B, live C] and n=1, A takes n to 0, B
    // is skipped and C is returned.
    for (const GroupListItem* item = m_pBoxes; item && n >= 0; item = item->m_pNext)
        if (Live(*item) && n-- == 0)
            return item->m_hBox;
    return Handle<VolumeBox>();
}

bool VolumeBoxGroup::SetPointPosition(int i, const Vector3& v)
{
    if (!m_Points.Valid(i))
        return false;
    m_Points.SetPointPos(i, v);
    return true;
}

void VolumeBoxGroup::CalculateTransformedPoints(bool bRebuild)
{
    m_Points.TransformPoints(GetPose());
    // Without rebuild, the boxes' trees keep their earlier shape.
    if (!bRebuild)
        return;
    for (const GroupListItem* item = m_pBoxes; item; item = item->m_pNext)
        if (Live(*item))
            item->m_hBox->BuildBSP();
}

void VolumeBoxGroup::ValidateBoxes()
{
    for (const GroupListItem* item = m_pBoxes; item; item = item->m_pNext)
        if (Live(*item))
            item->m_hBox->Validate();
}

void VolumeBoxGroup::Serialize(Archive& ar)
{
    // Older records carry no base object record, so the pose stays as constructed.
    if (ar.Version() >= kGroupPoseVersion)
        PR_Object::Serialize(ar);
    if (ar.IsLoading() && ar.Version() < kNoGroupNameVersion)
        Name().Serialize(ar);
    // Writing a group with no boxes is reported, but the record is still written.
    if (ar.IsWriting() && !m_pBoxes)
        ErrorDialog("m_pBoxes", __FILE__, __LINE__);
    if (ar.Version() >= kGroupPointsVersion)
        m_Points.Serialize(ar);
}

void VolumeBoxGroup::Fixup(Archive& ar)
{
    if (ar.Version() > kGroupPointsVersion && m_Points.m_nElements == 0)
    {
        // The group is destroyed before the base fixup, so none of the later steps run for it.
        Destroy();
        return;
    }
    PR_Object::Fixup(ar);
    FixupForVBoxBug();
    // This runs after FixupForVBoxBug, so ShapeFault judges the posed points.
    RefuseUnusableBox(ar);
}

void VolumeBoxGroup::RefuseUnusableBox(Archive& ar) const
{
    // The walk stops at the first refusal because the archive has then failed; a destroyed box
    // gives an empty fault and passes.
    for (const GroupListItem* item = m_pBoxes; item && !ar.IsFailed(); item = item->m_pNext)
    {
        const std::string fault = Live(*item) ? item->m_hBox->ShapeFault() : std::string();
        if (fault.empty())
            continue;
        ErrorDialog("Volume box of a shape it cannot work with in scene archive", __FILE__, __LINE__);
        ar.FailWith(fault + " (the points of " + IdentityText() + ")");
    }
}

void VolumeBoxGroup::FixupForVBoxBug()
{
    if (BoxCount() == 0 || BeingDestroyed())
    {
        if (!BeingDestroyed())
            Destroy();
        return;
    }
    CalculateTransformedPoints(true);
    ValidateBoxes();
}

void VolumeBoxGroup::Destroy()
{
    const Handle<ControlledObject> self = KeepAlive();
    // Set before any box goes, so a box's Destroy calling back into Validate returns early instead
    // of destroying the group again.
    m_bDestroying = true;
    int count = 0;
    for (const GroupListItem* item = m_pBoxes; item; item = item->m_pNext)
        ++count;
    // From the last box to the first; the list stays whole while they go.
    for (int i = count - 1; i >= 0; --i)
    {
        // Each step re-walks from the head to entry i, so this loop takes time quadratic in the
        // list length.
        GroupListItem* item = m_pBoxes;
        for (int k = 0; k < i; ++k)
            item = item->m_pNext;
        if (Live(*item))
            item->m_hBox->Destroy();
    }
    // The boxes hold the group and the group its boxes: the list goes with the group.
    FreeList();
    // The points are freed only after every box's Destroy has run.
    m_Points.Clear();
    PR_Object::Destroy();
}

void VolumeBoxGroup::Validate()
{
    PR_Object::Validate();
    if (BeingDestroyed())
        return;
    if (BoxCount() == 0)
    {
        Destroy();
        return;
    }
    ValidateBoxes();
}

AxisAlignedBoundingBox VolumeBoxGroup::CalculateBounds()
{
    // The group's own bounds ignore its points; only the boxes report the volume.
    return {m_Pose.Pos, m_Pose.Pos};
}

void VolumeBoxGroup::SetTransform(const Pose& pose, bool bNoAttach)
{
    PR_Object::SetTransform(pose, bNoAttach);
    CalculateTransformedPoints(true);
    if (!BeingDestroyed())
        ValidateBoxes();
}

void VolumeBoxGroup::SubSceneMoved(const Matrix3* m)
{
    // A null matrix leaves the pose, points and boxes as they were.
    if (!m)
        return;
    PR_Object::SetTransform(m->GetTransform(), false);
    CalculateTransformedPoints(true);
    if (!BeingDestroyed())
        ValidateBoxes();
}

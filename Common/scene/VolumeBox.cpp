#include "Common/scene/VolumeBox.h"

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/math/Plane.h"
#include "Common/render/BSP.h"
#include "Common/scene/VolumeBoxGroup.h"
#include "Common/scene/VolumeFace.h"

VEK_DEFINE_CLASS(VolumeBox, BaseObject, CLASS_VOLUME_BOX, "VolumeBox")

namespace
{
// Face records are stored with the box from this scene version.
constexpr u16 kFacesVersion = 45;
}

const u8 VolumeBox::anFacePoint[kFaces][8] = {
    {2, 3, 0, 1, 6, 7, 4, 5}, {0, 1, 4, 5, 2, 3, 6, 7}, {1, 3, 5, 7, 0, 2, 4, 6},
    {6, 7, 2, 3, 4, 5, 0, 1}, {4, 6, 0, 2, 5, 7, 1, 3}, {4, 5, 6, 7, 0, 1, 2, 3},
};

const u8 VolumeBox::anOppFace[kFaces] = {5, 3, 4, 1, 2, 0};

const u8 VolumeBox::anCornerIdx[2][2][3] = {
    {{1, 0, 2}, {2, 3, 1}},
    {{1, 0, 3}, {2, 3, 0}},
};

VolumeBox::VolumeBox() : m_Flags(0), m_pBSP(nullptr)
{
    for (s32& corner : m_anCorner)
        corner = -1;
}

VolumeBox::~VolumeBox()
{
    delete m_pBSP;
}

Handle<VolumeBoxGroup> VolumeBox::VBGroup() const
{
    return m_hGroup;
}

int VolumeBox::GetFacePoint(u8 face, u8 i)
{
    if (face >= kFaces || i >= 8)
    {
        ErrorDialog("Incorrect Volume box point ID", __FILE__, __LINE__);
        return -1;
    }
    return anFacePoint[face][i];
}

void VolumeBox::GetFaceCorners(u8 face, int out[4]) const
{
    for (u8 k = 0; k < 4; ++k)
    {
        const int corner = GetFacePoint(face, k);
        out[k] = corner < 0 ? -1 : m_anCorner[corner];
    }
}

bool VolumeBox::CornersInGroup() const
{
    if (m_hGroup.IsNull())
        return false;
    for (const s32 corner : m_anCorner)
        if (!m_hGroup->m_Points.Valid(corner))
            return false;
    return true;
}

const Vector3& VolumeBox::CornerPosition(int k) const
{
    // Corners are checked when the box joins its group; a box that never did stands at the origin.
    const s32 point = m_anCorner[k];
    if (m_hGroup.IsNull() || !m_hGroup->m_Points.Valid(point))
        return Vector3::Zero;
    return m_hGroup->TransformedPointPosition(point);
}

int VolumeBox::FaceSplit(int face) const
{
    const VolumeFace* pFace = m_ahFaces[face].Ptr();
    return pFace && pFace->m_Flags.TestFlags(VolumeFace::SPLIT_OTHER_DIAGONAL) ? 1 : 0;
}

void VolumeBox::GetTri(int face, int tri, Vector3& a, Vector3& b, Vector3& c) const
{
    const u8* idx = anCornerIdx[FaceSplit(face)][tri];
    a = CornerPosition(anFacePoint[face][idx[0]]);
    b = CornerPosition(anFacePoint[face][idx[1]]);
    c = CornerPosition(anFacePoint[face][idx[2]]);
}

void VolumeBox::BuildBSP()
{
    delete m_pBSP;
    m_pBSP = new BSPTree;
    if (!m_pBSP)
        return;
    // Pushed at the head: the tree takes the triangles from the last plane down to the first.
    BSPPoly* list = nullptr;
    for (int face = 0; face < kFaces; ++face)
        for (int tri = 0; tri < 2; ++tri)
        {
            const int n = 2 * face + tri;
            Vector3 a, b, c;
            GetTri(face, tri, a, b, c);
            Plane plane;
            plane.Set(a, b, c);
            m_pBSP->SetPlane(n, plane);
            BSPPoly* poly = new BSPPoly;
            if (!poly)
                continue;
            poly->Set(a, b, c, n);
            poly->next = list;
            list = poly;
        }
    m_pBSP->Build(list);
}

bool VolumeBox::Inside(const Vector3& p) const
{
    return m_pBSP && m_Bounds.Intersect(p) && m_pBSP->Classify(p) > 0;
}

int VolumeBox::FindMatch(const int corners[4]) const
{
    if (m_hGroup.IsNull())
        return -1;
    int ours[4];
    int sum = 0;
    for (int k = 0; k < 4; ++k)
    {
        ours[k] = corners[k] >= 0 && corners[k] < kCorners ? m_anCorner[corners[k]] : -1;
        sum += ours[k];
    }
    const int count = m_hGroup->BoxCount();
    for (int i = 0; i < count; ++i)
    {
        const Handle<VolumeBox> other = m_hGroup->GetBox(i);
        if (other.Ptr() == this)
            continue;
        for (u8 face = 0; face < kFaces; ++face)
        {
            int theirs[4];
            other->GetFaceCorners(face, theirs);
            if (theirs[0] + theirs[1] + theirs[2] + theirs[3] != sum)
                continue;
            bool all = true;
            for (int k = 0; k < 4 && all; ++k)
                all = ours[k] == theirs[0] || ours[k] == theirs[1] || ours[k] == theirs[2] || ours[k] == theirs[3];
            if (all)
                return i;
        }
    }
    return -1;
}

AxisAlignedBoundingBox VolumeBox::CalculateBounds()
{
    AxisAlignedBoundingBox box{CornerPosition(0), CornerPosition(0)};
    for (int k = 1; k < kCorners; ++k)
        box.AddSlow(CornerPosition(k));
    return box;
}

bool VolumeBox::CollideFace(RayCollisionContext& ctx, int face, bool twoSided)
{
    const bool anyHit = (ctx.m_dwFlags & CollisionContext::ANY_HIT) != 0;
    bool hit = false;
    for (int tri = 0; tri < 2; ++tri)
    {
        Vector3 a, b, c;
        GetTri(face, tri, a, b, c);
        CollisionFace* record = nullptr;
        if (!(ctx.*ctx.m_pfnTriTest)(a, b, c, &record) && !(twoSided && (ctx.*ctx.m_pfnTriTest)(a, c, b, &record)))
            continue;
        if (anyHit)
            return true;
        hit = true;
    }
    return hit;
}

// A box is hit only by queries that ask for boxes. Two-sided queries try each missed triangle
// again the other way round; queries that skip shared faces pass a face another box of the
// group also has. A first-hit query ends at its first hit.
bool VolumeBox::Collide(RayCollisionContext& ctx)
{
    Validate();
    if (!(ctx.*ctx.m_pfnBoxTest)(m_Bounds))
        return false;
    if (!(ctx.m_dwFlags & QUERY_BOXES))
        return false;
    const bool twoSided = (ctx.m_dwFlags & QUERY_TWO_SIDED) != 0;
    const bool skipShared = (ctx.m_dwFlags & QUERY_SKIP_SHARED) != 0;
    bool hit = false;
    for (int face = 0; face < kFaces; ++face)
    {
        if (skipShared)
        {
            const int corners[4] = {anFacePoint[face][0], anFacePoint[face][1], anFacePoint[face][2],
                                    anFacePoint[face][3]};
            if (FindMatch(corners) >= 0)
                continue;
        }
        if (!CollideFace(ctx, face, twoSided))
            continue;
        if (ctx.m_dwFlags & CollisionContext::ANY_HIT)
            return true;
        hit = true;
    }
    return hit;
}

void VolumeBox::CreateNewFaces()
{
    const Handle<VolumeBox> self(this);
    for (u8 face = 0; face < kFaces; ++face)
    {
        Handle<VolumeFace> made(new VolumeFace);
        if (made.IsValid())
            made->Init(self, face);
        m_ahFaces[face] = made;
    }
}

void VolumeBox::DestroyFaces()
{
    for (Handle<VolumeFace>& face : m_ahFaces)
    {
        if (face.IsValid())
            face->Destroy();
        face.SetHandle(nullptr);
    }
}

void VolumeBox::Serialize(Archive& ar)
{
    if (ar.IsLoading())
    {
        // The stored handle is bound into an empty slot when the chunk ends.
        m_hGroup.SetHandle(nullptr);
        m_hGroup.Serialize(ar, {"its group"});
    }
    else
    {
        Handle<VolumeBoxGroup> stored = m_hGroup.IsValid() && !m_hGroup->BeingDestroyed() ? m_hGroup
                                                                                          : Handle<VolumeBoxGroup>();
        stored.Serialize(ar);
    }
    BaseObject::Serialize(ar);
    m_Flags.Serialize(ar);
    ar.Serialize(m_anCorner, sizeof(s32), kCorners);
    // Read boxes always get their faces, so that every face of a box can be asked for its split.
    if (ar.IsLoading())
        CreateNewFaces();
    if (ar.Version() < kFacesVersion)
        return;
    for (Handle<VolumeFace>& face : m_ahFaces)
    {
        // A box without a face (never given one, or destroyed) stores a face of default flags.
        const Handle<VolumeFace> stored = face.IsValid() ? face : Handle<VolumeFace>(new VolumeFace);
        if (stored.IsNull())
            ar.Fail();
        if (ar.IsFailed())
            return;
        stored->Serialize(ar);
    }
}

void VolumeBox::Fixup(Archive& ar)
{
    if (!m_hGroup.Validate() || m_hGroup->BeingDestroyed())
    {
        m_hGroup.SetHandle(nullptr);
        Destroy();
        return;
    }
    if (!CornersInGroup())
    {
        // Leaves the group before going, so that the group is not told of a box it never had.
        ErrorDialog("Volume box corner outside its group's points", __FILE__, __LINE__);
        m_hGroup.SetHandle(nullptr);
        Destroy();
        return;
    }
    m_hGroup->AddGroupItem(Handle<VolumeBox>(this));
    BaseObject::Fixup(ar);
}

// The box is marked destroyed before its group validates, so that a group whose last box goes
// sees none left and goes too.
void VolumeBox::Destroy()
{
    const Handle<ControlledObject> self = KeepAlive();
    DestroyFaces();
    delete m_pBSP;
    m_pBSP = nullptr;
    BaseObject::Destroy();
    if (m_hGroup.IsValid())
        m_hGroup->Validate();
}

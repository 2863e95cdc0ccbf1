/*
 * Builds and runs the water surface on one face of a volume box, with one mesh per mesh index of
 * its type. Create registers the plane with the scene's point store, then adopts corner points and
 * edge neighbours from other constructed planes of boxes in the same group, links each corner into
 * a circular loop of the planes sharing that point, and sets the normals. StartRendering makes and
 * deletes the meshes; IdleProcess, Collide and Morph only reach them while the plane is rendered.
 * Cleanup undoes the links and deletes corner points no plane still holds; the destructor releases
 * the store registration that Create took.
 */
#include "Common/water/WaterPlane.h"

#include "Common/base/Diagnostics.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/render/Material.h"
#include "Common/scene/Scene.h"
#include "Common/scene/VolumeBoxGroup.h"
#include "Common/scene/VolumeFace.h"
#include "Common/scene/WaterSet.h"
#include "Common/water/WaterController.h"
#include "Common/water/WaterGeometry.h"
#include "Common/water/WaterMesh.h"
#include "Common/water/WaterPlaneTypes.h"
#include "Common/water/WaterPoint.h"
#include "Common/water/WaterVolumeBox.h"

namespace
{
// Returned by the index searches when the plane or point sought is not found.
constexpr u8 kNone = 255;

// Corner and edge indices wrap around four corners: Next(3) is 0 and Previous(0) is 3.
int Next(int i)
{
    return (i + 1) & 3;
}

int Previous(int i)
{
    return (i + 3) & 3;
}

// The scene's point store of the box's scene; null outside a scene.
WaterGeometry* StoreOf(const WaterVolumeBox& box)
{
    // A box outside a Scene, or in a scene with no current water set, gives no store.
    Scene* scene = dynamic_cast<Scene*>(box.GetScene().Ptr());
    WaterSet* set = scene ? GetCurWaterSet(Handle<Scene>(scene)) : nullptr;
    return set ? set->m_pGeom : nullptr;
}

const MaterialState s_EmptyState;
}

WaterPlane* WaterPlane::CreateWaterPlane(u8 type)
{
    switch (type)
    {
    case PLANE_2:
        // Any other type gives null, so callers must check the result.
        return new WaterPlane2;
    case PLANE_4:
        return new WaterPlane4;
    default:
        return nullptr;
    }
}

WaterPlane::WaterPlane(u8 type)
    : m_Flags(type), m_iFace(0), m_pCorner{}, m_pCornerLoop{}, m_pAdjacentPlane{}, m_vCentre(Vector3::Zero),
      m_vNormal(Vector3::Zero), m_iMorph(0), m_bNormalsFlipped(0), m_iRenderIndex(0), m_nLocal(0), m_pGeom(nullptr)
{
}

WaterPlane::~WaterPlane()
{
    if (m_pGeom)
        m_pGeom->CleanupShared();
}

// ---- Corners, loops and neighbours ----

int WaterPlane::CornerPointIndex(const WaterVolumeBox& box, int i) const
{
    return CornerPointIndex(box, m_iFace, i);
}

// i ^ (i >> 1) turns loop order into the face's point order: i = 0, 1, 2, 3 reads face points 0,
// 1, 3, 2. The result is -1 when the face has no such point.
int WaterPlane::CornerPointIndex(const WaterVolumeBox& box, u8 face, int i)
{
    const int facePoint = VolumeBox::GetFacePoint(face, u8(i ^ (i >> 1)));
    return facePoint < 0 ? -1 : box.m_anCorner[facePoint];
}

Vector3 WaterPlane::CornerPosition(int i) const
{
    const WaterVolumeBox* box = Box();
    return box ? CornerPosition(*box, m_iFace, i) : Vector3::Zero;
}

Vector3 WaterPlane::CornerPosition(const WaterVolumeBox& box, u8 face, int i)
{
    // Zero stands in when the box has no group or the corner index is not a valid point of it.
    if (box.m_hGroup.IsNull())
        return Vector3::Zero;
    const int point = CornerPointIndex(box, face, i);
    return box.m_hGroup->m_Points.Valid(point) ? box.m_hGroup->TransformedPointPosition(point) : Vector3::Zero;
}

void WaterPlane::Create(Handle<WaterVolumeBox> hBox, u8 face)
{
    // Without a valid box or store, the plane keeps no store and registers nowhere.
    m_pGeom = hBox.IsValid() ? StoreOf(*hBox) : nullptr;
    if (m_pGeom)
        m_pGeom->AddPlane();
    m_hBox = hBox;
    m_iFace = face;
    for (u8 m = 0; m < GetNumMesh(); ++m)
        SetMesh(m, nullptr);
    // The corners must start null: the search below only fills empty corners, and new points are
    // made only for the ones still empty after it.
    for (int i = 0; i < kCorners; ++i)
    {
        m_pCorner[i] = nullptr;
        m_pCornerLoop[i] = nullptr;
        m_pAdjacentPlane[i] = nullptr;
    }
    m_iMorph = 0;
    FindPlanesAndPoints();
    RenderStateUpdate();
}

// Planes are never built beside a drawn neighbour: a box that starts drawing builds its
// neighbours' planes first, and planes go only when no neighbour is drawn.
void WaterPlane::FindPlanesAndPoints()
{
    WaterVolumeBox* box = Box();
    if (!box)
        return;
    // The plane's own box comes first, so corners shared with the box's other faces are found
    // there before adjacent boxes are searched.
    SearchForSharedAndAdjacent(*box);
    for (int i = 0; i < box->AdjacentCount(); ++i)
    {
        const WaterController* controller = box->AdjacentController(i);
        if (!controller)
            continue;
        // An adjacent box may have built planes, but none of them may be drawn yet.
        VEK_ASSERT(!controller->IsRendered());
        if (controller->IsConstructed())
            SearchForSharedAndAdjacent(*box->Adjacent(i));
    }
    CalcMeshNormals();
    for (int i = 0; i < kCorners; ++i)
    {
        // A corner no other plane shares becomes a new point owned by this plane.
        if (!m_pCorner[i])
            m_pCorner[i] = new WaterPoint(this, CornerPosition(i), nullptr, nullptr);
        if (VEK_ASSERT(m_pCorner[i]))
            LinkIntoCornerLoop(i);
    }
}

void WaterPlane::SearchForSharedAndAdjacent(WaterVolumeBox& box)
{
    const WaterVolumeBox* own = Box();
    const WaterController* controller = box.Controller();
    // Corner points are shared by their index in one group.
    if (!controller || !own || own->m_hGroup.IsNull() || own->m_hGroup.Ptr() != box.m_hGroup.Ptr())
        return;
    for (int f = 0; f < WaterController::kFaces; ++f)
    {
        WaterPlane* other = controller->GetPlane(f);
        if (!other || other == this)
            continue;
        for (int j = 0; j < kCorners; ++j)
            for (int k = 0; k < kCorners; ++k)
            {
                const int point = CornerPointIndex(*own, j);
                if (point != other->CornerPointIndex(box, k))
                    continue;
                // The first plane found to share the point supplies it; later matches only look
                // for a shared edge.
                if (!m_pCorner[j])
                    m_pCorner[j] = other->m_pCorner[k];
                // This plane's edge j runs from corner j to Next(j). If the other's following
                // corner matches, the shared edge is their edge k; if its preceding corner
                // matches, it is their edge Previous(k), which runs into k.
                const int after = CornerPointIndex(*own, Next(j));
                int theirEdge = -1;
                if (after == other->CornerPointIndex(box, Next(k)))
                    theirEdge = k;
                else if (after == other->CornerPointIndex(box, Previous(k)))
                    theirEdge = Previous(k);
                // A plane already linked on either edge is left as it is, and the assertion
                // reports it.
                if (theirEdge < 0 || !VEK_ASSERT(!m_pAdjacentPlane[j]) ||
                    !VEK_ASSERT(!other->m_pAdjacentPlane[theirEdge]))
                    continue;
                m_pAdjacentPlane[j] = other;
                other->m_pAdjacentPlane[theirEdge] = this;
            }
    }
}

WaterPlane* WaterPlane::NextInLoop(const WaterPoint* p) const
{
    const u8 i = FindCornerLoopIndex(p);
    // Null when p is not a corner of this plane.
    return i < kCorners ? m_pCornerLoop[i] : nullptr;
}

// A plane that made the point is alone in its loop; a plane that shares it enters the loop just
// before the point's owner.
void WaterPlane::LinkIntoCornerLoop(int i)
{
    WaterPoint* point = m_pCorner[i];
    WaterPlane* owner = point->GetPlane();
    // The loop is circular: each plane names the next plane holding the point, and the owner
    // closes the ring.
    if (owner == this || !owner)
    {
        m_pCornerLoop[i] = this;
        return;
    }
    WaterPlane* before = owner;
    // Walks from the owner to the plane whose next is the owner, then splices this plane in
    // between. The 64-step guard bounds the walk over a broken ring.
    for (int guard = 0; guard < 64; ++guard)
    {
        WaterPlane* next = before->NextInLoop(point);
        if (!next || next == owner)
            break;
        before = next;
    }
    before->m_pCornerLoop[before->FindCornerLoopIndex(point)] = this;
    m_pCornerLoop[i] = owner;
}

void WaterPlane::RemoveFromCornerLoop(int i)
{
    WaterPoint* point = m_pCorner[i];
    if (!point)
        return;
    // A plane alone in its loop should own the point; once it leaves, the point has no owner,
    // which Cleanup takes as leave to delete it.
    if (!m_pCornerLoop[i] || m_pCornerLoop[i] == this)
    {
        VEK_ASSERT(point->GetPlane() == this);
        point->SetPlane(nullptr);
    }
    else
    {
        WaterPlane* before = m_pCornerLoop[i];
        // Finds the plane whose next is this one, splices this plane out, and passes ownership to
        // that predecessor when this plane held it.
        for (int guard = 0; guard < 64 && before->NextInLoop(point) != this; ++guard)
            before = before->NextInLoop(point);
        before->m_pCornerLoop[before->FindCornerLoopIndex(point)] = m_pCornerLoop[i];
        if (point->GetPlane() == this)
            point->SetPlane(before);
    }
    m_pCornerLoop[i] = nullptr;
}

u8 WaterPlane::FindReciprocalPlaneIndex(const WaterPlane* p) const
{
    for (u8 j = 0; j < kCorners; ++j)
        if (m_pAdjacentPlane[j] == p)
            return j;
    // Reached only when p is not a neighbour on any edge; the caller gets kNone.
    AssertDialog("p is adjacent", __FILE__, __LINE__);
    return kNone;
}

u8 WaterPlane::FindCornerLoopIndex(const WaterPoint* p) const
{
    for (u8 i = 0; i < kCorners; ++i)
        if (m_pCorner[i] == p)
            return i;
    AssertDialog("p is a corner", __FILE__, __LINE__);
    return kNone;
}

u8 WaterPlane::FindCornerIndex(const WaterPoint* p) const
{
    return FindCornerLoopIndex(p);
}

WaterMesh* WaterPlane::MeshAcrossEdge(u8 e) const
{
    const WaterPlane* other = GetAdjacentPlane(e);
    if (!other)
        return nullptr;
    const u8 theirs = other->FindReciprocalPlaneIndex(this);
    // The mesh across edge e is the neighbour's mesh on its own edge that faces this plane.
    return theirs < kCorners ? other->GetMeshByEdge(theirs) : nullptr;
}

// ---- Normals ----

void WaterPlane::UpdateSplitFlag()
{
    const WaterVolumeBox* box = Box();
    // Without a box the flag is set, as it is when SplitFlipped holds.
    if (box && !SplitFlipped(*box, m_iFace))
        m_Flags &= u8(~PLANE_FLIPPED);
    else
        m_Flags |= PLANE_FLIPPED;
}

bool WaterPlane::SplitFlipped(const WaterVolumeBox& box, u8 face)
{
    const VolumeFace* volumeFace = face < VolumeBox::kFaces ? box.m_ahFaces[face].Ptr() : nullptr;
    // A missing or out-of-range face counts as flipped; otherwise it is flipped unless the face is
    // marked to split along the other diagonal.
    return !volumeFace || !volumeFace->m_Flags.TestFlags(VolumeFace::SPLIT_OTHER_DIAGONAL);
}

// The subclasses set the normals and the centre, then come here.
void WaterPlane::CalcMeshNormals()
{
    const WaterVolumeBox* box = Box();
    const Vector3 toInside = (box ? box->GetPosition() : Vector3::Zero) - m_vCentre;
    // Mesh 0's normal must point away from the box's position; if it points toward it, or is
    // perpendicular (dot of zero), every mesh normal is negated.
    m_bNormalsFlipped = GetNormal(0).DotProduct(toInside) >= 0.0f ? 1 : 0;
    Vector3 sum = Vector3::Zero;
    for (u8 m = 0; m < GetNumMesh(); ++m)
    {
        if (m_bNormalsFlipped)
            SetNormal(m, -GetNormal(m));
        sum += GetNormal(m);
    }
    // After that turn, mesh 1 must not point inward either. A face folded so that it does fails
    // this assertion; FaceUnfolded runs the same test ahead of time.
    VEK_ASSERT(!(GetNormal(1).DotProduct(toInside) > 0.0f));
    // The plane's normal is the normalised sum of its turned mesh normals.
    m_vNormal = sum.Normalise();
}

bool WaterPlane::FaceUnfolded(const WaterVolumeBox& box, u8 face, u8 type)
{
    // Computes the normals as the plane types do, without building a plane; true when the second
    // normal does not point inward after the turn.
    Vector3 corners[kCorners];
    for (int i = 0; i < kCorners; ++i)
        corners[i] = CornerPosition(box, face, i);
    Vector3 centre;
    Vector3 normals[WaterPlane4::kMeshes];
    if (type == PLANE_4)
        WaterPlane4::MeshNormals(corners, centre, normals);
    else
        WaterPlane2::MeshNormals(corners, SplitFlipped(box, face), centre, normals);
    // As CalcMeshNormals turns them: the first away from the inside point, the second with it.
    const Vector3 toInside = box.GetPosition() - centre;
    const bool bTurned = normals[0].DotProduct(toInside) >= 0.0f;
    return !((bTurned ? -normals[1] : normals[1]).DotProduct(toInside) > 0.0f);
}

void WaterPlane::CalcCornerBlendingNormals(bool all)
{
    for (u8 i = 0; i < kCorners; ++i)
    {
        WaterPoint* point = m_pCorner[i];
        // With all false, only corners this plane owns are updated, so each shared point is
        // computed once when every plane runs.
        if (!point || (!all && point->GetPlane() != this))
            continue;
        if (m_pCornerLoop[i] == this || !m_pCornerLoop[i])
        {
            point->m_vNormal = GetNormalFromCorner(i);
            continue;
        }
        Vector3 sum = Vector3::Zero;
        // Starts at the next plane in the ring and sums each plane's corner normal, ending with
        // this plane's own, so every plane in the loop counts once.
        const WaterPlane* plane = m_pCornerLoop[i];
        for (int guard = 0; guard < 64; ++guard)
        {
            const u8 index = plane->FindCornerIndex(point);
            if (index != kNone)
                sum += plane->GetNormalFromCorner(index);
            if (plane == this)
                break;
            plane = plane->NextInLoop(point);
            if (!plane)
                break;
        }
        point->m_vNormal = sum.Normalise();
    }
}

// ---- Render data ----

const WaterFaceInfo* WaterPlane::FaceInfo() const
{
    const WaterVolumeBox* box = Box();
    return box ? box->FaceInfo(m_iFace) : nullptr;
}

const MaterialState& WaterPlane::GetMaterialState() const
{
    const WaterFaceInfo* info = FaceInfo();
    return info ? info->m_MatState : s_EmptyState;
}

Vector2 WaterPlane::GetTex(int k, int l) const
{
    const WaterFaceInfo* info = FaceInfo();
    // Each corner holds three floats per layer: layer l's texture coordinates sit at 3l and 3l +
    // 1, and its blend at 3l - 1. Layer 1 thus reads its blend at 2 and its coordinates at 3 and
    // 4, and layer 0 has no blend.
    if (!info || k < 0 || k >= kCorners || l < 0 || l >= WaterTexBlend::kLayers)
        return Vector2::Zero;
    const f32* floats = info->m_aCorner[k].m_af;
    return Vector2(floats[3 * l], floats[3 * l + 1]);
}

f32 WaterPlane::GetBlend(int k, int l) const
{
    const WaterFaceInfo* info = FaceInfo();
    if (!info || k < 0 || k >= kCorners || l < 1 || l >= WaterTexBlend::kLayers)
        return 0.0f;
    return info->m_aCorner[k].m_af[3 * l - 1];
}

Vector4 WaterPlane::GetColor(int k) const
{
    const WaterFaceInfo* info = FaceInfo();
    return info && k >= 0 && k < kCorners ? info->m_aColor[k] : Vector4::Zero;
}

bool WaterPlane::IsMatLayerWaterMapped(int layer) const
{
    if (layer < 0 || layer >= MaterialState::kMaxMaterials)
        return false;
    // The material is locked only for the flag test; an empty or unloaded material gives false.
    const ResourceHandle material = GetMaterialState().GetMaterial(layer);
    const ResourcePtr<Material> locked(material);
    return locked && locked->TestFlags(Material::EnvMapped) != 0;
}

// ---- Meshes ----

void WaterPlane::StartRendering(bool on)
{
    // Calls that ask for the state the plane is already in do nothing.
    if (IsRendered() == on)
        return;
    if (on)
    {
        // Shared corner normals are blended before the meshes are made.
        CalcCornerBlendingNormals(true);
        for (u8 m = 0; m < GetNumMesh(); ++m)
        {
            WaterMesh* mesh = new WaterMesh(this, m);
            SetMesh(m, mesh);
            if (mesh)
                mesh->Create();
        }
        m_Flags |= PLANE_RENDERED;
        return;
    }
    for (u8 m = 0; m < GetNumMesh(); ++m)
    {
        // Deleting the meshes happens before the rendered flag is cleared.
        delete GetMesh(m);
        SetMesh(m, nullptr);
    }
    m_Flags &= u8(~PLANE_RENDERED);
}

void WaterPlane::IdleProcess(f32 f)
{
    if (!IsRendered())
        return;
    for (u8 m = 0; m < GetNumMesh(); ++m)
        if (WaterMesh* mesh = GetMesh(m))
            mesh->IdleProcess(f);
}

bool WaterPlane::Collide(RayCollisionContext& ctx)
{
    if (!IsRendered() || !ctx.IsCollidable(GetMaterialState()))
        return false;
    // With ANY_HIT the first mesh hit ends the search; otherwise every mesh is tried and the
    // result says whether any hit.
    const bool firstHit = (ctx.m_dwFlags & CollisionContext::ANY_HIT) != 0;
    bool hit = false;
    for (u8 m = 0; m < GetNumMesh(); ++m)
    {
        WaterMesh* mesh = GetMesh(m);
        if (!mesh || !mesh->Collide(ctx))
            continue;
        if (firstHit)
            return true;
        hit = true;
    }
    return hit;
}

void WaterPlane::Morph(u8 pass, u8 primary)
{
    // Only planes with a morph set take passes, and only four-mesh planes take the primary one.
    VEK_ASSERT(m_iMorph);
    VEK_ASSERT(!primary || GetType() == PLANE_4);
    switch (pass)
    {
    case 0:
        AssertDialog("0", __FILE__, __LINE__);
        break;
    case 1:
        // Pass 1 re-blends only the corners this plane owns.
        CalcCornerBlendingNormals(false);
        break;
    case 3:
        // Pass 3 reaches the meshes only while the plane is drawn; other passes do nothing here.
        for (u8 m = 0; IsRendered() && m < GetNumMesh(); ++m)
            if (WaterMesh* mesh = GetMesh(m))
                mesh->Morph(primary);
        break;
    default:
        break;
    }
}

// ---- Teardown ----

void WaterPlane::Cleanup()
{
    // The meshes go first, so none of them is left drawing over the links removed below.
    StartRendering(false);
    for (int i = 0; i < kCorners; ++i)
    {
        if (WaterPlane* other = m_pAdjacentPlane[i])
        {
            // The neighbour's link back to this plane is cleared as well, so it keeps no pointer
            // to it.
            const u8 theirs = other->FindReciprocalPlaneIndex(this);
            if (theirs < kCorners)
                other->m_pAdjacentPlane[theirs] = nullptr;
            m_pAdjacentPlane[i] = nullptr;
        }
        RemoveFromCornerLoop(i);
        // A point still held by another plane in its loop survives; only a point left without an
        // owner is deleted.
        if (m_pCorner[i] && !m_pCorner[i]->GetPlane())
            delete m_pCorner[i];
        m_pCorner[i] = nullptr;
    }
}

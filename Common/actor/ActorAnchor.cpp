/*
 * Records where an actor touches a surface: the hit position and normal, the surface's material
 * layers with effect and friction weights, and what the point moves with (an object, one of its
 * bones, or a point on a skinned mesh). Init with a scene runs the plain hit Init (reset,
 * position, normal, layers), then LinkToMesh, then PassToCarrier, then the sub-scene proxy
 * fallback, and sets LINKED last from the final link. Anchors form a singly linked chain through
 * m_pNext. UpdateLinkTransform gathers each anchor's movement into m_vDisplacement, and
 * CalcVelocity turns it into a smoothed velocity and clears it. Serialize writes the chain as
 * records, each followed by a byte saying whether another comes next.
 */
#include "Common/actor/ActorAnchor.h"

#include <cmath>

#include "Common/actor/ChainDeletion.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/effects/CollisionEffects.h"
#include "Common/effects/ContactMaterial.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/object/Inventory.h"
#include "Common/scene/Entity.h"
#include "Common/scene/ModelSkin.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SubScene.h"

namespace
{
// Object variable 20 (flags): 0x10 passes a contact on to the object's carrier.
constexpr int kVarFlags = 20;
constexpr u32 kPassesContacts = 0x10;
// Carriers followed at most (a carrier chain is short; this bounds a damaged one).
constexpr int kMaxCarriers = 16;
// The skinned-surface bone table: three vertices, each with its bone and that bone's parent.
constexpr int kMaxSkinBones = 6;
constexpr u16 kSkinPointFlags = ActorAnchor::LINKED | ActorAnchor::SKIN_POINT;

// The sum of one bone's weights under a skinned-surface point.
struct BoneWeight
{
    int nBone;
    f32 fWeight;
};

// The hit's barycentric weights, computed on first use.
const f32* HitBary(RayCollisionContext& rcc)
{
    // The barycentric weights are computed only while the valid bit is clear; otherwise the
    // weights already in m_afBary are returned unchanged.
    if (!(rcc.m_dwState & RayCollisionContext::HIT_BARY_VALID))
        rcc.CalcHitBary();
    return rcc.m_afBary;
}

// Adds the weight to the bone's entry, or appends one (in order of first appearance).
void AddBoneWeight(BoneWeight* pTable, int& nEntries, int nBone, f32 fWeight)
{
    // A negative bone number adds nothing, so its share of the weight is dropped.
    if (nBone < 0)
        return;
    for (int i = 0; i < nEntries; ++i)
        if (pTable[i].nBone == nBone)
        {
            pTable[i].fWeight += fWeight;
            return;
        }
    // With a full table the weight is silently dropped. LinkToMesh adds at most six bones (three
    // vertices, each with one parent), so it never reaches this case.
    if (nEntries < kMaxSkinBones)
        pTable[nEntries++] = {nBone, fWeight};
}
} // namespace

// Stream layout: first and last bone (inclusive), then for each bone a group count, and for each
// group a weight code, a vertex count and that many vertex indices. Each of the three vertices
// gets the code of the group it appears in. Returns true only when all three are found; codes of
// vertices not found are left as they were. Example: stream {0,0, 1, 3,2, 7,9} with vertices
// {7,9,4} sets codes 0 and 1 to 3 and returns false.
bool DecodeWeights(const u16* pStream, int nStream, const u16* pVerts, u8* pCodes)
{
    if (!pStream || nStream < 2)
        return false;
    u32 dwFound = 0;
    int p = 2;
    // Stops at the last bone or at the end of the stream, whichever comes first.
    for (int b = pStream[0]; b <= pStream[1] && p < nStream; ++b)
    {
        const int nGroups = pStream[p++];
        // Requires both header words of a group to lie inside the stream.
        for (int g = 0; g < nGroups && p + 2 <= nStream; ++g)
        {
            const u16 code = pStream[p];
            const int n = pStream[p + 1];
            p += 2;
            for (int v = 0; v < n && p < nStream; ++v, ++p)
                for (int j = 0; j < 3; ++j)
                {
                    if (pStream[p] != pVerts[j])
                        continue;
                    // A vertex listed twice raises an assertion dialog, but decoding goes on and
                    // the later code overwrites the earlier one.
                    if (dwFound & (1u << j))
                        AssertDialog("!(nFound & 1<<i)", __FILE__, __LINE__);
                    dwFound |= 1u << j;
                    pCodes[j] = u8(code);
                    if (dwFound == 7)
                        return true;
                    // One stream index fills at most one of the three slots, so if two hit
                    // vertices are equal only the first of them gets a code.
                    break;
                }
        }
    }
    return false;
}

f32 SkinWeightToFloat(u8 code)
{
    static const f32 s_afWeight[] = {0.125f, 0.25f, 0.375f, 0.5f, 0.75f};
    // Codes 0 to 4 index the table, so code 3 gives 0.5. Any code of 5 or more gives 1.0.
    return code < 5 ? s_afWeight[code] : 1.0f;
}

ActorAnchor::ActorAnchor(int iAnchor, int iEvent)
    : m_iAnchor(iAnchor), m_Normal(Vector3(0.0f, 0.0f, 1.0f)), m_iEvent(iEvent)
{
}

ActorAnchor::~ActorAnchor()
{
    // The rest of the chain is deleted before this anchor's collision effects.
    DeleteSuccessors();
    delete m_pCollisionEffects;
    // The layers release their materials last first, as the array destroys them.
}

void ActorAnchor::DeleteSuccessors()
{
    // The link is cut before DeleteChain runs, so DeleteChain is given only the successors and
    // this anchor's own destructor does not reach them again.
    ActorAnchor* pRest = m_pNext;
    m_pNext = nullptr;
    DeleteChain(pRest);
}

// ---------------------------------------------------------------------------------------------
// Placement

void ActorAnchor::ResetPlacement()
{
    // Position, normal, velocity, displacement, the skin fields and the collision type are left as
    // they are.
    m_Flags = Flags16(0);
    m_dwStage = 1;
    m_aLayers.Clear();
    m_dwSceneRoot = kNoSceneRoot;
    m_hLink = Handle<BaseObject>();
    m_iBone = 0;
}

void ActorAnchor::TakeLayers(RayCollisionContext& rcc)
{
    const MaterialState& state = rcc.m_HitFace.m_MaterialState;
    // The layer count is clamped to kMaxMaterials. A count of zero or less leaves no layers.
    const int nLayers = state.m_nMatCount < MaterialState::kMaxMaterials ? state.m_nMatCount : MaterialState::kMaxMaterials;
    if (nLayers <= 0 || !m_aLayers.Resize(nLayers))
        return;
    for (int k = 0; k < nLayers; ++k)
        m_aLayers[k].m_hMaterial = state.m_ahMat[k];
    ActorAnchorLayer& base = m_aLayers[0];
    // The base layer starts with full weight only when its material handle is valid.
    base.m_fEffectWeight = base.m_fFrictionWeight = base.m_hMaterial.IsValid() ? 1.0f : 0.0f;
    const f32* pfBary = HitBary(rcc);
    // Each vertex-data column k-1 holds layer k's per-vertex weight. Example: layer 1 with w=0.6
    // and friction leaves the base at 0.4 and layer 1 at 0.6; layer 2 with w=0.5 then gives 0.2,
    // 0.3 and 0.5.
    for (int k = 1; k < nLayers; ++k)
    {
        // Each upper layer covers those below it by its weight at the hit.
        f32 w = 0.0f;
        ContactMaterial material;
        // A material that cannot be read gives w=0, so the lower layers keep their weights.
        const bool bLoaded = ContactMaterial::Read(m_aLayers[k].m_hMaterial, material);
        if (bLoaded)
            for (int v = 0; v < 3; ++v)
                w += pfBary[v] * rcc.m_HitFace.m_aafVertexData[v][k - 1];
        // Only a friction material covers the friction weight of the layers below it.
        const f32 f = bLoaded && material.m_bFriction ? w : 0.0f;
        for (int j = 0; j < k; ++j)
        {
            m_aLayers[j].m_fEffectWeight *= 1.0f - w;
            m_aLayers[j].m_fFrictionWeight *= 1.0f - f;
        }
        m_aLayers[k].m_fEffectWeight = w;
        m_aLayers[k].m_fFrictionWeight = f;
    }
}

void ActorAnchor::Init(RayCollisionContext& rcc)
{
    // The reset clears the flags before TWO_SIDED can be set below.
    ResetPlacement();
    rcc.CalcHitPoint();
    m_Pos.SetWorld(rcc.m_vHitPoint);
    rcc.CalcHitNormal();
    m_Normal.SetWorld(rcc.m_vHitNormal);
    TakeLayers(rcc);
    ContactMaterial base;
    // Only the base layer's material decides TWO_SIDED.
    if (m_aLayers.Count() > 0 && ContactMaterial::Read(m_aLayers[0].m_hMaterial, base) && base.m_bTwoSided)
        m_Flags.SetFlags(TWO_SIDED);
}

void ActorAnchor::LinkToMesh(RayCollisionContext& rcc)
{
    // Relies on m_hLink already being set by the caller; for a link that is not an Entity, the
    // bone is left unchanged.
    const Entity* pEntity = dynamic_cast<const Entity*>(m_hLink.Ptr());
    if (!pEntity)
        return;
    const u32 dwFace0 = rcc.m_HitFace.m_adwFaceID[0];
    const u32 dwFace1 = rcc.m_HitFace.m_adwFaceID[1];
    m_nMeshSet = pEntity->mMeshSet;
    // Face ID packing: face 0 holds the mesh in its top byte, the LOD in the next byte and the
    // first vertex in its low 16 bits; face 1 holds the second and third vertices.
    m_nMesh = u8(dwFace0 >> 24);
    m_nLOD = u8(dwFace0 >> 16);
    const Skeleton* pSkeleton = Skeletons.Valid(pEntity->mSkel) ? &Skeletons[pEntity->mSkel] : nullptr;
    const MeshSet* pSet =
        pSkeleton && m_nMeshSet < pSkeleton->MeshSets.Count() ? &pSkeleton->MeshSets[m_nMeshSet] : nullptr;
    if (!pSet || m_nMesh >= pSet->MeshDescriptors.Count() || m_nLOD >= MeshDescriptor::kLevels)
        return;
    const MeshDescriptor& desc = pSet->MeshDescriptors[m_nMesh];
    // The mesh's own bone is kept unless the skin gives a better one.
    m_iBone = desc.mBone;
    ModelSkin skin;
    // A rigid mesh, or a skin that cannot be read, keeps the mesh bone and no SKIN_POINT flag.
    if (!ModelSkin::Read(desc.ahGeometryModel[m_nLOD], skin) || !skin.m_bDeforms)
        return;
    m_Flags.SetFlags(SKIN_POINT);
    m_anVert[0] = u16(dwFace0);
    m_anVert[1] = u16(dwFace1 >> 16);
    m_anVert[2] = u16(dwFace1);
    const f32* pfBary = HitBary(rcc);
    for (int i = 0; i < 3; ++i)
        m_afBary[i] = pfBary[i];
    // Without a skin stream the point stays a skin point on the mesh bone, and m_anSkinWeight
    // keeps whatever values it held.
    if (!skin.m_pSkinStream)
        return;
    DecodeWeights(skin.m_pSkinStream, skin.m_nSkinStream, m_anVert, m_anSkinWeight);
    // The bone that carries the point: the most weight of the vertices' bones and their parents.
    BoneWeight table[kMaxSkinBones];
    int nEntries = 0;
    for (int i = 0; i < 3; ++i)
    {
        // A vertex beyond the vertex-bone table counts as having no bone.
        const int nBone = m_anVert[i] < skin.m_nVertexBones ? skin.m_pVertexBones[m_anVert[i]] : -1;
        if (nBone < 0 || nBone >= pSkeleton->Bones.Count())
        {
            ErrorDialog("ActorAnchor: a vertex of the model hit has no bone of its skeleton; the mesh's bone is used",
                        __FILE__, __LINE__);
            // Leaves m_iBone at the mesh bone, as the message says; SKIN_POINT stays set.
            return;
        }
        const f32 c = SkinWeightToFloat(m_anSkinWeight[i]);
        // The vertex's bone takes c of its barycentric weight and the parent takes the rest.
        // Example: code 3 (c=0.5) with weight 0.4 gives 0.2 to each.
        AddBoneWeight(table, nEntries, nBone, c * m_afBary[i]);
        AddBoneWeight(table, nEntries, pSkeleton->Bones[nBone].Parent, (1.0f - c) * m_afBary[i]);
    }
    if (nEntries == 0)
    {
        AssertDialog("nBones", __FILE__, __LINE__);
        m_iBone = 0;
        return;
    }
    int iBest = 0;
    // Ties keep the entry that appeared first.
    for (int i = 1; i < nEntries; ++i)
        if (table[i].fWeight > table[iBest].fWeight)
            iBest = i;
    m_iBone = table[iBest].nBone;
}

void ActorAnchor::PassToCarrier()
{
    // Climbs carriers while the linked object's flag variable has the pass bit, up to kMaxCarriers
    // steps. Each step drops the skin point and resets the bone to 0, then takes the
    // InventoryChildLink parent bone when there is a carrier.
    for (int n = 0; m_hLink.IsValid() && n < kMaxCarriers; ++n)
    {
        Flags flags(0);
        if (!m_hLink->HasVar(kVarFlags) || !m_hLink->GetVarFlags(kVarFlags, flags) || !flags.TestFlags(kPassesContacts))
            return;
        m_Flags.ClearFlags(SKIN_POINT);
        m_iBone = 0;
        Handle<ControlledObject> hCarrier =
            m_hLink->mFlags.TestFlags(ControlledObject::HAS_PARENT) ? m_hLink->GetParent() : Handle<ControlledObject>();
        if (hCarrier.IsValid())
        {
            Handle<BaseController> hChild = m_hLink->GetControllerIsA(CLASSOF(InventoryChildLink));
            const int nParentBone = hChild.IsValid() ? static_cast<InventoryChildLink&>(*hChild).ParentBone() : -1;
            if (nParentBone >= 0)
                m_iBone = nParentBone;
        }
        // The link moves up to the carrier; with no carrier the handle is built from a null
        // pointer.
        m_hLink = Handle<BaseObject>(dynamic_cast<BaseObject*>(hCarrier.Ptr()));
    }
}

void ActorAnchor::Init(RayCollisionContext& rcc, Handle<Scene> hScene)
{
    Init(rcc);
    const u32 dwLinkQuery = CollisionContext::OWNER_HANDLE | CollisionContext::FACE_ID;
    // Without both the owner handle and the face ID the anchor stays unlinked, as the reset left
    // it.
    if ((rcc.m_dwFlags & dwLinkQuery) != dwLinkQuery)
        return;
    m_dwSceneRoot = rcc.m_HitFace.m_dwRootID;
    m_hLink = rcc.m_HitFace.m_hObject;
    m_iBone = 0;
    LinkToMesh(rcc);
    PassToCarrier();
    // Static geometry of a moving sub-scene moves with the sub-scene's proxy.
    if (m_hLink.IsNull() && m_dwSceneRoot > kNoSceneRoot && hScene.IsValid())
        if (const SubScene* pSubScene = hScene->GetSubScene(m_dwSceneRoot))
            if (pSubScene->GetProxy().IsValid())
            {
                m_hLink = pSubScene->GetProxy();
                m_iBone = 0;
            }
    // LINKED always mirrors whether the final link is valid.
    if (m_hLink.IsValid())
        m_Flags.SetFlags(LINKED);
    else
        m_Flags.ClearFlags(LINKED);
}

void ActorAnchor::Init(const ActorAnchor& src)
{
    ResetPlacement();
    m_Pos.m_pLink = src.m_Pos.m_pLink;
    m_Pos.m_vLocal = src.m_Pos.m_vLocal;
    m_Pos.m_vWorld = src.m_Pos.m_vWorld;
    m_Normal.m_pLink = src.m_Normal.m_pLink;
    m_Normal.m_vLocal = src.m_Normal.m_vLocal;
    m_Normal.m_vWorld = src.m_Normal.m_vWorld;
    // Only UNSUPPORTED, TWO_SIDED, LINKED and SKIN_POINT carry over. Velocity, displacement, the
    // event, the anchor index and the collision effects are not copied, and the collision type is
    // reset.
    m_Flags = Flags16(u16(src.m_Flags.m_dwFlags & (UNSUPPORTED | TWO_SIDED | kSkinPointFlags)));
    if (&src != this)
        m_aLayers = src.m_aLayers;
    m_iCollisionType = -1;
    m_dwSceneRoot = src.m_dwSceneRoot;
    m_hLink = src.m_hLink;
    m_iBone = src.m_iBone;
    // The skin fields are copied only if the source was a skin point.
    if (m_Flags.TestFlag(SKIN_POINT))
        CopySkinPoint(src);
}

// Places a point without a hit, so it has no layers and no link.
void ActorAnchor::Init(const Vector3& vPos, bool bUnsupported, const Vector3& vNormal, bool bTwoSided)
{
    ResetPlacement();
    m_Pos.SetWorld(vPos);
    if (bUnsupported)
        m_Flags.SetFlags(UNSUPPORTED);
    m_Normal.SetWorld(vNormal);
    if (bTwoSided)
        m_Flags.SetFlags(TWO_SIDED);
}

void ActorAnchor::InitLink(const ActorAnchor& src)
{
    // Only the LINKED and SKIN_POINT bits are replaced; the others are kept.
    m_Flags = Flags16(u16((m_Flags.m_dwFlags & ~kSkinPointFlags) | (src.m_Flags.m_dwFlags & kSkinPointFlags)));
    m_hLink = src.m_hLink;
    m_iBone = src.m_iBone;
    m_dwSceneRoot = src.m_dwSceneRoot;
    CopySkinPoint(src);
}

void ActorAnchor::InitMatNorm(const ActorAnchor& src)
{
    // Takes the source's world normal; this anchor's own normal link is unchanged.
    m_Normal.SetWorld(src.m_Normal.m_vWorld);
    const u16 wSurface = UNSUPPORTED | TWO_SIDED;
    m_Flags = Flags16(u16((m_Flags.m_dwFlags & ~wSurface) | (src.m_Flags.m_dwFlags & wSurface)));
    if (&src != this)
        m_aLayers = src.m_aLayers;
}

void ActorAnchor::CopySkinPoint(const ActorAnchor& src)
{
    m_nMeshSet = src.m_nMeshSet;
    m_nMesh = src.m_nMesh;
    m_nLOD = src.m_nLOD;
    for (int i = 0; i < 3; ++i)
    {
        m_anVert[i] = src.m_anVert[i];
        m_afBary[i] = src.m_afBary[i];
        m_anSkinWeight[i] = src.m_anSkinWeight[i];
    }
}

bool ActorAnchor::CheckMovableMatch(const ActorAnchor& other) const
{
    // Two unlinked anchors match. A linked anchor matches only another linked one with the same
    // object and bone, and only when neither is a skin point.
    const bool bLinked = m_Flags.TestFlag(LINKED);
    if (!bLinked && !other.m_Flags.TestFlag(LINKED))
        return true;
    return bLinked && other.m_Flags.TestFlag(LINKED) && m_hLink == other.m_hLink && m_iBone == other.m_iBone &&
           !m_Flags.TestFlag(SKIN_POINT) && !other.m_Flags.TestFlag(SKIN_POINT);
}

void ActorAnchor::PrepareIAR(InventoryAttachRequester& iar) const
{
    // The bone is always given. The surface fields are filled only for skin points; otherwise they
    // are left as they were.
    iar.m_nBone = m_iBone;
    if (!m_Flags.TestFlag(SKIN_POINT))
        return;
    iar.m_bSurface = true;
    iar.m_nMeshSet = m_nMeshSet;
    iar.m_nMesh = m_nMesh;
    iar.m_nLOD = m_nLOD;
    for (int i = 0; i < 3; ++i)
    {
        iar.m_anVertex[i] = m_anVert[i];
        iar.m_afBary[i] = m_afBary[i];
        iar.m_anSkinWeight[i] = m_anSkinWeight[i];
    }
}

// ---------------------------------------------------------------------------------------------
// Following links

void ActorAnchor::UpdateLinkTransform(Matrix3* pLink, bool bToWorld)
{
    for (ActorAnchor* a = this; a; a = a->m_pNext)
    {
        const Vector3 old = a->m_Pos.m_vWorld;
        a->m_Pos.SetTransform(pLink, bToWorld);
        a->m_Normal.SetTransform(pLink, bToWorld);
        // Movement caused by the link accumulates until CalcVelocity clears it.
        a->m_vDisplacement += a->m_Pos.m_vWorld - old;
    }
}

void ActorAnchor::CalcVelocity(f32 fDT)
{
    for (ActorAnchor* a = this; a; a = a->m_pNext)
    {
        // When fDT is zero or negative the velocity is kept, but the displacement is still
        // cleared.
        if (fDT > 0.0f)
        {
            const Vector3 measured = a->m_vDisplacement / fDT;
            const Vector3& old = a->m_vVelocity;
            const bool bMoving = std::fabs(old.x) + std::fabs(old.y) + std::fabs(old.z) > 0.0f;
            // Example: an old velocity (2,0,0) and a measured (4,0,0) give (3,0,0); from rest the
            // measured value is taken as is.
            a->m_vVelocity = bMoving ? measured * 0.5f + old * 0.5f : measured;
        }
        a->m_vDisplacement = Vector3::Zero;
    }
}

void ActorAnchor::SerializeFields(Archive& ar)
{
    ar.Serialize(m_iAnchor);
    ar.Serialize(m_dwStage);
    m_Flags.Serialize(ar);
    m_Pos.Serialize(ar);
    m_Normal.Serialize(ar);
    m_vVelocity.Serialize(ar);
    m_vDisplacement.Serialize(ar);
    ar.Serialize(m_iEvent);
    u32 nLayers = u32(m_aLayers.Count());
    ar.Serialize(nLayers);
    if (ar.IsLoading())
    {
        // Layers take no bytes of their own, but a count is never believed beyond the chunk.
        m_aLayers.Clear();
        if (!ar.CheckCount(nLayers, 1) || !m_aLayers.Resize(int(nLayers)))
            return ar.Fail();
    }
    ar.Serialize(m_iCollisionType);
    // The collision effects go through their own presence-aware pointer serialization.
    CollisionEffects::SerializePtr(m_pCollisionEffects, ar);
    ar.Serialize(m_dwSceneRoot);
    m_hLink.Serialize(ar);
    ar.Serialize(m_iBone);
    ar.Serialize(m_nMeshSet);
    ar.Serialize(m_nMesh);
    ar.Serialize(m_nLOD);
    // The skin fields are written whether or not the anchor is a skin point.
    for (int i = 0; i < 3; ++i)
    {
        ar.Serialize(m_anVert[i]);
        ar.Serialize(m_afBary[i]);
        ar.Serialize(m_anSkinWeight[i]);
    }
}

void ActorAnchor::Serialize(Archive& ar)
{
    // The next record follows each one: a loop, however long the chain.
    for (ActorAnchor* a = this; a && !ar.IsFailed(); a = a->m_pNext)
    {
        a->SerializeFields(ar);
        u8 bNext = a->m_pNext != nullptr;
        ar.Serialize(bNext);
        if (ar.IsLoading())
        {
            // On load the old successors are dropped. A new one is made only when the byte says
            // another record follows, and the loop then reads into it.
            a->DeleteSuccessors();
            if (bNext && !ar.IsFailed())
                a->m_pNext = new ActorAnchor(-1, -1);
        }
    }
}

void ActorAnchor::SerializePtr(ActorAnchor*& pAnchor, Archive& ar)
{
    u8 bPresent = pAnchor != nullptr;
    ar.Serialize(bPresent);
    if (ar.IsLoading())
    {
        // On load the existing anchor and its chain are deleted before the replacement is made.
        delete pAnchor;
        pAnchor = bPresent && !ar.IsFailed() ? new ActorAnchor(-1, -1) : nullptr;
    }
    if (!pAnchor)
        return;
    pAnchor->Serialize(ar);
    if (ar.IsLoading() && ar.IsFailed())
    {
        // After a failed load the partly read chain goes to DeleteOnceHandlesBound, and the
        // caller's pointer is cleared.
        DeleteOnceHandlesBound(ar, pAnchor);
        pAnchor = nullptr;
    }
}

// Damage dealt by an entity's animation: the events' windows, the strike boxes asked of the
// scene, the victims' bone groups, the factors and caps, and the contact effects.

#include <algorithm>

#include "Common/anim/Skeleton.h"
#include "Common/anim/SkeletonBounds.h"
#include "Common/effects/CollisionEffects.h"
#include "Common/effects/ContainContext.h"
#include "Common/effects/MaterialEffect.h"
#include "Common/object/Inventory.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"
#include "Common/render/Material.h"
#include "Common/scene/Damage.h"
#include "Common/scene/Entity.h"
#include "Common/geometry/GeometryModel.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SceneGraph.h"

namespace
{
// Object variables the damage reads and writes.
enum : int
{
    kVarHealth = 0,
    kVarMaxHealth = 18,
    kVarAttackFactor = 23,
    kVarReceivedFactor = 24,
};
constexpr f32 kDefaultMaxHealth = 100.0f;
// What a strike asks of the scene: each face's materials, owner and identity.
constexpr u32 kStrikeQueryFlags =
    CollisionContext::FACE_MATERIALS | CollisionContext::OWNER_HANDLE | CollisionContext::FACE_ID;
constexpr u32 kStrikeRejected = 0x20;
// The mark of a face whose victim has been dealt with (a bit the face kinds leave free).
constexpr u32 kFaceProcessed = 0x80;
// Sent at once to a damaged actor (its AI senses the blow): the attacker and the damage.
constexpr u32 kMsgDamaged = 0x12000A;
constexpr int kGroupBits = 32;

const Skeleton* SkeletonOf(const Entity& e)
{
    return Skeletons.Valid(e.mSkel) ? &Skeletons[e.mSkel] : nullptr;
}

bool IsEntity(const BaseObject* p)
{
    return p && p->IsA(CLASSOF(Entity));
}

Entity* AsEntity(const Handle<ControlledObject>& h)
{
    BaseObject* p = dynamic_cast<BaseObject*>(h.Ptr());
    return IsEntity(p) ? static_cast<Entity*>(p) : nullptr;
}

f32 VarOr(ControlledObject& o, int id, f32 fDefault)
{
    f32 f = fDefault;
    return o.GetVarFloat(id, f) ? f : fDefault;
}

bool InTable(int i, int n)
{
    return i >= 0 && i < n;
}

// The effect class (negative for none) of the entity's bone group in its material-effect set;
// false when the skeleton, the group, the set or the group's slot is missing.
bool GroupEffectClass(const Entity& e, int nGroup, s32& nClass)
{
    const Skeleton* s = SkeletonOf(e);
    if (!s || !InTable(nGroup, s->m_aBoneGroup.Count()) ||
        !InTable(e.m_iMaterialEffectSet, s->m_aMaterialEffectSet.Count()))
        return false;
    const MaterialEffectSet& set = s->m_aMaterialEffectSet[e.m_iMaterialEffectSet];
    const int nSlot = s->m_aBoneGroup[nGroup].m_MaterialEffect;
    if (!InTable(nSlot, set.m_aEffect.Count()))
        return false;
    nClass = set.m_aEffect[nSlot];
    return true;
}

const DamageSet* DamageSetOf(const Entity& e)
{
    const Skeleton* s = SkeletonOf(e);
    return s && InTable(e.m_nDamageSet, s->m_aDamageSet.Count()) ? &s->m_aDamageSet[e.m_nDamageSet] : nullptr;
}

// The point, moved to the closest point of the box when it lies outside.
Vector3 IntoBox(const OrientedBoundingBox& box, const Vector3& p)
{
    if (box.Intersect(p))
        return p;
    Vector3 local = box.m.VectorTransformByOrthogonalInverse(p);
    for (int k = 0; k < 3; ++k)
        local[k] = std::clamp(local[k], -box.size[k], box.size[k]);
    return box.m.TransformPoint(local);
}

Vector3 CornerSum(const CollisionFace& face)
{
    return face.m_aVertex[0] + face.m_aVertex[1] + face.m_aVertex[2];
}

// The bone a mirrored animation moves in place of the bone; -1 outside the table.
int Mirrored(const Skeleton& s, int nBone)
{
    return InTable(nBone, s.Bones.Count()) ? s.Bones[nBone].MirrorBone : -1;
}

// The victim's bone groups that a face of its mesh touches: the group of each corner's bone
// (from the model's bone per vertex, else the descriptor's bone). Groups and bones outside their
// tables, and groups past the 32 a mask holds, add nothing.
u32 FaceGroups(const Entity& victim, const CollisionFace& face)
{
    const Skeleton* s = SkeletonOf(victim);
    int nDesc = 0;
    const MeshDescriptor* pDesc = victim.MeshDescriptors(nDesc);
    const u32 dwIndex = face.m_adwFaceID[0] >> 24;
    const u32 dwLevel = (face.m_adwFaceID[0] >> 16) & 0xFF;
    if (!s || !pDesc || dwIndex >= u32(nDesc) || dwLevel >= u32(MeshDescriptor::kLevels))
        return 0;
    const MeshDescriptor& desc = pDesc[dwIndex];
    const GeometryModel* pModel = GeometryModel::Lock(desc.ahGeometryModel[dwLevel]);
    if (!pModel)
        return 0;
    const u32 adwCorner[3] = {face.m_adwFaceID[0] & 0xFFFF, face.m_adwFaceID[1] >> 16, face.m_adwFaceID[1] & 0xFFFF};
    const OneAllocArray<u8>& anVertexBone = pModel->m_anVertexBone;
    u32 dwGroups = 0;
    for (const u32 dwCorner : adwCorner)
    {
        int nBone = desc.mBone;
        if (anVertexBone.Count() > 0)
            nBone = dwCorner < u32(anVertexBone.Count()) ? anVertexBone[int(dwCorner)] : -1;
        const int nGroup = InTable(nBone, s->Bones.Count()) ? s->Bones[nBone].nGroup : -1;
        if (InTable(nGroup, kGroupBits))
            dwGroups |= 1u << nGroup;
    }
    return dwGroups;
}

// The recoil of a strike that meets other things before or between its victims: offered to an
// attacking actor at each such face until one is taken; from then on the faces' corners make
// the contact point.
struct Recoil
{
    Entity& m_Attacker;
    bool m_bActor;
    int m_nFace = -1; // the face at which the recoil was taken
    Vector3 m_vSum = Vector3::Zero;
    int m_nCount = 0;

    void Offer(const ContainContext& ctx, int i)
    {
        const CollisionFace& face = ctx.m_aFaces[i];
        if (m_nFace < 0 && m_bActor && m_Attacker.GenerateInterruptionRecoil(face.m_hObject, false))
            m_nFace = i;
        if (m_nFace < 0)
            return;
        m_vSum = m_vSum + CornerSum(face);
        m_nCount += 3;
    }
};

// Damage of an event struck with a bone group of the entity's own: the group of the parent bone
// of the event's group (its mirror bone in a mirrored animation).
Damage* AddOwnDamage(Entity& e, const DamageEvent& ev, s16 nAnim, int nEvent)
{
    const Skeleton& s = Skeletons[e.mSkel];
    if (!InTable(ev.m_nBoneGroup, s.m_aBoneGroup.Count()))
        return nullptr;
    int nBone = s.m_aBoneGroup[ev.m_nBoneGroup].m_nParentBone;
    if (e.mMajorAnim.mFlags.TestFlags(AnimContext::Mirrored))
        nBone = Mirrored(s, nBone);
    if (!InTable(nBone, s.Bones.Count()) || !InTable(s.Bones[nBone].nGroup, s.m_aBoneGroup.Count()))
        return nullptr;
    return e.AddDamage(nAnim, nEvent, s.Bones[nBone].nGroup, Handle<ControlledObject>());
}

// Damage of an event struck by a held entity: every carried entity of the event's skeleton that
// hangs from the event's bone (its mirror in a mirrored animation) gets a record; the last one
// made runs.
Damage* AddHeldDamage(Entity& e, const DamageEvent& ev, s16 nAnim, int nEvent)
{
    if (!e.mFlags.TestFlags(ControlledObject::HAS_CHILDREN) ||
        !InTable(ev.m_nBoneGroup, Skeletons[ev.m_nSkeleton].m_aBoneGroup.Count()))
        return nullptr;
    int nBone = ev.m_nBone;
    if (e.mMajorAnim.mFlags.TestFlags(AnimContext::Mirrored))
        nBone = Mirrored(Skeletons[e.mSkel], nBone);
    Damage* pLast = nullptr;
    for (BaseController* c = e.mControllers.Ptr(); c; c = c->m_hNext.Ptr())
    {
        if (!c->IsA(CLASSOF(InventoryParentLink)))
            continue;
        const Handle<ControlledObject> hChild = static_cast<InventoryParentLink*>(c)->GetChild();
        const Entity* pChild = AsEntity(hChild);
        if (!pChild || pChild->mSkel != ev.m_nSkeleton)
            continue;
        const Handle<BaseController> hLink = hChild->GetControllerIsA(CLASSOF(InventoryChildLink));
        if (hLink.IsValid() && static_cast<InventoryChildLink*>(hLink.Ptr())->ParentBone() == nBone)
            pLast = e.AddDamage(nAnim, nEvent, ev.m_nBoneGroup, hChild);
    }
    return pLast;
}

Damage* FindDamage(Damage* p, s16 nAnim, int nEvent)
{
    while (p && (p->m_nAnim != nAnim || p->m_nEvent != nEvent))
        p = p->m_pNext;
    return p;
}

// Frees the records of the list for which drop is true, keeping the order of the rest.
template <class Record, class Drop>
void FreeRecords(Record*& pHead, Drop drop)
{
    for (Record** pp = &pHead; *pp;)
    {
        Record* p = *pp;
        if (!drop(*p))
        {
            pp = &p->m_pNext;
            continue;
        }
        *pp = p->m_pNext;
        delete p;
    }
}

// The event of the record, when its event still names a damage event of the major animation
// (the records of other animations are dropped each frame).
const DamageEvent* EventOf(const Entity& e, const Damage& d)
{
    const Animation* pAnim = d.m_nAnim == e.mMajorAnim.mAnim ? e.MajorAnimation() : nullptr;
    if (!pAnim || !InTable(d.m_nEvent, pAnim->m_apEvent.Count()))
        return nullptr;
    return dynamic_cast<const DamageEvent*>(pAnim->m_apEvent[d.m_nEvent]);
}

Scene* SceneOf(const Handle<SceneBase>& h)
{
    return h.IsValid() && h->IsA(CLASSOF(Scene)) ? static_cast<Scene*>(h.Ptr()) : nullptr;
}

// The weighted layers of the face's materials: layer 0 covers what the layers above it leave,
// each higher layer its corners' mean weight. A missing material gives a layer of weight 0 (of
// effect class 0) that scales nothing.
void FaceLayers(const CollisionFace& face, MaterialEffectContext& ctx)
{
    const MaterialState& state = face.m_MaterialState;
    ctx.m_nLayers = std::min<int>(state.m_nMatCount, MaterialEffectContext::kMaxLayers);
    for (int i = 0; i < ctx.m_nLayers; ++i)
    {
        MaterialEffectLayer& layer = ctx.m_aLayers[i];
        layer = MaterialEffectLayer{};
        const ResourceHandle hMat = state.GetMaterial(i);
        const Resource* pRes = hMat.IsValid() ? hMat->Lock() : nullptr;
        if (!pRes || !pRes->IsA(CLASSOF(Material)))
            continue;
        layer.m_nEffectClass = static_cast<const Material*>(pRes)->m_iEffectClass;
        if (i == 0)
        {
            layer.m_fWeight = 1.0f;
            continue;
        }
        const f32 w =
            (face.m_aafVertexData[0][i - 1] + face.m_aafVertexData[1][i - 1] + face.m_aafVertexData[2][i - 1]) / 3.0f;
        for (int j = 0; j < i; ++j)
            ctx.m_aLayers[j].m_fWeight *= 1.0f - w;
        layer.m_fWeight = w;
    }
}

// The material-effects table, when it is loaded.
MaterialEffect* LoadedTable()
{
    const ResourceHandle h = MaterialEffect::Get();
    Resource* p = h.IsValid() ? h->Lock() : nullptr;
    return p && p->IsA(CLASSOF(MaterialEffect)) ? static_cast<MaterialEffect*>(p) : nullptr;
}

// The bounds list of a model as the in-memory models hold it: the one box, in the space of the
// model's bone.
bool ModelBoneBounds(const ResourceHandle& hModel, int nBone, AxisAlignedBoundingBox& box)
{
    const GeometryModel* pModel = GeometryModel::Lock(hModel);
    if (!pModel || pModel->m_nBone != nBone)
        return false;
    box = pModel->m_Bounds;
    return true;
}

struct Installer
{
    Installer() { GeometryBoundsLookup::Install(ModelBoneBounds); }
};
const Installer s_Installer;
}

// ---- Records ----

Damage::Damage(s16 nAnim, s16 nEvent, s16 nBoneGroup, Handle<ControlledObject> hSource)
    : m_hSource(hSource), m_nAnim(nAnim), m_nEvent(nEvent), m_nBoneGroup(nBoneGroup)
{
}

Damage::~Damage()
{
    delete m_pEffects;
}

bool NoEntityChildrenCB(Handle<BaseObject> hObject, void* pData)
{
    const BaseObject* pAttacker = static_cast<const Handle<BaseObject>*>(pData)->Ptr();
    for (Handle<ControlledObject> h = hObject; h.IsValid(); h = h->GetParent())
        if (h.Ptr() == static_cast<const ControlledObject*>(pAttacker))
            return false;
    return true;
}

DamageID* Entity::AddFindDamageID(short nAnim, int nStrike)
{
    for (DamageID* p = m_pDamageID; p; p = p->m_pNext)
        if (p->m_nAnim == nAnim && p->m_nStrike == u8(nStrike))
            return p;
    DamageID* p = new DamageID(nAnim, u8(nStrike));
    p->m_pNext = m_pDamageID;
    m_pDamageID = p;
    return p;
}

Damage* Entity::AddDamage(short nAnim, int nEvent, int nBoneGroup, Handle<ControlledObject> hSource)
{
    Damage* p = new Damage(nAnim, s16(nEvent), s16(nBoneGroup), hSource);
    p->m_pNext = m_pDamage;
    m_pDamage = p;
    return p;
}

void Entity::ValidateDamage(short nAnim)
{
    FreeRecords(m_pDamage, [nAnim](const Damage& d) { return d.m_nAnim != nAnim; });
    FreeRecords(m_pDamageID, [nAnim](const DamageID& d) { return d.m_nAnim != nAnim; });
}

void Entity::RemoveAllDamage(bool bIDs)
{
    if (bIDs)
        FreeRecords(m_pDamageID, [](const DamageID&) { return true; });
    FreeRecords(m_pDamage, [](const Damage&) { return true; });
}

// ---- The strikes ----

void Entity::ProcessDamageEvents()
{
    const Animation* pAnim = mMajorAnim.mAnim >= 0 && GetScene().IsValid() ? MajorAnimation() : nullptr;
    if (!pAnim)
    {
        RemoveAllDamage(true);
        return;
    }
    const s16 nAnim = mMajorAnim.mAnim;
    ValidateDamage(nAnim);
    const f32 t = mMajorAnim.mTime;
    bool bActive = false;
    for (int i = 0; i < pAnim->m_apEvent.Count(); ++i)
    {
        const Event* pEvent = pAnim->m_apEvent[i];
        if (t <= pEvent->m_fTime)
            break;
        if (pEvent->ClassID() != EventClassID::kDamage)
            continue;
        const DamageEvent& ev = static_cast<const DamageEvent&>(*pEvent);
        if (ev.m_fEndTime < t)
            continue;
        bActive = true;
        DamageID* pID = AddFindDamageID(nAnim, ev.m_nExtra);
        const bool bHeld = Skeletons.Valid(ev.m_nSkeleton);
        Damage* pDamage = FindDamage(m_pDamage, nAnim, i);
        if (!pDamage)
            pDamage = bHeld ? AddHeldDamage(*this, ev, nAnim, i) : AddOwnDamage(*this, ev, nAnim, i);
        if (pDamage)
            RunDamage(pID, pDamage, bHeld);
    }
    if (!bActive)
        RemoveAllDamage(false);
}

bool Entity::GetBoneGroupBounds(int nGroup, OrientedBoundingBox& box)
{
    const Skeleton* s = SkeletonOf(*this);
    if (!s || !InTable(nGroup, s->m_aBoneGroup.Count()) || mMeshSet >= s->MeshSets.Count())
        return false;
    const Matrix3* pMatrices = Matrices();
    const int nBones = std::min(s->Bones.Count(), MatrixCount());
    const int p = s->m_aBoneGroup[nGroup].m_nParentBone;
    if (!pMatrices || !InTable(p, nBones))
        return false;
    const MeshSet& set = s->MeshSets[mMeshSet];
    // Bones without bounds add nothing; a group none of whose bones has bounds has no box.
    AxisAlignedBoundingBox a = EmptyBox();
    AxisAlignedBoundingBox bone;
    if (s->FindGeometryBounds(set, m_iMeshLOD, p, bone))
        a.Add(bone);
    Matrix3 toParent;
    toParent.InvertOrthogonal(pMatrices[p]);
    for (int j = p + 1; j < nBones; ++j)
    {
        if (s->Bones[j].nGroup != nGroup || !s->FindGeometryBounds(set, m_iMeshLOD, j, bone))
            continue;
        Matrix3 m = toParent;
        m.Multiply(pMatrices[j]);
        a.Add(bone, &m);
    }
    if (a.m_vecMin.x > a.m_vecMax.x)
        return false;
    const Vector3 half = (a.m_vecMax - a.m_vecMin) * 0.5f;
    box.m = pMatrices[p];
    box.m.Translate(a.m_vecMin + half);
    box.size = half;
    return true;
}

void Entity::RunDamage(DamageID* pID, Damage* pDamage, bool bHeldSource)
{
    const DamageEvent* pEvent = EventOf(*this, *pDamage);
    Entity* pStriker = bHeldSource ? AsEntity(pDamage->m_hSource) : this;
    Scene* pScene = SceneOf(GetScene());
    OrientedBoundingBox box;
    if (!pEvent || !pStriker || !pScene || !pStriker->GetBoneGroupBounds(pDamage->m_nBoneGroup, box))
        return;
    const Handle<Entity> hStriker(pStriker);
    const Handle<Entity> hHeld = bHeldSource ? hStriker : Handle<Entity>();
    Handle<BaseObject> hSelf(this);

    ContainContext ctx;
    ctx.Reset();
    ctx.m_dwFlags = kStrikeQueryFlags;
    ctx.m_dwRejected |= kStrikeRejected;
    ctx.m_pfnCallback = NoEntityChildrenCB;
    ctx.m_pCallbackData = &hSelf;
    if (pDamage->m_Flags.TestFlags(Damage::PREV_BOX_VALID))
        ctx.m_Box.Set(box, pDamage->m_PrevBox);
    else
        ctx.m_Box = box;
    pDamage->m_PrevBox = box;
    pDamage->m_Flags.SetFlags(Damage::PREV_BOX_VALID);
    pScene->Contain(ctx, hSelf);

    // Things met before the first victim.
    Recoil recoil{*this, IsActor()};
    const int nFaces = ctx.m_aFaces.Count();
    int nFirst = 0;
    while (nFirst < nFaces && !IsEntity(ctx.m_aFaces[nFirst].m_hObject.Ptr()))
        recoil.Offer(ctx, nFirst++);
    // One pass per victim, from its first face: its faces make its groups and contact point; the
    // first face of another entity starts the next pass; faces of no object count for the recoil.
    while (nFirst < nFaces)
    {
        const Handle<BaseObject> hVictim = ctx.m_aFaces[nFirst].m_hObject;
        Vector3 vSum = Vector3::Zero;
        int nCount = 0;
        u32 dwGroups = 0;
        int nNext = nFaces;
        for (int i = nFirst; i < nFaces; ++i)
        {
            CollisionFace& face = ctx.m_aFaces[i];
            if (face.m_nKind & kFaceProcessed)
                continue;
            if (face.m_hObject == hVictim)
            {
                dwGroups |= FaceGroups(*static_cast<Entity*>(hVictim.Ptr()), face);
                face.m_nKind |= kFaceProcessed;
                vSum = vSum + CornerSum(face);
                nCount += 3;
            }
            else if (IsEntity(face.m_hObject.Ptr()))
            {
                if (nNext == nFaces)
                    nNext = i;
            }
            else if (!face.m_hObject.IsValid())
                recoil.Offer(ctx, i);
        }
        if (dwGroups)
        {
            Handle<Entity> hVictimEntity;
            hVictimEntity = hVictim;
            CauseDamage(ctx, pID, pDamage, pEvent, hHeld, hVictimEntity, dwGroups, vSum * (1.0f / f32(nCount)));
        }
        nFirst = nNext;
    }

    s32 nEffect = -1;
    if (recoil.m_nFace < 0 || !GroupEffectClass(*pStriker, pDamage->m_nBoneGroup, nEffect) || nEffect < 0)
        return;
    const Vector3 point = IntoBox(ctx.m_Box, recoil.m_vSum * (1.0f / f32(recoil.m_nCount)));
    const Vector3 x = ctx.m_Box.m.GetColumn(0);
    const s16 nBone = Skeletons[pStriker->mSkel].m_aBoneGroup[pDamage->m_nBoneGroup].m_nParentBone;
    DamageEffect(pDamage, s32(pEvent->m_dwValue1), nEffect, -1, point, x, x, nBone, &ctx.m_aFaces[recoil.m_nFace]);
}

void Entity::CauseDamage(const ContainContext& ctx, DamageID* pID, Damage* pDamage, const DamageEvent* pEvent,
                         Handle<Entity> hHeld, Handle<Entity> hVictim, u32 dwGroups, const Vector3& point)
{
    const u32 dwNew = dwGroups & ~pDamage->m_dwHitGroups;
    if (!dwNew || !hVictim.IsValid())
        return;
    pDamage->m_dwHitGroups |= dwNew;
    Entity& victim = *hVictim;

    f32 fAmount = pEvent->m_fAmount * VarOr(*this, kVarAttackFactor, 1.0f) * VarOr(victim, kVarReceivedFactor, 1.0f);
    if (hHeld.IsValid())
        fAmount *= VarOr(*hHeld, kVarAttackFactor, 1.0f);
    const Entity& source = hHeld.IsValid() ? *hHeld : *this;
    s32 nEffect = -1;
    const Skeleton* pSourceSkel = SkeletonOf(source);
    if (pSourceSkel && InTable(pDamage->m_nBoneGroup, pSourceSkel->m_aBoneGroup.Count()))
    {
        const DamageSet* pSet = DamageSetOf(source);
        if (pSet && InTable(pDamage->m_nBoneGroup, pSet->m_aGroupDamage.Count()))
            fAmount *= pSet->m_aGroupDamage[pDamage->m_nBoneGroup].m_fOut;
        GroupEffectClass(source, pDamage->m_nBoneGroup, nEffect);
    }
    if (fAmount <= 0.0f)
        return;

    // Each group's share by its factor; what the strike dealt before is taken off, so the strike
    // deals at most its largest share whatever the groups, events and victims.
    const DamageSet* pVictimSet = DamageSetOf(victim);
    const Skeleton* pVictimSkel = SkeletonOf(victim);
    const bool bVictimEffects =
        pVictimSkel && InTable(victim.m_iMaterialEffectSet, pVictimSkel->m_aMaterialEffectSet.Count());
    f32 fTotal = 0.0f;
    u32 dwEffectGroups = 0;
    for (int k = 0; k < (pVictimSet ? kGroupBits : 1); ++k)
    {
        f32 fFactor = 1.0f;
        if (pVictimSet)
        {
            if (!(dwNew & (1u << k)) || k >= pVictimSet->m_aGroupDamage.Count())
                continue;
            fFactor = pVictimSet->m_aGroupDamage[k].m_fIn;
        }
        const f32 g = fAmount * fFactor - pID->m_fDealt;
        if (g <= 0.0f)
            continue;
        pID->m_fDealt += g;
        fTotal += g;
        if (nEffect >= 0 && bVictimEffects && k < pVictimSkel->m_aBoneGroup.Count())
            dwEffectGroups |= 1u << k;
    }

    bool bReduced = false;
    if (fTotal > 0.0f)
    {
        const bool bActors = IsActor() && victim.IsActor();
        const Handle<Entity> hSelf(this);
        const Flags16 sides = pDamage->m_Flags.TestFlags(Damage::MIRROR_SIDES) ? DamageEvent::MirrorFlags(pEvent->m_SideFlags)
                                                                                : pEvent->m_SideFlags;
        const u8 nKind = u8(pEvent->m_dwValue1 & 0xFF);
        auto offer = [&](bool bFatal) {
            if (victim.GenerateInterruptionDamage(hSelf, hHeld, fTotal, sides, dwNew, nKind,
                                                  pID->m_Flags.TestFlags(DamageID::TAKEN), bFatal, pID->m_fScale))
                pID->m_Flags.SetFlags(DamageID::TAKEN);
        };
        if (bActors)
        {
            offer(false);
            GenerateInterruptionRecoil(hVictim, pID->m_fScale < 1.0f);
            VarArray* pParam = new VarArray;
            if (pParam->m_apVars.Resize(2))
            {
                VarGUID* pGuid = new VarGUID;
                pGuid->m_GUID = m_GUID;
                pGuid->m_hBT = Handle<BaseTarget>(this);
                pParam->m_apVars[0] = pGuid;
                pParam->m_apVars[1] = new VarFloat(fTotal * pID->m_fScale);
            }
            victim.MessageSend(Handle<ControlledObject>(this), kMsgDamaged, pParam, true);
        }
        const f32 fApplied = fTotal * pID->m_fScale;
        bReduced = pID->m_fScale < 1.0f;
        f32 fHealth = 0.0f;
        if (fApplied > 0.0f && victim.GetVarFloat(kVarHealth, fHealth))
            victim.SetVarFloat(kVarHealth, std::max(0.0f, std::min(fHealth - fApplied,
                                                                    VarOr(victim, kVarMaxHealth, kDefaultMaxHealth))));
        if (bActors && victim.GetVarFloat(kVarHealth, fHealth) && fHealth <= 0.0f)
            offer(true);
    }

    if (!dwEffectGroups || nEffect < 0)
        return;
    const Vector3 at = IntoBox(ctx.m_Box, point);
    const Vector3 x = ctx.m_Box.m.GetColumn(0);
    const s32 nKind = s32(bReduced ? pEvent->m_dwValue2 : pEvent->m_dwValue1);
    for (int k = 0; k < kGroupBits; ++k)
    {
        s32 nTarget = -1;
        if ((dwEffectGroups & (1u << k)) && GroupEffectClass(victim, k, nTarget))
            victim.DamageEffect(pDamage, nKind, nEffect, nTarget, at, x, x, pVictimSkel->m_aBoneGroup[k].m_nParentBone,
                                nullptr);
    }
}

void Entity::DamageEffect(Damage* pDamage, int nKind, int nSource, int nTarget, const Vector3& point,
                          const Vector3& dir, const Vector3& ref, short nBone, const CollisionFace* pFace)
{
    if (nSource < 0 || (nTarget < 0 && !pFace))
        return;
    MaterialEffectContext ctx;
    if (nTarget >= 0)
    {
        ctx.m_aLayers[0] = MaterialEffectLayer{u16(nTarget), 1.0f};
        ctx.m_nLayers = 1;
    }
    else
        FaceLayers(*pFace, ctx);
    ctx.m_nKind = nKind;
    ctx.m_hObject = Handle<BaseObject>(this);
    ctx.m_hScene = GetScene();
    ctx.m_dwRootID = u32(SceneRootID());
    ctx.m_vPosition = point;
    ctx.m_qOrientation.FromVectorVector(Vector3::AxisZ, dir);
    ctx.m_fAngle = dir.AngleWithUnit(ref);
    ctx.m_nFirstEffectClass = nSource;
    ctx.m_nBone = nBone;
    // The running state is handed over; without the table the effects end.
    CollisionEffects* pRunning = pDamage->m_pEffects;
    pDamage->m_pEffects = nullptr;
    if (MaterialEffect* pTable = LoadedTable())
        pDamage->m_pEffects = pTable->RunCollision(ctx, pRunning);
    else
        delete pRunning;
}

// ---- Interruptions ----

bool Entity::GenerateInterruptionDamage(Handle<Entity>, Handle<Entity>, f32, Flags16, u32, u8, bool, bool, f32&)
{
    return false;
}

bool Entity::GenerateInterruptionRecoil(Handle<BaseObject>, bool)
{
    return false;
}

bool Entity::IsActor() const
{
    const Class* pActor = Class::Find(CLASS_ACTOR);
    return pActor && IsA(pActor);
}

#pragma once
// ActorAnchor: one contact of an actor with the world: where one of its skeleton's anchor points
// (a foot, a hand) touches a surface or an object, the surface normal and material layers, the
// object the contact rides on (its bone, or the skinned-surface point of its mesh), the contact's
// velocity and the collision effects started there. An actor keeps three (previous, active, next);
// actions hold the anchor their transition leads to. Anchors may be chained: every operation that
// walks (link transforms, velocity, records, destruction) walks the whole chain.
//
// An anchor is placed from a ray hit (its surface's material layers share the contact's effects
// and friction; on a moving object or a deforming mesh it links to the object and the bone or
// skinned-surface point under it), from another anchor, or at a bare point.

#include "Common/actor/Tuple.h"
#include "Common/base/Array.h"
#include "Common/base/Flags.h"
#include "Common/object/BaseObject.h"
#include "Common/resource/Resource.h"

class Archive;
class CollisionEffects;
class RayCollisionContext;
class Scene;
struct InventoryAttachRequester;

// One material layer of a contact: its share in the contact's effects and in its friction.
struct ActorAnchorLayer
{
    ResourceHandle m_hMaterial;
    f32 m_fEffectWeight = 0.0f;
    f32 m_fFrictionWeight = 0.0f;
};

class ActorAnchor
{
public:
    enum : u16
    {
        UNSUPPORTED = 0x0001,     // placed with no surface beneath it
        TWO_SIDED = 0x0002,       // direction tests may use the reversed normal
        LEAN_SLIP = 0x0004,       // built by the lean-slip component
        SLIDE = 0x0008,           // built by the slide blend
        EFFECT_CREATED = 0x0010,  // the contact's material effect has been started
        INTERMEDIATE = 0x0020,    // the actor returns to it after the next segment
        HAND_OVER_EFFECTS = 0x0080, // the next contact's effect takes over the running ones
        END_EFFECTS = 0x0100,     // the running effects go when the current action ends
        LINKED = 0x0200,          // follows a moving object (m_hLink)
        SKIN_POINT = 0x0400,      // on a deforming surface: the skin point is valid
    };
    static constexpr u32 kNoSceneRoot = 0xFFFF;

    // At the world origin with an upward normal, unlinked, no layers, no effects, no successor.
    ActorAnchor(int iAnchor, int iEvent);
    // Deletes the chain after it, the running effects, the link and the layers.
    ~ActorAnchor();
    ActorAnchor(const ActorAnchor&) = delete;
    ActorAnchor& operator=(const ActorAnchor&) = delete;

    // The query flags a ray must carry for a hit an anchor links to: the hit point and normal,
    // the layers' materials and weights, the hit object, the face and the scene root.
    static constexpr u32 kLinkQueryFlags = 0x1C018;

    // Placement at a ray hit (the query must have hit): flags cleared but for two-sided (the base
    // material's flag 0x40), stage 1, unlinked; the hit point and normal; one layer per material
    // of the hit face, the base one weighing 1 (0 without a material), each further loaded one
    // covering those below by its blend weight at the hit (its friction weight only when the
    // material takes part in friction). Anchor, event, collision type, effects, chain and
    // velocity stay.
    void Init(RayCollisionContext& rcc);
    // The same, then, when the query recorded the hit object and face (flags 0x4000 and 0x8000),
    // linked: to the entity hit (on a deforming mesh to its skinned-surface point and the bone
    // weighing most under it, else to the mesh's bone), passed on to the carrier of an object
    // whose variable 20 has 0x10, or to the proxy of a moving sub-scene's static geometry.
    void Init(RayCollisionContext& rcc, Handle<Scene> hScene);
    // A copy of src's placement: both tuples whole, flags 0x0603 of src, the layers, link, bone,
    // scene root and (when 0x0400) the skin point; collision type -1. Anchor, event, effects,
    // chain and velocity stay.
    void Init(const ActorAnchor& src);
    // Placement at a bare point: unlinked, no layers, the flags of the two arguments.
    void Init(const Vector3& vPos, bool bUnsupported, const Vector3& vNormal, bool bTwoSided);
    // Takes src's link: flags 0x0200 and 0x0400, link, bone, scene root and skin point.
    void InitLink(const ActorAnchor& src);
    // Takes src's normal, flags 0x0001 and 0x0002, and (unless src is this anchor) its layers.
    void InitMatNorm(const ActorAnchor& src);
    // Whether the two contacts move together: neither linked, or both on the same object and bone
    // and neither on a deforming surface.
    bool CheckMovableMatch(const ActorAnchor& other) const;
    // The attach request of hanging the actor on the linked object: the bone, and on a deforming
    // surface the skin point.
    void PrepareIAR(InventoryAttachRequester& iar) const;

    // Follows a link matrix, for this anchor and every one chained after it: with bToWorld the
    // world values follow the link-local ones, otherwise the link-local ones are re-derived; the
    // change of the world position adds to the displacement.
    void UpdateLinkTransform(Matrix3* pLink, bool bToWorld);
    // For the chain: with fDT above 0 the displacement over fDT becomes the velocity (averaged
    // with a non-zero old one); the displacement is cleared in every case.
    void CalcVelocity(f32 fDT);

    // The record of this anchor and of the chain after it, each followed by a byte saying whether
    // another follows. The layers are not stored (their count is; reading makes that many empty
    // layers), nor the link matrices of the tuples.
    void Serialize(Archive& ar);
    // u8 present, then the record. Reading a present record makes an anchor (-1, -1) first; a
    // record that fails the archive is deleted once the archive has bound its handles, leaving
    // the pointer null.
    static void SerializePtr(ActorAnchor*& pAnchor, Archive& ar);

    s32 m_iAnchor;       // skeleton anchor point, already mirrored; -1 none
    u32 m_dwStage = 0;   // 0 made, 1 placed, 2 reached at its anchor event
    Flags16 m_Flags{0};
    TupleVector3 m_Pos;
    TupleDirVector3 m_Normal;
    Vector3 m_vVelocity = Vector3::Zero;
    Vector3 m_vDisplacement = Vector3::Zero; // world movement since the last velocity update
    s32 m_iEvent;                            // anchor event of the playing animation; -1 none
    ReAllocArray<ActorAnchorLayer> m_aLayers;
    s32 m_iCollisionType = -1;
    CollisionEffects* m_pCollisionEffects = nullptr; // owned
    u32 m_dwSceneRoot = kNoSceneRoot;
    Handle<BaseObject> m_hLink;
    s32 m_iBone = 0;
    u16 m_nMeshSet = 0xFFFF;
    u8 m_nMesh = 0xFF;
    u8 m_nLOD = 0xFF;
    u16 m_anVert[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    f32 m_afBary[3] = {0.0f, 0.0f, 0.0f};
    u8 m_anSkinWeight[3] = {0, 0, 0};
    ActorAnchor* m_pNext = nullptr; // owned

private:
    // What every placement starts with: flags 0, stage 1, no layers, unlinked.
    void ResetPlacement();
    // The material layers of the hit face with their effect and friction weights.
    void TakeLayers(RayCollisionContext& rcc);
    // On an entity hit: the mesh, and on a deforming surface the skin point and its bone.
    void LinkToMesh(RayCollisionContext& rcc);
    // A contact on an object that passes contacts on moves to the object's carrier.
    void PassToCarrier();
    // Mesh set, mesh, level of detail, vertices, weights and skin codes from src.
    void CopySkinPoint(const ActorAnchor& src);
    // The fields of this anchor alone.
    void SerializeFields(Archive& ar);
    // Deletes the chain after this anchor, one anchor at a time.
    void DeleteSuccessors();
};

// The skin-weight codes of the three vertices from a model's skin-weight stream of nStream values
// (a first and a last bone, then per bone a group count and groups of {code, n, n vertices}):
// true once all three are found; false when the stream ends first (codes not found stay). A
// vertex found twice is reported.
bool DecodeWeights(const u16* pStream, int nStream, const u16* pVerts, u8* pCodes);
// A skin-weight code's weight: 0 to 4 give 0.125, 0.25, 0.375, 0.5 and 0.75; any other 1.
f32 SkinWeightToFloat(u8 code);

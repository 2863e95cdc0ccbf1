#pragma once
// Entity: the model object of the world (class 1000), base of actors, sub-scene proxies and menu
// objects. It shows the geometry models of one mesh set of its skeleton at a uniform scale, picks
// a level of detail each frame from its share of the screen, can be hidden or faded through an
// animated alpha channel, answers ray and containment queries with its mesh triangles, and takes
// part in shadows and damage.

#include "Common/anim/AnimObject.h"
#include "Common/resource/Resource.h"

class CollisionFace;
class ContainContext;
class Damage;
class DamageEvent;
class DamageID;
class OrientedBoundingBox;
class EntityRenderCache;
class SecondaryController;
struct EntityCollisionContext;
struct Bone;
struct GeometryModelContext;
struct MeshDescriptor;

class Entity : public AnimObject
{
    VEK_DECLARE_CLASS(Entity)

    // Messages an entity answers (both count as handled whatever they change).
    enum : u32
    {
        MSG_SET_MESH_SET = 0x90001, // integer: skeleton in the low 16 bits, mesh set in the high 16
        MSG_HIDE = 0x90002,         // boolean: hide or show
    };
    // Object flag (mFlags): the entity is hidden.
    static constexpr u16 HIDDEN = 0x0004;
    // General flags read by the drawing.
    enum : u32
    {
        GF_PROJECTED_SHADOW = 0x80, // casts a projected shadow
        GF_LIGHT_SHADOWING = 0x200, // lit with per-light shadowing
        GF_DROP_SHADOW = 0x800,     // drops a cheap blob shadow
    };
    // Levels of detail: 0 to 3 choose a model slot of each descriptor; 4 is neither drawn nor
    // collidable.
    static constexpr u8 kHiddenLOD = 4;
    static constexpr f32 kMaxLOD = 4.999f;
    // The record version written, and the scene versions from which the damage set and the
    // material-effect and vocal sets are stored.
    static constexpr u32 kRecordVersion = 5;
    static constexpr u16 kDamageSetVersion = 138;
    static constexpr u16 kEffectSetsVersion = 139;
    // Levels older than this hold entity records nothing reads.
    static constexpr u16 kOldestSceneVersion = 11;

    Entity();
    ~Entity() override;

    // The record: version 5 (written) is the animated-object record, the scale, then by scene
    // version the damage set and the material-effect and vocal sets; versions 1 to 4 are read.
    // A level older than version 11 or an unknown record version fails the archive.
    void Serialize(Archive& ar) override;
    // Removes the damage, frees the render cache (releasing its lights), then the animated-object
    // clean-up.
    void Destroy() override;
    // The animated object's step, then the damage events of the current animations.
    void Animate(float dt) override;
    bool MessageProc(const VarMessage& msg, Var*& result) override;
    // The world box of the finest models of the mesh set and the secondary controllers; the
    // translation of bone matrix 0 when they give nothing.
    AxisAlignedBoundingBox CalculateBounds() override;
    f32 Scale() const override { return m_fScale; }
    // The animated object's numbers and the scale (one of 0 or below is out of range).
    bool NumbersInReach() const override;
    // Stores the scale; the bone matrices become out of date.
    void SetScale(f32 s) override;

    // The opacity for drawing: 0 when hidden, else the composed alpha channel (1 undriven).
    virtual f32 CalculateAlpha();
    // Whether shadow casters are being drawn in the white-out colour right now.
    static bool WhiteOut();

    // Drawing (EntityRender.cpp): level of detail with hysteresis and culling, then the skeleton.
    void Render() override;
    // Chooses m_fMeshLOD and m_iMeshLOD from the world box's share of the screen (c): one level
    // per factor e by which the projected radius shrinks, divided by the bias; coarser levels
    // are taken only 0.1 past their boundary, finer ones at once.
    void ChooseLOD(f32 c);
    // Draws every descriptor of the mesh set through its model (the context's clip flags set),
    // also for an entity in no scene.
    void RenderSkeleton(GeometryModelContext& ctx);
    // Completes the context for one descriptor (bone, appearance, level blend) and runs the model.
    void RenderModel(GeometryModelContext& ctx, const MeshDescriptor& desc, const ResourceHandle& hModel);

    // Mesh collision (EntityCollision.cpp): the triangles of the models the entity shows.
    bool Collide(RayCollisionContext& ctx) override;
    // A hidden entity, or one whose bounds the ray misses (an entity is met only within its
    // bounds: m_bMetWithinBounds).
    bool RayPassesBy(RayCollisionContext& ctx) override;
    bool Contain(ContainContext& ctx) override;
    // A hidden entity, or one whose bounds the box misses.
    bool ContainPassesBy(ContainContext& ctx) override;
    bool ContainModel(EntityCollisionContext* pECC, const MeshDescriptor& desc, const ResourceHandle& hModel,
                      int index);
    bool CollideModel(EntityCollisionContext* pECC, const MeshDescriptor& desc, const ResourceHandle& hModel,
                      int index);
    // Runs the model through the drawing path with the request attached; the request's hit byte.
    bool CollideContainGM(EntityCollisionContext* pECC, const MeshDescriptor& desc, const ResourceHandle& hModel,
                          int index);

    // The first secondary controller from c on in the chain; null when none.
    static SecondaryController* FirstSecondary(BaseController* c);
    // The skeleton's bones; null without a skeleton or bones.
    const Bone* SkeletonBones() const;
    // The descriptors of the current mesh set (count in n); null when the skeleton or the mesh
    // set is missing.
    const MeshDescriptor* MeshDescriptors(int& n) const;
    bool IsHidden() const { return mFlags.TestFlags(HIDDEN) != 0; }

    // Damage (EntityDamage.cpp). Once per update: the damage events of the major animation whose
    // window holds its time (start < t <= end) strike with their bone groups; records of other
    // animations go, and all strike records go in a frame without an open window.
    void ProcessDamageEvents();
    // The strike record of the animation and strike number, made at the head when missing.
    DamageID* AddFindDamageID(short nAnim, int nStrike);
    // A new event record at the head of the list.
    Damage* AddDamage(short nAnim, int nEvent, int nBoneGroup, Handle<ControlledObject> hSource);
    // Frees the records of every animation but this one, keeping the order of the rest.
    void ValidateDamage(short nAnim);
    // Frees the event records, and with bIDs first the strike records.
    void RemoveAllDamage(bool bIDs);
    // One frame of one event: the striking bone group's box swept from the last frame is asked
    // of the scene; each entity inside is damaged once per bone group, and an actor whose blow
    // meets other things first is offered a recoil and plays the contact effect.
    void RunDamage(DamageID* pID, Damage* pDamage, bool bHeldSource);
    // Damages one victim whose bone groups in dwGroups lie inside the box: the amount by the
    // factors, capped by what the strike has dealt; interruptions, the 0x12000A message, health
    // (variable 0, within 0 and variable 18) and the effects on the victim's groups.
    void CauseDamage(const ContainContext& ctx, DamageID* pID, Damage* pDamage, const DamageEvent* pEvent,
                     Handle<Entity> hHeld, Handle<Entity> hVictim, u32 dwGroups, const Vector3& point);
    // Runs the contact effects of effect class nSource against the target class, or without one
    // against the layers of the face's materials, at point on this entity's bone.
    void DamageEffect(Damage* pDamage, int nKind, int nSource, int nTarget, const Vector3& point, const Vector3& dir,
                      const Vector3& ref, short nBone, const CollisionFace* pFace);
    // The world box of the bone group's geometry, in the frame of its parent bone; false when the
    // group, its bone or the matrices are missing or no bone of the group has bounds.
    bool GetBoneGroupBounds(int nGroup, OrientedBoundingBox& box);
    // Interruptions the damage offers an actor; an entity that is no actor takes none. Actors
    // override them with their interruption lists.
    virtual bool GenerateInterruptionDamage(Handle<Entity> hAttacker, Handle<Entity> hSource, f32 fAmount,
                                            Flags16 sides, u32 dwGroups, u8 nKind, bool bTakenBefore, bool bFatal,
                                            f32& fScale);
    virtual bool GenerateInterruptionRecoil(Handle<BaseObject> hObstacle, bool bReduced);
    // Whether the entity is an actor, which damage and recoils interrupt.
    bool IsActor() const;

    // Shadows of the drawing (EntityShadow.cpp). Bone flags the skeleton gives them.
    enum : u16
    {
        BONE_SHADOW_SAMPLE = 0x10, // a point from which lights are tested for occlusion
        BONE_DROP_SHADOW = 0x20,   // drops its own blob shadow
    };
    // Per-light shadowing from the sample points of the skeleton (the 0x10 bones, else the root),
    // and with GF_PROJECTED_SHADOW the average light direction; makes the cache on first use.
    void CalculateShadowCache();
    // The faded average light direction and its strength (0 to 1); false without a cache.
    bool ShadowDir(Vector3& dir, float& strength);
    // A blob on the ground below each bone marked BONE_DROP_SHADOW (stretched away from the root
    // along the light), or below the root when none is marked.
    void RenderCheapShadow();

    s32 m_iVocalSet;          // into the skeleton's vocal sets; -1 none
    s32 m_iMaterialEffectSet; // into the skeleton's material-effect sets; -1 none
    f32 m_fScale;
    f32 m_fMeshLOD;           // continuous level of detail, 0 to 4.999
    u8 m_iMeshLOD;            // its floor
    s16 m_nDamageSet;         // into the skeleton's damage sets; -1 none
    Damage* m_pDamage;                   // owned, newest first
    DamageID* m_pDamageID;               // owned, newest first
    EntityRenderCache* m_pRenderCache;   // owned, made on the first shadowed drawing

    // Divides every entity's screen contribution before its level is chosen: larger gives
    // coarser levels; 0 forces level 0 at full detail. Adapted to the frame time by the scene.
    static f32 sm_fLodBias;
    // While set, Render keeps the last frame's level of detail (the shadow pass draws casters so).
    static u8 sm_bQuickRender;

private:
    typedef bool (Entity::*ModelTest)(EntityCollisionContext* pECC, const MeshDescriptor& desc,
                                      const ResourceHandle& hModel, int index);

    // Runs the test on each descriptor's model at the current level; true at once when the query
    // wants no more, else true when any descriptor hit.
    bool TestDescriptors(EntityCollisionContext& request, ModelTest pfnTest);
    // The model's world box under the bone matrices; false when the model cannot be had.
    bool ModelWorldBox(const ResourceHandle& hModel, AxisAlignedBoundingBox& box);
    // Destroys the secondary controllers no drawn model marked in use.
    void DestroyUnusedSecondaries();
    // Reads a record of versions 1 to 4.
    void SerializeOld(Archive& ar, u32 dwVersion);
};

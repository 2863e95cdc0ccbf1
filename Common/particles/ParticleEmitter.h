#pragma once
// ParticleEmitter (object class 1019, and the obsolete 1015): the scene object particles come
// from. An animated object placed in a level or made at run time, it carries particle-system
// controllers (class 2026) and gives them what they need of the world: its pose, a volume (half
// extents, shape and taper) in which particles are born and may be kept, emission flags and an
// animated intensity. Its animation can grow, shrink and fade it (channel 13 its size, channel 5
// its intensity). An emitter whose force kind is not 0 is also a force source for the water
// currents and loose mesh parts.
//
// Animation events start and stop it ("ParticleSetup", "ParticleStop"), and a model drawn while
// it carries an emitter of a mesh shape lets the emitter spawn from its vertices (LateSpawn).

#include "Common/anim/AnimObject.h"
#include "Common/base/Array.h"
#include "Common/math/RandomBlendNormal.h"
#include "Common/particles/BoundPosContext.h"
#include "Common/resource/Resource.h"

class ParticleSystem;
class Scene;
struct MeshGeometry;

class ParticleEmitter : public AnimObject
{
    VEK_DECLARE_CLASS(ParticleEmitter)

public:
    // m_EmitFlags.
    enum : u16
    {
        EMIT_SURFACE = 0x1,        // from the volume's surface only
        EMIT_UNBOUND = 0x2,        // the emitter skeleton has not been found yet
        EMIT_LAST_POS_VALID = 0x4, // m_vLastEmitPos holds the previous emission's position
        EMIT_UPPER = 0x8,          // the upper half (or top face, top cap) only
        EMIT_SNAP_TOP = 0x10,      // new particles move to the top of the volume
    };
    // m_nShape.
    enum : u8
    {
        SHAPE_SPHERE = 0,
        SHAPE_CYLINDER = 1,
        SHAPE_BOX = 2,
        SHAPE_MESH = 3,
        SHAPE_MESH_HEIR = 4,
        SHAPE_BONE_LINE = 5,
        SHAPE_BONE_LINE_HEIR = 6,
    };
    // m_nForceKind.
    enum : u8
    {
        FORCE_NONE = 0,
        FORCE_DIRECTIONAL = 1,
        FORCE_VORTEX = 2,
        FORCE_POINT = 3,
    };
    // DetectShape: the kind of the size in the high bits, the axes above 0.01 in bits 1, 2 and 4.
    enum : u32
    {
        DIM_X = 1,
        DIM_Y = 2,
        DIM_Z = 4,
        DIM_POINT = 16,
        DIM_LINE = 32,
        DIM_PLANE = 64,
        DIM_VOLUME = 128,
        DIM_KIND = 0xF0,
    };
    // Messages of the emitter group.
    enum : u32
    {
        MSG_INIT = 0xC0001,  // [parameters, float, stop time, destroy when finished]
        MSG_START = 0xC0002,
        MSG_STOP = 0xC0003,  // bool: destroy when the systems have faded
    };
    // The general flag that leaves the root bone out of the emitter's composition.
    static constexpr u32 GF_ROOT_SKIPPED = 0x10;

    // The defaults; bound to the emitter skeleton of the animation project when there is one.
    ParticleEmitter();
    ~ParticleEmitter() override;

    // Adds a new particle system of the parameters (f kept in it, the stop time, whether the
    // emitter goes when the system has finished), at the class's default priority.
    void Init(const ResourceHandle& parms, f32 f, f32 stopTime, bool bDestroyWhenFinished);
    // What the "ParticleSetup" event does: a system of these parameters that has finished runs
    // again (stop time and destroy mark reset), else a new one is added; then Start.
    void Setup(const ResourceHandle& parms);
    // Puts the emitter on its scene's animation lists and starts every system.
    void Start();
    void Activate() override;
    // Every system fades out; with bDestroy the first one to finish destroys the emitter.
    void Stop(bool bDestroy);

    bool MessageProc(const VarMessage& msg, Var*& result) override;
    // Binds the emitter skeleton once it exists, then the animation, the size and intensity
    // channels, the systems' alpha and the force strength.
    void Animate(float dt) override;
    // Every system, then the object's debug drawing.
    void Render() override;
    // The bones as an animated object builds them, but the root is skipped by GF_ROOT_SKIPPED and
    // scaled by the playing animation's scale while the bones are built.
    void CalculateMatrices() override;
    // The particles' bounds (systems without particles left out; the position when there is
    // none); a force source's oriented volume.
    AxisAlignedBoundingBox CalculateBounds() override;
    bool Collide(RayCollisionContext&) override { return false; }
    bool Contain(ContainContext&) override { return false; }
    // The level record: from version 57 the animated object's record (36-56 the base object's
    // record and the pose; below 36 an old bare particle system), then the volume, the flags, the
    // shape and force kind, and from 171 the force fields. A value that would be used out of range
    // (not finite, or a position, rotation, volume or scale too far out) refuses the record.
    void Serialize(Archive& ar) override;

    // The dimension code of the size (DIM_*).
    u32 DetectShape() const;
    // The emitter's world matrix: bone 0 of its skeleton, or its pose while it has none.
    const Matrix3& RootMatrix();
    // The first particle-system controller after start (the first of the chain for null), or null.
    Handle<ParticleSystem> NextSystem(const Handle<ParticleSystem>& start) const;

    // While a model is drawn: an emitter of a mesh shape its owner carries spawns from it.
    static void LateSpawn(MeshGeometry& mesh);

    // Emitters as force sources. One gathered emitter, with its volume as it was gathered.
    struct EffectItem
    {
        Handle<ParticleEmitter> m_hEmitter;
        BoundPosContext m_BoundPos;
    };
    // Gathers every emitter of the scene whose bounds meet the box, force source or not,
    // replacing the last gathering.
    static void TotalEffectInit(Handle<Scene> scene, const AxisAlignedBoundingBox& box);
    // Adds to force and displacement what each gathered force source whose type the mask
    // accepts (0 accepts every type; a type of 32 or more only that mask) does at the position:
    // step scales a vortex's turn, bWander sends a directional source along its wandering
    // direction instead of its axis. True when one acted.
    static bool TotalEffect(u32 mask, const Vector3& position, f32 step, bool bWander, Vector3& force,
                            Vector3& displacement);
    // Lets the gathered emitters go.
    static void TotalEffectClear();
    static ReAllocArray<EffectItem> sm_aEffects; // the last gathering
    // What this source does at the position, inside its volume (false outside it): full inside
    // its falloffs and fading to nothing at the volume's edge, along its direction (1), turning
    // about its axis (2, as a displacement that keeps the radius) or towards its centre with the
    // square of the distance (3). No force at the centre of a point source or on a vortex's axis.
    bool EffectStrength(const BoundPosContext& volume, const Vector3& position, f32 step, bool bWander,
                        Vector3& force, Vector3& displacement);

    Flags16 m_EmitFlags;
    u8 m_nShape;
    u8 m_nForceKind;  // FORCE_*
    u8 m_nForceType;  // its bit in the force users' type masks
    Vector3 m_vSize;  // half extents in hundreds of units
    f32 m_fBaseScale; // x and y scale of the volume at its bottom
    f32 m_fTopScale;  // and at its top
    Vector3 m_vLastEmitPos;
    f32 m_fIntensity;
    f32 m_fForceMin, m_fForceMax;
    f32 m_fWanderTime;
    f32 m_fWanderZMax, m_fWanderZMin;
    f32 m_fAxialFalloff, m_fRadialFalloff;
    RandomBlendNormal m_Wander;
    f32 m_fForce;
    f32 m_fForceRate;

private:
    // The parts of Serialize: the record as its version has it, and the check of what it read.
    void SerializeRecord(Archive& ar);
    bool ValuesInRange() const;
    // A skeleton of the emitter class in the project, once it exists.
    bool BindSkeleton();
    // Every system restarted.
    void StartSystems();
    // The bounds of a force source: its volume's oriented box.
    AxisAlignedBoundingBox ForceBounds();
    void AnimateForce(float dt);

    Matrix3 m_mUnbound; // the world matrix while no emitter skeleton is bound
};

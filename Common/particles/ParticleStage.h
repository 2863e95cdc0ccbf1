#pragma once
// ParticleStage: the run-time state of one stage of a particle system (its wandering flutter and
// aim directions, its emission and burst timers, its live and spent counts), and the stage's
// emission: how many particles it may bear now, where they are born (through the emitter's
// emission shape, chosen once per emission by EmitInit) and what each draws from the stage's
// parameters at birth.

#include "Common/math/Bounds.h"
#include "Common/math/Matrix.h"
#include "Common/math/Random.h"
#include "Common/object/Handle.h"
#include "Common/particles/BoundPosContext.h"

class Entity;
class ParticleEmitter;
class ParticleStageParms;
class ParticleSystem;
class Scene;
class Skeleton;
class VolumeBoxGroup;
struct MeshGeometry;
struct Particle;

class ParticleStage
{
public:
    // What one call of Spawn is asked to do.
    struct SpawnContext
    {
        u8 m_bUpdateBounds = 1;  // add newborn positions to the bounds handed in
        u8 m_bBoundsStarted = 0; // the bounds already hold a point; else the first birth resets them
        Handle<ParticleEmitter> m_hEmitter; // emit from this emitter's drawn mesh; null: the owner's shape
        u8 m_bHeir = 0;                     // with an emitter: the mesh-hierarchy shape
        MeshGeometry* m_pMesh = nullptr;    // with an emitter: the mesh being drawn
    };

    // One bone line of the bone-hierarchy shape.
    struct EmitBoundsLine
    {
        Vector3 m_vStart;
        Vector3 m_vEnd;
        f32 m_fLength;
    };

    // One emission's prepared shape: what the chosen shape function reads, the emitter's movement
    // since its previous emission and its volume test.
    struct EmitContext
    {
        EmitContext();
        ~EmitContext();
        EmitContext(const EmitContext&) = delete;
        EmitContext& operator=(const EmitContext&) = delete;

        Matrix3 m_mShape = Matrix3::I; // the emission frame, its axes scaled to the volume's half extents
        Vector3 m_vA = Vector3::Zero;  // point; line start; plane corner; the emitter's position otherwise
        Vector3 m_vB = Vector3::Zero;  // line end; the plane's second corner
        Vector3 m_vC = Vector3::Zero;  // the plane's second edge
        s32 m_nBox = 0;                // volume boxes: the box, -1 a random one of m_nBoxes
        u32 m_nBoxes = 0;
        s32 m_nLines = 0;              // bone lines in use, and their summed length
        f32 m_fTotalLength = 0.0f;
        MeshGeometry* m_pMesh = nullptr; // the model being drawn (mesh shapes)
        f32 m_fZMin = -1.0f;             // lowest normalised height of the volume shapes
        EmitBoundsLine* m_paLines = nullptr; // one per bone of the carrier; owned
        s32 m_nLineSpace = 0;
        Vector3 m_vMotion = Vector3::Zero;   // the emitter's move since its previous emission, or zero
        Handle<VolumeBoxGroup> m_hGroup;     // the carrying group (volume boxes)
        BoundPosContext m_BoundPos;
        f32 m_fBaseScale = 1.0f, m_fTopScale = 1.0f;
        RandomNumberGenerator* m_pRand = nullptr; // the generator of every draw
        Handle<Scene> m_hScene;                   // ray-placed shapes
        u32 m_nRootID = 0;
    };

    // A shape: one world birth position per call.
    typedef Vector3 (ParticleStage::*EmitFn)(EmitContext& ctx);

    // What one drawing pass of a stage hands each drawing mode.
    struct RenderContext
    {
        ParticleSystem* m_pSystem = nullptr;
        const ParticleStageParms* m_pParms = nullptr;
        f32 m_fCellSize = 1.0f;           // one texture cell's side in texture coordinates
        f32 m_fAge = 0.0f;                // the age fraction of the particle being drawn
        Vector4 m_vColor = Vector4::Zero; // and its colour
        bool m_bTriTexUnflipped = true;   // which half of their texture square triangles show
        Handle<Entity> m_hMeshEntity;     // draws the mesh particles of the pass
    };
    // A drawing mode: the primitives of one particle.
    typedef void (ParticleStage::*RenderFn)(RenderContext& ctx, Particle& p);

    // The corners of the five tetrahedra a volume box is cut into (corner k: x from bit 0, y from
    // bit 1, z from bit 2); row 4 is the central one.
    static const u8 anTetra[5][4];
    // The spawn's bound on the casts of a ray-placed shape: after this many misses the point on
    // the unchecked sphere is taken.
    static constexpr int kRayTries = 16;

    // The timers at 100000 so that the first update chooses the directions' targets at once.
    ParticleStage();
    virtual ~ParticleStage() = default;
    ParticleStage(const ParticleStage&) = default;
    ParticleStage& operator=(const ParticleStage&) = default;

    // Draws the stage's live particles (those of the system whose stage is stageIndex) with the
    // stage's material through the alpha cache: as one camera-facing ribbon in birth order, or
    // each seen particle through the drawing mode of the stage's look, with its trail. cullFlags:
    // 0 when the system's bounds lie wholly in view, so that nothing needs clipping.
    virtual void Render(ParticleSystem& system, int stageIndex, unsigned long cullFlags);
    // The drawing mode of the stage's look (the marker for a look that names none); makes the
    // pass's entity for mesh particles.
    RenderFn RenderInit(RenderContext& ctx, unsigned long cullFlags);
    // The particle's size at an age fraction: grown in from its start factor, shrunk out to its
    // end factor.
    static f32 DrawnSize(const ParticleStageParms& sp, const Particle& p, f32 age);

    // The drawing modes, unclipped and clipped.
    void RenderTriBillboard(RenderContext& ctx, Particle& p);
    void RenderTriBillboardClipped(RenderContext& ctx, Particle& p);
    void RenderWorldTri(RenderContext& ctx, Particle& p);
    void RenderWorldTriClipped(RenderContext& ctx, Particle& p);
    void RenderBillboard(RenderContext& ctx, Particle& p);
    void RenderBillboardClipped(RenderContext& ctx, Particle& p);
    void RenderWorldQuad(RenderContext& ctx, Particle& p);
    void RenderWorldQuadClipped(RenderContext& ctx, Particle& p);
    void RenderCrossPlanes(RenderContext& ctx, Particle& p);
    void RenderCrossPlanesClipped(RenderContext& ctx, Particle& p);
    void RenderFlap(RenderContext& ctx, Particle& p);
    void RenderFlapClipped(RenderContext& ctx, Particle& p);
    void RenderStabClipped(RenderContext& ctx, Particle& p);
    void RenderPoint(RenderContext& ctx, Particle& p);
    void RenderLine(RenderContext& ctx, Particle& p);
    void RenderLineClipped(RenderContext& ctx, Particle& p);
    void RenderMesh(RenderContext& ctx, Particle& p);
    void RenderNoModel(RenderContext& ctx, Particle& p);
    // The trails of point and line particles.
    void RenderBlurPointClipped(RenderContext& ctx, Particle& p);
    void RenderThinBlurLineClipped(RenderContext& ctx, Particle& p);
    void RenderBlurLineClipped(RenderContext& ctx, Particle& p);

    // Turns the flutter direction towards random targets, a new one each flutter period, in the
    // emitter's frame unless the stage's directions are the world's.
    void UpdateFlutter(ParticleSystem& system, const ParticleStageParms* sp, const Matrix3& emitterMatrix, float dt);
    // Turns the aim the same way; it stays in the emitter's frame, which emission applies.
    void UpdateAim(const ParticleStageParms& sp, float dt);

    // Gives birth to the particles of stage i that may be born now; the number born.
    int Spawn(ParticleSystem& system, int i, AxisAlignedBoundingBox& bounds, SpawnContext& context);

    // Chooses the emitter's shape for the stage and prepares ctx (m: the emitter's root bone
    // matrix); null when the emitter cannot emit this way. Notes the emitter's position for its
    // next emission.
    static EmitFn EmitInit(Handle<ParticleEmitter> emitter, const Matrix3& m, EmitContext& ctx,
                           const ParticleStageParms* parms);
    // The line along the carrier's bone (Point for a root bone without exactly one child); a and
    // b receive its ends.
    static EmitFn EmitInit_Bounds(Handle<Entity> carrier, int bone, Vector3& a, Vector3& b);
    // Appends the lines of the bone, its children and their siblings, as long as there is room.
    static void EmitInit_BoundsHeir(const Skeleton& skeleton, Handle<Entity> carrier, int bone, EmitContext& ctx);
    // The tetrahedron (row of anTetra) and the weights of its four corners that turn three
    // uniform draws into a uniform point of a volume box.
    static int VolumeBoxWeights(f32 r1, f32 r2, f32 r3, f32 weights[4]);

    // The shapes.
    Vector3 EmitPos_Point(EmitContext& ctx);
    Vector3 EmitPos_Line(EmitContext& ctx);
    Vector3 EmitPos_Plane(EmitContext& ctx);
    Vector3 EmitPos_Disc(EmitContext& ctx);
    Vector3 EmitPos_Box(EmitContext& ctx);
    Vector3 EmitPos_BoxSurface(EmitContext& ctx);
    Vector3 EmitPos_BoxTopSurface(EmitContext& ctx);
    Vector3 EmitPos_Cylinder(EmitContext& ctx);
    Vector3 EmitPos_CylinderSurface(EmitContext& ctx);
    Vector3 EmitPos_Sphere(EmitContext& ctx);
    Vector3 EmitPos_SphereSurface(EmitContext& ctx);
    Vector3 EmitPos_SphereCollide(EmitContext& ctx);
    Vector3 EmitPos_SphereSurfaceCollide(EmitContext& ctx);
    Vector3 EmitPos_VBox(EmitContext& ctx);
    Vector3 EmitPos_Mesh(EmitContext& ctx);
    Vector3 EmitPos_MeshHeir(EmitContext& ctx);
    Vector3 EmitPos_BoundsHeir(EmitContext& ctx);

    Vector3 m_vFlutterDir;   // the current flutter direction (unit)
    Vector3 m_vFlutterAxis;  // the turn toward its target over one flutter period
    f32 m_fFlutterAngle;
    f32 m_fFlutterTimer;     // seconds since the target was chosen
    Vector3 m_vAimDir;       // the current aim (emission) direction (unit)
    Vector3 m_vAimAxis;
    f32 m_fAimAngle;
    f32 m_fAimTimer;
    f32 m_fLastEmit;   // the system's clock at the last birth, or at the last flush
    f32 m_fEmitGap;    // the wait after m_fLastEmit before the stage emits again
    f32 m_fBurstArmed; // the system's clock when the pending burst was set up
    f32 m_fBurstGap;   // the wait after m_fBurstArmed before it may fire
    u16 m_nBurstCount; // the pending burst's size; 0 none
    u16 m_nAlive;
    u16 m_nSpent;

private:
    struct Birth;
    // Sets up the stage's next burst.
    void ArmBurst(const ParticleStageParms& sp, ParticleSystem& system);
    // Gives birth to one particle: everything the stage draws for it at birth.
    void Bear(ParticleSystem& system, int i, Particle& particle, bool bFromSeed, Birth& birth);
    void Orient(const ParticleStageParms& sp, Particle& particle, u32 inherit, RandomNumberGenerator& rng);
    // The stage as one strip through its live particles, earliest birth first.
    void RenderRibbon(RenderContext& ctx, int stageIndex);
    // The trail the look asks of its point or line particles, or null.
    RenderFn TrailOf(const ParticleStageParms& sp) const;
    // The shared geometry of the world triangle, the world square and the flap, drawn clipped
    // or not.
    void WorldTri(RenderContext& ctx, Particle& p, bool bClipped);
    void WorldQuad(RenderContext& ctx, Particle& p, bool bClipped);
    void Flap(RenderContext& ctx, Particle& p, bool bClipped);
    void Line(RenderContext& ctx, Particle& p, bool bClipped);
    // The ray shapes: the cast from each draw's start to its end until one hits.
    Vector3 RayPlaced(EmitContext& ctx, bool bSurface);
    // The point of the matrix shapes at local point l.
    static Vector3 Placed(const EmitContext& ctx, const Vector3& l) { return ctx.m_mShape.TransformPoint(l); }
    // The taper at normalised height z.
    static f32 Taper(const EmitContext& ctx, f32 z);
};

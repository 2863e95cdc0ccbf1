#pragma once
// Particle-system parameters (resource class 8008, ".prt" files of "Graphics\Particles", chunk
// "PART"): the shared, read-only description of a particle system. A few values apply to the
// whole system (pool size, pre-run, ramp-up, fade-out, gravity); each stage (at most eight) is one
// population of particles with its own emission, motion, look and rules for seeding particles of
// other stages. Files of every layout back to the third level version are read and converted to
// the one in-memory form here; writing gives the newest layout.

#include "Common/base/Array.h"
#include "Common/base/Flags.h"
#include "Common/math/Vector.h"
#include "Common/resource/Resource.h"

struct Particle;

// A colour key: the colour and alpha (0..1) that apply at an age fraction.
struct ColorAge
{
    Vector4 m_vColor = Vector4(1.0f, 1.0f, 1.0f, 1.0f);
    f32 m_fAge = 0.0f;

    // Colour, then age: 20 bytes.
    void Serialize(Archive& ar);
};

// How a particle of one stage seeds a particle of a target stage (one record per target).
struct InterStage
{
    enum : u32
    {
        // Inheritance: the seed keeps its parent's value instead of drawing a new one.
        INHERIT_SIZE = 0x01,
        INHERIT_POSITION = 0x02,
        INHERIT_VELOCITY = 0x04,
        INHERIT_ACCEL = 0x08,
        INHERIT_ROTATION = 0x10,
        INHERIT_LIFE = 0x20,
        INHERIT_SPIN = 0x40,
        INHERIT_MESH = 0x80,
        INHERIT_MASK = 0xFF,
        AGE_TRIGGER = 0x100,       // seeds while the parent's age fraction is in the window
        COLLISION_TRIGGER = 0x200, // seeds on a collision and at the end of a path
        SPEED_TRIGGER = 0x400,     // seeds while the parent's speed is outside the window
        // What a seeding record of files before version 71 does: the age trigger, the seed keeping
        // its parent's position and velocity.
        OLD_SEEDING = AGE_TRIGGER | INHERIT_POSITION | INHERIT_VELOCITY,
    };

    // From version 71 all six fields (24 bytes); from 17 the age window and the probability, the
    // rest derived; below 17 nothing (inert).
    void Serialize(Archive& ar, u16 wVersion);

    f32 m_fAgeMin = 0.0f;
    f32 m_fAgeMax = 0.0f;
    f32 m_fSpeedMin = 0.0f;
    f32 m_fSpeedMax = 10000.0f;
    f32 m_fProbability = 0.0f; // chance per check; 0 switches the record off
    Flags m_Flags{0};
};

// The plain values of a stage (everything a copy of the stage takes as it stands), at the
// defaults of the fields a file may lack.
struct ParticleStageValues
{
    static constexpr int kInterStages = 8; // one per stage a particle can address

    u16 m_nBurstMin = 0, m_nBurstMax = 0;                // particles per burst; both 0: continuous emission
    f32 m_fBurstGapMin = 0.0f, m_fBurstGapMax = 0.0f;    // seconds from one burst to the next
    f32 m_fLifeMin = 0.0f, m_fLifeMax = 0.0f;
    f32 m_fEmitGapMin = 0.0f, m_fEmitGapMax = 0.0f;      // wait after each birth before the stage emits again
    f32 m_fSpeedMin = 0.0f, m_fSpeedMax = 0.0f;          // initial speed, and the path rate of path particles
    f32 m_fSpeedLimitMin = 0.0f, m_fSpeedLimitMax = 0.0f;
    f32 m_fAimCosInner = 1.0f, m_fAimCosOuter = 1.0f;    // z range of the wandering aim direction
    f32 m_fAimPeriod = 1.0f;
    f32 m_fSprayCosInner = 1.0f, m_fSprayCosOuter = 1.0f; // z range of the velocity around the aim
    f32 m_fAccelMin = 0.0f, m_fAccelMax = 0.0f;
    f32 m_fFlutterCosInner = 1.0f, m_fFlutterCosOuter = 1.0f;
    f32 m_fRotationMin = 0.0f, m_fRotationMax = 0.0f;
    f32 m_fSpinMin = 0.0f, m_fSpinMax = 0.0f;
    f32 m_fSizeMin = 0.0f, m_fSizeMax = 0.0f;
    f32 m_fSizeStart = 1.0f, m_fSizeEnd = 1.0f;          // the size envelope's factors at birth and death
    f32 m_fGrowIn = 0.5f, m_fShrinkOut = 0.5f;
    f32 m_fBlurStep = 0.01f;
    InterStage m_aInterStage[kInterStages];              // by target stage
    u32 m_nCells = 1;                                    // texture cells per side
    u16 m_nCellColumn = 0, m_nCellRow = 0;
    u16 m_nRibbonCellColumn = 0, m_nRibbonCellRow = 0;
    f32 m_fCollideLife = 1.0f;                           // factor on the remaining life at each collision
    f32 m_fBounce = 1.0f;
    f32 m_fFlapRateMin = 1.0f, m_fFlapRateMax = 1.0f;
    f32 m_fFlapAngle = 1.5707964f;
    f32 m_fFlutterPeriod = 1.0f;
    f32 m_fDamping = 1.0f;
    f32 m_fFlockAvoid = 1000.0f, m_fFlockBounds = 10.0f, m_fFlockMatch = 0.15f, m_fFlockCentre = 0.01f;
    f32 m_fFadeNear = 0.0f, m_fFadeFar = 10000.0f;
    f32 m_fSpeedAlphaMin = 0.0f, m_fSpeedAlphaMax = 100.0f;
    u32 m_dwExtra = 0;                                   // kept with the stage; no particle code reads it
    u16 m_nExtra = 0;                                    // kept with the stage; no particle code reads it
    u16 m_nSkeleton = 0xFFFF;                            // of mesh particles; 0xFFFF none
    u16 m_nMaxAlive = 0;                                 // alive plus spent at once; 0 no limit
};

class ParticleStageParms : public ParticleStageValues
{
public:
    // Look flags (m_RenderFlags).
    enum : u32
    {
        RF_FACE_CAMERA = 0x1,
        RF_ALONG_VELOCITY = 0x2,
        RF_ALONG_NORMAL = 0x4,     // also a random normal at birth
        RF_SCREEN_SIZE = 0x8,
        RF_TRIANGLE = 0x10,
        RF_SQUARE = 0x20,
        RF_MESH = 0x40,            // a mesh index drawn from m_anMeshes
        RF_STAB = 0x100,           // the birth position kept as the anchor
        RF_SPEED_ALPHA = 0x200,
        RF_AGE_ALPHA = 0x400,
        RF_AGE_COLOUR = 0x800,
        RF_RIBBON = 0x2000,
        RF_RIBBON_LOOP = 0x4000,
        RF_RIBBON_ALT = 0x8000,
        RF_TRI_FLIP = 0x10000,
        RF_CROSS_PLANES = 0x20000,
        RF_POINT = 0x100000,
        RF_LINE = 0x200000,        // a random unit direction at birth
        RF_TRAIL = 0x400000,
        RF_BLUR_LINE = 0x800000,
        RF_FLAP = 0x2000000,       // rotation is a phase cycling in 0..1
        RF_THIN_BLUR_LINE = 0x4000000,
        RF_BLUR_POINT = 0x8000000,
        RF_DEPTH_FADE = 0x20000000,
        RF_RANDOM_CELL = 0x40000000, // a random texture cell at birth
    };

    // Behaviour flags (m_MotionFlags).
    enum : u32
    {
        MF_IMMORTAL = 0x1,
        MF_FLOCK = 0x4,
        MF_SCALAR_ACCEL = 0x8,           // along the velocity
        MF_GRAVITY = 0x80,
        MF_ONE_SHOT = 0x100,             // dead particles are spent, not returned to the pool
        MF_SEEDED_ONLY = 0x200,
        MF_SPREAD_ALONG_PATH = 0x400,    // births of one update spread back along the emitter's move
        MF_SPEED_LIMIT = 0x1000,
        MF_RAY_PLACED = 0x2000,          // sphere emitters place particles on scene geometry
        MF_STICK = 0x4000,
        MF_COLLIDE_OBJECTS = 0x8000,
        MF_DEFLECT = 0x10000,
        MF_COLLIDE = 0x20000,
        MF_WORLD_DIRECTIONS = 0x40000,   // directions in world space, not the emitter's
        MF_COLLIDE_GEOMETRY = 0x80000,
        MF_PATH = 0x4000000,             // also the die-on-collision bit of files before version 71
        MF_FLUTTER_ACCEL = 0x8000000,    // acceleration is a scalar along the flutter direction
        MF_KEEP_IN_VOLUME = 0x10000000,
        MF_COLLIDE_GROUND = 0x20000000,
        MF_REFLECT = 0x40000000,
    };

    // No colour keys, no material, no meshes, no flags, continuous emission without gaps, and the
    // defaults of every field a file may lack.
    ParticleStageParms();
    ~ParticleStageParms();
    ParticleStageParms(const ParticleStageParms&) = delete;
    // The values and the colour keys, both flag words and the material; not the mesh list.
    ParticleStageParms& operator=(const ParticleStageParms& other);

    // One stage record in the layout of the version (writing: the newest). Reading converts the
    // old layouts. False when the record's counts cannot be in the file (the archive failed).
    bool Serialize(Archive& ar, u16 wVersion);

    // The bytes the stage holds beyond its record (colour keys and meshes), for the memory count.
    u32 ExtraBytes() const;
    // Whether every value of the stage, its seeding records and colour keys included, is finite:
    // a value that is not would be used out of range by every particle drawn from it.
    bool ValuesFinite() const;
    // Which of the stage's finite values no particle can be drawn from and why, worded to follow
    // "stage n's"; empty when there is none: a range the stage draws from whose minimum lies above
    // its maximum (each draw from it reports a range it cannot order), a cone whose cosines lie outside -1..1 or
    // whose outer cosine lies above its inner one (it holds no direction), or a damping beyond
    // -1..1 (a factor on the velocity at every update: the speed grows without end), or a size,
    // speed, acceleration, trail step or bounce the stage uses beyond the reach of stored
    // coordinates.
    std::string UnusableValue() const;

    // The colour and alpha a particle is drawn in at age fraction t (clamped by the caller), with
    // the system's alpha scale: faded by its view depth, from the colour keys by age (a stage
    // without keys draws opaque white), faded by its speed, each channel clamped to [0, 0.998].
    void CalcColor(const Particle& p, float t, float alphaScale, Vector4& out) const;

    u16 m_nColorAges;
    OneAllocArray<u16> m_anMeshes;         // the meshes mesh particles choose from
    ResourceHandle m_hMaterial;            // a Material (class 8003)
    ColorAge* m_paColorAges;               // m_nColorAges keys in ascending age; owned
    Flags m_RenderFlags;
    Flags m_MotionFlags;

private:
    // The flag words: one word split in two below version 68, the look bits renumbered below 69.
    void SerializeFlags(Archive& ar, u16 wVersion);
    // The count, then the keys; reading replaces the keys.
    bool SerializeColorAges(Archive& ar);
    // The fields of version 58 on, each behind its version.
    bool SerializeLaterFields(Archive& ar, u16 wVersion);
    // The skeleton and mesh list of mesh particles (version 70 on).
    bool SerializeMeshes(Archive& ar, u16 wVersion);
    // UnusableValue's last test: the first value beyond the reach of stored coordinates, worded as
    // it is; empty when there is none.
    std::string ValueOutOfReach() const;
    void FreeColorAges();
};

class ParticleSystemParms : public Resource
{
    VEK_DECLARE_CLASS(ParticleSystemParms)

public:
    static constexpr u32 kClassID = 8008;
    // A particle keeps its stage in 3 bits.
    static constexpr int kMaxStages = 8;
    // The pool's lists link particles by 16-bit signed indices.
    static constexpr u16 kMaxParticles = 32767;
    static constexpr f32 kGravity = 981.00006f;

    ParticleSystemParms();
    ~ParticleSystemParms() override;

    // The whole resource in its own "PART" chunk (versions of the level list, written at the
    // newest). A chunk that is refused or not there, a file of more than eight stages or a record
    // that cannot be read fails the load and keeps nothing.
    void Serialize(Archive& ar) override;
    // The same body without the chunk, in the archive's version (parameters stored inline in old
    // level objects); the system values always take their defaults. False when it failed.
    bool SerializeSkip(Archive& ar);
    // Frees the stages, then the resource's own discard.
    void Discard() override;
    void SetResourceTree(ResourceTree* tree) override;
    ResourceTree* GetResourceTree() const override;

    // Makes the stage array n stages long: the first min(old, n) stages are copied into new
    // default stages (their mesh lists are not). False when there is no memory.
    bool ResizeStages(int n);
    // The largest lifetime of the stages (at least 0).
    f32 LongestLife() const;

    ParticleStageParms* m_paStages; // m_nStages stages in stage-index order; owned
    u16 m_nStages;
    u16 m_nMaxParticles;            // the pool of every system of these parameters
    u16 m_nPreRunLifetimes;         // longest lifetimes simulated at start
    u16 m_nPreRunRate;              // steps per second of the pre-run
    f32 m_fRampUpTime;              // seconds over which emission grows from none to all
    f32 m_fFadeOutTime;             // seconds particles shrink after a stop
    Vector3 m_vGravityDir;
    f32 m_fGravity;

    static ResourceTree* sm_pResourceTree;

private:
    // The body shared by Serialize and SerializeSkip; false when it failed or was refused (a
    // value read that is not finite is reported and refuses it).
    bool SerializeBody(Archive& ar, u16 wVersion, bool bSkip);
    // Reading: whether what was read is finite throughout; reported, and the archive failed,
    // when it is not.
    bool ReadValuesFinite(Archive& ar) const;
    // Reading the resource: whether every stage's values can be drawn from, and the gravity of
    // stages that fall is in reach; the archive fails naming the stage and the value when not.
    bool ReadValuesUsable(Archive& ar) const;
    bool ValuesFinite() const;
    bool SerializeStages(Archive& ar, u16 wVersion);
    void DefaultSystemValues();
    void FreeStages();

    u32 m_dwCharged = 0; // the memory counted for the stages
};

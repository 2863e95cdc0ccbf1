#pragma once
// The material-pair collision-effects table "MaterialEffects.mes" (resource class 8012, chunk
// "MES", versions 14 down to 1): which sounds and particle effects a contact between two kinds of
// material plays. It holds three lists:
// - effect classes, the kinds of material: every material names its class by index, and so does
//   every anchor point of a character through its skeleton. Each class lists, for other classes,
//   the effect a contact with them plays (the acting side's list decides), and its flag word is
//   the collision bits of its materials, which the ray and volume queries filter on;
// - effects: per kind of contact, a sound material and particle emitters to start;
// - collision types, the kinds of contact, of which some are continuous.
// The game registers the table at start-up; it is read on first lock and read-only after.

#include "Common/base/Array.h"
#include "Common/base/Flags.h"
#include "Common/object/Class.h"
#include "Common/resource/Resource.h"

class CollisionEffects;
struct MaterialEffectContext;

// One pair of an effect class: the effect a contact with the other class plays.
struct EIndex
{
    static constexpr u16 kNoEffect = 0xFFFF;

    s32 m_nClass = -1;
    u16 m_nEffect = kNoEffect;
};

// One kind of material.
class EffectClass
{
public:
    // Its name (from version 4, dropped), its pairs, three words of versions 3 to 7 (dropped) and
    // its flags (from version 7; 1 before; bit 0 is set in files before version 13).
    void Serialize(Archive& ar, u16 wVersion);
    // The effect of the first pair with the other class (EIndex::kNoEffect when that pair plays
    // none); -1 without such a pair.
    int FindEffectID(int nOtherClass) const;

    Flags m_Flags{1}; // the collision bits of the class's materials
    OneAllocArray<EIndex> m_aPairs;
};

// The sound an effect plays for one kind of contact.
struct SoundEffects
{
    // From version 14 the sound material's name, before it a list of samples (dropped); then the
    // collision type.
    void Serialize(Archive& ar, u16 wVersion);
    // Plays the sound at the contact at the volume: a continuous contact renews the sound its
    // running list holds, or keeps the new one there, riding on the contact's object.
    void Play(MaterialEffectContext& ctx, CollisionEffects* pList, f32 fVolume, bool bContinuous) const;

    ResourceHandle m_hSoundMaterial; // a SoundMaterial (class 8016), null before version 14
    s32 m_nCollisionType = 0;
};

// One particle emitter an effect starts.
struct ParticleEffectInfo
{
    Flags16 m_EmitFlags{0};
    ResourceHandle m_hParms; // the particle system's parameters (class 8008)
    f32 m_fDuration = 1.0f;  // seconds a one-shot emitter runs
    f32 m_fRate = 1.0f;      // a factor on the contact's weight; not stored

    // Starts the entry's emitter at the contact, or renews the one the running list holds for
    // the same parameters: a continuous contact's emitter rides on its object and joins the
    // list, any other runs for the duration and goes.
    void TriggerEffect(MaterialEffectContext& ctx, CollisionEffects* pList, f32 fWeight, bool bContinuous) const;
};

// The particle emitters an effect starts for one kind of contact.
struct ParticleEffects
{
    // A byte count of emitters, each its parameters' name, flags and duration; then the collision
    // type.
    void Serialize(Archive& ar);
    // Entry i's TriggerEffect.
    void TriggerEffect(int i, MaterialEffectContext& ctx, CollisionEffects* pList, f32 fWeight, bool bContinuous) const;

    OneAllocArray<ParticleEffectInfo> m_aInfo; // at most 255
    s32 m_nCollisionType = 0;
};

// What to play, per kind of contact.
class Effect
{
public:
    // Its name (dropped), its sounds and particle effects, and in versions 12 and 13 a further
    // sound list (dropped).
    void Serialize(Archive& ar, u16 wVersion);
    // The index of the first sound for the collision type; -1 when none.
    int FindSoundEffectInfoIndex(int nCollisionType) const;
    // Every emitter of the first particle entry for the context's collision type.
    void TriggerParticleEffects(MaterialEffectContext& ctx, CollisionEffects* pList, f32 fWeight,
                                bool bContinuous) const;

    ReAllocArray<SoundEffects> m_aSounds;
    ReAllocArray<ParticleEffects> m_aParticles;
};

// One kind of contact.
struct CollisionType
{
    enum : u32
    {
        CONTINUOUS = 0x1, // its effects last while the contact does
    };

    // Its name (dropped), then its flags.
    void Serialize(Archive& ar);

    Flags m_Flags{0};
};

class MaterialEffect : public Resource
{
    VEK_DECLARE_CLASS(MaterialEffect)

public:
    static constexpr u32 kClassID = 8012;

    // The "MES" chunk: the effects, the effect classes and the collision types, each list after
    // its u32 count; written at version 14, with empty names. Reading replaces the lists; a refused
    // chunk or a count beyond the bytes left fails the load, and a pair naming an effect or a class
    // outside the table is reported and plays nothing.
    void Serialize(Archive& ar) override;
    // Lets the three lists go.
    void Discard() override;
    void SetResourceTree(ResourceTree* tree) override;
    ResourceTree* GetResourceTree() const override;

    // Plays one contact: for each layer of the surface, the sound and the particle emitters of
    // the effect the acting class's pair with the layer's class names, for the contact's
    // collision type. A continuous contact keeps its effects in the list it is handed (or a new
    // one), renewing those it plays again and ending the others, and returns it; any other
    // contact ends the list it is handed and returns none. A context whose acting class or
    // collision type lies outside the table plays nothing and ends the list.
    virtual CollisionEffects* RunCollision(MaterialEffectContext& ctx, CollisionEffects* pRunning);

    OneAllocArray<EffectClass> m_aClasses; // indexed by a material's effect class
    OneAllocArray<Effect> m_aEffects;
    ReAllocArray<CollisionType> m_aCollisionTypes;

    // Registers "MaterialEffects.mes" with the resource system and keeps its handle; the file is
    // read on first lock.
    static void PreInitialise();
    // Lets the table go.
    static void Cleanup();
    // The table's handle (null when it was not registered); it locks to nothing when the file
    // cannot be read, and then no effect plays.
    static ResourceHandle Get();

    static ResourceHandle sm_hMaterialEffect;
    static ResourceTree* sm_pResourceTree;

private:
    void Release();
    // A pair naming an effect or a class outside the table plays nothing.
    void CheckPairs();
};

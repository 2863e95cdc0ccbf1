#pragma once
// Sound materials (resource class 8016, folder "SoundMaterials", chunk "SMTL"): one kind of sound.
// A material names the samples it is made of (its stages), how loud they are and how much their
// level and pitch vary: each stage of the first list plays by its own chance, and exactly one of
// the second list plays, chosen by weight. It also carries the directional and distance
// parameters a driver places the sound by. Play makes a scene sound of a material at a pose; the
// sound canvas starts it once it is audible.

#include "Common/base/Array.h"
#include "Common/base/Flags.h"
#include "Common/math/Pose.h"
#include "Common/object/Handle.h"
#include "Common/resource/Resource.h"

class SceneBase;
class SceneSound;

// One stage of a sound material: a sample with its level, variation and chance.
struct SoundStageParms
{
    enum : u32
    {
        LOOPING = 0x1,       // the sample loops
        RANDOM_VOLUME = 0x4, // a random share of the volume variance is added to the level
        RANDOM_PITCH = 0x8,  // the rate varies by the pitch variance
    };

    // Flags, the sample's name, then five 4-byte values: in version 2 the level, data, volume
    // variance, pitch variance and chance as they stand; in version 1 the level in hundredths of a
    // decibel and a volume variance replaced by -3.0 on reading. Written at version 2.
    void Serialize(Archive& ar, u16 wVersion);

    Flags m_Flags{0};
    ResourceHandle m_hSample;     // a Sample (class 8001)
    f32 m_fVolume = -8.0f;        // the level in decibels
    u32 m_dwData = 0;             // kept with the stage; nothing here reads it
    f32 m_fVolumeVariance = 3.0f; // with RANDOM_VOLUME, decibels
    f32 m_fPitchVariance = 0.0f;  // with RANDOM_PITCH, the spread of the rate
    f32 m_fChance = 1.0f;         // the chance to play (first list) or the weight (second list)
};

class SoundMaterial : public Resource
{
    VEK_DECLARE_CLASS(SoundMaterial)

public:
    static constexpr u32 kClassID = 8016;
    // The level of a material without stages.
    static constexpr f32 kSilent = -100.0f;

    SoundMaterial();
    ~SoundMaterial() override;

    // The "SMTL" chunk, versions 2 and 1, written at 2: the two stage lists, the flags and the
    // five sound values (in version 1 the angles in whole degrees and the outer level in
    // hundredths of a decibel). Reading then derives the maximum distance from the loudest stage.
    // A refused chunk fails the load.
    void Serialize(Archive& ar) override;
    // Lets both stage lists (and their samples) go.
    void Discard() override;
    void SetResourceTree(ResourceTree* tree) override;
    ResourceTree* GetResourceTree() const override;

    // The level of the loudest stage of both lists; kSilent without stages.
    f32 LoudestLevel() const;
    // From the loudest level, the game's audibility threshold and roll-off: the minimum distance
    // when the loudest stage is not above the threshold or the minimum distance is 0, else where
    // the level falls to it (the largest distance when the roll-off is 0 or the level reaches past
    // it).
    void ComputeMaxDistance();

    // A transient scene sound of the material, starting at the scene's present time, posed at pose
    // and added to the scene under the root; null for a null material or when none can be made.
    static Handle<SceneSound> Play(const ResourceHandle& hMaterial, Handle<SceneBase> scene, u32 dwRootID,
                                   const Pose& pose);

    ReAllocArray<SoundStageParms> m_aStages;       // each plays by its own chance
    ReAllocArray<SoundStageParms> m_aAlternatives; // one of them plays, chosen by weight
    Flags m_MaterialFlags{1};                      // kept with the material; nothing here reads it
    f32 m_fInnerAngle = 0.5235988f;                // radians, for the driver
    f32 m_fOuterAngle = 1.0471976f;
    f32 m_fOuterLevel = -10.0f;                    // decibels outside the outer angle
    f32 m_fMinDistance = 100.0f;                   // full level within it
    f32 m_fMaxDistance = 10000.0f;                 // inaudible beyond it; derived on reading

    static ResourceTree* sm_pResourceTree;

private:
    void SerializeValues(Archive& ar, u16 wVersion);
    void Release();

    u32 m_dwCharged = 0; // the memory counted for the stages
};

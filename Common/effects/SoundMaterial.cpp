/*
 * Reads and writes sound materials and their stages, converting version-1 whole-unit levels and
 * angles on loading, and plays a material as a transient scene sound. Serialize releases any
 * loaded stages first, reads both stage lists, the flags and the five values, then derives the
 * maximum distance from the loudest stage and charges the stages' memory to the resource
 * statistics. Release takes back that charge, so a reload counts its stages once. A registered
 * object message plays a named material at the object.
 */
#include "Common/effects/SoundMaterial.h"

#include <cfloat>
#include <cmath>

#include "Common/base/Archive.h"
#include "Common/base/ArchiveVersions.h"
#include "Common/effects/Sample.h"
#include "Common/effects/SceneSound.h"
#include "Common/effects/SoundCanvas.h"
#include "Common/object/ObjectMessageHandlers.h"
#include "Common/object/SceneBase.h"
#include "Common/object/VarMessage.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/resource/VarResource.h"

VEK_DEFINE_CLASS(SoundMaterial, Resource, SoundMaterial::kClassID, "SoundMaterial")

ResourceTree* SoundMaterial::sm_pResourceTree = nullptr;

namespace
{
constexpr u32 kMagic = ArchiveMagic("SMTL");
// Flags, the shortest name and the five values.
constexpr u32 kMinStageBytes = 4 + 4 + 5 * 4;
constexpr f32 kRadiansPerDegree = 0.017453292f;
constexpr f32 kDecibelsPerUnit = 0.01f; // version 1 stores levels in hundredths of a decibel
constexpr f32 kOldVolumeVariance = -3.0f;

// A version-1 number stored as a whole count of units, read into value (written as the nearest count).
void SerializeScaled(Archive& ar, f32& value, f32 unit)
{
    // Writing rounds to the nearest whole count and reading turns the count back into units: -8.0
    // decibels at 0.01 is stored as -800.
    s32 n = s32(std::lround(value / unit));
    ar.Serialize(n);
    value = f32(n) * unit;
}

// 0x10018 to a scene object: the sound material the parameter names plays at the object.
bool PlaySoundMaterial(ControlledObject& self, const VarMessage& msg, Var*& result)
{
    // An object that is not a BaseObject leaves the message unhandled; any BaseObject handles it,
    // even when the parameter names nothing playable.
    if (!self.IsA(CLASSOF(BaseObject)))
        return false;
    BaseObject& object = static_cast<BaseObject&>(self);
    const VarResource material(Handle<ControlledObject>(&self), msg);
    // The resource is locked only to check its class; Play is given the handle.
    ResourcePtr<Resource> locked(material.m_hResource);
    if (locked && locked.Get()->IsA(CLASSOF(SoundMaterial)))
        SoundMaterial::Play(material.m_hResource, object.GetScene(), u32(object.SceneRootID()), object.Transform());
    return true;
}

const ObjectMessageRegistrar s_PlaySoundMaterial(BaseObject::MSG_PLAY_SOUND_MATERIAL, PlaySoundMaterial);
}

void SoundStageParms::Serialize(Archive& ar, u16 wVersion)
{
    m_Flags.Serialize(ar);
    m_hSample.SerializeInClassTree(ar, Sample::kClassID, true);
    if (wVersion >= 2)
        ar.Serialize(m_fVolume);
    else
        SerializeScaled(ar, m_fVolume, kDecibelsPerUnit);
    ar.Serialize(m_dwData);
    ar.Serialize(m_fVolumeVariance);
    // A version-1 file's stored variance is read and then discarded.
    if (wVersion < 2 && ar.IsLoading())
        m_fVolumeVariance = kOldVolumeVariance;
    ar.Serialize(m_fPitchVariance);
    ar.Serialize(m_fChance);
}

SoundMaterial::SoundMaterial() = default;

SoundMaterial::~SoundMaterial()
{
    Release();
}

void SoundMaterial::SetResourceTree(ResourceTree* tree)
{
    sm_pResourceTree = tree;
}

ResourceTree* SoundMaterial::GetResourceTree() const
{
    return sm_pResourceTree;
}

void SoundMaterial::Serialize(Archive& ar)
{
    // The old stages and their memory charge go before a reload fills the lists again.
    if (ar.IsLoading())
        Release();
    ArchiveChunk chunk(ar, kMagic, SoundMaterialVersions);
    if (!AcceptChunk(chunk.IsOpen()))
        return;
    const u16 v = chunk.Version();
    // The stage list first, then the alternatives, each stage read the same way at the chunk's
    // version.
    for (ReAllocArray<SoundStageParms>* stages : {&m_aStages, &m_aAlternatives})
        stages->SerializeEach(ar, kMinStageBytes, [&ar, v](SoundStageParms& stage) { stage.Serialize(ar, v); });
    m_MaterialFlags.Serialize(ar);
    SerializeValues(ar, v);
    chunk.End();
    // The derived distance and the memory charge belong to loading only.
    if (ar.IsWriting())
        return;
    if (ar.IsFailed())
    {
        Release(); // nothing of a misread file stays
        return;
    }
    // The maximum distance just read is replaced by the derived one, using the tuning in force
    // when the material is read.
    ComputeMaxDistance();
    // Only the stage records are counted, not their samples; Release subtracts exactly this
    // amount.
    m_dwCharged = u32(sizeof(SoundStageParms)) * u32(m_aStages.Count() + m_aAlternatives.Count());
    Stats().m_dwMemoryUsed += m_dwCharged;
}

void SoundMaterial::SerializeValues(Archive& ar, u16 wVersion)
{
    if (wVersion >= 2)
    {
        ar.Serialize(m_fInnerAngle);
        ar.Serialize(m_fOuterAngle);
        ar.Serialize(m_fOuterLevel);
    }
    else
    {
        SerializeScaled(ar, m_fInnerAngle, kRadiansPerDegree);
        SerializeScaled(ar, m_fOuterAngle, kRadiansPerDegree);
        SerializeScaled(ar, m_fOuterLevel, kDecibelsPerUnit);
    }
    ar.Serialize(m_fMinDistance);
    ar.Serialize(m_fMaxDistance);
}

f32 SoundMaterial::LoudestLevel() const
{
    // Starting at kSilent means stages quieter than it still report kSilent.
    f32 loudest = kSilent;
    for (const ReAllocArray<SoundStageParms>* list : {&m_aStages, &m_aAlternatives})
        for (int i = 0; i < list->Count(); ++i)
            loudest = std::fmax(loudest, (*list)[i].m_fVolume);
    return loudest;
}

void SoundMaterial::ComputeMaxDistance()
{
    const SoundTuning& tuning = SoundCanvas::sm_Tuning;
    // The loudest stage's margin over the threshold in decibels: a -8 stage against a -30
    // threshold gives 22.
    const f32 above = LoudestLevel() - tuning.m_fAudibilityThreshold;
    // A margin of zero or less keeps the sound no farther than its minimum distance.
    if (above <= 0.0f)
        m_fMaxDistance = m_fMinDistance;
    else if (tuning.m_fRollOff == 0.0f)
        m_fMaxDistance = FLT_MAX;
    else if (m_fMinDistance == 0.0f)
        m_fMaxDistance = m_fMinDistance; // nothing grows from no distance, however loud
    else
    {
        // A level too loud for a float reaches past the largest float: the largest, as without roll-off.
        const f32 growth = (std::pow(10.0f, 0.1f * above) - 1.0f) / tuning.m_fRollOff;
        // Margin 22 with roll-off 1 gives a growth of about 157.5, so a minimum distance of 100
        // yields about 15850; an overflowing pow is held to FLT_MAX by fmin.
        m_fMaxDistance = std::fmin(m_fMinDistance + m_fMinDistance * growth, FLT_MAX);
    }
}

void SoundMaterial::Discard()
{
    // The stages go before the base resource discards itself.
    Release();
    Resource::Discard();
}

void SoundMaterial::Release()
{
    m_aStages.Free();
    m_aAlternatives.Free();
    if (m_dwCharged)
        Stats().m_dwMemoryUsed -= m_dwCharged;
    m_dwCharged = 0;
}

Handle<SceneSound> SoundMaterial::Play(const ResourceHandle& hMaterial, Handle<SceneBase> scene, u32 dwRootID,
                                       const Pose& pose)
{
    // A null material makes no object at all.
    if (hMaterial.IsNull())
        return Handle<SceneSound>();
    Handle<SceneSound> sound;
    sound = BaseObject::Create(CLASS_SCENE_SOUND);
    if (sound.IsNull())
        return sound;
    // A sound made without a valid scene starts at time 0.
    sound->m_fStartTime = scene.IsValid() ? scene->m_fTotalTime : 0.0f;
    sound->m_hMaterial = hMaterial;
    sound->SetTransform(pose, false);
    // Time, material and pose are all set before the sound joins the scene.
    sound->AddToScene(scene, dwRootID);
    return sound;
}

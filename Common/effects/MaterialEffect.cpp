/*
 * Loads the material-effect table and plays what a contact between two effect classes calls for.
 * The table holds effects (sound and particle lists keyed by collision type), effect classes (each
 * pairing another class with an effect index) and collision types. Serialize reads all three
 * across file versions, skips fields that older versions carry, and drops everything on a failed
 * read. RunCollision looks up the acting class's effect for each touched layer, plays its sounds,
 * and starts or renews its particles. For continuous collision types it keeps the started objects
 * in a CollisionEffects list, which it returns for the caller to pass back the next frame.
 */
#include "Common/effects/MaterialEffect.h"

#include "Common/base/Archive.h"
#include "Common/base/ArchiveVersions.h"
#include "Common/base/Diagnostics.h"
#include "Common/effects/CollisionEffects.h"
#include "Common/effects/ParticleEffectHooks.h"
#include "Common/effects/SceneSound.h"
#include "Common/effects/SoundMaterial.h"
#include "Common/object/Name.h"
#include "Common/resource/ResourceSystem.h"

VEK_DEFINE_CLASS(MaterialEffect, Resource, MaterialEffect::kClassID, "Material Effect")

ResourceHandle MaterialEffect::sm_hMaterialEffect;
ResourceTree* MaterialEffect::sm_pResourceTree = nullptr;

namespace
{
constexpr u32 kMagic = ArchiveMagic("MES");
constexpr u32 kParticleParmsClass = 8008;

// File versions.
constexpr u16 kSoundMaterials = 14;   // sounds name a sound material, not samples
constexpr u16 kExtraSoundsFrom = 12;  // 12 and 13 carry a further sound list
constexpr u16 kClassNames = 4;        // classes are named
constexpr u16 kExtraWordsFrom = 3;    // 3 to 7 carry three further words per class
constexpr u16 kExtraWordsTo = 7;
constexpr u16 kClassFlags = 7;        // classes store their flags
constexpr u16 kFlagBitStored = 13;    // before it, bit 0 of a class's flags is set on reading

// The fewest bytes each record can take: a name is 40 bytes, a resource name at least its length.
constexpr u32 kNameBytes = 40;
constexpr u32 kMinResourceName = 4;
constexpr u32 kMinPair = 4 + 2;
constexpr u32 kMinSample = kMinResourceName + 2;
constexpr u32 kMinSound = 4 + 4;
constexpr u32 kMinParticleInfo = kMinResourceName + 2 + 4;
constexpr u32 kMinParticles = 1 + 4;
constexpr u32 kMinCollisionType = kNameBytes + 4;

// For example, version 12 gives 40 + 4 + 4 + 4 = 52 bytes, and version 14 gives 48 because the
// extra sound list is gone.
u32 MinEffectBytes(u16 v)
{
    return kNameBytes + 4 + 4 + (v >= kExtraSoundsFrom && v < kSoundMaterials ? 4 : 0);
}

u32 MinClassBytes(u16 v)
{
    // For example, version 3 gives 4 + 12 = 16, version 5 gives 40 + 4 + 12 = 56, and version 7
    // gives 40 + 4 + 12 + 4 = 60.
    return (v >= kClassNames ? kNameBytes : 0) + 4 + (v >= kExtraWordsFrom && v <= kExtraWordsTo ? 12 : 0) +
           (v >= kClassFlags ? 4 : 0);
}

void SerializeName(Archive& ar)
{
    // Names go through a temporary: a read name is dropped, and writing writes a
    // default-constructed name, so names do not survive a load and save.
    Name().Serialize(ar);
}

// The sample list of sounds before version 14: names and flags, read and dropped.
void SkipSamples(Archive& ar)
{
    u32 count = 0;
    ar.Serialize(count);
    // A count whose records could not fit stops the skip before anything is read.
    if (!ar.CheckCount(count, kMinSample))
        return;
    // Stops as soon as the archive fails, so a broken record does not run on into the following
    // data.
    for (u32 i = 0; i < count && !ar.IsFailed(); ++i)
    {
        ResourceHandle hDropped;
        hDropped.Serialize(ar, nullptr);
        Flags16 flags{0};
        flags.Serialize(ar);
    }
}
}

// ---- Records ----

void EffectClass::Serialize(Archive& ar, u16 v)
{
    if (v >= kClassNames)
        SerializeName(ar);
    m_aPairs.SerializeEach(ar, kMinPair, [&ar](EIndex& pair) {
        ar.Serialize(pair.m_nClass);
        ar.Serialize(pair.m_nEffect);
    });
    // Versions 3 to 7 carry three words per class, which are read into a local and discarded.
    if (v >= kExtraWordsFrom && v <= kExtraWordsTo)
        for (int i = 0; i < 3; ++i)
        {
            u32 dwDropped = 0;
            ar.Serialize(dwDropped);
        }
    if (v >= kClassFlags)
        m_Flags.Serialize(ar);
    else
        m_Flags.m_dwFlags = 1;
    // Files before version 13 did not store bit 0, so reading them forces it on; for example, a
    // version 10 class with flags 0x4 loads as 0x5.
    if (ar.IsLoading() && v < kFlagBitStored)
        m_Flags.SetFlags(1);
}

int EffectClass::FindEffectID(int nOtherClass) const
{
    for (int i = 0; i < m_aPairs.Count(); ++i)
        if (m_aPairs[i].m_nClass == nOtherClass)
            return m_aPairs[i].m_nEffect;
    // Returns -1 when the acting class has no pair for the other class; the first matching pair
    // wins.
    return -1;
}

void SoundEffects::Serialize(Archive& ar, u16 v)
{
    // From version 14 a sound names a sound material. Older sounds carry samples, which are
    // skipped and leave the sound without a material.
    if (v >= kSoundMaterials)
        m_hSoundMaterial.SerializeInClassTree(ar, SoundMaterial::kClassID, true);
    else
    {
        SkipSamples(ar);
        m_hSoundMaterial.SetHandle(nullptr);
    }
    ar.Serialize(m_nCollisionType);
}

void ParticleEffects::Serialize(Archive& ar)
{
    // The count is stored in one byte.
    u8 count = u8(m_aInfo.Count());
    ar.Serialize(count);
    if (ar.IsLoading())
    {
        // The list is freed before the count is checked, so a failed read leaves it empty.
        m_aInfo.Free();
        if (!ar.CheckCount(count, kMinParticleInfo) || !m_aInfo.Allocate(count))
            return ar.Fail();
    }
    for (int i = 0; i < m_aInfo.Count(); ++i)
    {
        ParticleEffectInfo& info = m_aInfo[i];
        info.m_hParms.SerializeInClassTree(ar, kParticleParmsClass, true);
        info.m_EmitFlags.Serialize(ar);
        ar.Serialize(info.m_fDuration);
    }
    ar.Serialize(m_nCollisionType);
}

void Effect::Serialize(Archive& ar, u16 v)
{
    SerializeName(ar);
    m_aSounds.SerializeEach(ar, kMinSound, [&ar, v](SoundEffects& s) { s.Serialize(ar, v); });
    m_aParticles.SerializeEach(ar, kMinParticles, [&ar](ParticleEffects& p) { p.Serialize(ar); });
    // Only versions 12 and 13 carry the second sound list.
    if (v < kExtraSoundsFrom || v >= kSoundMaterials)
        return;
    ReAllocArray<SoundEffects> dropped;
    // The list is read into a local so that the archive moves past it; it is then discarded.
    dropped.SerializeEach(ar, kMinSound, [&ar, v](SoundEffects& s) { s.Serialize(ar, v); });
}

int Effect::FindSoundEffectInfoIndex(int nCollisionType) const
{
    for (int i = 0; i < m_aSounds.Count(); ++i)
        if (m_aSounds[i].m_nCollisionType == nCollisionType)
            return i;
    return -1;
}

void CollisionType::Serialize(Archive& ar)
{
    SerializeName(ar);
    m_Flags.Serialize(ar);
}

// ---- The table ----

void MaterialEffect::SetResourceTree(ResourceTree* tree)
{
    sm_pResourceTree = tree;
}

ResourceTree* MaterialEffect::GetResourceTree() const
{
    return sm_pResourceTree;
}

void MaterialEffect::Serialize(Archive& ar)
{
    ArchiveChunk chunk(ar, kMagic, EffectVersions);
    // When AcceptChunk turns the chunk down, nothing of the table is read or written.
    if (!AcceptChunk(chunk.IsOpen()))
        return;
    const u16 v = chunk.Version();
    // Effects, then classes, then collision types: the order in which the file stores them.
    m_aEffects.SerializeEach(ar, MinEffectBytes(v), [&ar, v](Effect& e) { e.Serialize(ar, v); });
    m_aClasses.SerializeEach(ar, MinClassBytes(v), [&ar, v](EffectClass& c) { c.Serialize(ar, v); });
    m_aCollisionTypes.SerializeEach(ar, kMinCollisionType, [&ar](CollisionType& t) { t.Serialize(ar); });
    chunk.End();
    // On writing nothing is checked or released.
    if (ar.IsWriting())
        return;
    if (ar.IsFailed())
        Release(); // nothing of a misread file stays
    else
        CheckPairs();
}

void MaterialEffect::CheckPairs()
{
    for (int c = 0; c < m_aClasses.Count(); ++c)
        for (int p = 0; p < m_aClasses[c].m_aPairs.Count(); ++p)
        {
            EIndex& pair = m_aClasses[c].m_aPairs[p];
            // A pair stays when its class lies within the table and its effect is either none or a
            // valid index; otherwise it becomes a default-constructed pair.
            const bool bClass = pair.m_nClass >= 0 && pair.m_nClass < m_aClasses.Count();
            const bool bEffect = pair.m_nEffect == EIndex::kNoEffect || pair.m_nEffect < m_aEffects.Count();
            if (bClass && bEffect)
                continue;
            WarningDialog("Material effect pair outside the table", __FILE__, __LINE__);
            pair = EIndex();
        }
}

void MaterialEffect::Discard()
{
    // The table's arrays are freed before the base resource discards.
    Release();
    Resource::Discard();
}

void MaterialEffect::Release()
{
    m_aEffects.Free();
    m_aClasses.Free();
    m_aCollisionTypes.Clear();
}

// ---- Contacts ----

void SoundEffects::Play(MaterialEffectContext& ctx, CollisionEffects* pList, f32 fVolume, bool bContinuous) const
{
    // A continuous contact whose sound is already running for this sound material only gets its
    // volume set, and the lookup marks it renewed so that it survives this frame.
    if (pList && bContinuous)
        if (Handle<SceneSound> running = pList->FindSceneSound(m_hSoundMaterial); running.IsValid())
        {
            running->SetVolume(fVolume);
            return;
        }
    const Handle<SceneSound> sound =
        SoundMaterial::Play(m_hSoundMaterial, ctx.m_hScene, ctx.m_dwRootID, Pose(ctx.m_vPosition, ctx.m_qOrientation));
    if (sound.IsNull())
        return;
    sound->SetVolume(fVolume);
    // One-off sounds, and sounds with no list to join, play untracked.
    if (!bContinuous || !pList)
        return;
    // A lasting contact's sound rides on its object.
    if (ctx.m_hObject.IsValid())
        sound->AttachMe(Handle<ControlledObject>(ctx.m_hObject), ctx.m_nBone, nullptr);
    pList->Add(Handle<BaseObject>(sound));
}

void ParticleEffectInfo::TriggerEffect(MaterialEffectContext& ctx, CollisionEffects* pList, f32 fWeight,
                                       bool bContinuous) const
{
    // When the list already has an emitter running these parameters, it is renewed with the new
    // weight instead of a second one being started.
    if (pList)
        if (Handle<BaseController> running = pList->FindParticleSystem(m_hParms); running.IsValid())
        {
            // The running emitter goes on.
            ParticleEffectHooks::KeepWeight(*running, fWeight * m_fRate);
            return;
        }
    // Only continuous contacts that have a list keep the new emitter; otherwise it runs untracked.
    const Handle<BaseObject> emitter = ParticleEffectHooks::Start(*this, ctx, fWeight * m_fRate, bContinuous);
    if (emitter.IsValid() && bContinuous && pList)
        pList->Add(emitter);
}

void ParticleEffects::TriggerEffect(int i, MaterialEffectContext& ctx, CollisionEffects* pList, f32 fWeight,
                                    bool bContinuous) const
{
    m_aInfo[i].TriggerEffect(ctx, pList, fWeight, bContinuous);
}

void Effect::TriggerParticleEffects(MaterialEffectContext& ctx, CollisionEffects* pList, f32 fWeight,
                                    bool bContinuous) const
{
    for (int k = 0; k < m_aParticles.Count(); ++k)
    {
        const ParticleEffects& particles = m_aParticles[k];
        // Only the first particle list whose collision type matches the contact's kind runs, and
        // the return ends the search.
        if (particles.m_nCollisionType != ctx.m_nKind)
            continue;
        for (int i = 0; i < particles.m_aInfo.Count(); ++i)
            particles.TriggerEffect(i, ctx, pList, fWeight, bContinuous);
        return;
    }
}

CollisionEffects* MaterialEffect::RunCollision(MaterialEffectContext& ctx, CollisionEffects* pRunning)
{
    // An acting class or a collision type the table does not have plays nothing; the running
    // effects end, since the caller keeps only what this returns.
    const s32 nClass = ctx.m_nFirstEffectClass;
    if (nClass < 0 || nClass >= m_aClasses.Count() || ctx.m_nKind < 0 || ctx.m_nKind >= m_aCollisionTypes.Count())
    {
        delete pRunning;
        return nullptr;
    }
    // A continuous collision type keeps a list across frames, creating one if none was given;
    // other types delete any list they were handed.
    const bool bContinuous = m_aCollisionTypes[ctx.m_nKind].m_Flags.TestFlags(CollisionType::CONTINUOUS);
    CollisionEffects* pList = pRunning;
    if (!bContinuous)
    {
        delete pRunning;
        pList = nullptr;
    }
    else if (!pList)
        pList = new CollisionEffects;
    // Every entry starts out not renewed. Play and TriggerEffect renew the entries they find, and
    // the sweep below ends the rest.
    if (pList)
        for (int i = 0; i < pList->m_aEffects.Count(); ++i)
            pList->m_aEffects[i].m_bRenewed = 0;
    const EffectClass& acting = m_aClasses[nClass];
    for (int l = 0; l < ctx.m_nLayers && l < MaterialEffectContext::kMaxLayers; ++l)
    {
        const MaterialEffectLayer& layer = ctx.m_aLayers[l];
        // The -1 of a missing pair becomes 0xFFFF in the u16, which the check below skips.
        const u16 e = u16(acting.FindEffectID(layer.m_nEffectClass));
        if (e == EIndex::kNoEffect || e >= m_aEffects.Count())
            continue;
        const Effect& effect = m_aEffects[e];
        const int s = effect.FindSoundEffectInfoIndex(ctx.m_nKind);
        if (s != -1)
            effect.m_aSounds[s].Play(ctx, pList, 0.0f, bContinuous);
        effect.TriggerParticleEffects(ctx, pList, layer.m_fWeight, bContinuous);
    }
    if (!pList)
        return nullptr;
    // What this contact did not renew ends.
    for (int i = pList->m_aEffects.Count() - 1; i >= 0; --i)
        if (!pList->m_aEffects[i].m_bRenewed)
        {
            pList->KillEffect(i);
            pList->m_aEffects.RemoveAt(i);
        }
    return pList;
}

void MaterialEffect::PreInitialise()
{
    // Registers the table's file once with the resource directory; Get hands out this handle, and
    // IsCollidable reads the table through it.
    sm_hMaterialEffect = G_ResourceDirectory.Add(kClassID, "MaterialEffects.mes");
}

void MaterialEffect::Cleanup()
{
    // Clears the handle, so Get returns a null handle afterwards and IsCollidable stops filtering.
    sm_hMaterialEffect.SetHandle(nullptr);
}

ResourceHandle MaterialEffect::Get()
{
    return sm_hMaterialEffect;
}

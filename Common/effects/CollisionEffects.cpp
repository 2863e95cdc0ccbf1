/*
 * Keeps the running particle emitters and scene sounds of one lasting contact. The lookups return
 * the first matching entry and mark it renewed, which the table's per-frame run relies on to end
 * whatever was not renewed. KillEffect stops an entry's object but leaves the entry in the array
 * for the caller to remove. SerializePtr writes or reads the list through an owning pointer,
 * replacing the pointee when loading.
 */
#include "Common/effects/CollisionEffects.h"

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/effects/ParticleEffectHooks.h"
#include "Common/effects/SceneSound.h"

namespace
{
// The smallest stored entry: a null handle (its class ID alone) and the renewed byte.
constexpr u32 kMinEntryBytes = 4 + 1;
}

CollisionEffects::~CollisionEffects()
{
    for (int i = 0; i < m_aEffects.Count(); ++i)
        KillEffect(i);
}

void CollisionEffects::Add(Handle<BaseObject> hObject)
{
    // When the append fails the effect is simply not kept, and it will not be ended with the list.
    if (CollisionEffectInfo* pInfo = m_aEffects.Append())
        pInfo->m_hObject = hObject;
}

Handle<BaseController> CollisionEffects::FindParticleSystem(const ResourceHandle& hParms)
{
    for (int i = 0; i < m_aEffects.Count(); ++i)
    {
        CollisionEffectInfo& info = m_aEffects[i];
        // Null entries are skipped so that FindSystem is always handed an object.
        if (info.m_hObject.IsNull())
            continue;
        Handle<BaseController> system = ParticleEffectHooks::FindSystem(*info.m_hObject, hParms);
        if (system.IsValid())
        {
            info.m_bRenewed = 1;
            return system;
        }
    }
    return Handle<BaseController>();
}

Handle<SceneSound> CollisionEffects::FindSceneSound(const ResourceHandle& hMaterial)
{
    Handle<SceneSound> sound;
    for (int i = 0; i < m_aEffects.Count(); ++i)
    {
        CollisionEffectInfo& info = m_aEffects[i];
        sound = info.m_hObject;
        if (sound.IsValid() && sound->m_hMaterial == hMaterial)
        {
            info.m_bRenewed = 1;
            return sound;
        }
    }
    return Handle<SceneSound>();
}

void CollisionEffects::KillEffect(int i)
{
    BaseObject* object = m_aEffects[i].m_hObject.Ptr();
    const u32 classID = object ? object->DynamicClass()->m_dwID : 0;
    if (classID == CLASS_PARTICLE_EMITTER)
        ParticleEffectHooks::Stop(*object);
    else if (classID == CLASS_SCENE_SOUND)
    {
        if (!object->IsDestroyed())
            object->Destroy();
    }
    else
        AssertDialog("0", __FILE__, __LINE__);
}

void CollisionEffects::SerializePtr(CollisionEffects*& pEffects, Archive& ar)
{
    // One byte tells whether the list exists; when loading, the value read decides.
    u8 bPresent = pEffects != nullptr;
    ar.Serialize(bPresent);
    if (ar.IsLoading())
    {
        // Deleting the old list ends its effects through the destructor before the new one is
        // read.
        delete pEffects;
        pEffects = bPresent ? new CollisionEffects : nullptr;
    }
    if (!pEffects)
        return;
    u32 count = u32(pEffects->m_aEffects.Count());
    ar.Serialize(count);
    // CheckCount sees whether count entries of at least 5 bytes could still be read before the
    // array is resized.
    if (ar.IsLoading() && (!ar.CheckCount(count, kMinEntryBytes) || !pEffects->m_aEffects.Resize(int(count))))
        return ar.Fail();
    for (int i = 0; i < pEffects->m_aEffects.Count(); ++i)
    {
        pEffects->m_aEffects[i].m_hObject.Serialize(ar);
        ar.Serialize(pEffects->m_aEffects[i].m_bRenewed);
    }
}

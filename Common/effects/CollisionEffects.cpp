#include "Common/effects/CollisionEffects.h"

#include "Common/base/Archive.h"

namespace
{
// The smallest stored entry: a null handle (its class ID alone) and the renewed byte.
constexpr u32 kMinEntryBytes = 4 + 1;
}

void CollisionEffects::Add(Handle<BaseObject> hObject)
{
    if (CollisionEffectInfo* pInfo = m_aEffects.Append())
        pInfo->m_hObject = hObject;
}

void CollisionEffects::SerializePtr(CollisionEffects*& pEffects, Archive& ar)
{
    u8 bPresent = pEffects != nullptr;
    ar.Serialize(bPresent);
    if (ar.IsLoading())
    {
        delete pEffects;
        pEffects = bPresent ? new CollisionEffects : nullptr;
    }
    if (!pEffects)
        return;
    u32 count = u32(pEffects->m_aEffects.Count());
    ar.Serialize(count);
    if (ar.IsLoading() && (!ar.CheckCount(count, kMinEntryBytes) || !pEffects->m_aEffects.Resize(int(count))))
        return ar.Fail();
    for (int i = 0; i < pEffects->m_aEffects.Count(); ++i)
    {
        pEffects->m_aEffects[i].m_hObject.Serialize(ar);
        ar.Serialize(pEffects->m_aEffects[i].m_bRenewed);
    }
}

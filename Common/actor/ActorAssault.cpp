// Assaults: the record of one attack on an actor, and how an attacked actor takes one on.

#include "Common/actor/ActorAssault.h"

#include "Common/actor/Actor.h"
#include "Common/base/Archive.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"

void ActorAssault::Serialize(Archive& ar)
{
    m_hActor.Serialize(ar);
    ar.Serialize(m_fTime);
    if (ar.IsLoading())
        m_AssaultFlags = Flags8(0);
}

void Actor::AddAssault(Handle<Actor> hAttacker, f32 fTime, Flags8 flags)
{
    ActorAssault** ppSlot = m_apAssaults.Append();
    if (!ppSlot)
        return;
    auto* pAssault = new ActorAssault;
    pAssault->m_AssaultFlags = flags;
    pAssault->m_hActor = hAttacker;
    pAssault->m_fTime = fTime;
    *ppSlot = pAssault;
    // The AI hears of it: who attacks, and the defences called for.
    auto* pParam = new VarArray;
    if (pParam->m_apVars.Resize(2))
    {
        auto* pAttacker = new VarGUID;
        if (hAttacker.IsValid())
            pAttacker->m_GUID = hAttacker->m_GUID;
        pParam->m_apVars[0] = pAttacker;
        pParam->m_apVars[1] = new VarInt(s32(flags.m_dwFlags & (ActorAssault::DEFEND_A | ActorAssault::DEFEND_B)));
    }
    PostToSelf(MSG_ASSAULTED, pParam);
}

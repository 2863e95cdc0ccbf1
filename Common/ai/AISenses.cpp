#include "Common/ai/AISenses.h"

#include "Common/actor/Actor.h"
#include "Common/ai/AIController.h"
#include "Common/base/Archive.h"

AISenses::AISenses() : m_fTimeSinceScan(1.0f), m_fTargetPull(0.0f)
{
}

void AISenses::Init(Handle<Actor> owner, Handle<AIController> controller)
{
    m_hOwner = owner;
    m_hController = controller;
}

void AISenses::Destroy()
{
    m_hOwner.SetHandle(nullptr);
    m_hController.SetHandle(nullptr);
    m_hTarget.SetHandle(nullptr);
    m_aKnownObjects.Clear();
}

void AISenses::Serialize(Archive& ar)
{
    // Handles are read into empty slots.
    if (ar.IsLoading())
        Destroy();
    ar.Serialize(m_fTimeSinceScan);
    m_hOwner.Serialize(ar);
    m_hController.Serialize(ar);
    m_hTarget.Serialize(ar);
    if (ar.IsLoading())
        m_fTargetPull = 0.0f;
}

void AISenses::Animate(float)
{
    if (m_hOwner.IsNull() && m_hController.IsValid())
        m_hOwner = HandleAs<Actor>(m_hController->GetOwner());
}

bool AISenses::MessageProc(const VarMessage&, Var*&)
{
    return false;
}

KnownObjectInfo* AISenses::GetEntityKnowledgeInfo(Handle<Entity> entity)
{
    for (int i = 0; i < m_aKnownObjects.Count(); ++i)
        if (m_aKnownObjects[i].m_hEntity == entity)
            return &m_aKnownObjects[i];
    return nullptr;
}

#include "Common/actor/ActorAnchor.h"

#include "Common/actor/ChainDeletion.h"
#include "Common/base/Archive.h"
#include "Common/effects/CollisionEffects.h"

ActorAnchor::ActorAnchor(int iAnchor, int iEvent)
    : m_iAnchor(iAnchor), m_Normal(Vector3(0.0f, 0.0f, 1.0f)), m_iEvent(iEvent)
{
}

ActorAnchor::~ActorAnchor()
{
    DeleteSuccessors();
    delete m_pCollisionEffects;
    // The layers release their materials last first, as the array destroys them.
}

void ActorAnchor::DeleteSuccessors()
{
    ActorAnchor* pRest = m_pNext;
    m_pNext = nullptr;
    DeleteChain(pRest);
}

void ActorAnchor::UpdateLinkTransform(Matrix3* pLink, bool bToWorld)
{
    for (ActorAnchor* a = this; a; a = a->m_pNext)
    {
        const Vector3 old = a->m_Pos.m_vWorld;
        a->m_Pos.SetTransform(pLink, bToWorld);
        a->m_Normal.SetTransform(pLink, bToWorld);
        a->m_vDisplacement += a->m_Pos.m_vWorld - old;
    }
}

void ActorAnchor::CalcVelocity(f32 fDT)
{
    for (ActorAnchor* a = this; a; a = a->m_pNext)
    {
        if (fDT > 0.0f)
        {
            const Vector3 measured = a->m_vDisplacement / fDT;
            const Vector3& old = a->m_vVelocity;
            const bool bMoving = std::fabs(old.x) + std::fabs(old.y) + std::fabs(old.z) > 0.0f;
            a->m_vVelocity = bMoving ? measured * 0.5f + old * 0.5f : measured;
        }
        a->m_vDisplacement = Vector3::Zero;
    }
}

void ActorAnchor::SerializeFields(Archive& ar)
{
    ar.Serialize(m_iAnchor);
    ar.Serialize(m_dwStage);
    m_Flags.Serialize(ar);
    m_Pos.Serialize(ar);
    m_Normal.Serialize(ar);
    m_vVelocity.Serialize(ar);
    m_vDisplacement.Serialize(ar);
    ar.Serialize(m_iEvent);
    u32 nLayers = u32(m_aLayers.Count());
    ar.Serialize(nLayers);
    if (ar.IsLoading())
    {
        // Layers take no bytes of their own, but a count is never believed beyond the chunk.
        m_aLayers.Clear();
        if (!ar.CheckCount(nLayers, 1) || !m_aLayers.Resize(int(nLayers)))
            return ar.Fail();
    }
    ar.Serialize(m_iCollisionType);
    CollisionEffects::SerializePtr(m_pCollisionEffects, ar);
    ar.Serialize(m_dwSceneRoot);
    m_hLink.Serialize(ar);
    ar.Serialize(m_iBone);
    ar.Serialize(m_nMeshSet);
    ar.Serialize(m_nMesh);
    ar.Serialize(m_nLOD);
    for (int i = 0; i < 3; ++i)
    {
        ar.Serialize(m_anVert[i]);
        ar.Serialize(m_afBary[i]);
        ar.Serialize(m_anSkinWeight[i]);
    }
}

void ActorAnchor::Serialize(Archive& ar)
{
    // The next record follows each one: a loop, however long the chain.
    for (ActorAnchor* a = this; a && !ar.IsFailed(); a = a->m_pNext)
    {
        a->SerializeFields(ar);
        u8 bNext = a->m_pNext != nullptr;
        ar.Serialize(bNext);
        if (ar.IsLoading())
        {
            a->DeleteSuccessors();
            if (bNext && !ar.IsFailed())
                a->m_pNext = new ActorAnchor(-1, -1);
        }
    }
}

void ActorAnchor::SerializePtr(ActorAnchor*& pAnchor, Archive& ar)
{
    u8 bPresent = pAnchor != nullptr;
    ar.Serialize(bPresent);
    if (ar.IsLoading())
    {
        delete pAnchor;
        pAnchor = bPresent && !ar.IsFailed() ? new ActorAnchor(-1, -1) : nullptr;
    }
    if (!pAnchor)
        return;
    pAnchor->Serialize(ar);
    if (ar.IsLoading() && ar.IsFailed())
    {
        DeleteOnceHandlesBound(ar, pAnchor);
        pAnchor = nullptr;
    }
}

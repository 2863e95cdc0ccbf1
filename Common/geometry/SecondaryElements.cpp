/*
 * Reads and writes the particle and mesh records of a secondary-physics block, and removes
 * particles and meshes from their data along with whatever refers to them. Every record reader
 * checks SecondaryData::sm_iVersion, which must hold the block's version before it runs, to decide
 * which fields exist. Editor-format archives carry padding bytes, which SecondaryPad moves as
 * zeros. Removal goes through SecondaryData's Remove operations.
 */
#include "Common/geometry/SecondaryElements.h"

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/Memory.h"
#include "Common/geometry/SecondaryData.h"
#include "Common/render/MaterialState.h"
#include "Common/resource/ResourceSystem.h"

void SecondaryPad(Archive& ar, u32 nBytes)
{
    u8 abZero[80] = {};
    while (nBytes > 0)
    {
        // Zeros go out in chunks of at most 80 bytes: a pad of 84 moves 80, then 4.
        const u32 n = nBytes < sizeof abZero ? nBytes : u32(sizeof abZero);
        ar.Serialize(abZero, 1, n);
        nBytes -= n;
    }
}

bool SecondaryRefuse(Archive& ar, const char* text)
{
    ErrorDialog(text, __FILE__, __LINE__);
    ar.Fail();
    return false;
}

bool SerializeSecondaryKindFlags(Archive& ar, Flags8& flags, u8 kindMask, const char* text)
{
    // The kind bits the element was made with; after a load the record's own bits must match them,
    // while a save writes them unchanged.
    const u8 kind = flags.TestFlags(kindMask);
    ar.Serialize(flags.m_dwFlags);
    if (ar.IsLoading() && !ar.IsFailed() && flags.TestFlags(kindMask) != kind)
        return SecondaryRefuse(ar, text);
    return !ar.IsFailed();
}

SecondaryParticle::SecondaryParticle()
    : Flags8(0), m_vRest(Vector3::Zero), m_iConnector(0), m_iMatrix(0), m_iIgnoreCollision(0), m_iMesh(0),
      m_iLevel(0), m_fWidth(0.0f)
{
}

void SecondaryParticle::Serialize(Archive& ar)
{
    const u8 v = SecondaryData::sm_iVersion;
    ar.Serialize(m_dwFlags);
    // Bit 7 is never kept from a record.
    ClearFlags(PARTICLE_EDITOR);
    m_vRest.Serialize(ar);
    ar.Serialize(m_iConnector);
    ar.Serialize(m_iMatrix);
    ar.Serialize(m_iIgnoreCollision);
    ar.Serialize(m_iMesh);
    // Blocks before version 9 store a mesh field that goes unused, so all their particles belong
    // to mesh 0.
    if (v < 9)
        m_iMesh = 0;
    if (v >= 16)
        ar.Serialize(m_fWidth);
    if (v >= 22)
        ar.Serialize(m_iLevel);
}

void SecondaryParticle::Destroy(SecondaryData& data, u16 iSelf)
{
    // Walks from the end because each Remove moves the last element into the freed slot, and that
    // element has already been checked.
    for (int i = data.m_nConnectorCount - 1; i >= 0; --i)
        if (data.m_pConnector[i]->GetParticle() == iSelf)
        {
            data.m_pConnector[i]->m_iParticle = PARTICLE_INVALID_INDEX;
            data.m_pConnector[i]->m_iNext = SecondaryConnector::CONNECTOR_INVALID_INDEX;
            data.RemoveConnector(u8(i));
        }
    // Only whether the element holds the particle matters; the slot and footing found are not
    // used.
    int slot = 0;
    for (int i = data.m_nSpringCount - 1; i >= 0; --i)
        if (data.m_pSpring[i]->FindIndex(iSelf, slot))
            data.RemoveSpring(u16(i));
    u8 footing = 0;
    for (int i = data.m_nCollisionCount - 1; i >= 0; --i)
        if (data.m_pCollision[i]->FindParticleFootingIndex(iSelf, footing))
            data.RemoveCollision(u8(i));
}

SecondaryMesh::SecondaryMesh() : Flags16(0) {}

SecondaryMesh::~SecondaryMesh()
{
    S_Mem::Free(m_pLevel);
}

bool SecondaryMesh::Serialize(Archive& ar)
{
    const u8 v = SecondaryData::sm_iVersion;
    const bool bEditor = !ar.m_Flags.TestFlags(Archive::GameFormat);
    ar.Serialize(m_dwFlags);
    if (v >= 14)
        Name::Serialize(ar);
    ar.Serialize(m_fDamping);
    ar.Serialize(m_fGravityFactor);
    ar.Serialize(m_fMass);
    ar.Serialize(m_fForceFactor);
    if (!SerializeMaterial(ar))
        return false;
    if (v >= 16)
        ar.Serialize(m_fTextureLength);
    if (bEditor)
        SecondaryPad(ar, 4 + (v < 14 ? 80 : 0) + (v < 5 ? 5 : 0));
    if (v >= 17 || bEditor)
    {
        ar.Serialize(m_iFirstParticle);
        ar.Serialize(m_nExtent, 2, 3);
    }
    if (bEditor)
        SecondaryPad(ar, 1 + (v < 13 ? 1 : 0));
    if (v < 22)
        return !ar.IsFailed();
    ar.Serialize(m_nLevelCount);
    if (m_nLevelCount == 0)
        return !ar.IsFailed();
    if (ar.IsLoading())
    {
        // The table holds one more entry than there are levels, so that LevelBegin(k + 1) ends the
        // last level: 3 levels take 4 entries.
        if (!ar.CheckCount(m_nLevelCount + 1u, 2))
            return false;
        S_Mem::Free(m_pLevel);
        m_pLevel = static_cast<u16*>(S_Mem::Alloc((m_nLevelCount + 1ul) * sizeof(u16), true));
    }
    ar.Serialize(m_pLevel, 2, m_nLevelCount + 1u);
    return !ar.IsFailed();
}

// Versions 16 to 18 name the material in a fixed field; later ones store a resource handle.
bool SecondaryMesh::SerializeMaterial(Archive& ar)
{
    const u8 v = SecondaryData::sm_iVersion;
    if (v >= 19)
    {
        m_hMaterial.SerializeInClassTree(ar, CLASS_MATERIAL);
        return !ar.IsFailed();
    }
    if (v < 16)
        return true;
    // Only ever read: blocks are written at the current version.
    char acName[kOldMaterialName] = {};
    ar.Serialize(acName, 1, kOldMaterialName);
    // A full field with no terminator still ends inside the buffer.
    acName[kOldMaterialName - 1] = 0;
    if (ar.IsLoading())
        m_hMaterial = acName[0] ? G_ResourceDirectory.Add(CLASS_MATERIAL, acName) : ResourceHandle();
    return !ar.IsFailed();
}

void SecondaryMesh::Destroy()
{
    if (m_pData)
    {
        // A mesh that is not found gives -1, which no u8 mesh index equals, so nothing is removed;
        // going downwards keeps unvisited indices valid while RemoveParticle shifts later
        // particles down.
        const int self = m_pData->IndexOfMesh(this);
        for (int i = m_pData->m_nParticleCount - 1; i >= 0; --i)
            if (m_pData->m_pParticle[i]->m_iMesh == self)
                m_pData->RemoveParticle(u16(i));
    }
    S_Mem::Free(m_pLevel);
    // Nulled, with the count zeroed, so the destructor's free does not reach the old table again.
    m_pLevel = nullptr;
    m_nLevelCount = 0;
}

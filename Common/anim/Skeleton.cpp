/*
 * The skeleton's teardown and lookups: Destroy frees every table and owned record, then both
 * resource trees, and clears the class, flags and refusal but not the name. The getters resolve an
 * animation by resource, a reference point by signed index and a procedural-controller info by
 * class, and SetName accepts only folder-safe names.
 */
#include "Common/anim/Skeleton.h"

#include <cstdio>
#include <cstring>

#include "Common/base/Diagnostics.h"
#include "Common/resource/ResourceSystem.h"

Skeleton* Skeleton::sm_pCurrSerializingSkeleton = nullptr;

void Skeleton::Destroy()
{
    m_aCallAndResponseSet.Free();
    delete m_pMMInfo;
    m_pMMInfo = nullptr;
    delete m_pAIStateInfoGroup;
    m_pAIStateInfoGroup = nullptr;
    m_apEAPrograms.Free();
    m_aDamageSet.Free();
    m_aBoneGroup.Free();
    m_aInterruptionList.Free();
    delete m_pSettings;
    m_pSettings = nullptr;
    m_aASModes.Free();
    m_aVocalSet.Free();
    m_aVocalName.Free();
    m_aPathBoxSet.Free();
    m_aMaterialEffectSet.Free();
    m_aMaterialEffectName.Free();
    m_apPACInfo.Free();
    m_nPosBones = 0;
    m_nRotBones = 0;
    m_aControllerMaps.Free();
    SkelFlags.Free();
    Attributes.Free();
    MeshSets.Free();
    AnimStates.Free();
    Animations.Free();
    BoneSets.Free();
    Bones.Free();
    ReferencePoints.Free();
    AnchorPoints.Free();
    DeleteResourceTrees();
    m_dwClassID = 0;
    m_dwFlags = 0;
    m_bRefused = false;
}

void Skeleton::DeleteResourceTrees()
{
    if (m_pGeomResourceTree)
        G_ResourceDirectory.DeleteResourceTree(m_pGeomResourceTree);
    if (m_pAnimResourceTree)
        G_ResourceDirectory.DeleteResourceTree(m_pAnimResourceTree);
    // Cleared even when already null, so a later Destroy or tree rebuild never deletes a tree
    // twice.
    m_pGeomResourceTree = nullptr;
    m_pAnimResourceTree = nullptr;
}

int Skeleton::FindAnimation(const Resource* pAnimation) const
{
    for (int i = 0; i < Animations.Count(); ++i)
        if (Animations[i].m_pResource == pAnimation)
            return i;
    return -1;
}

int Skeleton::GetRefPoint(int i, Vector3& offset) const
{
    const AnchorPoint* pPoint = nullptr;
    if (i == 0)
    {
        offset = vLookAtOffset;
        return nLookAtBone;
    }
    // Example: i = 2 gives ReferencePoints[1]; i = -1 gives AnchorPoints[0]; i = -3 with two
    // anchor points gives index 2, out of range, so -1.
    if (i > 0 && i <= ReferencePoints.Count())
        pPoint = &ReferencePoints[i - 1];
    else if (i < 0 && -1 - i < AnchorPoints.Count())
        pPoint = &AnchorPoints[-1 - i];
    if (!pPoint)
        return -1;
    offset = pPoint->Offset;
    return pPoint->mBone;
}

BasePACInfo* Skeleton::GetPACInfo(u32 dwClassID) const
{
    // Empty list entries are null and skipped.
    for (int i = 0; i < m_apPACInfo.Count(); ++i)
        if (m_apPACInfo[i] && m_apPACInfo[i]->DynamicClass()->m_dwID == dwClassID)
            return m_apPACInfo[i];
    return nullptr;
}

bool Skeleton::SetName(const char* pszName)
{
    const size_t nLength = std::strlen(pszName);
    // nLength + 1 bytes, terminator included, must fit m_acName; the strpbrk rejects backslash,
    // slash and colon.
    if (nLength == 0 || nLength >= size_t(kNameLength) || std::strpbrk(pszName, "\\/:") || std::strstr(pszName, ".."))
        return false;
    std::memcpy(m_acName, pszName, nLength + 1);
    return true;
}

#include "Common/anim/Skeleton.h"

#include <cstring>

#include "Common/base/Diagnostics.h"
#include "Common/base/FileIO.h"

SkeletonArray Skeletons;

void Skeleton::Destroy()
{
    m_aDamageSet.Free();
    m_aBoneGroup.Free();
    m_aMaterialEffectSet.Free();
    MeshSets.Free();
    Animations.Free();
    BoneSets.Free();
    Bones.Free();
    AnchorPoints.Free();
    m_dwClassID = 0;
    m_dwFlags = 0;
}

int Skeleton::FindAnimation(const Resource* pAnimation) const
{
    for (int i = 0; i < Animations.Count(); ++i)
        if (Animations[i].m_pResource == pAnimation)
            return i;
    return -1;
}

int SkeletonArray::FindSkeletonWithClassID(u32 dwClassID) const
{
    for (int i = 0; i < Count(); ++i)
        if ((*this)[i].m_dwClassID == dwClassID)
            return i;
    return -1;
}

void SkeletonArray::Init()
{
    std::strcpy(m_szProjectName, "AnimProject.vkf");
    ConcatenatePath(m_szProjectPath, szAnimProjectPath, m_szProjectName);
}

bool SkeletonArray::LoadAnimProject(const char*)
{
    if (Count() > 0)
        return true;
    if (!FileExists(m_szProjectPath))
    {
        ErrorDialog("Cant Find Animation Project", __FILE__, __LINE__);
        return false;
    }
    return false;
}

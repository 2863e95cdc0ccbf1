#include "Common/anim/Skeleton.h"

#include <cstring>

#include "Common/base/Diagnostics.h"
#include "Common/base/FileIO.h"

SkeletonArray Skeletons;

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

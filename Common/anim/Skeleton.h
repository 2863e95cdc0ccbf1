#pragma once
// The animation project: one skeleton record per kind of character or object, read from
// "AnimProject.vkf". For now the project file is looked for but not read: skeletons with their
// bones, states, transitions and animations come with the animation system.

#include "Common/base/Array.h"
#include "Common/base/DataPaths.h"

class Skeleton
{
};

class SkeletonArray : public ReAllocArray<Skeleton>
{
public:
    // Names the project file and its full path under the animation-project folder.
    void Init();
    // Loads the project unless skeletons are loaded (the argument is not used). A missing file
    // is reported ("Cant Find Animation Project") and gives false; the reader is not built yet,
    // so a present file gives false too.
    bool LoadAnimProject(const char* unused);

    char m_szProjectName[kMaxPath];
    char m_szProjectPath[kMaxPath];
};

extern SkeletonArray Skeletons;

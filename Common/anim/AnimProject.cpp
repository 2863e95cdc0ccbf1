// The animation project file: where it lies, loading it once into Skeletons, and the payload.

#include <cstdio>
#include <cstring>

#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/FileIO.h"
#include "Common/base/GeneralLog.h"

SkeletonArray Skeletons;

char SkeletonArray::sm_acCurAnimProjectPath[kMaxPath];
char SkeletonArray::sm_acCurAnimProjectRelativePath[kMaxPath];
bool SkeletonArray::sm_bCAPPIsRelative = false;

namespace
{
constexpr u32 kGameFormat = 2;

struct VersionList
{
    u16 m_aw[SkeletonArray::kNewestVersion - SkeletonArray::kOldestVersion + 2] = {};
    constexpr VersionList()
    {
        for (int i = 0; SkeletonArray::kNewestVersion - i >= SkeletonArray::kOldestVersion; ++i)
            m_aw[i] = u16(SkeletonArray::kNewestVersion - i);
    }
};
constexpr VersionList kVersions;

// The project path of a name under the projects folder or of a path of its own; false when it
// does not fit (out is then not a path).
bool ProjectPath(char (&acOut)[kMaxPath], const char* pszPath, bool bRelative)
{
    const int nLength = bRelative ? std::snprintf(acOut, kMaxPath, "%s\\%s", szAnimProjectPath, pszPath)
                                  : std::snprintf(acOut, kMaxPath, "%s", pszPath);
    return nLength >= 0 && nLength < kMaxPath;
}
}

const u16* SkeletonArray::Versions()
{
    return kVersions.m_aw;
}

void SkeletonArray::Init()
{
    std::strcpy(sm_acCurAnimProjectRelativePath, kDefaultName);
    if (!ProjectPath(sm_acCurAnimProjectPath, kDefaultName, true))
        sm_acCurAnimProjectPath[0] = 0;
    sm_bCAPPIsRelative = true;
}

bool SkeletonArray::SetCurAnimProjectPath(const char* pszPath, bool bRelative)
{
    char acPath[kMaxPath];
    if (!ProjectPath(acPath, pszPath, bRelative))
    {
        ErrorDialog("SkeletonArray::SetCurAnimProjectPath: the path is too long", __FILE__, __LINE__);
        return false;
    }
    std::strcpy(sm_acCurAnimProjectPath, acPath);
    sm_bCAPPIsRelative = bRelative;
    if (bRelative)
    {
        std::strcpy(sm_acCurAnimProjectRelativePath, pszPath);
        Common::M_Log << "Current animation project set to '" << sm_acCurAnimProjectRelativePath << "' (relative)" << endl;
    }
    else
        Common::M_Log << "Current animation project set to '" << sm_acCurAnimProjectPath << "' (absolute)" << endl;
    return true;
}

bool SkeletonArray::LoadAnimProject(const char*)
{
    if (Count() > 0)
        return true;
    if (!SetCurAnimProjectPath(kDefaultName, true))
        return false;
    if (!FileExists(sm_acCurAnimProjectPath))
    {
        ErrorDialog("Cant Find Animation Project", __FILE__, __LINE__);
        return false;
    }
    // A file there but refused (another magic or version, cut short, a damaged record) keeps no
    // skeleton; the archive or the record has reported why, and the log says so even when the
    // header was too short for a report: the skeletons' objects would vanish without a word.
    Archive ar;
    if (!ar.Open(sm_acCurAnimProjectPath, kGameFormat, kMagic, Versions()) || !Read(ar))
        Common::M_Log << "Animation project '" << sm_acCurAnimProjectPath << "' not loaded" << endl;
    return true;
}

bool SkeletonArray::Read(Archive& ar)
{
    ar.m_dwUserData = 0;
    Serialize(ar);
    // Handles inside the records are bound when the chunk closes: only then may a refused
    // project's skeletons go.
    const bool bWhole = ar.AtChunkEnd();
    if (ar.Close(false) && bWhole)
    {
        RefuseUnusable();
        return true;
    }
    Free();
    return false;
}

void SkeletonArray::Serialize(Archive& ar)
{
    if (ar.IsLoading() && !VEK_ASSERT(Count() == 0))
    {
        ar.Fail();
        return;
    }
    u32 dwCount = u32(Count());
    ar.Serialize(dwCount);
    // A skeleton record is at least its version, flags and name.
    if (ar.IsLoading() && (!ar.CheckCount(dwCount, 2 * sizeof(u32) + Skeleton::kNameLength) || !Resize(int(dwCount))))
    {
        ar.Fail();
        return;
    }
    for (int i = 0; i < Count() && !ar.IsFailed(); ++i)
        (*this)[i].Serialize(ar);
    Skeleton::sm_pCurrSerializingSkeleton = nullptr;
}

int SkeletonArray::FindSkeletonWithClassID(u32 dwClassID) const
{
    for (int i = 0; i < Count(); ++i)
        if ((*this)[i].m_dwClassID == dwClassID)
            return i;
    return -1;
}

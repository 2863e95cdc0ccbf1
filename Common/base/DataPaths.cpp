/*
 * Holds the absolute asset folder buffers and the string helpers for engine paths. kAssetFolders
 * pairs each buffer with its relative folder, so MakeAllAssetPaths fills them all in one loop,
 * then tells the installed root observer and sets bPathsBuilt. The helpers accept '/' and '\'
 * alike when reading paths but write only backslashes.
 */
#include "Common/base/DataPaths.h"

#include <cstdio>
#include <cstring>

#include "Common/base/StringCompare.h"
#include "Common/base/Diagnostics.h"

char szGamePath[kMaxPath];
char szScenePath[kMaxPath];
char szTexturePath[kMaxPath];
char szMaterialPath[kMaxPath];
char szMaterialEffectPath[kMaxPath];
char szAnimProjectPath[kMaxPath];
char szTextPath[kMaxPath];
char szSoundPath[kMaxPath];
char szSoundMaterialPath[kMaxPath];
char szScriptSourcePath[kMaxPath];
char szParticlePath[kMaxPath];
char szMenuPath[kMaxPath];
char szResourcePath[kMaxPath];
char szAIResourceBrainPath[kMaxPath];
char szSavePath[kMaxPath];
char szSkeletonResourcePath[kMaxPath];
char szMeshResourcePath[kMaxPath];
char szAnimationResourcePath[kMaxPath];

u8 bPathsBuilt = 0;

namespace
{
struct AssetFolder
{
    char* path;
    const char* relative;
};

// A folder is built only if it has a row here, next to its buffer and its DataPaths entry.
const AssetFolder kAssetFolders[] = {
    {szGamePath, DataPaths::szGameRelativePath},
    {szScenePath, DataPaths::szSceneRelativePath},
    {szTexturePath, DataPaths::szTextureRelativePath},
    {szMaterialPath, DataPaths::szMaterialRelativePath},
    {szMaterialEffectPath, DataPaths::szMaterialEffectRelativePath},
    {szAnimProjectPath, DataPaths::szAnimProjectRelativePath},
    {szTextPath, DataPaths::szTextRelativePath},
    {szSoundPath, DataPaths::szSoundRelativePath},
    {szSoundMaterialPath, DataPaths::szSoundMaterialRelativePath},
    {szScriptSourcePath, DataPaths::szScriptSourceRelativePath},
    {szParticlePath, DataPaths::szParticleRelativePath},
    {szMenuPath, DataPaths::szMenuRelativePath},
    {szResourcePath, DataPaths::szResourceRelativePath},
    {szAIResourceBrainPath, DataPaths::szAIResourceBrainRelativePath},
    {szSavePath, DataPaths::szSaveRelativePath},
    {szSkeletonResourcePath, DataPaths::szSkeletonResourceRelativePath},
    {szMeshResourcePath, DataPaths::szMeshResourceRelativePath},
    {szAnimationResourcePath, DataPaths::szAnimationResourceRelativePath},
};

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The last '.' of file, not counting one at its start; null when there is none.
const char* LastDot(const char* file)
{
    const char* dot = std::strrchr(file, '.');
    // A dot at index 0 belongs to a name such as ".cfg" and does not start an extension.
    return dot && dot != file ? dot : nullptr;
}
}

void ConcatenatePath(char* out, const char* dir, const char* name)
{
    // Skipping the copy when out is dir lets a caller append to a path in place, where strcpy
    // would copy a buffer onto itself.
    if (out != dir)
        std::strcpy(out, dir ? dir : "");
    if (name && *name)
    {
        std::strcat(out, "\\");
        std::strcat(out, name);
    }
}

const char* GetRootRelativeName(const char* file, const char* root)
{
    if (!file || !root)
        return nullptr;
    // Walks root to its terminator; a file shorter than root fails on its own terminator. Example:
    // file "D:/Data/x.tga" with root "d:\data" leaves file at the '/', which is skipped, giving
    // "x.tga".
    for (; *root; ++root, ++file)
    {
        const bool same = IsSeparator(*root) ? IsSeparator(*file) : LowerCaseAscii(*root) == LowerCaseAscii(*file);
        if (!same)
            return nullptr;
    }
    return IsSeparator(*file) ? file + 1 : file;
}

bool MatchExtension(const char* file, const char* ext)
{
    // Unlike GetFilenameWithNewExtension, this counts a leading dot too, so ".tga" matches "tga".
    const char* dot = file && ext ? std::strrchr(file, '.') : nullptr;
    return dot && S_Gen::StriCmp(dot + 1, ext) == 0;
}

void GetExtension(const char* file, char* out)
{
    // Takes the first '.', so "a.b.c" gives "b.c", and a dot in a folder name starts the
    // extension.
    const char* dot = file ? std::strchr(file, '.') : nullptr;
    std::strcpy(out, dot ? dot + 1 : "");
}

void GetPath(char* out, const char* file)
{
    std::size_t end = file ? std::strlen(file) : 0;
    // Scans back to the last separator but never examines file[0]. Example: "a\b\c.x" stops with
    // end 4 and yields "a\b"; "\x" yields an empty folder.
    while (end > 1 && !IsSeparator(file[end - 1]))
        --end;
    end = end > 1 ? end - 1 : 0;
    if (end > 0)
        std::memmove(out, file, end);
    out[end] = 0;
}

void GetFilenameWithNewExtension(char* out, const char* file, const char* ext)
{
    if (!out || !file)
        return;
    // memmove lets out be the same buffer as file.
    std::memmove(out, file, std::strlen(file) + 1);
    if (const char* dot = LastDot(file))
    {
        char* extension = out + (dot - file);
        if (ext)
            std::strcpy(extension + 1, ext);
        else
            *extension = 0;
        return;
    }
    if (!ext)
        return;
    if (file[0] != '.')
        std::strcat(out, ".");
    std::strcat(out, ext);
}

void GetStrippedFilename(char* out, const char* file, bool underscores)
{
    const char* name = file;
    // Keeps the position after the last separator or ':', so "C:name" gives "name".
    for (const char* c = file; *c; ++c)
    {
        if (IsSeparator(*c) || *c == ':')
            name = c + 1;
    }
    char* o = out;
    for (; *name; ++name)
        *o++ = underscores && *name == ' ' ? '_' : *name;
    *o = 0;
}

bool StaysInFolder(const char* path)
{
    // Rejects an empty path, a path that starts with a separator, and any path with a ':' before
    // looking at its parts.
    if (!path[0] || IsSeparator(path[0]) || std::strchr(path, ':'))
        return false;
    for (const char* part = path; *part;)
    {
        size_t n = 0;
        while (part[n] && !IsSeparator(part[n]))
            ++n;
        // Only a part that is exactly ".." fails; "..a", "a.." and "." pass, and doubled
        // separators give empty parts with n of 0.
        if (n == 2 && part[0] == '.' && part[1] == '.')
            return false;
        // Steps over the separator that ended the part, or stops at the terminator.
        part += part[n] ? n + 1 : n;
    }
    return true;
}

namespace
{
AssetRootObserver s_pfnRootObserver = nullptr;
}

void MakeAllAssetPaths(const char* root)
{
    for (const AssetFolder& folder : kAssetFolders)
    {
        // A null root gives paths that start with a backslash. An overlong result is truncated by
        // snprintf and reported, but the loop carries on.
        const int length = std::snprintf(folder.path, kMaxPath, "%s\\%s", root ? root : "", folder.relative);
        VEK_ASSERT(length < kMaxPath);
    }
    // The observer runs after every folder is built and before bPathsBuilt is set.
    if (s_pfnRootObserver)
        s_pfnRootObserver(root);
    bPathsBuilt = 1;
}

AssetRootObserver SetAssetRootObserver(AssetRootObserver observer)
{
    const AssetRootObserver previous = s_pfnRootObserver;
    s_pfnRootObserver = observer;
    return previous;
}

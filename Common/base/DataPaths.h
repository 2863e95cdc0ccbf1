#pragma once
// Path strings and the asset folders. Paths use the backslash as separator inside the engine;
// only the platform's file system turns it into its own form. Out buffers are the caller's and
// must be large enough (kMaxPath for any path of the engine).

#include "Common/base/Types.h"

constexpr int kMaxPath = 260;

// out := dir (not copied when out is dir), then a backslash and name when name is not empty.
void ConcatenatePath(char* out, const char* dir, const char* name);
// The rest of file after root, when root starts file (letter case ignored, '/' and '\' alike),
// skipping one separator that follows; null when root is not a prefix.
const char* GetRootRelativeName(const char* file, const char* root);
// Whether the text after file's last '.' is ext (letter case ignored); false without a '.'.
bool MatchExtension(const char* file, const char* ext);
// out := the text after file's first '.', or the empty string.
void GetExtension(const char* file, char* out);
// out := the folder part of file (before its last separator); empty when there is no separator
// after the first character.
void GetPath(char* out, const char* file);
// out := file with the text after its last '.' (not one at the start) replaced by ext; a null ext
// removes the '.' too; without a '.' one is appended with ext (none when file starts with '.').
void GetFilenameWithNewExtension(char* out, const char* file, const char* ext);
// out := the part of file after its last '/', '\' or ':'; with underscores spaces become '_'.
void GetStrippedFilename(char* out, const char* file, bool underscores);
// Whether a relative path joined to a folder stays inside it: not empty, no separator at its
// start, no drive or device (':') and no ".." part.
bool StaysInFolder(const char* path);

// Each kind of data's folder under the data root.
struct DataPaths
{
    static constexpr const char* szGameRelativePath = "Games";
    static constexpr const char* szSceneRelativePath = "Graphics\\Levels";
    static constexpr const char* szTextureRelativePath = "Graphics\\Textures\\GC";
    static constexpr const char* szMaterialRelativePath = "Graphics\\Materials";
    static constexpr const char* szMaterialEffectRelativePath = "Graphics\\Materials";
    static constexpr const char* szAnimProjectRelativePath = "Graphics\\Entities\\Projects";
    static constexpr const char* szTextRelativePath = "Text";
    static constexpr const char* szSoundRelativePath = "Sounds";
    static constexpr const char* szSoundMaterialRelativePath = "SoundMaterials";
    static constexpr const char* szScriptSourceRelativePath = "ScriptSource";
    static constexpr const char* szParticleRelativePath = "Graphics\\Particles";
    static constexpr const char* szMenuRelativePath = "Menu";
    static constexpr const char* szResourceRelativePath = "Resources";
    static constexpr const char* szAIResourceBrainRelativePath = "AI\\Brains";
    static constexpr const char* szSaveRelativePath = "Graphics\\Levels\\Saves";
    static constexpr const char* szSkeletonResourceRelativePath = "Graphics\\Entities\\Projects\\Skeletons";
    static constexpr const char* szMeshResourceRelativePath = "Graphics\\Entities\\Projects\\Meshes";
    static constexpr const char* szAnimationResourceRelativePath = "Graphics\\Entities\\Projects\\Animations";
};

// The absolute asset folders, built by MakeAllAssetPaths.
extern char szGamePath[kMaxPath];
extern char szScenePath[kMaxPath];
extern char szTexturePath[kMaxPath];
extern char szMaterialPath[kMaxPath];
extern char szMaterialEffectPath[kMaxPath];
extern char szAnimProjectPath[kMaxPath];
extern char szTextPath[kMaxPath];
extern char szSoundPath[kMaxPath];
extern char szSoundMaterialPath[kMaxPath];
extern char szScriptSourcePath[kMaxPath];
extern char szParticlePath[kMaxPath];
extern char szMenuPath[kMaxPath];
extern char szResourcePath[kMaxPath];
extern char szAIResourceBrainPath[kMaxPath];
extern char szSavePath[kMaxPath];
extern char szSkeletonResourcePath[kMaxPath];
extern char szMeshResourcePath[kMaxPath];
extern char szAnimationResourcePath[kMaxPath];

// Set once MakeAllAssetPaths has built the folders.
extern u8 bPathsBuilt;

// Each asset folder := root, a backslash and its relative folder.
void MakeAllAssetPaths(const char* root);
// Told the root each time MakeAllAssetPaths builds the folders; the resource system installs it
// so that its packs are found under the same root. Returns the observer it replaces.
typedef void (*AssetRootObserver)(const char* root);
AssetRootObserver SetAssetRootObserver(AssetRootObserver observer);

// sampledata: writes the sample data set, the disc folder the game reads.
//
//   sampledata <data folder>
//
// The folder receives the game file "Games\tessary.gam" (the constants and preferences at their
// defaults, version 19), the sample level "Graphics\Levels\sample.GCX" and the arena
// "Graphics\Levels\arena.GCX" (SampleLevel.h), the
// resource configuration "Resources\GameCube.cfg" and the one pack it lists,
// "Resources\Sample.pak", which holds the material-effect table and the level's materials in
// "Graphics\Materials", the screen-text font (SampleFont.h) and the level's textures in the
// texture folder, the sample time bar and the call-and-response bars (SampleTimeBar.h) in "ScriptSource", and the level's sound
// material and its sample in "SoundMaterials" and "Sounds" (SampleSound.cpp), and the level's
// particle system "spark.prt" in "Graphics\Particles" (SampleParticles.cpp), and the arena's brains
// "enemy.brn" and "enemyfight.brn" (SampleEnemy.cpp) and "companion.brn" (SampleParty.cpp) in
// "AI\Brains". Every file but the
// textures and the sample is written by the engine's own archive, resource and scene code; the
// textures by the tools' texture writer, the sample as a WAV file. The animation project "Graphics\Entities\Projects\AnimProject.vkf"
// (SampleAnimProject.h) is written too, its animations and the sample character's model
// (SampleCharacter.h) in the pack; and the menus' files, text tables, menu scene and icon
// (SampleMenu.h). The level is written last, with that pack mounted.

#include <cstdint>
#include <utility>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "Common/base/Archive.h"
#include "Common/base/ArchiveVersions.h"
#include "Common/base/DataPaths.h"
#include "Common/base/FileIO.h"
#include "Common/effects/Sample.h"
#include "Common/effects/SoundMaterial.h"
#include "Common/game/GameFile.h"
#include "Common/particles/ParticleSystemParms.h"
#include "Common/render/Material.h"
#include "Common/render/MaterialState.h"
#include "Common/render/RasterBackEnd.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Texture.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/resource/ResourceTree.h"
#include "Common/scene/SceneNode.h"
#include "GameCube/GCSoundDriver.h"
#include "tools/packbuilder/HostFileSystem.h"
#include "tools/packbuilder/PackBuilder.h"
#include "Common/anim/Skeleton.h"
#include "tools/sampledata/SampleAnimProject.h"
#include "tools/sampledata/SampleCameraRig.h"
#include "tools/sampledata/SampleCharacter.h"
#include "tools/sampledata/SampleFont.h"
#include "tools/sampledata/SampleLevel.h"
#include "tools/sampledata/SampleHud.h"
#include "tools/sampledata/SampleMenu.h"
#include "tools/sampledata/SampleTimeBar.h"
#include "tools/ToolOptions.h"

namespace fs = std::filesystem;

namespace
{
constexpr const char* kPackName = "Sample.pak";
constexpr const char* kUsage = "usage: sampledata <data folder>\n"
                               "Writes the sample data set, the disc folder the game reads, into the folder.\n";

bool Fail(const std::string& what)
{
    std::fprintf(stderr, "sampledata: %s\n", what.c_str());
    return false;
}

// One archive file: the outermost chunk of magic at the newest of versions (none for a headerless
// archive), its body from write.
template <class Body>
bool WriteArchive(const fs::path& path, u32 magic, const u16* versions, Body write, u32 flags = 0)
{
    Archive ar;
    if (!ar.Open(path.string().c_str(), Archive::Writing | flags, magic, versions))
        return Fail("cannot write " + path.string());
    write(ar);
    return ar.Close() || Fail("cannot write " + path.string());
}

bool WriteGameFile(const fs::path& path)
{
    return WriteArchive(path, ArchiveMagic("GAME"), GameVersions, [](Archive& ar) {
        GameConstants constants;
        // The follow camera of the sample level: blends eased a quarter at each end, the look-at
        // point keeping nine tenths of its trail each step on a leash of 60, and a zoom the world
        // shortened growing back at 150 a second.
        constants.fCameraBlendEaseIn = constants.fCameraBlendEaseOut = 0.25f;
        constants.fFollowCameraTargetDamping = 0.9f;
        constants.fFollowCameraTargetLeash = 60.0f;
        constants.fCameraZoomRecoverSpeed = 150.0f;
        // The AI presses the jump on the sample skeleton's jump button (AI input command 1).
        constants.m_GeneralData.m_AIInputComamnds[1] = SampleAnimProject::kJumpCommandBit;
        // and attacks and blocks on the skeleton's fight commands (AI input commands 0 and 3).
        constants.m_GeneralData.m_AIInputComamnds[0] = SampleAnimProject::kAttackCommandBit;
        constants.m_GeneralData.m_AIInputComamnds[3] = SampleAnimProject::kBlockCommandBit;
        // The lock-on's glow on the entity aimed at, about the post's size.
        constants.fLockOnFlareRadius = 60.0f;
        // The lock-on camera cuts between the follow view and the character's eyes: a blend would
        // take the eye through the character on the way, its back filling the frame.
        constants.fLockOnCameraBlendInTime = constants.fLockOnCameraBlendOutTime = 0.0f;
        GamePreferences preferences;
        constants.Serialize(ar);
        preferences.Serialize(ar);
    });
}

// The bytes of a resource as written into a scratch file.
bool ReadBack(const fs::path& scratch, bool written, std::string& bytes)
{
    if (!written)
        return false;
    std::ifstream in(scratch, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    std::error_code ignored;
    fs::remove(scratch, ignored);
    return !bytes.empty() || Fail("cannot read back " + scratch.string());
}

// A time bar: its payload is the "TIMB" chunk the time bar writes itself through write.
template <class Write>
bool TimeBarBytes(const fs::path& scratch, Write write, std::string& bytes)
{
    bool body = false;
    const bool written =
        WriteArchive(scratch, 0, nullptr, [&](Archive& ar) { body = write(ar); }, Archive::Headerless);
    return ReadBack(scratch, written && body, bytes);
}

// One of the sample skeleton's animations: the "an_e" chunk the animation writes itself.
bool AnimationBytes(const fs::path& scratch, int iAnim, std::string& bytes)
{
    const bool written = WriteArchive(
        scratch, 0, nullptr, [iAnim](Archive& ar) { SampleAnimProject::WriteAnimation(ar, iAnim); }, Archive::Headerless);
    return ReadBack(scratch, written, bytes);
}

// The sample character's model: the "gm_g" chunk the model writes itself.
bool ModelBytes(const fs::path& scratch, std::string& bytes)
{
    const bool written =
        WriteArchive(scratch, 0, nullptr, SampleCharacter::WriteModel, Archive::Headerless | Archive::GameFormat);
    return ReadBack(scratch, written, bytes);
}

bool WriteAnimProject(const fs::path& projects)
{
    const u16 versions[] = {SampleAnimProject::kVersion, 0};
    return SampleAnimProject::Build() &&
           WriteArchive(projects / SkeletonArray::kDefaultName, SkeletonArray::kMagic, versions,
                        SampleAnimProject::WriteProject, Archive::GameFormat);
}

bool WritePackAndConfig(const fs::path& resources)
{
    PackRoot materials{"Graphics\\Materials", {}};
    PackRoot scripts{DataPaths::szScriptSourceRelativePath, {}};
    std::string timeBar;
    if (!TimeBarBytes(resources / "Sample.tmb.tmp", SampleTimeBar::Write, timeBar))
        return false;
    scripts.entries.push_back({SampleTimeBar::kName, timeBar});
    const VEK_GUID companion = SampleLevel::Identity(SampleLevel::kCompanionTag, 0);
    const VEK_GUID leader = SampleLevel::Identity(SampleLevel::kCharacterTag, 0);
    for (const auto& response : {std::pair{SampleTimeBar::kCallName, leader},
                                 std::pair{SampleTimeBar::kAnswerName, companion},
                                 std::pair{SampleTimeBar::kArriveName, companion}})
    {
        std::string bytes;
        const VEK_GUID& actor = response.second;
        if (!TimeBarBytes(resources / "response.tmb.tmp",
                          [&actor](Archive& ar) { return SampleTimeBar::WriteResponse(ar, actor); }, bytes))
            return false;
        scripts.entries.push_back({response.first, bytes});
    }
    PackRoot animations{SampleAnimProject::AnimFolder(), {}};
    for (int i = 0; i < SampleAnimProject::kAnimations; ++i)
    {
        animations.entries.push_back({SampleAnimProject::kAnimNames[i], {}});
        if (!AnimationBytes(resources / "animation.anm.tmp", i, animations.entries.back().bytes))
            return false;
    }
    PackRoot meshes{SampleCharacter::MeshFolder(), {{SampleCharacter::kModelName, {}}}};
    if (!ModelBytes(resources / "model.gmf.tmp", meshes.entries[0].bytes))
        return false;
    const std::vector<std::uint8_t> font = SampleFont::File();
    if (font.empty())
        return Fail("cannot encode the font");
    PackRoot textures{DataPaths::szTextureRelativePath, {{SampleFont::kName, std::string(font.begin(), font.end())}}};
    if (!SampleLevel::Resources(materials.entries, textures.entries))
        return Fail("cannot encode the sample level's textures");
    if (!SampleCharacter::AddResources(materials.entries, textures.entries))
        return Fail("cannot encode the character's texture");
    std::vector<PackRoot> roots;
    if (!SampleMenu::AddIconResources(roots, materials.entries, textures.entries))
        return Fail("cannot encode the menu's icon");
    if (!SampleHud::AddResources(materials.entries, textures.entries))
        return Fail("cannot encode the gauge's materials");
    if (!SampleCameraRig::AddResources(roots, Skeletons[0]))
        return Fail("cannot write the camera animations");
    if (!SampleLevel::AddSoundResources(roots, materials.entries))
        return Fail("cannot write the level's sound");
    if (!SampleLevel::AddParticleResources(roots, materials.entries, textures.entries))
        return Fail("cannot write the level's sparks");
    if (!SampleLevel::Post::AddResources(roots))
        return Fail("cannot write the post's and the prop's models");
    // The arena's brains, each the chunk its resource writes.
    const std::pair<const char*, void (*)(Archive&)> kBrains[] = {
        {SampleLevel::kEnemyBrain, SampleLevel::WriteEnemyBrain},
        {SampleLevel::kEnemyFightBrain, SampleLevel::WriteEnemyFightBrain},
        {SampleLevel::kCompanionBrain, SampleLevel::WriteCompanionBrain}};
    PackRoot brains{DataPaths::szAIResourceBrainRelativePath, {}};
    for (const auto& [pszName, pfnWrite] : kBrains)
    {
        brains.entries.push_back({pszName, {}});
        if (!ReadBack(resources / "brain.brn.tmp",
                      WriteArchive(resources / "brain.brn.tmp", 0, nullptr, pfnWrite, Archive::Headerless),
                      brains.entries.back().bytes))
            return Fail(std::string("cannot write the brain ") + pszName);
    }
    roots.push_back(brains);
    roots.insert(roots.begin(), {materials, textures, scripts, animations, meshes});
    std::string error;
    if (!WritePack((resources / kPackName).string().c_str(), roots, true, error))
        return Fail(error);
    std::ofstream config(resources / "GameCube.cfg", std::ios::binary);
    config << kPackName << '\n';
    return config.good() || Fail("cannot write " + (resources / "GameCube.cfg").string());
}

// The pack just written, mounted as the game mounts it: the level is built from the resources
// the game will load (placing the character takes its pose and bounds from its animation and
// model).
void MountWrittenPack(const fs::path& resources)
{
    G_ResourceDirectory.AddResourceFilesFromConfig((resources / "GameCube.cfg").string().c_str());
}

bool WriteLevels(const fs::path& levels)
{
    const fs::path path = levels / SampleLevel::kName;
    const fs::path arena = levels / SampleLevel::kArenaName;
    return (SampleLevel::Write(path.string().c_str()) || Fail("cannot write " + path.string())) &&
           (SampleLevel::WriteArena(arena.string().c_str()) || Fail("cannot write " + arena.string()));
}

bool WriteSampleData(const fs::path& data)
{
    const fs::path levels = data / "Graphics" / "Levels";
    const fs::path projects = data / "Graphics" / "Entities" / "Projects";
    std::error_code failed;
    for (const fs::path& folder : {data / "Games", data / "Resources", levels, projects})
    {
        fs::create_directories(folder, failed);
        if (failed)
            return Fail("cannot make " + folder.string());
    }
    if (!WriteGameFile(data / "Games" / "tessary.gam") || !WriteAnimProject(projects) ||
        !WritePackAndConfig(data / "Resources"))
        return false;
    MountWrittenPack(data / "Resources");
    return WriteLevels(levels) && SampleMenu::Write(data);
}
}

// The builder loads no texture: its back end makes plain texture resources, which carry the
// names that materials store.
class NamingBackEnd : public RasterBackEnd
{
public:
    Texture* RastCreateTexture() override { return new Texture; }
};

// The resource trees whose names the level and its materials store.
bool MakeNameTrees()
{
    static NamingBackEnd s_BackEnd;
    RasterBackEnd::Install(&s_BackEnd);
    G_ResourceDirectory.Init();
    ResourceTree* textures = G_ResourceDirectory.NewResourceTree(Texture::kClassID, DataPaths::szTextureRelativePath, 0);
    // Samples are the sound driver's: the console's names them.
    GpSoundDriver = CreateGCSoundDriver();
    if (!textures || !G_ResourceDirectory.NewResourceTree(Material::kClassID, DataPaths::szMaterialRelativePath, 0) ||
        !G_ResourceDirectory.NewResourceTree(Sample::kClassID, DataPaths::szSoundRelativePath, 0) ||
        !G_ResourceDirectory.NewResourceTree(SoundMaterial::kClassID, DataPaths::szSoundMaterialRelativePath, 0) ||
        !G_ResourceDirectory.NewResourceTree(ParticleSystemParms::kClassID, DataPaths::szParticleRelativePath, 0) ||
        !GpSoundDriver)
        return Fail("cannot make the resource trees");
    textures->SetExtension("s3t");
    return true;
}

int main(int argc, char** argv)
{
    int status = 0;
    if (!ToolOptions::Check(argc, argv, kUsage, {}, status))
        return status;
    if (argc != 2)
    {
        std::fputs(kUsage, stderr);
        return ToolOptions::kUsageError;
    }
    FileIO::Init(new HostFileSystem);
    const bool written = MakeNameTrees() && WriteSampleData(argv[1]);
    // Building the volume boxes' trees draws into the renderer's passes: they go while the back
    // end that holds their buffers is still there.
    RendererSupport::Terminate();
    // The scene's queries (placing the follow camera) leave the last material they walked
    // current; the game lets go of it as its scene system ends, which the builder never starts.
    SceneNode::sm_CurrentMaterialState = MaterialState();
    Skeletons.Free();
    G_ResourceDirectory.Terminate();
    delete GpSoundDriver;
    GpSoundDriver = nullptr;
    FileIO::Cleanup();
    return written ? 0 : 1;
}

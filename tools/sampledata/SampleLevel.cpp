#include "tools/sampledata/SampleLevel.h"

#include "Common/object/BaseTarget.h"
#include "Common/scene/Scene.h"

namespace
{
// Editor-made identities carry this in their second part; run-time ones leave it zero.
constexpr u32 kSampleTag = 0x53414D50; // "SAMP"
}

VEK_GUID SampleLevel::Identity(u32 dwFeatureTag, u32 n)
{
    VEK_GUID guid;
    guid.Set(n, kSampleTag, dwFeatureTag, n);
    return guid;
}

void SampleLevel::SetIdentity(BaseTarget& target, u32 dwFeatureTag, u32 n)
{
    target.m_GUID = Identity(dwFeatureTag, n);
}

namespace
{
// The level of the features every level shares; the arena adds its own before the camera sets
// off.
Handle<Scene> BuildLevel(bool bArena)
{
    using namespace SampleLevel;
    Builder level;
    level.m_hScene = Scene::Create();
    if (level.m_hScene.IsNull())
        return level.m_hScene;
    // The scene is stored too: a run-time identity of the builder's would be taken, on loading,
    // for that of an object the game has just made.
    SetIdentity(*level.m_hScene, 0x5343454E, 0); // "SCEN"
    AddRooms(level);
    AddCamera(level);
    AddLight(level);
    AddGlass(level);
    AddVolumes(level);
    AddWater(level);
    AddPatch(level);
    AddCharacter(level);
    AddPost(level);
    AddProp(level);
    if (bArena)
    {
        AddCompanion(level);
        AddEnemy(level);
        AddArena(level);
        AddWaypoints(level);
        AddParty(level);
    }
    FollowCharacter(level);
    AddSound(level);
    AddSparks(level);
    // As a level's loading ends: the portals numbered for the visibility pass.
    level.m_hScene->EnumeratePortals();
    return level.m_hScene;
}

bool WriteLevel(const Handle<Scene>& scene, const char* path)
{
    if (scene.IsNull())
        return false;
    const bool written = scene->Serialize("", path, false, true, false, false, nullptr, false, false);
    scene->Destroy();
    return written;
}
}

Handle<Scene> SampleLevel::Build()
{
    return BuildLevel(false);
}

Handle<Scene> SampleLevel::BuildArena()
{
    return BuildLevel(true);
}

bool SampleLevel::Write(const char* path)
{
    return WriteLevel(Build(), path);
}

bool SampleLevel::WriteArena(const char* path)
{
    return WriteLevel(BuildArena(), path);
}

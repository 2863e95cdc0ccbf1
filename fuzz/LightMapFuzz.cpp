// Arbitrary bytes as a level's light-map file: opened as the level reader opens it (its chunk,
// then one zlib stream), it serves the tiles of the face records of a level held in memory
// (tiles of several sizes on three pages, one without texels), read as a level of the newest
// version reads them; then the file is closed.

#include <vector>

#include "Common/base/ArchiveStream.h"
#include "Common/base/ArchiveVersions.h"
#include "Common/base/ZLibArchiveStream.h"
#include "Common/scene/LightMapInfo.h"
#include "Common/scene/LightMapPageArray.h"
#include "Common/scene/Scene.h"
#include "fuzz/FuzzInput.h"

namespace
{
constexpr u32 kLevelMagic = ArchiveMagic("GCXR");
constexpr u32 kLightMapMagic = ArchiveMagic("GLMP");
constexpr u32 kInflateBuffer = 8192; // the level reader's

// The level: its chunk header, then one face record per tile (has tile, min x, min y, max x,
// max y, page, corners, flags).
std::vector<u8> LevelBytes()
{
    const u8 records[][8] = {
        {1, 0, 0, 0, 0, 0, 0, 0},     {1, 1, 0, 8, 3, 0, 0x24, 0},  {1, 0, 4, 255, 5, 1, 0, 0},
        {1, 9, 9, 9, 9, 0, 0, LightMapInfo::NoTexels}, {1, 0, 0, 63, 63, 2, 0x39, 0},
    };
    const u16 version = SceneVersions[0];
    const u32 body = u32(sizeof records);
    std::vector<u8> bytes = {u8(kLevelMagic), u8(kLevelMagic >> 8), u8(kLevelMagic >> 16), u8(kLevelMagic >> 24),
                             u8(version), u8(version >> 8), 2, 0, u8(body), u8(body >> 8), u8(body >> 16), u8(body >> 24)};
    for (const auto& record : records)
        bytes.insert(bytes.end(), record, record + sizeof record);
    return bytes;
}

void ReadTiles(Archive& tiles)
{
    static std::vector<u8> s_Level = LevelBytes();
    MemoryArchiveStream stream(s_Level.data(), u32(s_Level.size()));
    Archive level;
    if (!level.Open(&stream, Archive::GameFormat, kLevelMagic, SceneVersions))
        return;
    LightMapPageArray pages{Handle<Scene>()};
    Scene::sm_pLightMapArchive = &tiles;
    for (u32 i = 0; i * 8 < s_Level.size() - 12 && !level.IsFailed(); ++i)
    {
        LightMapInfo info{};
        info.Serialize(level, pages);
        Vector2 uv[3];
        info.Get3TexCoords(uv);
    }
    Scene::sm_pLightMapArchive = nullptr;
    level.Close();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size, Archive::GameFormat, kLightMapMagic, GameLightMapVersions);
    if (!input.m_bOpen)
        return 0;
    input.m_Archive.PushStream(new ZLibArchiveStream(false, kInflateBuffer));
    ReadTiles(input.m_Archive);
    input.m_Archive.Close();
    return 0;
}

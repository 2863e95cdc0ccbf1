// Arbitrary bytes as a water box record: the first byte chooses the level version the record is
// read at (one of the versions its forms change at), the rest is the body of a level chunk of
// that version. A record read whole is written back at the newest version, read again, and its
// bounds are taken; then the box is destroyed.

#include <vector>

#include "Common/base/ArchiveVersions.h"
#include "Common/render/Material.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/water/WaterVolumeBox.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzLevelChunk.h"

namespace
{
const u16 kVersions[] = {182, 180, 179, 63, 62, 34, 33, 25, 24, 14, 13, 12, 11, 10};

// Reads a box from the chunk; the box when the archive closed sound, else null (destroyed).
Handle<WaterVolumeBox> Read(std::vector<u8>& chunk, u16 version)
{
    Handle<WaterVolumeBox> box;
    box = BaseObject::Create(CLASS_WATER_VOLUME_BOX);
    FuzzInput input(chunk.data(), chunk.size(), LevelArchiveFlags(version), kFuzzLevelMagic, SceneVersions);
    if (input.m_bOpen)
    {
        box->Serialize(input.m_Archive);
        if (input.m_Archive.Close())
            return box;
    }
    box->Destroy();
    return Handle<WaterVolumeBox>();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 20)
        return 0;
    G_ResourceDirectory.Init();
    G_ResourceDirectory.NewResourceTree(Material::kClassID, "Materials", 0);
    {
        const u16 version = kVersions[data[0] % std::size(kVersions)];
        std::vector<u8> chunk = LevelChunk(version, data + 1, size - 1);
        const Handle<WaterVolumeBox> box = Read(chunk, version);
        if (box.IsValid())
        {
            WriteBackLevelRecord([&](Archive& out) { box->Serialize(out); },
                                 [](std::vector<u8>& written) {
                                     const Handle<WaterVolumeBox> again = Read(written, SceneVersions[0]);
                                     if (again.IsValid())
                                     {
                                         again->CalculateBounds();
                                         again->Destroy();
                                     }
                                 });
            box->CalculateBounds();
            box->Destroy();
        }
    }
    G_ResourceDirectory.Terminate();
    return 0;
}

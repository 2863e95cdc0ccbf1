// Arbitrary bytes as a water box record: the first byte chooses the level version the record is
// read at (one of the versions its forms change at), the rest is the body of a level chunk of
// that version. A record read whole is written back at the newest version, read again, and its
// bounds are taken; then the box is destroyed.

#include "Common/render/Material.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/water/WaterVolumeBox.h"
#include "fuzz/LevelRecordFuzz.h"

namespace
{
using namespace LevelRecordFuzz;

const u16 kVersions[] = {182, 180, 179, 63, 62, 34, 33, 25, 24, 14, 13, 12, 11, 10};

Handle<WaterVolumeBox> ReadBox(std::vector<u8>& chunk, u16 version)
{
    return Read<WaterVolumeBox>(chunk, version, CLASS_WATER_VOLUME_BOX);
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
        std::vector<u8> chunk = Chunk(version, data + 1, size - 1);
        const Handle<WaterVolumeBox> box = ReadBox(chunk, version);
        if (box.IsValid())
        {
            std::vector<u8> written = Write(*box);
            const Handle<WaterVolumeBox> again = written.empty() ? Handle<WaterVolumeBox>() : ReadBox(written, SceneVersions[0]);
            if (again.IsValid())
            {
                again->CalculateBounds();
                again->Destroy();
            }
            box->CalculateBounds();
            box->Destroy();
        }
    }
    G_ResourceDirectory.Terminate();
    return 0;
}

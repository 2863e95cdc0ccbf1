// Arbitrary bytes as a water effect record: the first byte chooses the level version the record
// is read at (one of the versions its form changes at), the rest is the body of a level chunk of
// that version. A record read whole is written back at the newest version and read again; its
// record fills, asks and empties the slots of a few points, as water points do, at a few times.

#include "Common/water/WaterEffect.h"
#include "Common/water/WaterPoint.h"
#include "fuzz/LevelRecordFuzz.h"

namespace
{
using namespace LevelRecordFuzz;

const u16 kVersions[] = {182, 142, 141, 21, 20};

// Points around the effect's centre and far away, each as a point simulating at a few times.
void AskHeights(WaterEffect& effect)
{
    WaterEffectData& record = *effect.m_pData;
    const Vector3 c = effect.GetPose().Pos;
    const f32 r = effect.m_fRadius;
    const Vector3 places[] = {c, c + Vector3(0.5f * r, 0.0f, 0.0f), c + Vector3(0.0f, -0.25f * r, 0.1f * r),
                              c + Vector3(0.0f, 0.0f, 0.7f * r), Vector3(1e6f, -1e6f, 3.0f)};
    for (const Vector3& p : places)
    {
        WaterPoint point(nullptr, p, nullptr, nullptr);
        WaterEffectSlot slot;
        slot.m_pData = nullptr;
        if (!record.IsWithinRange(point))
            continue;
        record.InitBuf(point, slot);
        for (const f32 t : {0.0f, 0.5f, 1e4f})
            record.CalcHeight(point, slot, t);
        record.CleanupBuf(point, slot);
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    const u16 version = kVersions[data[0] % std::size(kVersions)];
    std::vector<u8> chunk = Chunk(version, data + 1, size - 1);
    const Handle<WaterEffect> effect = Read<WaterEffect>(chunk, version, CLASS_WATER_EFFECT);
    if (effect.IsNull())
        return 0;
    AskHeights(*effect);
    std::vector<u8> written = Write(*effect);
    if (!written.empty())
    {
        const Handle<WaterEffect> again = Read<WaterEffect>(written, SceneVersions[0], CLASS_WATER_EFFECT);
        if (again.IsValid())
            again->Destroy();
    }
    effect->Destroy();
    return 0;
}

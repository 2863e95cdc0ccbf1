// Arbitrary bytes as animation data. The first byte picks the record: 0, an animation file (the
// "an_e" chunk of a resource) read for a skeleton held in memory, then sampled, walked and
// written back; 1, 2 and 3, an animation state, an extra-animation program and a list of
// procedural-controller infos inside an "ANIM" project chunk, whose version gates their fields.

#include "Common/anim/AnimState.h"
#include "Common/anim/Animation.h"
#include "Common/anim/ExtraAnim.h"
#include "Common/anim/PACInfo.h"
#include "Common/anim/RecordList.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/ArchiveStream.h"
#include "Common/base/ArchiveVersions.h"
#include "fuzz/FuzzInput.h"

namespace
{
// One skeleton of four bones, the middle two a mirror pair, one of whose mirror bones lies
// outside the skeleton.
void MakeSkeleton()
{
    if (Skeletons.Count() > 0 || !Skeletons.Resize(1))
        return;
    Skeleton& s = Skeletons[0];
    const s16 mirrors[] = {0, 2, 1, 9};
    if (!s.Bones.Allocate(4) || !s.AnchorPoints.Allocate(2) || !s.m_aBoneGroup.Allocate(2) || !s.BoneSets.Allocate(1))
        return;
    for (s16 i = 0; i < 4; ++i)
        s.Bones[i] = Bone{i, s16(i - 1), -1, -1, mirrors[i], 0, Flags16(3), -1};
}

// What a loaded animation is used for: sampled into every kind of channel, mirrored or not, at
// odd times, its pose and events read, and written back.
void Use(Animation& anim)
{
    f32 afValue[15 * 5 * 4] = {};
    DOFdescriptor aDOF[15 * 5];
    for (int i = 0; i < 15 * 5; ++i)
        aDOF[i] = {&afValue[4 * i], u32(i % 5), u8(i / 5)};
    for (const f32 t : {-1.0f, 0.0f, 0.5f, 1.25f, 1e9f})
        for (const u32 flags : {0u, u32(DOFcompositor::Mirrored)})
        {
            DOFcompositor dof{Flags(flags), aDOF, 15 * 5, t, flags ? 0.5f : 1.0f};
            anim.CompositeDOF(dof);
            anim.GetPose(AnimContext{t, 0, Flags16(u16(flags))});
        }
    anim.FindEvent(EventClassID::kAnchor, 1);
    anim.FindAssociatedCameraAnim(nullptr);
    static u8 s_abOut[1 << 16];
    MemoryArchiveStream stream(s_abOut, sizeof s_abOut);
    Archive out;
    if (out.Open(&stream, Archive::Writing | Archive::Headerless, 0, nullptr))
    {
        anim.Serialize(out);
        out.Close();
    }
}

void ReadAnimation(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size, Archive::Headerless, 0, nullptr);
    if (!input.m_bOpen)
        return;
    Animation anim;
    anim.Serialize(input.m_Archive);
    if (!input.m_Archive.IsFailed() && !anim.m_Flags.TestFlag(Resource::LoadError))
        Use(anim);
}

// The records outlive the chunk: handles read inside them are bound when it ends.
void ReadProjectRecord(int kind, const uint8_t* data, size_t size)
{
    AnimState state;
    EAProgram program;
    OneAllocPtrArray<BasePACInfo> infos;
    FuzzInput input(data, size, 0, ArchiveMagic("ANIM"), AnimProjectVersions);
    if (!input.m_bOpen)
        return;
    Archive& ar = input.m_Archive;
    if (kind == 1)
        state.Serialize(ar);
    else if (kind == 2)
        program.Serialize(ar);
    else
        SerializeRecordList(ar, infos, &BasePACInfo::CreateStoredPACInfo);
    if (!ar.Close())
        return;
    state.ChooseAnim(Attributes());
    state.TransitionSource(&state, 1);
    for (int i = 0; i < program.m_apInstructions.Count(); ++i)
        if (program.m_apInstructions[i])
            delete program.m_apInstructions[i]->Clone();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    MakeSkeleton();
    const int kind = data[0] & 3;
    if (kind == 0)
        ReadAnimation(data + 1, size - 1);
    else
        ReadProjectRecord(kind, data + 1, size - 1);
    return 0;
}

// Arbitrary bytes as an actor's record in a level chunk (its header, and so the scene version,
// taken from the input): read into an actor of a small skeleton, fixed up as after a level, then
// written back and the actor destroyed.

#include "Common/actor/Actor.h"
#include "Common/base/ArchiveVersions.h"
#include "fuzz/FuzzInput.h"
#include "tests/support/ActorFixture.h"

namespace
{
constexpr u32 kLevelMagic = ArchiveMagic("GCXR");

void MakeSkeletonOnce()
{
    static const bool s_bMade = [] {
        actorfixture::ActorSkeletonBuilder builder;
        builder.AddAnimation(actorfixture::AnimDesc());
        builder.AddState(actorfixture::StateDesc(0));
        builder.AddState(actorfixture::StateDesc(0));
        builder.AddAnchorPoint(0, Vector3::Zero);
        return builder.Build(0);
    }();
    (void)s_bMade;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MakeSkeletonOnce();
    Handle<Actor> actor = actorfixture::MakeActor(0, -1);
    bool read = false;
    {
        FuzzInput input(data, size, Archive::GameFormat, kLevelMagic, SceneVersions);
        if (input.m_bOpen)
        {
            Archive& ar = input.m_Archive;
            actor->Serialize(ar);
            // The handles read are bound (or dropped) here, before anything is used.
            read = ar.Close();
            if (read)
                actor->Fixup(ar);
        }
    }
    if (read)
        WriteBackChunk(kLevelMagic, SceneVersions[0], [&](Archive& ar) { actor->Serialize(ar); });
    actor->Destroy();
    return 0;
}

// Arbitrary bytes as the movement-mode records of an animation project: after the first byte, an
// "ANIM" chunk whose version gates the fields. The first byte picks the record: even a skeleton's
// tuning item table, odd a mode (its u32 class ID, then its record). What reads whole is used by
// an actor in a state of the mode (or of every mode, with the items read) for its desired
// direction, button trigger, torso twist, lock-on rotation and camera direction, then cloned and
// written back.

#include <memory>

#include "Common/actor/Actor.h"
#include "Common/actor/MovementMode.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/ArchiveStream.h"
#include "Common/base/ArchiveVersions.h"
#include "Common/input/InputState.h"
#include "fuzz/FuzzInput.h"
#include "tests/support/ActorFixture.h"

namespace
{
using namespace actorfixture;

// A skeleton of two states with one controller map; the actor stands in state 1.
Actor& FuzzActor()
{
    static Handle<Actor>* s_phActor = new Handle<Actor>([] {
        ActorSkeletonBuilder builder;
        builder.AddAnimation(AnimDesc{});
        builder.AddState(StateDesc(0));
        builder.AddState(StateDesc(0));
        builder.Build(0);
        Skeleton& s = Skeletons[0];
        s.m_aControllerMaps.Allocate(1);
        s.m_aControllerMaps[0].m_fTurnWidth = 0.25f;
        s.m_aControllerMaps[0].m_fTurnMax = 2.0f;
        s.m_pMMInfo = new MMInfo;
        return Handle<Actor>(MakeActor(0, 1).Ptr());
    }());
    return **s_phActor;
}

// Every question the actor and its camera ask of the mode.
void Ask(Actor& actor, const MovementMode& mode)
{
    AnimState& state = Skeletons[0].AnimStates[1];
    state.m_pMovementMode = mode.Clone();
    const Handle<AnimObject> hActor(&actor);
    InputState input;
    input.m_fTime = 0.1f;
    input.m_fAngle = 0.3f;
    input.m_fMagnitude = 1.0f;
    input.m_Down = Flags(0x85);
    input.ButtonEvent(2, true, 0.1f);
    input.ButtonEvent(2, false, 0.2f);
    input.ButtonEvent(2, true, 0.3f);
    input.HistoryFlush(0.4f);
    state.m_pMovementMode->UpdateButtonTrigger(hActor, input);
    actor.UpdateDesiredDirection(input, actor.m_qDirection);
    f32 a = 0.0f, b = 0.0f;
    actor.GetTorsoTwist(a, b);
    state.m_pMovementMode->GetLockonRotation(hActor, input, a);
    Quat q = Quat::I;
    actor.GetCameraDir(0.1f, Vector3::Zero, Quat::I, q);
    delete state.m_pMovementMode;
    state.m_pMovementMode = nullptr;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Actor& actor = FuzzActor();
    FuzzInput input(data + 1, size - 1, 0, ArchiveMagic("ANIM"), AnimProjectVersions);
    if (!input.m_bOpen)
        return 0;
    Archive& ar = input.m_Archive;
    const u16 version = u16(ar.Version());
    if ((data[0] & 1) == 0)
    {
        MMInfo& info = *Skeletons[0].m_pMMInfo;
        info.Serialize(ar);
        if (!ar.Close())
            return 0;
        for (u32 id = 10000; id <= 10004; ++id)
        {
            std::unique_ptr<MovementMode> mode(MovementMode::CreateMovementMode(id));
            for (s16 item = -1; item <= 2; ++item)
            {
                if (auto* upright = dynamic_cast<MovementModeUpright*>(mode.get()))
                    upright->m_iMMItem = item;
                Ask(actor, *mode);
            }
        }
        WriteBackChunk(ArchiveMagic("ANIM"), version, [&](Archive& out) { info.Serialize(out); });
        return 0;
    }
    u32 dwClassID = 0;
    ar.Serialize(dwClassID);
    std::unique_ptr<MovementMode> mode(ar.IsFailed() ? nullptr : MovementMode::CreateMovementMode(dwClassID));
    if (!mode)
        return 0;
    mode->Serialize(ar);
    if (!ar.Close())
        return 0;
    Ask(actor, *mode);
    WriteBackChunk(ArchiveMagic("ANIM"), version, [&](Archive& out) { mode->Serialize(out); });
    return 0;
}

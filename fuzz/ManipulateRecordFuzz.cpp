// Arbitrary bytes as the record of a manipulation or lock-on controller: the first byte chooses
// the class (the manipulate-object, landscape, anim, target and anchor controllers, the lock-on and
// the player's lock-on), the second the level version the record is read at (one of the versions
// its forms change at), the rest is the body of a level chunk of that version. A record read whole
// is written back at the newest version and read again; a manipulation's tables are searched;
// then the controller is destroyed.

#include "Common/actor/Actor.h"
#include "Common/manipulate/ManipulateAnimController.h"
#include "Common/manipulate/PlayerLockonController.h"
#include "Common/particles/ParticleSystemParms.h"
#include "Common/render/Material.h"
#include "Common/resource/ResourceSystem.h"
#include "fuzz/LevelRecordFuzz.h"

namespace
{
using namespace LevelRecordFuzz;

const u32 kClasses[] = {CLASS_MANIPULATE_OBJECT_CONTROLLER, CLASS_MANIPULATE_LANDSCAPE_CONTROLLER,
                        CLASS_MANIPULATE_ANIM_CONTROLLER,   CLASS_MANIPULATE_TARGET_CONTROLLER,
                        CLASS_ANCHOR_CONTROLLER,            CLASS_LOCKON_CONTROLLER,
                        CLASS_PLAYER_LOCKON_CONTROLLER};
const u16 kVersions[] = {182, 132, 131, 129, 128, 123, 122, 120, 119, 118, 117, 116, 115, 94, 93, 62, 61, 60};

Handle<BaseController> ReadController(std::vector<u8>& chunk, u16 version, u32 classID)
{
    Handle<BaseController> controller = BaseController::Create(classID);
    FuzzInput input(chunk.data(), chunk.size(), FlagsFor(version), kLevelMagic, SceneVersions);
    if (controller.IsValid() && input.m_bOpen)
    {
        controller->Serialize(input.m_Archive);
        if (input.m_Archive.Close())
            return controller;
    }
    if (controller.IsValid())
        controller->Destroy();
    return Handle<BaseController>();
}

// What a loaded manipulation is asked: its tables searched for an actor, objects and slots.
void Search(BaseController& controller)
{
    if (controller.DynamicClass()->m_dwID != CLASS_MANIPULATE_ANIM_CONTROLLER)
        return;
    auto& mac = static_cast<ManipulateAnimController&>(controller);
    u16 table = 0;
    mac.FindAnimation(Handle<AnimObject>(), table, Vector3::Zero);
    mac.FindObject(0, 0);
    for (int i = -1; i <= mac.m_aTables.Count(); ++i)
    {
        Handle<Actor> lead;
        mac.FindMatchSlot(Handle<AnimObject>(), i, true, lead);
        mac.GetAnimation(Handle<AnimObject>(), i);
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 1 << 20)
        return 0;
    G_ResourceDirectory.Init();
    G_ResourceDirectory.NewResourceTree(Material::kClassID, "Materials", 0);
    G_ResourceDirectory.NewResourceTree(ParticleSystemParms::kClassID, "Particles", 0);
    {
        const u32 classID = kClasses[data[0] % std::size(kClasses)];
        const u16 version = kVersions[data[1] % std::size(kVersions)];
        std::vector<u8> chunk = Chunk(version, data + 2, size - 2);
        const Handle<BaseController> read = ReadController(chunk, version, classID);
        if (read.IsValid())
        {
            Search(*read);
            std::vector<u8> written = Write(*read);
            const Handle<BaseController> again =
                written.empty() ? Handle<BaseController>() : ReadController(written, SceneVersions[0], classID);
            if (again.IsValid())
            {
                Search(*again);
                again->Destroy();
            }
            read->Destroy();
        }
    }
    G_ResourceDirectory.Terminate();
    return 0;
}

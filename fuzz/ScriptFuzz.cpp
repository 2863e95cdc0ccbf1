// Arbitrary bytes as the stored records of scripts and their neighbours: controller maps, scripts,
// script controllers, script call method payloads, global variables, declaration lists, script
// variables, message relay tables, the readers of the old script and interaction data, and the
// records of triggers, hard points and test balls. The
// first byte picks the record (low three bits, and for record 7 the high four bits too), the
// archive flag that adds global variables (bit 3) and the kind of a script variable (high four
// bits of record 6); the rest is a "GCXR" chunk of any version. A record read whole is written
// again.

#include "Common/actor/Trigger.h"
#include "Common/base/Array.h"
#include "Common/base/ArchiveStream.h"
#include "Common/input/ControllerMap.h"
#include "Common/object/LegacyInteractionController.h"
#include "Common/object/MessageController.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/resource/Script.h"
#include "Common/resource/ScriptCallMethod.h"
#include "Common/resource/ScriptController.h"
#include "Common/scene/GlobalVariableManager.h"
#include "Common/scene/LegacySceneExtras.h"
#include "fuzz/FuzzInput.h"

namespace
{
constexpr u32 kLevel = ArchiveMagic("GCXR");

// Every version from the newest level's down to 1.
struct AllVersions
{
    AllVersions()
    {
        for (int i = 0; i < 182; ++i)
            m_aw[i] = u16(182 - i);
    }
    u16 m_aw[183] = {};
};
const AllVersions s_Versions;

// Reads the record with fn and, when it was read whole, writes it again.
template <class Fn>
void ReadAndWrite(FuzzInput& input, u32 flags, Fn fn)
{
    fn(input.m_Archive);
    if (!input.m_Archive.Close())
        return;
    static u8 s_abBuffer[1 << 16];
    MemoryArchiveStream stream(s_abBuffer, sizeof s_abBuffer);
    Archive ar;
    if (ar.Open(&stream, flags | Archive::Writing, kLevel, s_Versions.m_aw))
        fn(ar);
    ar.Close();
}

// A controller of the class.
void ReadController(FuzzInput& input, u32 flags, u32 dwClassID)
{
    Handle<BaseController> controller = BaseController::Create(dwClassID);
    ReadAndWrite(input, flags, [&](Archive& ar) { controller->Serialize(ar); });
    controller->Destroy();
}

// A scene plug-in of the class.
template <class Extra>
void ReadSceneExtra(FuzzInput& input, u32 flags)
{
    Extra extra{Handle<Scene>()};
    ReadAndWrite(input, flags, [&](Archive& ar) { extra.Serialize(ar); });
}

// A scene object of the class.
void ReadObject(FuzzInput& input, u32 flags, u32 dwClassID)
{
    Handle<BaseObject> object = BaseObject::Create(dwClassID);
    ReadAndWrite(input, flags, [&](Archive& ar) { object->Serialize(ar); });
    object->Destroy();
}

// The records of the seventh kind.
void ReadMoreRecord(FuzzInput& input, u8 kind, u32 flags)
{
    switch (kind)
    {
    case 1:
        ReadController(input, flags, CLASS_LEGACY_INTERACTION_CONTROLLER);
        break;
    case 2:
        ReadSceneExtra<LEGACYScriptManager>(input, flags);
        break;
    case 3:
        ReadSceneExtra<LEGACYInteractionManager>(input, flags);
        break;
    case 4:
        ReadObject(input, flags, CLASS_TRIGGER);
        break;
    case 5:
        ReadObject(input, flags, CLASS_HARD_POINT);
        break;
    case 6:
        ReadObject(input, flags, CLASS_TEST_OBJECT);
        break;
    default:
        ReadController(input, flags, CLASS_MESSAGE_CONTROLLER);
        break;
    }
}

void ReadRecord(FuzzInput& input, u8 selector, u32 flags)
{
    switch (selector & 7)
    {
    case 0:
    {
        ControllerMap map;
        ReadAndWrite(input, flags, [&](Archive& ar) { map.Serialize(ar); });
        break;
    }
    case 1:
    {
        Handle<Script> script(Script::CreateObject());
        ReadAndWrite(input, flags, [&](Archive& ar) { script->Serialize(ar); });
        break;
    }
    case 2:
        ReadController(input, flags, CLASS_SCRIPT_CONTROLLER);
        break;
    case 3:
    {
        ResourceHandle method = G_ResourceDirectory.Add(ScriptCallMethod::kClassID, "fuzz.mtd");
        ReadAndWrite(input, flags, [&](Archive& ar) { method->Serialize(ar); });
        break;
    }
    case 4:
        ReadSceneExtra<GlobalVariableManager>(input, flags);
        break;
    case 5:
    {
        ScriptVars vars;
        ReadAndWrite(input, flags, [&](Archive& ar) { vars.Serialize(ar); });
        break;
    }
    case 6:
    {
        Handle<VarGeneral> value = VarGeneral::CreateVar(u16(8 + (selector >> 4)));
        if (value.IsValid())
            ReadAndWrite(input, flags, [&](Archive& ar) { value->Serialize(ar); });
        break;
    }
    default:
        ReadMoreRecord(input, selector >> 4, flags);
        break;
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const u32 flags = data[0] & 8 ? u32(Archive::AddGlobalVariables) : 0;
    FuzzInput input(data + 1, size - 1, flags, kLevel, s_Versions.m_aw);
    if (!input.m_bOpen)
        return 0;
    G_ResourceDirectory.Init();
    for (u32 dwClassID : {8001u, ScriptCallMethod::kClassID, 8015u})
        G_ResourceDirectory.NewResourceTree(dwClassID, "Fuzz", 0);
    ReadRecord(input, data[0], flags);
    G_ResourceDirectory.Terminate();
    return 0;
}

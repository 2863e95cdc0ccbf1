// Arbitrary bytes as stored object records and a value: a controlled object's record, a
// controller's record, then a held value (any kind, messages and resource names included).
// The first byte picks the form: even, a headerless archive (messages hold a stored handle);
// odd, a "GAME" chunk (messages hold a versioned record with the object's GUID). A value read
// whole is then logged and copied.

#include "Common/base/ArchiveVersions.h"
#include "Common/base/GeneralLog.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/object/BaseController.h"
#include "Common/object/ControlledObject.h"
#include "Common/object/Var.h"
#include "fuzz/FuzzInput.h"

namespace
{
// The plain records of the two classes, with no class of their own.
struct FuzzObject : ControlledObject
{
    const Class* DynamicClass() const override { return &ControlledObject::StaticClass; }
};
struct FuzzController : BaseController
{
    const Class* DynamicClass() const override { return &BaseController::StaticClass; }
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool bChunk = data[0] & 1;
    FuzzInput input(data + 1, size - 1, bChunk ? 0u : u32(Archive::Headerless), bChunk ? ArchiveMagic("GAME") : 0,
                    bChunk ? GameVersions : nullptr);
    if (!input.m_bOpen)
        return 0;
    Archive& ar = input.m_Archive;
    G_ResourceDirectory.Init();
    G_ResourceDirectory.NewResourceTree(8015, "Scripts", 0);
    Handle<ControlledObject> object(new FuzzObject);
    Handle<BaseController> controller = BaseController::Construct<FuzzController>();
    object->Serialize(ar);
    controller->Serialize(ar);
    Var* pVar = nullptr;
    Var::SerializeOwned(ar, pVar);
    // What a value read is used for: logged and copied.
    if (ar.Close() && pVar)
    {
        pVar->LogDesc(Common::M_Log);
        Common::M_Log << endl;
        delete pVar->Clone();
    }
    delete pVar;
    controller->Destroy();
    object->Destroy();
    G_ResourceDirectory.Terminate();
    return 0;
}

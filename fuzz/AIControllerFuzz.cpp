// Arbitrary bytes as an AI controller record: the first byte chooses the level version the record
// is read at (one of the versions its form changes at), the rest is the body of a level chunk of
// that version. One task kind and one action kind of the base records are registered in place of
// the face task's, beside the program's own kinds (the fights among them), so stored tasks and
// actions are read. A record read whole is fixed up,
// written back at the newest version and read again; then the controller is destroyed.

#include <vector>

#include "Common/actor/Actor.h"
#include "Common/ai/AIController.h"
#include "Common/resource/ResourceSystem.h"
#include "fuzz/LevelRecordFuzz.h"

namespace
{
using namespace LevelRecordFuzz;
const u16 kVersions[] = {178, 177, 169, 168, 147, 146, 143, 142, 140, 139};

// A task and an action that store the base records only.
class FuzzTask : public AITask
{
public:
    int GetClassID() const override { return CLASS_AITASK_FACE; }
    void Animate(float, InputState&) override {}
};

class FuzzAction : public AIAction
{
public:
    int GetClassID() const override { return CLASS_AIACTION_FACE; }
    u8 EvaluateStatus() override { return m_aiActionStatus; }
    void Animate(float, InputState&) override {}
};

// Reads a controller from the chunk; the controller when the archive closed sound, else null
// (destroyed).
Handle<AIController> Read(std::vector<u8>& chunk, u16 version)
{
    Handle<AIController> ai = HandleAs<AIController>(BaseController::Create(CLASS_AI_CONTROLLER));
    FuzzInput input(chunk.data(), chunk.size(), FlagsFor(version), kLevelMagic, SceneVersions);
    // Fixed up as a level is: once the archive has closed and bound the handles.
    if (input.m_bOpen)
    {
        ai->Serialize(input.m_Archive);
        if (input.m_Archive.Close())
        {
            ai->Fixup(input.m_Archive);
            return ai;
        }
    }
    ai->Destroy();
    return Handle<AIController>();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 20)
        return 0;
    static const bool s_bRegistered = AITask::Register(AITask::CLASS_AITASK_FACE, [] { return static_cast<AITask*>(new FuzzTask); }) &&
                                      AIAction::Register(AIAction::CLASS_AIACTION_FACE,
                                                         [] { return static_cast<AIAction*>(new FuzzAction); });
    (void)s_bRegistered;
    G_ResourceDirectory.Init();
    G_ResourceDirectory.NewResourceTree(AIController::kBrainResourceClass, "AI\\Brains", 0);
    {
        const u16 version = kVersions[data[0] % std::size(kVersions)];
        std::vector<u8> chunk = Chunk(version, data + 1, size - 1);
        const Handle<AIController> ai = Read(chunk, version);
        if (ai.IsValid())
        {
            std::vector<u8> written = Write(*ai);
            if (!written.empty())
                if (const Handle<AIController> again = Read(written, SceneVersions[0]); again.IsValid())
                    again->Destroy();
            ai->Destroy();
        }
    }
    G_ResourceDirectory.Terminate();
    return 0;
}

// Arbitrary bytes as a brain resource file (a "BRN" chunk of any version): the resource system
// loads it; a loaded brain is written back, and each integrator's output and input
// messages have their placeholders replaced as an integrator of no brain replaces them.

#include "Common/actor/Actor.h"
#include "Common/ai/AIBrain.h"
#include "Common/ai/AILIntegrator.h"
#include "Common/ai/AIResourceBrain.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/resource/ResourceTree.h"
#include "fuzz/FuzzResource.h"

namespace
{
// The messages of every record, cloned and their placeholders replaced.
void ReplacePlaceholders(const AIResourceBrain& brain)
{
    const AILIntegrator lint;
    for (int i = 0; i < brain.Count(); ++i)
    {
        const AILIntegratorDefaults& record = *brain.GetDefaults(i);
        Var* pOutput = record.m_OutputMsg.Clone();
        lint.FindAndReplaceGetCurrentMsgs(pOutput);
        delete pOutput;
        for (int k = 0; k < record.m_aInputs.Count(); ++k)
        {
            Var* pInput = record.m_aInputs[k].m_Msg.Clone();
            lint.FindAndReplaceGetCurrentMsgs(pInput);
            delete pInput;
        }
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    G_ResourceDirectory.Init();
    ResourceTree* tree = G_ResourceDirectory.NewResourceTree(AIResourceBrain::kClassID, "AI\\Brains", 0x8);
    {
        ResourceHandle hBrain(tree->Add("fuzz.brn"));
        if (LoadFuzzResource(*hBrain.m_pResource, data, size))
        {
            const AIResourceBrain& brain = *static_cast<AIResourceBrain*>(hBrain.m_pResource);
            ReplacePlaceholders(brain);
            WriteBackResource(*hBrain.m_pResource);
        }
    }
    G_ResourceDirectory.Terminate();
    return 0;
}

#pragma once
// The brain tests' world: the AI world with the brain tree of the resource directory, brain
// resources described in a few lines and held in memory, and the companion's posted messages.

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "Common/ai/AIBrain.h"
#include "Common/ai/AIResourceBrain.h"
#include "Common/ai/AITaskBrain.h"
#include "Common/object/ControlledMessage.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/resource/VarResource.h"
#include "tests/Common/ai/AITestSupport.h"

namespace aitest
{
// Outputs that nothing handles, and stimuli that only the tests' inputs know.
constexpr u32 kOutA = 0x110031;
constexpr u32 kOutB = 0x110032;
constexpr u32 kStimulus = 0x150030;
constexpr u32 kOther = 0x150031;

// An integrator as a brain resource describes it: what fires it and what it posts.
struct IntegratorDesc
{
    f32 m_fDecay = 0.0f;
    f32 m_fInitialValue = 0.0f;
    f32 m_fRefractoryTime = 0.0f;
    s32 m_iPriority = 0;
    u32 m_dwOutput = 0;      // the ID it posts; 0 posts nothing
    Var* m_pOutput = nullptr; // the output's parameter (owned by the resource once made)
};

// A message of the ID and parameter, from nobody.
inline VarMessage Msg(u32 dwID, Var* pParam = nullptr)
{
    return VarMessage(Handle<ControlledObject>(), dwID, pParam, 0, 0.0f);
}

// A message as a value (for inputs' and placeholders' parameters).
inline VarMessage* MsgVar(u32 dwID, Var* pParam = nullptr)
{
    return new VarMessage(Handle<ControlledObject>(), dwID, pParam, 0, 0.0f);
}

class AIBrains : public AIWorld
{
public:
    void SetUp() override
    {
        AIWorld::SetUp();
        G_ResourceDirectory.Init();
        G_ResourceDirectory.NewResourceTree(AIResourceBrain::kClassID, "AI\\Brains", 0);
    }
    void TearDown() override
    {
        for (Handle<AIBrain>& brain : m_aMade)
            AIBrain::Drop(brain);
        Posted();
        m_pLastPosted.reset();
        AIWorld::TearDown();
        G_ResourceDirectory.Terminate();
    }

    // A file name for a row of a table: its words joined by '_'.
    static std::string Name(const std::string& what)
    {
        std::string name;
        for (const char c : what)
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name + ".brn";
    }
    static ResourceHandle BrainRes(const std::string& name, const std::vector<IntegratorDesc>& integrators)
    {
        return BrainRes(name.c_str(), integrators);
    }
    // A brain resource in memory of the integrators described.
    static ResourceHandle BrainRes(const char* pszName, const std::vector<IntegratorDesc>& integrators)
    {
        ResourceHandle h = G_ResourceDirectory.NewDynamic(AIResourceBrain::kClassID, pszName);
        for (const IntegratorDesc& d : integrators)
        {
            AILIntegratorDefaults& r = *Of(h).m_aIntegratorDefaults.Append();
            r.m_fDecay = d.m_fDecay;
            r.m_fInitialValue = d.m_fInitialValue;
            r.m_fRefractoryTime = d.m_fRefractoryTime;
            r.m_iPriority = d.m_iPriority;
            r.m_OutputMsg.m_nID = d.m_dwOutput;
            r.m_OutputMsg.m_pParam = d.m_pOutput;
        }
        return h;
    }
    static AIResourceBrain& Of(const ResourceHandle& h) { return *static_cast<AIResourceBrain*>(h.m_pResource); }
    // Adds to integrator i of the resource an input: trigger runs the message.
    static void Input(const ResourceHandle& h, int i, u32 dwTrigger, u32 dwID, Var* pParam = nullptr)
    {
        LIntInput& input = *Of(h).m_aIntegratorDefaults[i].m_aInputs.Append();
        input.m_nTriggerID = dwTrigger;
        input.m_Msg.m_nID = dwID;
        input.m_Msg.m_pParam = pParam;
    }

    Handle<Actor> Me() { return Handle<Actor>(m_ahActor[C].Ptr()); }
    Handle<AIBrain> Make(const ResourceHandle& h, bool bExclusive = false, int iPriority = 0)
    {
        m_aMade.push_back(AIBrain::Make(Me(), h, iPriority, bExclusive));
        return m_aMade.back();
    }
    // The brain generator on the companion's controller, with a brain of the resource.
    Handle<AIBrain> GeneratorBrain(const ResourceHandle& h)
    {
        delete m_hAI->m_pTaskGen;
        m_hAI->m_pTaskGen = AITaskGen::Create(AITaskGen::CLASS_AITASKGEN_BRAIN);
        m_hAI->m_pTaskGen->Init(Me());
        m_hAI->SetTaskGenBrainRes(h);
        return static_cast<AITaskGenBrain*>(m_hAI->m_pTaskGen)->m_hBrain;
    }

    // The messages posted to the companion so far, taken: their IDs, the last one's parameter kept.
    std::vector<u32> Posted()
    {
        std::vector<u32> ids;
        ControlledObject& me = *m_ahActor[C];
        while (ControlledMessage* p = me.m_pMessages)
        {
            me.m_pMessages = p->m_pNext;
            ids.push_back(u32(p->m_nID));
            m_pLastPosted.reset(p);
        }
        return ids;
    }

    std::unique_ptr<ControlledMessage> m_pLastPosted;
    std::vector<Handle<AIBrain>> m_aMade; // destroyed after the test
};
}

#pragma once
// The fight tests' world: the walker of the path tests (with an AI controller) on a line of
// waypoints, an opponent in front of it, a fight brain for the fight and defend tasks, the game's
// AI input commands, and a listener that hears what reaches the walker.

#include <memory>
#include <vector>

#include "Common/ai/AIActionFight.h"
#include "Common/ai/AIController.h"
#include "Common/ai/AIResourceBrain.h"
#include "Common/resource/ResourceSystem.h"
#include "tests/Common/actor/ActorTestSupport.h"
#include "tests/Common/ai/AITestSupport.h"
#include "tests/Common/ai/PathTestSupport.h"

namespace fighttest
{
using namespace pathtest;

// Waypoints 0-6 along x, 1000 apart and linked in a line; the walker at the origin, the opponent
// (in state kRun) 400 ahead of it.
class AIFightWorld : public PathWorld
{
public:
    static constexpr int kAttackBit = 4; // AI input command 0
    static constexpr int kBlockBit = 2; // AI input command 3

    void SetUp() override
    {
        PathWorld::SetUp();
        for (int i = 0; i < 7; ++i)
            m_aW.push_back(Add({1000.0f * f32(i), 0, 0}));
        for (size_t i = 0; i + 1 < m_aW.size(); ++i)
            Link(m_aW[i], m_aW[i + 1], 10.0f);
        m_hOpponent = m_pWorld->AddFighter({400, 0, 0}, 0.0f, kRun, 2);
        m_hAI = HandleAs<AIController>(BaseController::Create(CLASS_AI_CONTROLLER));
        m_hAI->SetOwner(Handle<ControlledObject>(m_hWalker.Ptr()), 0);
        m_hListener = BaseController::Construct<fightworld::Listener>();
        m_hListener->SetOwner(Handle<ControlledObject>(m_hWalker.Ptr()), 100);
        G_ResourceDirectory.Init();
        G_ResourceDirectory.NewResourceTree(AIResourceBrain::kClassID, "AI\\Brains", 0);
        m_hBrain = G_ResourceDirectory.NewDynamic(AIResourceBrain::kClassID, "fight.brn");
        m_pCommands = std::make_unique<aitest::InstalledCommands>();
    }
    void TearDown() override
    {
        m_pCommands.reset();
        m_hListener = Handle<fightworld::Listener>();
        m_hAI = Handle<AIController>();
        m_hOpponent = Handle<Fighter>();
        m_aW.clear();
        m_hBrain = ResourceHandle();
        PathWorld::TearDown();
        G_ResourceDirectory.Terminate();
    }

    Handle<Actor> Opponent() { return Handle<Actor>(m_hOpponent.Ptr()); }
    InputState& Pad() { return *m_hAI->GetInput(); }
    // The fight brain names for the tasks of the kinds.
    void GiveFightBrain(std::initializer_list<int> kinds)
    {
        for (const int k : kinds)
        {
            AITaskBrainRes* p = m_hAI->m_aTaskBrainRes.Append();
            p->m_iTaskClassID = k;
            p->m_hBrainRes = m_hBrain;
        }
    }
    void PlaceOpponent(const Vector3& at)
    {
        m_hOpponent->SetBasePosition(at);
        m_hOpponent->ForceValidate();
    }
    // The opponent's state counts as unconscious (macro state 13) or not.
    void KnockOut(bool bOut)
    {
        Skeletons[0].m_pAIStateInfoGroup->m_aGeneralStateInfo[kRun].m_iMacroState = bOut ? 13 : 2;
    }
    // The reports (0x180002, 0x180003) the walker heard so far, as (ID, move type), taken.
    std::vector<std::pair<u32, int>> Reports()
    {
        std::vector<std::pair<u32, int>> reports;
        for (const VarMessage& m : m_hListener->m_aHeard)
            if (u32(m.m_nID) == AIActionFight::MSG_MOVE_FAILED || u32(m.m_nID) == AIActionFight::MSG_MOVE_SUCCEEDED)
                reports.emplace_back(u32(m.m_nID), static_cast<VarInt*>(m.m_pParam)->m_nInt);
        m_hListener->m_aHeard.clear();
        return reports;
    }
    static VarMessage Msg(u32 dwID, Var* pParam = nullptr)
    {
        return VarMessage(Handle<ControlledObject>(), dwID, pParam, 0, 0.0f);
    }

    // Reads a task's record where the objects are known by their identities, then fixes it up
    // as a level does: once the archive has closed and bound the handles. True when it closed.
    static bool ReadTask(const Bytes& bytes, const std::vector<BaseTarget*>& known, AITask& task)
    {
        MemoryReader reader(bytes);
        if (!reader.Open(Archive::GameFormat, kRecordMagic, SceneVersions))
            return false;
        auto* table = new HandleFixup;
        for (BaseTarget* t : known)
            table->RegisterObject(t->DynamicClass()->m_dwID, t->m_GUID, t);
        reader->SetHandleFixup(table, true);
        task.Serialize(*reader);
        if (!reader->Close())
            return false;
        task.Fixup(*reader);
        return true;
    }

    std::vector<Handle<Waypoint>> m_aW;
    Handle<Fighter> m_hOpponent;
    Handle<AIController> m_hAI;
    Handle<fightworld::Listener> m_hListener;
    ResourceHandle m_hBrain;
    std::unique_ptr<aitest::InstalledCommands> m_pCommands;
};
} // namespace fighttest

// The arena's enemy and its brains (SampleLevel.h).

#include "Common/actor/Actor.h"
#include "Common/ai/AIActionFight.h"
#include "Common/ai/AIController.h"
#include "Common/ai/AILIntegrator.h"
#include "Common/ai/AIResourceBrain.h"
#include "Common/ai/AITaskFight.h"
#include "Common/base/DataPaths.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarTypes.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/resource/ResourceTree.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
constexpr u32 kEnemyRoom = 0; // sub-scene 0, root 0
constexpr u32 kTargetVisible = 0x150008; // the senses' report, every frame the target is in view
// The generator's brain: the sight of the target feeds its one integrator kSightFeed a frame
// while it leaks kLeak a second; at 100 the enemy orders itself to fight the target, above its
// idle task (priority -1), and the order is not taken again while the fight goes on.
constexpr f32 kSightFeed = 40.0f;
constexpr f32 kLeak = 10.0f;
constexpr f32 kDeafTime = 1.0f;
constexpr int kFightPriority = 1;
// The fight brain: the sight of the opponent first walks the enemy into its attack band (a band
// of kBandTolerance around kBandDistance, within the fight range, asked for again every
// kApproachRest seconds; from inside the band the command starts nothing), and, slower, attacks;
// an attack cuts into a walk.
constexpr f32 kApproachFeed = 50.0f;
constexpr f32 kApproachRest = 1.0f;
constexpr f32 kAttackFeed = 20.0f;
constexpr f32 kAttackRest = 1.0f;
constexpr int kApproachPriority = 1;
constexpr int kAttackPriority = 2;
constexpr f32 kBandDistance = 400.0f;
constexpr f32 kBandTolerance = 200.0f;

ResourceTree* BrainTree()
{
    ResourceTree* pTree = G_ResourceDirectory.GetResourceTree(AIResourceBrain::kClassID);
    return pTree ? pTree
                 : G_ResourceDirectory.NewResourceTree(AIResourceBrain::kClassID, DataPaths::szAIResourceBrainRelativePath, 0);
}

VarMessage Message(u32 dwID, Var* pParam)
{
    return VarMessage(Handle<ControlledObject>(), dwID, pParam, 0, 0.0f);
}

// An integrator that the sight of the target feeds fFeed a frame, firing the output (priority
// iPriority) and then deaf for fRest seconds; false when memory ran out.
bool AddSightIntegrator(AIResourceBrain& brain, f32 fFeed, f32 fRest, int iPriority, VarMessage output)
{
    AILIntegratorDefaults* pIntegrator = brain.m_aIntegratorDefaults.Append();
    LIntInput* pInput = pIntegrator ? pIntegrator->m_aInputs.Append() : nullptr;
    if (!pInput)
        return false;
    pIntegrator->m_fDecay = kLeak;
    pIntegrator->m_fRefractoryTime = fRest;
    pIntegrator->m_iPriority = iPriority;
    pIntegrator->m_OutputMsg = output;
    pInput->m_nTriggerID = kTargetVisible;
    pInput->m_Msg = Message(AILIntegrator::MSG_ADD, new VarFloat(fFeed));
    return true;
}

VarArray* List(std::initializer_list<Var*> values)
{
    auto* pList = new VarArray;
    if (pList->m_apVars.Resize(int(values.size())))
    {
        int i = 0;
        for (Var* p : values)
            pList->m_apVars[i++] = p;
    }
    return pList;
}
}

void SampleLevel::AddEnemy(Builder& level)
{
    const Handle<Actor> actor = PlaceAIActor(level, kEnemyTag, kEnemyPosition, kEnemyRoom);
    if (actor.IsNull())
        return;
    level.m_hEnemy = Handle<BaseObject>(actor);
    RunBrain(actor, kEnemyBrain);
    // Its fight tasks fight with the fight brain.
    const auto ai = HandleAs<AIController>(actor->GetController(Actor::kAIControllerClassID));
    ResourceTree* pTree = BrainTree();
    AITaskBrainRes* pFight = ai.IsValid() && pTree ? ai->m_aTaskBrainRes.Append() : nullptr;
    if (!pFight)
        return;
    pFight->m_iTaskClassID = AITask::CLASS_AITASK_FIGHT;
    pFight->m_hBrainRes = pTree->Add(kEnemyFightBrain);
}

void SampleLevel::RunBrain(const Handle<Actor>& actor, const char* szBrain)
{
    const auto ai = HandleAs<AIController>(actor->GetController(Actor::kAIControllerClassID));
    ResourceTree* pTree = BrainTree();
    if (ai.IsNull() || !pTree)
        return;
    // The generator is stored without its brain: loading gives it one made from the resource.
    ai->m_pTaskGen = AITaskGen::Create(AITaskGen::CLASS_AITASKGEN_BRAIN);
    if (ai->m_pTaskGen)
        ai->m_pTaskGen->Init(actor);
    ai->m_hTaskGenBrainRes = pTree->Add(szBrain);
}

void SampleLevel::WriteEnemyBrain(Archive& ar)
{
    AIResourceBrain brain;
    // [priority, the senses' target]: the placeholder becomes the target as the order is posted.
    const VarMessage order = Message(
        AITaskFight::MSG_ORDER,
        List({new VarInt(kFightPriority), new VarMessage(Message(AILIntegrator::PLACEHOLDER_TARGET, nullptr))}));
    if (AddSightIntegrator(brain, kSightFeed, kDeafTime, 0, order))
        brain.Serialize(ar);
}

void SampleLevel::WriteEnemyFightBrain(Archive& ar)
{
    AIResourceBrain brain;
    const VarMessage approach =
        Message(AIActionFight::MSG_MOVE_TO_PROX,
                List({new VarInt(kApproachPriority), new VarFloat(kBandDistance), new VarFloat(kBandTolerance)}));
    const VarMessage attack = Message(AIActionFight::MSG_ATTACK, new VarInt(kAttackPriority));
    if (AddSightIntegrator(brain, kApproachFeed, kApproachRest, kApproachPriority, approach) &&
        AddSightIntegrator(brain, kAttackFeed, kAttackRest, kAttackPriority, attack))
        brain.Serialize(ar);
}

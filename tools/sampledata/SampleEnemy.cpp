// The arena's enemy and its brain (SampleLevel.h).

#include "Common/actor/Actor.h"
#include "Common/ai/AIController.h"
#include "Common/ai/AIResourceBrain.h"
#include "Common/base/DataPaths.h"
#include "Common/object/VarTypes.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/resource/ResourceTree.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
constexpr u32 kEnemyRoom = 0; // sub-scene 0, root 0
// The brain's one integrator: the sight of the target feeds it kSightFeed a frame while it leaks
// kLeak a second; at 100 it pushes the enemy's stick forward and stays deaf for a second.
constexpr u32 kTargetVisible = 0x150008;
constexpr u32 kAddToValue = 0x160002;
constexpr u32 kStickForward = 0x11000C;
constexpr f32 kSightFeed = 40.0f;
constexpr f32 kLeak = 10.0f;
constexpr f32 kDeafTime = 1.0f;

ResourceTree* BrainTree()
{
    ResourceTree* pTree = G_ResourceDirectory.GetResourceTree(AIResourceBrain::kClassID);
    return pTree ? pTree
                 : G_ResourceDirectory.NewResourceTree(AIResourceBrain::kClassID, DataPaths::szAIResourceBrainRelativePath, 0);
}
}

void SampleLevel::AddEnemy(Builder& level)
{
    const Handle<Actor> actor = PlaceAIActor(level, kEnemyTag, kEnemyPosition, kEnemyRoom);
    if (actor.IsNull())
        return;
    level.m_hEnemy = Handle<BaseObject>(actor);
    RunBrain(actor, kEnemyBrain);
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
    AILIntegratorDefaults* pSight = brain.m_aIntegratorDefaults.Append();
    if (!pSight)
        return;
    pSight->m_fDecay = kLeak;
    pSight->m_fRefractoryTime = kDeafTime;
    pSight->m_OutputMsg = VarMessage(Handle<ControlledObject>(), kStickForward, nullptr, 0, 0.0f);
    LIntInput* pInput = pSight->m_aInputs.Append();
    if (!pInput)
        return;
    pInput->m_nTriggerID = kTargetVisible;
    pInput->m_Msg = VarMessage(Handle<ControlledObject>(), kAddToValue, new VarFloat(kSightFeed), 0, 0.0f);
    brain.Serialize(ar);
}

// The arena's own features: the sides of its three actors and the time bar that pushes the
// companion forward (SampleLevel.h).

#include <vector>

#include "Common/actor/Actor.h"
#include "Common/base/DataPaths.h"
#include "Common/object/MessageController.h"
#include "Common/object/VarController.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarTypes.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/resource/VarResource.h"
#include "Common/scene/Scene.h"
#include "tools/sampledata/SampleLevel.h"
#include "tools/sampledata/SampleTimeBar.h"

namespace
{
constexpr s16 kAllegianceVar = 22;
// The player's side, which the companion shares, and the enemy's.
constexpr int kPlayerSide = 1;
constexpr int kEnemySide = 2;
constexpr u32 kArenaTag = 0x4152454E; // "AREN"
constexpr u32 kTimeBarClass = 8015;
// What the game sends the scene when the level starts, and the message that plays a time bar:
// [time bar, passes (0: without end)].
constexpr s32 kMsgLevelStart = 0x10019;
constexpr u32 kMsgPlayTimeBar = 0x10015;

// The actor's side, variable 22, joins its other variables (life and air): the first variable
// controller of an object answers for all its variables, and the order of equals in a chain is
// not kept by a level.
void GiveSide(BaseObject& object, int iSide)
{
    auto* pObject = dynamic_cast<ControlledObject*>(&object);
    const auto vars = pObject ? HandleAs<VarController>(pObject->GetController(CLASS_VAR_CONTROLLER))
                              : Handle<VarController>();
    if (vars.IsNull())
        return;
    std::vector<VarController::VarPair> pairs;
    for (int i = 0; i < vars->m_aVars.Count(); ++i)
    {
        pairs.push_back(vars->m_aVars[i]);
        vars->m_aVars[i].m_pVar = nullptr; // now held by pairs
    }
    pairs.push_back({kAllegianceVar, new VarInt(iSide)});
    vars->m_aVars.Free();
    if (!vars->m_aVars.Allocate(int(pairs.size())))
    {
        for (VarController::VarPair& pair : pairs)
            delete pair.m_pVar;
        return;
    }
    for (size_t i = 0; i < pairs.size(); ++i)
        vars->m_aVars[int(i)] = pairs[i];
}

// The scene plays the arena's bar from the level's start: its message controller relays the
// level-start message as the play message to the scene itself.
void PlayTimeBarAtStart(Scene& scene)
{
    ResourceTree* pTree = G_ResourceDirectory.GetResourceTree(kTimeBarClass);
    if (!pTree)
        pTree = G_ResourceDirectory.NewResourceTree(kTimeBarClass, DataPaths::szScriptSourceRelativePath, 0);
    Handle<BaseController> made = BaseController::Create(CLASS_MESSAGE_CONTROLLER);
    auto* relay = static_cast<MessageController*>(made.Ptr());
    if (!pTree || !relay || !relay->m_aPairs.Allocate(1))
        return;
    relay->Init(Handle<ControlledObject>(&scene));
    SampleLevel::SetIdentity(*relay, kArenaTag, 0);
    MessageController::MsgPair& pair = relay->m_aPairs[0];
    pair.m_nID = kMsgLevelStart;
    if (!pair.m_aOut.Allocate(1))
        return;
    auto* bar = new VarResource;
    bar->m_hResource = ResourceHandle(pTree->Add(SampleTimeBar::kArenaName));
    auto* params = new VarArray;
    *params->m_apVars.Append() = bar;
    *params->m_apVars.Append() = new VarInt(0);
    pair.m_aOut[0] = VarMessage(Handle<ControlledObject>(), kMsgPlayTimeBar, params, 0, 0.0f);
}
}

void SampleLevel::AddArena(Builder& level)
{
    if (level.m_hCharacter.IsValid())
        GiveSide(*level.m_hCharacter, kPlayerSide);
    if (level.m_hCompanion.IsValid())
        GiveSide(*level.m_hCompanion, kPlayerSide);
    if (level.m_hEnemy.IsValid())
        GiveSide(*level.m_hEnemy, kEnemySide);
    PlayTimeBarAtStart(*level.m_hScene);
}

// The arena's own features: the sides of its two actors and the time bar that pushes the
// companion forward (SampleLevel.h).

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
constexpr int kAllegiance = 1;
constexpr u32 kArenaTag = 0x4152454E; // "AREN"
constexpr u32 kTimeBarClass = 8015;
// What the game sends the scene when the level starts, and the message that plays a time bar:
// [time bar, passes (0: without end)].
constexpr s32 kMsgLevelStart = 0x10019;
constexpr u32 kMsgPlayTimeBar = 0x10015;

// The actor's side: a variable controller of its own holding variable 22.
void GiveSide(BaseObject& object, u32 n)
{
    Handle<BaseController> made = BaseController::Create(CLASS_VAR_CONTROLLER);
    auto* vars = static_cast<VarController*>(made.Ptr());
    if (!vars || !vars->m_aVars.Allocate(1))
        return;
    vars->Init(Handle<ControlledObject>(dynamic_cast<ControlledObject*>(&object)));
    SampleLevel::SetIdentity(*vars, kArenaTag, n);
    vars->m_aVars[0] = {kAllegianceVar, new VarInt(kAllegiance)};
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
        GiveSide(*level.m_hCharacter, 1);
    if (level.m_hCompanion.IsValid())
        GiveSide(*level.m_hCompanion, 2);
    PlayTimeBarAtStart(*level.m_hScene);
}

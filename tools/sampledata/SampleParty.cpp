// The arena's party and the companion's brain (SampleLevel.h).

#include "Common/actor/Actor.h"
#include "Common/ai/AIResourceBrain.h"
#include "Common/ai/AITaskFollowLeader.h"
#include "Common/ai/AIUtils.h"
#include "Common/ai/GroupControllers.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarTypes.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
constexpr u32 kPartyTag = 0x50525459; // "PRTY"
// The brain's one integrator: the sight of an ally fills it at once; at 100 it orders the
// companion, as its own order, to follow its party's leader, then rests.
constexpr u32 kAllyVisible = 0x15000A;
// The input's message adds kFill to the integrator, so a single sighting of an ally reaches 100 at
// once.
constexpr u32 kAddToValue = 0x160002;
constexpr f32 kFill = 100.0f;
// After firing, the integrator ignores its inputs for this many seconds.
constexpr f32 kDeafTime = 1.0f;
}

// Nothing is built unless both actors exist and both controllers are created.
void SampleLevel::AddParty(Builder& level)
{
    const Handle<Actor> player = HandleAs<Actor>(level.m_hCharacter);
    const Handle<Actor> companion = HandleAs<Actor>(level.m_hCompanion);
    if (player.IsNull() || companion.IsNull())
        return;
    const auto leader = HandleAs<GroupLeaderController>(BaseController::Create(CLASS_GROUP_LEADER_CONTROLLER));
    const auto member = HandleAs<GroupMemberController>(BaseController::Create(CLASS_GROUP_MEMBER_CONTROLLER));
    if (leader.IsNull() || member.IsNull())
        return;
    // The leader must be set up on the player first, because the member is bound to it when it is
    // set up on the companion.
    leader->Init(Handle<ControlledObject>(player));
    SetIdentity(*leader, kPartyTag, 0);
    member->Init(Handle<ControlledObject>(companion), leader);
    SetIdentity(*member, kPartyTag, 1);
    // This starts the companion brain that WriteCompanionBrain writes as kCompanionBrain.
    RunBrain(companion, kCompanionBrain);
}

void SampleLevel::WriteCompanionBrain(Archive& ar)
{
    AIResourceBrain brain;
    // If either Append fails, the function returns before Serialize, so nothing is written to the
    // archive.
    AILIntegratorDefaults* pFollow = brain.m_aIntegratorDefaults.Append();
    if (!pFollow)
        return;
    pFollow->m_fRefractoryTime = kDeafTime;
    // The output carries no target handle and orders the group follow at kFollowPriority.
    pFollow->m_OutputMsg = VarMessage(Handle<ControlledObject>(), AITaskFollowLeader::MSG_ORDER_GROUP,
                                      NewVarArray({new VarInt(kFollowPriority)}), 0, 0.0f);
    LIntInput* pInput = pFollow->m_aInputs.Append();
    if (!pInput)
        return;
    pInput->m_nTriggerID = kAllyVisible;
    pInput->m_Msg = VarMessage(Handle<ControlledObject>(), kAddToValue, new VarFloat(kFill), 0, 0.0f);
    brain.Serialize(ar);
}

/*
 * Resolves an actor's AI records by walking from its skeleton index to that skeleton's AI section,
 * then into the section's tables by general state, macro state and current movement mode. Each
 * lookup checks the step before it and answers null when a handle, index or table is missing, so
 * callers test one pointer. The macro-state chains come from a fixed table. The jump helpers
 * combine these lookups to fill an InputState; SetStickToVelocity reads the current macro state,
 * its zone limits and the next slower state's speed, in that order.
 */
#include "Common/ai/AIStateInfo.h"

#include <atomic>
#include <iterator>

#include "Common/actor/Actor.h"
#include "Common/anim/AnimState.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/GeneralLog.h"
#include "Common/input/InputState.h"
#include "Common/object/SceneBase.h"
#include "Common/resource/TimeBarServices.h"

const Skeleton* SkeletonOf(const Handle<Actor>& hActor)
{
    // An invalid handle is reported through the assertion and answers null instead of
    // dereferencing the actor.
    if (!VEK_ASSERT(hActor.IsValid()))
        return nullptr;
    const int iSkel = hActor->GetSkeletonIdx();
    // A negative or too-large skeleton index yields null rather than indexing past the project's
    // skeleton table.
    return iSkel >= 0 && iSkel < Skeletons.Count() ? &Skeletons[iSkel] : nullptr;
}

namespace
{
const AISkeletonSetInfo* SkeletonSetOf(const Handle<Actor>& hActor)
{
    const AIStateInfoSetGroup* pGroup = GetAIStateInfoGroup(hActor);
    return pGroup ? pGroup->GetSkelInfoSet(hActor->m_iAIStateInfoGroupIndx) : nullptr;
}
}

f32 ActorSceneTime(const Handle<Actor>& hActor)
{
    const Handle<SceneBase> hScene = hActor.IsValid() ? hActor->GetScene() : Handle<SceneBase>();
    return hScene.IsValid() ? hScene->m_fTotalTime : 0.0f;
}

const AIStateInfoSetGroup* GetAIStateInfoGroup(const Handle<Actor>& hActor)
{
    const Skeleton* pSkeleton = SkeletonOf(hActor);
    return pSkeleton ? pSkeleton->m_pAIStateInfoGroup : nullptr;
}

void SayNoAIData()
{
    // test_and_set answers false only for the first caller, so the message is logged once per run
    // even when several threads ask at the same time.
    static std::atomic_flag s_Told;
    if (!s_Told.test_and_set())
        Common::M_Log << "NO AI DATA IN PROJECT!!!!" << endl;
}

const AIGeneralStateInfo* GetGeneralStateInfo(const Handle<Actor>& hActor, u8 index)
{
    const AIStateInfoSetGroup* pGroup = GetAIStateInfoGroup(hActor);
    return pGroup ? pGroup->GetGeneralStateInfo(index) : nullptr;
}

const AIGeneralStateInfo* GetGeneralStateInfo(const Handle<Actor>& hActor)
{
    const Skeleton* pSkeleton = SkeletonOf(hActor);
    // Without a skeleton the state is forced to -1, so the range test below returns before
    // pSkeleton is dereferenced.
    const int iState = pSkeleton ? hActor->GetAnimState() : -1;
    if (iState < 0 || iState >= pSkeleton->AnimStates.Count())
        return nullptr;
    return GetGeneralStateInfo(hActor, pSkeleton->AnimStates[iState].m_nAIGeneralState);
}

const AISpecificMacroStateInfo* GetMacroStateInfo(const Handle<Actor>& hActor, u8 iMacroState)
{
    const AISkeletonSetInfo* pSet = SkeletonSetOf(hActor);
    return pSet ? pSet->GetMacroStateInfo(int(hActor->GetCurrMovementModeClassID()), iMacroState) : nullptr;
}

const AISpecificMacroStateInfo* GetMacroStateInfo(const Handle<Actor>& hActor)
{
    const AIGeneralStateInfo* pInfo = GetGeneralStateInfo(hActor);
    return pInfo ? GetMacroStateInfo(hActor, pInfo->m_iMacroState) : nullptr;
}

const AIGeneralMacroStateInfo* GetGeneralMacroStateInfo(const Handle<Actor>& hActor, u8 iMacroState)
{
    const AIStateInfoSetGroup* pGroup = GetAIStateInfoGroup(hActor);
    return pGroup ? pGroup->GetGeneralMacroStateInfo(int(hActor->GetCurrMovementModeClassID()), iMacroState) : nullptr;
}

const AIGeneralMacroStateInfo* GetGeneralMacroStateInfo(const Handle<Actor>& hActor)
{
    const AIGeneralStateInfo* pInfo = GetGeneralStateInfo(hActor);
    return pInfo ? GetGeneralMacroStateInfo(hActor, pInfo->m_iMacroState) : nullptr;
}

const AIStuckEscapeOption* GetEscapeOption(const Handle<Actor>& hActor, int iSet, u8 iOption)
{
    // A set of -1 skips the lookup entirely; any other set is narrowed to u8 before the group sees
    // it.
    const AIStateInfoSetGroup* pGroup = iSet == -1 ? nullptr : GetAIStateInfoGroup(hActor);
    return pGroup ? pGroup->GetEscapeOption(int(hActor->GetCurrMovementModeClassID()), u8(iSet), iOption) : nullptr;
}

namespace
{
// The forward chains: the next slower and the next faster state of macro states 0-7, 11 and 12;
// -1 for the states outside them.
struct Neighbours
{
    s8 m_iSlower, m_iFaster;
};
// Indexed by macro state; entries 8 to 10 hold -1 so that states 11 and 12 keep their positions.
// For example, state 4 reads {3, 5}: its slower state is 3 and its faster state is 5.
constexpr Neighbours kChains[] = {
    {1, 0}, {2, 0}, {3, 1}, {3, 2}, {3, 5}, {4, 5}, {3, 2}, {3, 2}, {-1, -1}, {-1, -1}, {-1, -1}, {3, 2}, {3, 2},
};

u8 Neighbour(u8 iMacroState, s8 Neighbours::*pWhich)
{
    // pWhich picks the slower or the faster member of the same entry; a state at or past the
    // table's 13 entries is handled like a -1 entry.
    const s8 iNext = iMacroState < std::size(kChains) ? kChains[iMacroState].*pWhich : s8(-1);
    if (iNext >= 0)
        return u8(iNext);
    Common::M_Log << "AI state doesn't exist" << endl;
    // Answering the state itself gives callers a usable index rather than an invalid one.
    return iMacroState;
}
}

u8 GetSlowerState(u8 iMacroState)
{
    return Neighbour(iMacroState, &Neighbours::m_iSlower);
}

u8 GetFasterState(u8 iMacroState)
{
    return Neighbour(iMacroState, &Neighbours::m_iFaster);
}

bool GetThresholds(const AIGeneralStateInfo& info, const Handle<Actor>& hActor, f32& fAngle0, f32& fAngle1,
                   f32& fRing0, f32& fRing1)
{
    const Skeleton* pSkeleton = SkeletonOf(hActor);
    return pSkeleton && info.GetThresholds(*pSkeleton, fAngle0, fAngle1, fRing0, fRing1);
}

void SetStick(const AIJumpInfo& jump, const Handle<Actor>& hActor, InputState& input)
{
    const Skeleton* pSkeleton = SkeletonOf(hActor);
    if (pSkeleton)
        jump.SetStick(*pSkeleton, TimeBarServices::Get().AIInputCommand(1), ActorSceneTime(hActor), input);
}

void SetStickToVelocity(const AIJumpInfo& jump, const Handle<Actor>& hActor, InputState& input)
{
    const AISpecificMacroStateInfo* pCurrent = GetMacroStateInfo(hActor);
    if (!pCurrent)
        return;
    const AIGeneralStateInfo* pAIGSI = GetGeneralStateInfo(hActor);
    if (!VEK_ASSERT(pAIGSI))
        return;
    // A state with no top speed gives no range to scale across, so a fixed small magnitude is
    // used.
    if (pCurrent->m_fSpeedMax == 0.0f)
    {
        input.m_fMagnitude = 0.1f;
        return;
    }
    f32 a0 = 0.0f, a1 = 0.0f, r0 = 0.0f, r1 = 0.0f;
    if (!GetThresholds(*pAIGSI, hActor, a0, a1, r0, r1))
    {
        input.DeadStick();
        return;
    }
    const AISpecificMacroStateInfo* pSlower = GetMacroStateInfo(hActor, GetSlowerState(pAIGSI->m_iMacroState));
    const f32 fSlowerSpeed = pSlower ? pSlower->m_fSpeedMax : 0.0f;
    const f32 fRange = pCurrent->m_fSpeedMax - fSlowerSpeed;
    // Equal speeds would divide by zero below, so the ring's start is used.
    if (fRange == 0.0f)
    {
        input.m_fMagnitude = r0;
        return;
    }
    // With a slower speed of 200, a top speed of 600 and a take-off velocity of 400, t is 0.5, and
    // a ring from 0.2 to 0.8 gives a magnitude of 0.5.
    const f32 t = (jump.m_fMinVelocity - fSlowerSpeed) / fRange;
    input.m_fMagnitude = r0 + t * (r1 - r0);
}

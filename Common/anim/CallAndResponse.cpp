// The call-and-response sets of a skeleton: their stored form and how a response plays.

#include "Common/anim/AIRecords.h"

#include <utility>

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/math/Random.h"
#include "Common/object/BaseController.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarTypes.h"
#include "Common/resource/TimeBarController.h"

const char* const g_aszCallAndResponseNames[NumCallAndResponses] = {
    "Default",
    "Goto Object Order",
    "Group Goto Object Order",
    "Goto Position Order",
    "Group Goto Position Order",
    "Goto Order Failure",
    "Goto Order Success",
    "Come Order",
    "Group Come Order",
    "Use Order",
    "Group Use Order",
    "Use Order Failure",
    "Use Order Success",
    "Jump Down To Catch Order",
    "Jump Down To Catch Order Failure",
    "Jump Down To Catch Order Success",
    "Jump Up To Catch Order",
    "Jump Up To Catch Order Failure",
    "Jump Up To Catch Order Success",
    "Heal Order",
    "Heal Order Failure",
    "Heal Order Success",
    "Boost Order",
    "Boost Order Failure",
    "Boost Order Success",
    "Stare At Response",
};

namespace
{
// Project versions from which a part of a set is stored.
constexpr u16 kTimeBarType = 150;

// The fewest bytes a stored item and time bar take, to bound the counts read.
constexpr u32 kItemBytes = 4 + 4 + 4 + 4;   // type, time-bar count, the distance band
constexpr u32 kTimeBarBytes = 4;            // the resource class ID

constexpr int kPlayOnce = 1;

// Starts the bar with a new time-bar controller on the scene.
void StartWithController(Handle<ControlledObject> scene, const ResourceHandle& timeBar, u8 iType, VarArray& params)
{
    Handle<TimeBarController> player;
    player = BaseController::Create(CLASS_TIME_BAR_CONTROLLER);
    if (player.IsNull())
        return;
    ParamterInfo info;
    info.m_iType = iType;
    for (int i = 0; i < params.Count(); ++i)
        if (Var** slot = info.m_vParams.m_apVars.Append())
            std::swap(*slot, params.m_apVars[i]);
    player->Initialise(scene, timeBar, info, kPlayOnce);
}

CallAndResponse::TimeBarStarter s_pfnStart = &StartWithController;

// A copy of the GUID and the object it names, as a parameter of a bar.
Var* GUIDParameter(const VarGUID& from)
{
    auto* pGUID = new VarGUID;
    pGUID->m_GUID = from.m_GUID;
    pGUID->m_hBT = from.m_hBT;
    return pGUID;
}

// The parameters a bar of the time-bar type receives, appended to params.
void BuildParameters(u8 iType, const CandRParamInput& input, VarArray& params)
{
    auto add = [&params](Var* pValue) {
        if (Var** slot = params.m_apVars.Append())
            *slot = pValue;
        else
            delete pValue;
    };
    switch (iType)
    {
    case CANDR_TIMEBAR_ACTOR_OBJECT:
        add(GUIDParameter(input.m_OtherActor));
        add(GUIDParameter(input.m_TargetObject));
        break;
    case CANDR_TIMEBAR_ACTOR_POSITION:
        add(GUIDParameter(input.m_OtherActor));
        add(new VarVector3(input.m_vPosition));
        break;
    case CANDR_TIMEBAR_OBJECT:
        add(GUIDParameter(input.m_TargetObject));
        break;
    case CANDR_TIMEBAR_ACTOR:
        add(GUIDParameter(input.m_OtherActor));
        break;
    case CANDR_TIMEBAR_POSITION:
        add(new VarVector3(input.m_vPosition));
        break;
    default:
        break;
    }
}

// A stored time bar: the resource class ID (0 for none), then the name in that class's tree.
// A name that leaves the time-bar folder is refused (reported) and leaves the bar empty.
void SerializeTimeBar(Archive& ar, VarResource& bar)
{
    u32 dwClassID = bar.m_hResource.IsValid() ? bar.m_hResource->DynamicClass()->m_dwID : 0;
    ar.Serialize(dwClassID);
    if (dwClassID == 0)
    {
        bar.m_hResource.SetHandle(nullptr);
        return;
    }
    bar.m_hResource.SerializeInClassTree(ar, dwClassID, true);
}
}

RandomNumberGenerator& L_CallResponseRNG()
{
    static RandomNumberGenerator s_Generator = [] {
        RandomNumberGenerator rng;
        rng.Seed();
        return rng;
    }();
    return s_Generator;
}

// ---------------------------------------------------------------------------------------------
// Stored form

void CandRParams::Serialize(Archive& ar)
{
    ar.Serialize(m_fMinDistance);
    ar.Serialize(m_fMaxDistance);
    m_OtherActor.m_GUID.Serialize(ar);
    m_TargetObject.m_GUID.Serialize(ar);
}

void CallAndResponseSet::Serialize(Archive& ar)
{
    Name::Serialize(ar);
    m_aItems.SerializeEach(ar, kItemBytes, [&ar](CallAndResponseItem*& pItem) {
        if (!pItem)
            pItem = new CallAndResponseItem;
        u32 dwType = u32(pItem->m_iType);
        ar.Serialize(dwType);
        pItem->m_iType = int(dwType);
        pItem->m_aTimeBars.SerializeEach(ar, kTimeBarBytes, [&ar](VarResource*& pBar) {
            if (!pBar)
                pBar = new VarResource;
            SerializeTimeBar(ar, *pBar);
        });
        pItem->m_Params.Serialize(ar);
        if (ar.Version() >= kTimeBarType)
            ar.Serialize(pItem->m_iTimeBarType);
    });
}

// ---------------------------------------------------------------------------------------------
// Playing

CallAndResponse::TimeBarStarter CallAndResponse::InstallTimeBarStarter(TimeBarStarter pfnStart)
{
    const TimeBarStarter pfnOld = s_pfnStart;
    s_pfnStart = pfnStart ? pfnStart : &StartWithController;
    return pfnOld;
}

bool CallAndResponse::Matches(const CandRParamInput& input) const
{
    return m_Params.m_OtherActor.m_hBT == input.m_OtherActor.m_hBT &&
           m_Params.m_TargetObject.m_hBT == input.m_TargetObject.m_hBT &&
           m_Params.m_fMinDistance < input.m_fDistance && input.m_fDistance < m_Params.m_fMaxDistance;
}

void CallAndResponse::Run(Handle<ControlledObject> actor, const CandRParamInput& input, bool bUnconditional) const
{
    const int nBars = m_aTimeBars.Count();
    if (nBars == 0 || (!bUnconditional && !Matches(input)))
        return;
    VarArray params;
    BuildParameters(m_iTimeBarType, input, params);
    // Uniform over the bars; the generator advances only when there is a choice.
    const int iIndex = nBars == 1 ? 0 : int((u64(L_CallResponseRNG().GenerateUInt32()) * u64(nBars)) >> 32);
    RunTimebar(actor, &params, iIndex);
}

void CallAndResponse::RunTimebar(Handle<ControlledObject> actor, VarArray* pParams, int iIndex) const
{
    if (actor.IsNull() || !VEK_ASSERT(pParams && iIndex >= 0 && iIndex < m_aTimeBars.Count()))
        return;
    const Handle<SceneBase> hScene = actor->FindScene();
    if (hScene.IsNull())
        return;
    const VarResource* pBar = m_aTimeBars[iIndex];
    s_pfnStart(Handle<ControlledObject>(hScene), pBar ? pBar->m_hResource : ResourceHandle(), m_iTimeBarType,
               *pParams);
}

void CallAndResponseSet::Run(Handle<ControlledObject> actor, int iType, const CandRParamInput& input) const
{
    if (!VEK_ASSERT(iType < NumCallAndResponses))
        return;
    const int nItems = m_aItems.Count();
    for (int i = 0; i < nItems; ++i)
        if (m_aItems[i] && m_aItems[i]->m_iType == iType)
            m_aItems[i]->Run(actor, input, i == nItems - 1);
}

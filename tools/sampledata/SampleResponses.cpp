// The sample skeleton's call-and-response set (SampleAnimProject.h).

#include "Common/anim/AIRecords.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/DataPaths.h"
#include "Common/resource/ResourceSystem.h"
#include "tools/sampledata/SampleAnimProject.h"
#include "tools/sampledata/SampleTimeBar.h"

namespace
{
constexpr u32 kTimeBarClass = 8015;

// An item of the type playing the bar, for any distance up to the reach.
bool AddItem(CallAndResponseSet& set, ResourceTree& tree, int iType, const char* pszBar)
{
    auto* pItem = new CallAndResponseItem;
    pItem->m_iType = iType;
    pItem->m_iTimeBarType = SampleTimeBar::kResponseType;
    pItem->m_Params.m_fMaxDistance = SampleAnimProject::kResponseReach;
    auto* pBar = new VarResource;
    pBar->m_hResource = ResourceHandle(tree.Add(pszBar));
    VarResource** ppBar = pItem->m_aTimeBars.Append();
    CallAndResponseItem** ppItem = set.m_aItems.Append();
    // If either Append fails, both new objects are freed and the item is not added.
    if (!ppBar || !ppItem)
    {
        delete pBar;
        delete pItem;
        return false;
    }
    *ppBar = pBar;
    *ppItem = pItem;
    return true;
}
}

bool SampleAnimProject::AddResponses(Skeleton& s)
{
    // An existing time-bar tree is reused. Otherwise one is made at the script source path with
    // flags 0.
    ResourceTree* pTree = G_ResourceDirectory.GetResourceTree(kTimeBarClass);
    if (!pTree)
        pTree = G_ResourceDirectory.NewResourceTree(kTimeBarClass, DataPaths::szScriptSourceRelativePath, 0);
    if (!pTree || !s.m_aCallAndResponseSet.Allocate(1))
        return false;
    CallAndResponseSet& set = s.m_aCallAndResponseSet[0];
    // The three items are added in order: call, answer and arrival. The && chain stops at the
    // first failure and returns false.
    return AddItem(set, *pTree, GOTO_OBJECT_ORDER, SampleTimeBar::kCallName) &&
           AddItem(set, *pTree, GOTO_OBJECT_ORDER, SampleTimeBar::kAnswerName) &&
           AddItem(set, *pTree, GOTO_ORDER_SUCCESS_RESPONSE, SampleTimeBar::kArriveName);
}

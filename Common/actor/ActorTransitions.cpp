// The actor at the anchor events of its animation. The evaluation of the current state's
// transitions is not built yet: an anchor event takes no transition and leaves the anchors.

#include "Common/actor/Actor.h"
#include "Common/anim/Skeleton.h"

void Actor::OnAnchorEvent(const AnchorEvent&, int)
{
}

int Actor::GetAnimIdxUsingAttributes(int iState) const
{
    const Skeleton* pSkeleton = GetSkeleton();
    if (!pSkeleton || iState < 0 || iState >= pSkeleton->AnimStates.Count())
        return -1;
    return pSkeleton->AnimStates[iState].ChooseAnim(m_Attribs);
}

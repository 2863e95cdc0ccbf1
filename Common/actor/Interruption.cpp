#include "Common/actor/Interruption.h"

#include "Common/actor/Actor.h"
#include "Common/actor/ActorCapturedPose.h"

InterruptionListContext::~InterruptionListContext()
{
    delete m_pCapturedPose;
}

bool Actor::EvaluateInterruptionList(InterruptionEvent&)
{
    return false;
}

bool Actor::OfferInterruption(InterruptionEvent& event)
{
    InterruptionListContext* pSaved = sm_pILC;
    sm_pILC = nullptr;
    const bool bTaken = EvaluateInterruptionList(event);
    sm_pILC = pSaved;
    return bTaken;
}

bool Actor::ForceImmediateTransition(int, ActorAnchor*, ActorAnchor*)
{
    return false;
}

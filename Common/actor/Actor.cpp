#include "Common/actor/Actor.h"

#include "Common/base/Diagnostics.h"

VEK_DEFINE_CLASS(Actor, Entity, CLASS_ACTOR, "Actor")

void Actor::OnTimebarStart()
{
    // A count at its limit stays there rather than wrapping to 0.
    if (VEK_ASSERT(m_iTimebarRefCount < 255))
        ++m_iTimebarRefCount;
}

void Actor::OnTimebarEnd()
{
    if (m_iTimebarRefCount > 0)
        --m_iTimebarRefCount;
}

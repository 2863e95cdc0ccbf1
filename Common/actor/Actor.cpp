#include "Common/actor/Actor.h"

#include "Common/base/Diagnostics.h"

VEK_DEFINE_CLASS(Actor, Entity, CLASS_ACTOR, "Actor")

Actor::Actor() : m_iTimebarRefCount(0), m_pEAProcessor(new EAProcessor) {}

Actor::~Actor()
{
    delete m_pEAProcessor;
}

EAContext Actor::MakeEAContext()
{
    EAContext ctx;
    ctx.Init(Handle<AnimObject>(this), m_Attribs);
    return ctx;
}

void Actor::Destroy()
{
    if (m_pEAProcessor)
        m_pEAProcessor->Terminate(MakeEAContext());
    Entity::Destroy();
}

void Actor::Animate(float dt)
{
    Entity::Animate(dt);
    if (m_pEAProcessor)
        m_pEAProcessor->Animate(dt, MakeEAContext());
}

void Actor::OnAnimStateChange(const AnimState& state)
{
    if (m_pEAProcessor)
        m_pEAProcessor->OnStateChange(state, MakeEAContext());
}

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

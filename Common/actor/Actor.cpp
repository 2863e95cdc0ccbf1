#include "Common/actor/Actor.h"

#include "Common/anim/MotionRecords.h"
#include "Common/anim/ProceduralAnimController.h"
#include "Common/base/Diagnostics.h"

VEK_DEFINE_CLASS(Actor, Entity, CLASS_ACTOR, "Actor")

namespace
{
// The torso-twist controllers of the animation system ask their owner through this.
bool ActorTorsoTwist(AnimObject& owner, f32& fHeading, f32& fTwist)
{
    auto* pActor = dynamic_cast<Actor*>(&owner);
    return pActor && pActor->GetTorsoTwist(fHeading, fTwist);
}

struct Installer
{
    Installer() { PACTorsoTwist::InstallTorsoTwistSource(&ActorTorsoTwist); }
};
const Installer s_Installer;
} // namespace

Actor::Actor()
    : m_iTimebarRefCount(0), m_pEAProcessor(new EAProcessor), m_qDirection(0.0f, 0.0f, 0.0f, 1.0f),
      m_bSerializeDetailed(false)
{
}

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

void Actor::SerializeDetailed(Archive& ar)
{
    m_pEAProcessor->Serialize(ar);
    if (ar.IsLoading())
        m_bSerializeDetailed = true;
}

void Actor::Fixup(Archive& ar)
{
    Entity::Fixup(ar);
    if (m_bSerializeDetailed)
        m_pEAProcessor->Fixup(ar);
}

bool Actor::GetTorsoTwist(f32& fHeading, f32& fTwist)
{
    const MovementMode* pMode = GetCurrMovementMode();
    return pMode && pMode->GetTorsoTwist(Handle<AnimObject>(this), fHeading, fTwist);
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

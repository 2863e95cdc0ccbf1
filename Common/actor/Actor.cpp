#include "Common/actor/Actor.h"

#include "Common/anim/MotionRecords.h"
#include "Common/anim/OverlayAnimController.h"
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

namespace
{
// Tells the controller to fade within t when its own fade is longer, else with its own fade.
template <class C>
void FadeWithin(C& c, f32 t, f32 fOwnFade)
{
    c.BlendOut(fOwnFade > t ? t : -1.0f);
}
} // namespace

int Actor::DestroyOverlayControllers(f32 t)
{
    int n = 0;
    for (Handle<BaseController> c = GetFirstController(), next; c.IsValid(); c = next)
    {
        next = c->GetNext();
        if (c->DynamicClass()->m_dwID != CLASS_OVERLAY_ANIM_CONTROLLER)
            continue;
        auto& overlay = static_cast<OverlayAnimController&>(*c);
        FadeWithin(overlay, t, overlay.m_fBlendOutTime);
        ++n;
    }
    return n;
}

u32 Actor::DestroyProceduralControllers(u32 dwKindMask, f32 t)
{
    u32 dwTold = 0;
    for (Handle<BaseController> c = dwKindMask ? GetFirstController() : Handle<BaseController>(), next; c.IsValid();
         c = next)
    {
        next = c->GetNext();
        if (!ProceduralAnimController::IsClassIDPAC(c->DynamicClass()->m_dwID))
            continue;
        auto& pac = static_cast<ProceduralAnimController&>(*c);
        const u32 dwBit = pac.m_nKind < 32 ? 1u << pac.m_nKind : 0u;
        if (!(dwKindMask & dwBit))
            continue;
        FadeWithin(pac, t, pac.m_fBlendOutTime);
        dwTold |= dwBit;
    }
    return dwTold;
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

/*
 * Three modifier components that change what the rest of the chain sees. The residual modifier
 * turns a stored residual velocity, or the source velocity, into a displacement scaled by the
 * target's blend weights, and passes the result on as a new residual-velocity data event. The data
 * modifier hides source data events of chosen kinds and copies others into the new data; a context
 * object holds both lists and undoes them when it is destroyed. The health modifier takes damage
 * from the drop in squared speed and writes the character's health, writing the old value back if
 * the chain rejects.
 */
#include "Common/actor/ComponentModifier.h"

#include <algorithm>
#include <cmath>

#include "Common/actor/Actor.h"
#include "Common/actor/ActorEventData.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/Evaluator.h"
#include "Common/actor/PushedEvents.h"
#include "Common/base/GeneralLog.h"

VEK_DEFINE_CLASS(ComponentResidual, Component, ComponentClassID::kResidual, "Residual Modifier")
VEK_DEFINE_CLASS(ComponentData, Component, ComponentClassID::kData, "Data Modifier")
VEK_DEFINE_CLASS(ComponentHealth, Component, ComponentClassID::kHealth, "Health Modifier")

namespace
{
// Project versions of the records.
constexpr u16 kResidualFields = 123;
constexpr u16 kResidualBlend = 133;
constexpr u16 kHealthSpeeds = 80;
constexpr u16 kHealthFlags = 84;

constexpr u32 kDataKinds = 32; // kinds of the masks; later kinds are never chosen

// The hidden and the copied data events of a data modifier while the rest of its chain runs.
class ComponentDataContext : public ComponentContext
{
public:
    explicit ComponentDataContext(ComponentListContext& clc) : ComponentContext(clc) {}
    // The hidden events back at the head of the source data, in the order they were hidden; the
    // copies unlinked and deleted.
    ~ComponentDataContext() override
    {
        // Each hidden event is pushed back at the head of the source data, so they return in front
        // of the rest and the last one hidden comes first.
        for (int i = 0; i < m_apRemoved.Count(); ++i)
        {
            m_apRemoved[i]->m_pNext = m_pCLC->m_pFromData;
            m_pCLC->m_pFromData = m_apRemoved[i];
        }
        for (int i = 0; i < m_apCopies.Count(); ++i)
        {
            // Copies are unlinked from the new data before they are deleted.
            m_apCopies[i]->RemoveData(m_pCLC->m_pData);
            delete m_apCopies[i];
        }
    }
    u32 GetComponentClassID() const override { return ComponentClassID::kData; }

    ReAllocArray<ActorEventData*> m_apRemoved; // not owned
    ReAllocArray<ActorEventData*> m_apCopies;  // owned
};

bool KindIn(Flags mask, u32 dwKind)
{
    // Kinds of 32 and above never match, which also keeps the shift below the width of u32.
    return dwKind < kDataKinds && mask.TestFlags(1u << dwKind);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Residual

void ComponentResidual::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    // Records before version 123 hold no flags or scales; before version 133 the blend comes from
    // OLD_FULL_BLEND as 1 or 0, and the bit is then cleared.
    if (ar.Version() >= kResidualFields)
    {
        m_ResidualFlags.Serialize(ar);
        ar.Serialize(m_fScaleA);
        ar.Serialize(m_fScaleB);
    }
    if (ar.Version() >= kResidualBlend)
        ar.Serialize(m_fBlend);
    else if (ar.IsLoading())
    {
        m_fBlend = m_ResidualFlags.TestFlags(OLD_FULL_BLEND) ? 1.0f : 0.0f;
        m_ResidualFlags.ClearFlags(OLD_FULL_BLEND);
    }
}

Vector3 ComponentResidual::CalcResidualVel(ComponentListContext& clc) const
{
    const auto* pResidual =
        static_cast<const AEDataTupleVector3*>(GetAEData(clc.m_pFromData, ActorEventData::DATA_ID_RESIDUAL_VELOCITY));
    const Vector3* pR = pResidual ? &pResidual->m_Value.m_vWorld : nullptr;
    f32 w = m_fBlend;
    Vector3 v = Vector3::Zero;
    // Without a stored residual the source velocity is taken at full weight, whatever m_fBlend.
    if (w < 1.0f && pR)
        v = *pR * w;
    else
        w = 1.0f;
    if (w > 0.0f)
        v += (pR ? *pR : clc.m_vFromVelocity) * w;
    // TAKE_NEW_HEADING keeps the speed but turns it to the new direction's heading.
    if (m_ResidualFlags.TestFlags(TAKE_NEW_HEADING))
        v = clc.m_qDirection.GetHeadingDirection() * v.Length();
    return v;
}

EvalResult ComponentResidual::Evaluate(ComponentListContext& clc) const
{
    f32 k = m_fScaleA;
    // The factor moves between the two scales by the mean magnitude of the target's first two
    // blend weights: A 1, B 0.5 and weights 0.6 and -0.2 give a mean of 0.4 and a factor of 0.8.
    // m_pToASC is read only in this case.
    if (m_fScaleB != m_fScaleA)
    {
        const f32* w = clc.m_pToASC->m_afBlend;
        k = m_fScaleA + (m_fScaleB - m_fScaleA) * 0.5f * (std::fabs(w[0]) + std::fabs(w[1]));
    }
    const Vector3 v = CalcResidualVel(clc) * k;

    ActorEventMotionDisplace displace;
    ActorEventData residual;
    PushedEvents pushed(clc);
    // The stage takes a default stage's duration; a failed init rejects before anything is pushed.
    if (!displace.InitStage(GetClassID(), v, ActorEventMotionDisplace::DisplaceStage().m_fDuration))
        return EVAL_REJECTED;
    residual.Init(ActorEventData::DATA_ID_RESIDUAL_VELOCITY);
    // The new residual data holds the scaled velocity in world space, for a later residual
    // modifier to read.
    if (auto* pItem = static_cast<AEDataTupleVector3*>(residual.m_pAEData))
        pItem->m_Value.SetWorld(v);
    pushed.Push(displace);
    pushed.Push(residual);
    return NextComponent(clc);
}

// ---------------------------------------------------------------------------------------------
// Data

void ComponentData::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    m_dwRemove.Serialize(ar);
    m_dwCopy.Serialize(ar);
}

EvalResult ComponentData::Evaluate(ComponentListContext& clc) const
{
    // The context is made before the early return, so its destructor undoes every change on each
    // way out, the rejections below included.
    ComponentDataContext context(clc);
    if (!m_dwRemove.m_dwFlags && !m_dwCopy.m_dwFlags)
        return NextComponent(clc);
    for (ActorEventData* e = clc.m_pFromData; e;)
    {
        // The next link is read first because RemoveData unlinks e.
        ActorEventData* pNext = e->NextData();
        // An event of both kinds is copied before it is hidden.
        if (KindIn(m_dwCopy, e->m_dwDataID))
        {
            auto* pCopy = static_cast<ActorEventData*>(e->Clone());
            ActorEventData** ppSlot = context.m_apCopies.Append();
            if (!ppSlot)
            {
                delete pCopy;
                return EVAL_REJECTED;
            }
            *ppSlot = pCopy;
            // Each copy goes to the head of the new data.
            pCopy->m_pNext = clc.m_pData;
            clc.m_pData = pCopy;
        }
        if (KindIn(m_dwRemove, e->m_dwDataID))
        {
            // The slot is appended before unlinking, so a failed append leaves e in the source
            // data.
            ActorEventData** ppSlot = context.m_apRemoved.Append();
            if (!ppSlot)
                return EVAL_REJECTED;
            e->RemoveData(clc.m_pFromData);
            *ppSlot = e;
        }
        e = pNext;
    }
    return NextComponent(clc);
}

// ---------------------------------------------------------------------------------------------
// Health

void ComponentHealth::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    // The flags come before the speeds in the record although their version is later; records
    // before version 80 keep the default speeds.
    if (ar.Version() >= kHealthFlags)
        m_HealthFlags.Serialize(ar);
    if (ar.Version() >= kHealthSpeeds)
    {
        ar.Serialize(m_fSafeSpeed);
        ar.Serialize(m_fDamageScale);
    }
}

EvalResult ComponentHealth::Evaluate(ComponentListContext& clc) const
{
    const Vector3& v = clc.IsValid(ComponentListContext::VALID_CAE_VELOCITY) ? clc.m_vCAEVelocity
                                                                               : clc.CalcCAEVelocity(false);
    // d is the drop in squared speed from the source velocity to the contact velocity, weighed
    // against the squared safe speed.
    const f32 d = clc.m_vFromVelocity.DotProduct(clc.m_vFromVelocity) - v.DotProduct(v);
    if (d <= m_fSafeSpeed * m_fSafeSpeed)
        return NextComponent(clc);
    TransListContext& tlc = *clc.GetTLC();
    if (m_HealthFlags.TestFlags(REFUSE_DAMAGE))
    {
        tlc.AddRejection(REASON_DAMAGE_REFUSED, GetClassID());
        return EVAL_REJECTED;
    }
    f32 fHealth = 0.0f;
    Actor* pActor = tlc.m_hActor.Ptr();
    // Without the character or its health variable, the transition goes on undamaged after a log
    // line.
    if (!pActor || !pActor->GetVarFloat(Actor::VAR_HEALTH, fHealth))
    {
        Common::M_Log << "ComponentHealth::Evaluate - health var missing on character - intentional?" << endl;
        return NextComponent(clc);
    }
    // The damage is the scale times how far the square root of d exceeds the safe speed: speeds 30
    // and 10 give d 800 and a root near 28.3; a safe speed of 20 and a scale of 2 take about 16.6
    // from 50, leaving 33.4.
    const f32 h = std::max(fHealth - m_fDamageScale * (std::sqrt(d) - m_fSafeSpeed), 0.0f);
    // Health that would reach zero is never written; the transition is rejected as fatal.
    if (h <= 0.0f)
    {
        tlc.AddRejection(REASON_FATAL, GetClassID());
        return EVAL_REJECTED;
    }
    pActor->SetVarFloat(Actor::VAR_HEALTH, h);
    const EvalResult r = NextComponent(clc);
    // A rejection further down puts the old health back.
    if (r == EVAL_REJECTED)
        pActor->SetVarFloat(Actor::VAR_HEALTH, fHealth);
    return r;
}

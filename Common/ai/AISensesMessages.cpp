// The senses' messages: the events and queries of group 0x12 the controller hands them, and the
// reports of group 0x15 they forward to it every frame.

#include "Common/actor/Actor.h"
#include "Common/ai/AIController.h"
#include "Common/ai/AISenses.h"
#include "Common/ai/AIStateInfo.h"
#include "Common/ai/AIUtils.h"
#include "Common/base/Diagnostics.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"
#include "Common/scene/Entity.h"

namespace
{
// Events forwarded with a copy of their parameter, and the report each becomes.
struct Conversion
{
    u32 m_dwEvent, m_dwReport;
};
constexpr Conversion kCopied[] = {
    {0x120001, AISenses::MSG_TASK_SUCCEEDED},   {0x120002, AISenses::MSG_TASK_FAILED},
    {0x120003, AISenses::MSG_TASK_WORKING},     {0x120005, AISenses::MSG_ACTION_SUCCEEDED},
    {0x120006, AISenses::MSG_ACTION_FAILED},    {0x120007, AISenses::MSG_ACTION_WORKING},
    {0x12000B, AISenses::MSG_WINDOW_EVENT},     {0x12000C, AISenses::MSG_OTHER_EVENT},
    {0x12000D, AISenses::MSG_ANIMATION_ENDED},
};
// Events about another object, and their reports.
constexpr Conversion kAbout[] = {
    {AISenses::MSG_ASSAULT, AISenses::MSG_ASSAULTED},
    {AISenses::MSG_DATA, AISenses::MSG_DATA_EVENT},
    {AISenses::MSG_DAMAGE, AISenses::MSG_DAMAGED},
};
// The fifth element of an assault's report.
constexpr s32 kAssaultTag = 10;

// Linear lookup; 0 marks no match, and no report in either table is 0.
template <size_t N>
u32 Converted(const Conversion (&table)[N], u32 dwID)
{
    for (const Conversion& c : table)
        if (c.m_dwEvent == dwID)
            return c.m_dwReport;
    return 0;
}

// A GUID value naming the object by its handle only.
VarGUID* Mention(const Handle<BaseTarget>& hObject)
{
    // The caller owns the new value.
    auto* pGUID = new VarGUID;
    pGUID->m_hBT = hObject;
    return pGUID;
}

void Append(VarArray& array, Var* pElement)
{
    // The array takes ownership; if Append gives no slot the element is deleted so it is not lost.
    if (Var** ppSlot = array.m_apVars.Append())
        *ppSlot = pElement;
    else
        delete pElement;
}
}

// ---------------------------------------------------------------------------------------------
// Events and queries

bool AISenses::MessageProc(const VarMessage& msg, Var*& result)
{
    const u32 dwID = u32(msg.m_nID);
    // IDs outside the group's range are not handled here; inside it every ID returns true, even
    // those that send nothing.
    if (dwID < MSG_FIRST_EVENT || dwID > MSG_ASK_HAS_TARGET)
        return false;
    switch (dwID)
    {
    case MSG_ASK_TARGET:
        // With no target this still returns a value, one that names a null handle.
        result = Mention(Handle<BaseTarget>(m_hTarget));
        return true;
    case MSG_ASK_TARGET_DISTANCE:
        result = new VarFloat(m_hTarget.IsValid() ? CalcNearestDist(m_hOwner, HandleAs<Actor>(m_hTarget), AIUtils_Dim_All)
                                                  : kNoTargetDistance);
        return true;
    case MSG_ASK_HAS_TARGET:
        result = new VarBool(m_hTarget.IsValid());
        return true;
    case MSG_BRIDGE:
        // The macro state goes to the actions' group only when the owner's general state info is
        // found.
        if (const AIGeneralStateInfo* pInfo = m_hOwner.IsValid() ? GetGeneralStateInfo(m_hOwner) : nullptr)
            Forward(MSG_MACRO_STATE, new VarInt(pInfo->m_iMacroState));
        return true;
    case MSG_HELD_AT_END:
        Forward(MSG_ANIMATION_HELD, nullptr);
        return true;
    case MSG_ASSAULT:
    case MSG_DATA:
    case MSG_DAMAGE:
        // The three IDs are consecutive and kAbout lists them in the same order, so the offset
        // indexes the table: MSG_DAMAGE gives index 2, MSG_DAMAGED.
        ForwardEvent(msg, kAbout[dwID - MSG_ASSAULT].m_dwReport);
        return true;
    default:
        if (const u32 dwReport = Converted(kCopied, dwID))
            Forward(dwReport, msg.m_pParam ? msg.m_pParam->Clone() : nullptr);
        return true;
    }
}

void AISenses::ForwardEvent(const VarMessage& msg, u32 id)
{
    const Handle<ControlledObject> hOwner(m_hOwner);
    // The other object is read from the message's element 0; SetImplicit is given the owner's
    // handle.
    VarGUID other(hOwner, msg, 0);
    other.SetImplicit(Handle<BaseTarget>(m_hOwner));
    const Handle<BaseObject> hOther = HandleAs<BaseObject>(other.m_hBT);
    // An event about nothing measures nothing: no report.
    if (hOther.IsNull() || hOther->IsDestroyed() || m_hOwner.IsNull())
        return;
    // An event about a non-actor only raises an assert dialog; its report still goes out.
    if (!hOther->IsA(CLASSOF(Actor)))
        AssertDialog("vhAgressor.m_hBT->IsA(CLASSOF(Actor))", __FILE__, __LINE__);
    const Handle<BaseObject> hFrom(m_hOwner);
    auto* pReport = new VarArray;
    // The report's elements: a copy of the other, its zone from the owner, the centre-to-centre
    // distance, the message's element 1 as an int, and for assaults the tag 10.
    Append(*pReport, other.Clone());
    Append(*pReport, new VarInt(CalcZone(hFrom, hOther)));
    Append(*pReport, new VarFloat((hOther->Center() - m_hOwner->Center()).Length()));
    Append(*pReport, new VarInt(VarInt(hOwner, msg, 1).m_nInt));
    if (id == MSG_ASSAULTED)
        Append(*pReport, new VarInt(kAssaultTag));
    Forward(id, pReport);
}

// ---------------------------------------------------------------------------------------------
// Reports

void AISenses::Forward(u32 id, Var* pParam)
{
    const Handle<AIController> hController = m_hController;
    // Forward owns pParam in every case, so without a controller it is deleted here.
    if (hController.IsNull())
    {
        delete pParam;
        return;
    }
    const VarMessage msg(Handle<ControlledObject>(), id, pParam, 0, 0.0f);
    Var* result = nullptr;
    hController->MessageProc(msg, result);
    // Whatever the controller answers is deleted unread.
    delete result;
}

Var* AISenses::ObjectReport(Entity& entity)
{
    const Handle<BaseObject> hFrom(m_hOwner);
    const Handle<BaseObject> hEntity(&entity);
    const f32 fDistance = entity.IsA(CLASSOF(Actor))
                              ? CalcNearestDist(m_hOwner, HandleAs<Actor>(hEntity), AIUtils_Dim_All)
                              : CalcDist(hFrom, AIUtils_Ref_Centre, hEntity, AIUtils_Ref_Centre, AIUtils_Dim_All);
    // At zero distance no bearing is taken, so both the bearing and the zone are reported as 0.
    const f32 fBearing = fDistance > 0.0f ? CalcBearingToObject(hFrom, hEntity) : 0.0f;
    auto* pReport = new VarArray;
    Append(*pReport, Mention(Handle<BaseTarget>(hEntity)));
    Append(*pReport, new VarVector3(entity.Center()));
    Append(*pReport, new VarFloat(fDistance));
    Append(*pReport, new VarFloat(fBearing));
    Append(*pReport, new VarInt(fDistance > 0.0f ? CalcZone(fBearing) : 0));
    return pReport;
}

void AISenses::OutputMsg(u32 id, Handle<Entity> entity)
{
    if (!VEK_ASSERT(entity.IsValid()) || m_hOwner.IsNull())
        return;
    Var* pParam = nullptr;
    // The range from MSG_TARGET_VISIBLE to MSG_TARGET_CHANGED, plus MSG_OPPONENT_NEW, carries a
    // full ObjectReport; hidden reports carry only a mention; any other id, such as MSG_OTHER_NEW,
    // goes with no parameter.
    if ((id >= MSG_TARGET_VISIBLE && id <= MSG_TARGET_CHANGED) || id == MSG_OPPONENT_NEW)
        pParam = ObjectReport(*entity);
    else if (id >= MSG_TARGET_HIDDEN && id <= MSG_OTHER_HIDDEN)
        pParam = Mention(Handle<BaseTarget>(entity));
    Forward(id, pParam);
}

void AISenses::SendOutMessages(bool bTargetChanged)
{
    // MSG_NO_TARGET goes out on every frame without a target, not only when the target is lost.
    if (m_hTarget.IsNull())
        Forward(MSG_NO_TARGET, nullptr);
    // What a report sets off may change the list, or end the senses: each record is copied first.
    for (int i = 0; i < m_aKnownObjects.Count() && m_hOwner.IsValid(); ++i)
        ReportObject(KnownObjectInfo(m_aKnownObjects[i]), bTargetChanged);
}

void AISenses::ReportObject(const KnownObjectInfo& record, bool bTargetChanged)
{
    const Handle<Entity>& hEntity = record.m_hEntity;
    if (!Present(hEntity))
        return;
    const bool bVisible = (record.m_wFlags & KnownObjectInfo::VISIBLE) != 0;
    const bool bNew = (record.m_wFlags & KnownObjectInfo::NEW) != 0;
    // Entities that are not plain actors get only the "other" reports, with no allegiance check.
    if (!IsPlainActor(*hEntity))
    {
        OutputMsg(bVisible ? MSG_OTHER_VISIBLE : MSG_OTHER_HIDDEN, hEntity);
        if (bVisible && bNew)
            OutputMsg(MSG_OTHER_NEW, hEntity);
        return;
    }
    VEK_ASSERT(!m_hController.IsNull());
    int iOwnSide = 0, iSide = 0;
    // An actor whose side, or the owner's side, cannot be found gets no report at all.
    if (!GetAllegiance(Handle<ControlledObject>(m_hOwner), &iOwnSide) ||
        !GetAllegiance(Handle<ControlledObject>(hEntity), &iSide))
        return;
    if (iOwnSide == iSide)
    {
        OutputMsg(bVisible ? MSG_ALLY_VISIBLE : MSG_ALLY_HIDDEN, hEntity);
        return;
    }
    // The target gets its changed report first, then visible or hidden, and then the opponent
    // reports as well.
    if (hEntity == m_hTarget)
    {
        if (bTargetChanged)
            OutputMsg(MSG_TARGET_CHANGED, hEntity);
        OutputMsg(bVisible ? MSG_TARGET_VISIBLE : MSG_TARGET_HIDDEN, hEntity);
    }
    OutputMsg(bVisible ? MSG_OPPONENT_VISIBLE : MSG_OPPONENT_HIDDEN, hEntity);
    // NEW is reported only together with visibility; a new entity that is out of view waits.
    if (bVisible && bNew)
        OutputMsg(MSG_OPPONENT_NEW, hEntity);
}

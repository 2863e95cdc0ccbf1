/*
 * Keeps an object's numbered script variables as ID/value pairs and answers the variable messages
 * on them. Loading reads each pair through its value's held-value form, then CheckNumbers refuses
 * NaN floats and infinite value/maximum pairs. Fixup afterwards reshapes the entries of variable
 * 15 in older levels. MessageProc reads the variable ID from the message parameter, looks it up
 * with Find, and hands array and flag messages to ArrayMessage and FlagMessage. Each answer is a
 * new value; DeleteVars, called from Destroy and the destructor, frees the held values.
 */
#include "Common/object/VarController.h"

#include <cmath>
#include <string>

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/object/ControlledObject.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarTypes.h"

VEK_DEFINE_CLASS(VarController, BaseController, CLASS_VAR_CONTROLLER, "VarController")

namespace
{
// The variable whose tables the manipulation controller keeps, and the level versions that
// changed the shape of its entries.
constexpr int kManipulationTables = 15;
constexpr u16 kVersionEntryByGuid = 123;
constexpr u16 kVersionEntryFlags = 132;

VarArray* AsArray(Var* v)
{
    return v ? v->As<VarArray>() : nullptr;
}

// Calls convert(entry) for every entry of every table of variable 15: a table is an array whose
// element 0 is the array of its entries; each entry is an array. Other shapes are left alone.
template <class Convert>
void ForEachEntry(VarArray& tables, Convert convert)
{
    for (int t = 0; t < tables.Count(); ++t)
    {
        VarArray* table = AsArray(tables.Element(t));
        VarArray* entries = table ? AsArray(table->Element(0)) : nullptr;
        for (int e = 0; entries && e < entries->Count(); ++e)
            if (VarArray* entry = AsArray(entries->Element(e)))
                convert(*entry);
    }
}

// [handle, anim, rest...] becomes [attribute of the anim's skeleton, GUID of the handle's object,
// anim, rest...].
void NameEntryByGuid(VarArray& entry)
{
    if (entry.Count() < 2)
        return;
    Var* e0 = entry.Element(0);
    Var* e1 = entry.Element(1);
    const VarHandle* handle = e0 ? e0->As<VarHandle>() : nullptr;
    const VarAnim* anim = e1 ? e1->As<VarAnim>() : nullptr;
    // Nothing changes when element 0 is not a handle or element 1 is not an anim (null elements
    // pass), or when the entry cannot grow by one slot.
    if ((e0 && !handle) || (e1 && !anim) || !entry.m_apVars.Resize(entry.Count() + 1))
        return;
    VarAttribute* attribute = new VarAttribute;
    // Without an anim the skeleton is 0xFFFF, and without a valid handle the GUID is null.
    attribute->m_nSkel = anim ? anim->m_nSkel : 0xFFFF;
    VarGUID* guid = new VarGUID;
    guid->m_GUID = handle && handle->m_hBT.IsValid() ? handle->m_hBT->m_GUID : VEK_GUID::Null;
    // The handle value is deleted and its slot reused, and elements from index 1 shift up. For
    // example, [h, a, x] grown to four slots becomes [attribute, guid, a, x].
    delete e0;
    for (int i = entry.Count() - 1; i >= 2; --i)
        entry.m_apVars[i] = entry.m_apVars[i - 1];
    entry.m_apVars[0] = attribute;
    entry.m_apVars[1] = guid;
}

void AppendFlags(VarArray& entry)
{
    if (entry.m_apVars.Resize(entry.Count() + 1))
        entry.m_apVars[entry.Count() - 1] = new VarFlags(0);
}
}

void VarController::VarPair::Serialize(Archive& ar)
{
    // The ID passes through u16, so a stored 0xFFFF reads back as -1, the unfilled slot.
    u16 id = u16(m_nID);
    ar.Serialize(id);
    m_nID = s16(id);
    Var::SerializeOwned(ar, m_pVar);
}

VarController::~VarController()
{
    DeleteVars();
}

void VarController::DeleteVars()
{
    for (int i = m_aVars.Count() - 1; i >= 0; --i)
    {
        delete m_aVars[i].m_pVar;
        m_aVars[i].m_pVar = nullptr;
    }
    m_aVars.Free();
}

void VarController::Serialize(Archive& ar)
{
    m_aVars.Serialize(ar);
    // The checks run only after a load that has not failed, never on save.
    if (ar.IsLoading() && !ar.IsFailed())
        CheckNumbers(ar);
}

namespace
{
// The object variables the game divides one by the other (a gauge's fill, damage clamped to the
// maximum): a value and its maximum both infinite give no number.
constexpr int kValueOverMaximum[][2] = {{0, 18}, {1, 19}};
}

void VarController::CheckNumbers(Archive& ar) const
{
    const Handle<ControlledObject> owner = GetOwner();
    // Every reason ends with the owner's identity text, or "an object" when there is no valid
    // owner.
    const std::string of = " of " + (owner.IsValid() ? owner->IdentityText() : std::string("an object"));
    for (int i = 0; i < m_aVars.Count(); ++i)
    {
        const VarFloat* value = m_aVars[i].m_pVar ? m_aVars[i].m_pVar->As<VarFloat>() : nullptr;
        // The first NaN float ends the check, so the value/maximum test does not run.
        if (value && std::isnan(value->m_fFloat))
            return RefuseNumbers(ar, "variable " + std::to_string(m_aVars[i].m_nID) + of + " is not a number");
    }
    for (const auto& [valueID, maximumID] : kValueOverMaximum)
    {
        const Var* valueVar = Find(valueID);
        const Var* maximumVar = Find(maximumID);
        const VarFloat* value = valueVar ? valueVar->As<VarFloat>() : nullptr;
        const VarFloat* maximum = maximumVar ? maximumVar->As<VarFloat>() : nullptr;
        // The pair passes when either variable is missing, not a float, or finite; variables 0 and
        // 18 both infinite are refused.
        if (value && maximum && std::isinf(value->m_fFloat) && std::isinf(maximum->m_fFloat))
            return RefuseNumbers(ar, "variables " + std::to_string(valueID) + " and " + std::to_string(maximumID) + of +
                                         " are both infinite");
    }
}

void VarController::RefuseNumbers(Archive& ar, std::string reason)
{
    ErrorDialog("Variable that is no number in VarController::Serialize()", __FILE__, __LINE__);
    ar.FailWith(std::move(reason));
}

void VarController::Fixup(Archive& ar)
{
    const u16 version = ar.Version();
    if (VarArray* tables = AsArray(Find(kManipulationTables)))
    {
        // The conversions run in this order, so a level before 123 is renamed first and then gets
        // its flags, ending as [attribute, guid, anim, rest..., flags].
        if (version < kVersionEntryByGuid)
            ForEachEntry(*tables, NameEntryByGuid);
        if (version < kVersionEntryFlags)
            ForEachEntry(*tables, AppendFlags);
    }
    BaseController::Fixup(ar);
}

void VarController::Destroy()
{
    DeleteVars();
    BaseController::Destroy();
}

void VarController::Init(Handle<ControlledObject> owner)
{
    SetOwner(owner, kDefaultPriority);
}

void VarController::Clone(Handle<ControlledObject> newOwner)
{
    Handle<BaseController> made = Create(CLASS_VAR_CONTROLLER);
    // If the factory makes nothing, nothing is attached to newOwner.
    if (made.IsNull())
        return;
    VarController* copy = static_cast<VarController*>(made.Ptr());
    copy->Init(newOwner);
    // The copy is already attached here, so a failed allocation leaves newOwner with a controller
    // that holds none of these variables.
    if (!copy->m_aVars.Allocate(m_aVars.Count()))
        return;
    for (int i = 0; i < m_aVars.Count(); ++i)
    {
        copy->m_aVars[i].m_nID = m_aVars[i].m_nID;
        copy->m_aVars[i].m_pVar = m_aVars[i].m_pVar ? m_aVars[i].m_pVar->Clone() : nullptr;
    }
}

Var* VarController::Find(int id) const
{
    for (int i = 0; i < m_aVars.Count(); ++i)
        if (m_aVars[i].m_nID == id)
            return m_aVars[i].m_pVar;
    return nullptr;
}

bool VarController::MessageProc(const VarMessage& msg, Var*& result)
{
    const u32 id = u32(msg.m_nID);
    // IDs outside 0x20001-0x2000D return false, leaving the message unconsumed.
    if (id < MSG_GET || id > MSG_COUNT)
        return false;
    const Handle<ControlledObject> owner = m_hOwner;
    if (id == MSG_ARRAY_ELEMENT)
    {
        // Element 0 of the parameter is read as the array and element 1 as the index; an index out
        // of range answers null.
        const VarArray a(owner, msg, 0);
        const Var* element = a.Element(VarInt(owner, msg, 1).m_nInt);
        result = element ? element->Clone() : nullptr;
        return true;
    }
    // GET, HAS and COUNT read the whole parameter as the variable ID, while the others read it
    // from element 0. For example, SET with [5, 3.0] finds variable 5 and evaluates element 1 into
    // it.
    const bool bWhole = id == MSG_GET || id == MSG_HAS || id == MSG_COUNT;
    const int varID = (bWhole ? VarVarID(owner, msg) : VarVarID(owner, msg, 0)).m_nVarID;
    Var* var = Find(varID);
    switch (id)
    {
    case MSG_GET:
        result = var ? var->Clone() : nullptr;
        break;
    case MSG_SET:
        // A missing variable is not created.
        if (var)
            var->EvaluateParamIdx(owner, msg, 1);
        break;
    case MSG_HAS:
        result = new VarBool(var != nullptr);
        break;
    case MSG_GET_ELEMENT:
    case MSG_SET_ELEMENT:
    case MSG_COUNT:
        ArrayMessage(id, var, msg, result);
        break;
    // Every ID left in range here is a flag message, 0x20007-0x2000C.
    default:
        FlagMessage(id, var, msg, result);
        break;
    }
    return true;
}

void VarController::ArrayMessage(u32 id, Var* var, const VarMessage& msg, Var*& result)
{
    VarArray* array = AsArray(var);
    if (id == MSG_COUNT)
    {
        // COUNT answers 0 for a missing variable and the element count for an array, but gives no
        // answer for a variable of another kind.
        if (!var || array)
            result = new VarInt(array ? array->Count() : 0);
        return;
    }
    if (!array)
        return;
    const Handle<ControlledObject> owner = m_hOwner;
    // The index is element 1; an index out of range gives no answer and changes nothing.
    Var* element = array->Element(VarInt(owner, msg, 1).m_nInt);
    if (!element)
        return;
    if (id == MSG_GET_ELEMENT)
        result = element->Clone();
    else
        element->EvaluateParamIdx(owner, msg, 2);
}

void VarController::FlagMessage(u32 id, Var* var, const VarMessage& msg, Var*& result)
{
    VarFlags* flags = var ? var->As<VarFlags>() : nullptr;
    if (!flags)
        return;
    const Handle<ControlledObject> owner = m_hOwner;
    // The mask is element 1 read as flags. For example, TEST on word 0b0110 with mask 0b0011
    // answers a new VarFlags holding 0b0010.
    const u32 mask = VarFlags(owner, msg, 1).m_Flags.m_dwFlags;
    Flags& word = flags->m_Flags;
    switch (id)
    {
    case MSG_FLAGS_SET:
        word.SetFlags(mask);
        break;
    case MSG_FLAGS_CLEAR:
        word.ClearFlags(mask);
        break;
    case MSG_FLAGS_TOGGLE:
        word.m_dwFlags ^= mask;
        break;
    case MSG_FLAGS_SWITCH:
        // Element 2, read as a bool, chooses between setting and clearing the mask.
        if (VarBool(owner, msg, 2).IsTrue())
            word.SetFlags(mask);
        else
            word.ClearFlags(mask);
        break;
    case MSG_FLAGS_TEST:
        result = new VarFlags(word.m_dwFlags & mask);
        break;
    // Only MSG_FLAGS_ASSIGN reaches this case.
    default:
        word.m_dwFlags = mask;
        break;
    }
}

/*
 * Registers the script variable classes under their type numbers and implements CreateVar and each
 * kind's stored form. CreateVar turns a type number into a new object through the class registry.
 * Each Serialize reads or writes only the kind's own fields, in a fixed order, with nothing from
 * the base part.
 */
#include "Common/object/ScriptVariable.h"

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"

VEK_DEFINE_ABSTRACT_CLASS(VarGeneral, BaseTarget, "VarGeneral")
VEK_DEFINE_CLASS(ScriptVarInt, VarGeneral, SCRIPT_VAR_INT, "VarInt")
VEK_DEFINE_CLASS(ScriptVarBool, VarGeneral, SCRIPT_VAR_BOOL, "VarBool")
VEK_DEFINE_CLASS(ScriptVarHandle, VarGeneral, SCRIPT_VAR_HANDLE, "VarHandle")
VEK_DEFINE_CLASS(ScriptVarFloat, VarGeneral, SCRIPT_VAR_FLOAT, "VarFloat")
VEK_DEFINE_CLASS(VarManipHeadingInfo, VarGeneral, SCRIPT_VAR_MANIP_HEADING_INFO, "VarManipHeadingInfo")
VEK_DEFINE_CLASS(VarManipulateInfo, VarGeneral, SCRIPT_VAR_MANIPULATE_INFO, "VarManipulateInfo")
VEK_DEFINE_CLASS(VarVector, VarGeneral, SCRIPT_VAR_VECTOR, "VarVector")
VEK_DEFINE_CLASS(VarAIPassInfo, VarGeneral, SCRIPT_VAR_AI_PASS_INFO, "VarAIPassInfo")

Handle<VarGeneral> VarGeneral::CreateVar(u16 type)
{
    // Each kind registers its class, whatever library holds it; other classes that share a
    // small ID are no kinds.
    const bool bKind = type >= SCRIPT_VAR_INT && type <= SCRIPT_VAR_AI_PASS_INFO && type != 15;
    // Type 12 passes the range check and is found only if its class is registered. Type 15 and
    // values outside 8..17 never reach Find, so they take the error path.
    const Class* pClass = bKind ? Class::Find(type) : nullptr;
    // The factory and the VarGeneral ancestry are both checked first, so the static_cast below
    // converts a VarGeneral.
    if (!pClass || !pClass->m_pfnFactory || !pClass->IsA(CLASSOF(VarGeneral)))
    {
        ErrorDialog("Can't create script variable of this type", __FILE__, __LINE__);
        return Handle<VarGeneral>();
    }
    return Handle<VarGeneral>(static_cast<VarGeneral*>(pClass->m_pfnFactory()));
}

void ScriptVarInt::Serialize(Archive& ar)
{
    // Only the value is stored; the base part adds nothing.
    ar.Serialize(m_nValue);
}

void ScriptVarBool::Serialize(Archive& ar)
{
    // Stored as a single byte.
    ar.Serialize(m_byValue);
}

void ScriptVarHandle::Serialize(Archive& ar)
{
    // A read handle is bound into an empty slot.
    if (ar.IsLoading())
        m_hValue.SetHandle(nullptr);
    m_hValue.Serialize(ar);
}

void ScriptVarFloat::Serialize(Archive& ar)
{
    ar.Serialize(m_fValue);
}

void VarManipHeadingInfo::Serialize(Archive& ar)
{
    m_vHeading.Serialize(ar);
    // The heading comes before the value, and reading depends on that same order.
    ar.Serialize(m_dwValue);
}

void VarVector::Serialize(Archive& ar)
{
    m_vValue.Serialize(ar);
}

/*
 * Reads the script controllers of old levels into sets of variable values. Serialize reads the
 * base controller, an ignored word list before version 106, flags, two stored fields and the
 * script handle, and from version 96 on the value sets. SerializeFunctionValues then reads the
 * script's own set, followed by one locals set and one parameters set per function. ReadValue
 * builds each entry as a scalar or an array, creates its variables by type and reads them.
 * DeleteVariables frees every set, and each read starts from that freed state.
 */
#include "Common/resource/ScriptController.h"

#include "Common/base/Archive.h"

VEK_DEFINE_CLASS(ScriptController, BaseController, CLASS_SCRIPT_CONTROLLER, "ScriptController")

namespace
{
// The last level version that holds script controllers.
constexpr u16 kLastVersion = 110;
}

bool VariableValue::Init(u16 type, u16)
{
    m_hValue = VarGeneral::CreateVar(type);
    return m_hValue.IsValid();
}

void VariableValue::Serialize(Archive& ar, u16)
{
    // Older levels put an unused word before each scalar value; it is read and dropped so the
    // value that follows lines up.
    if (ar.Version() < 110)
    {
        u32 dwUnused = 0;
        ar.Serialize(dwUnused);
    }
    m_hValue->Serialize(ar);
}

bool ArrayVariableValue::Init(u16 type, u16 count)
{
    if (!m_ahValues.Allocate(count))
        return false;
    for (int i = 0; i < count; ++i)
    {
        m_ahValues[i] = VarGeneral::CreateVar(type);
        if (m_ahValues[i].IsNull())
            return false;
    }
    return true;
}

void ArrayVariableValue::Serialize(Archive& ar, u16)
{
    for (int i = 0; i < m_ahValues.Count() && !ar.IsFailed(); ++i)
        m_ahValues[i]->Serialize(ar);
}

void VariableValues::FreeMemory()
{
    m_apValues.Free();
}

void VariableValues::Serialize(Archive& ar)
{
    FreeMemory();
    m_hScript.SetHandle(nullptr);
    m_hScript.Serialize(ar);
    // An entry takes at least its present byte.
    u32 count;
    // The controller is never written, so 0 only stands in for the writer's count; the one-byte
    // minimum bounds the count that is read.
    if (!ArrayHelpers::SerializeCount(ar, count, 0, 1))
        return;
    if (!m_apValues.Allocate(int(count)))
    {
        ar.Fail();
        return;
    }
    for (int i = 0; i < m_apValues.Count() && !ar.IsFailed(); ++i)
        m_apValues[i] = ReadValue(ar);
}

BaseVariableValue* VariableValues::ReadValue(Archive& ar)
{
    u8 byPresent = 0;
    u32 dwKind = 0;
    u16 wType = 0, wCount = 1;
    ar.Serialize(byPresent);
    if (!byPresent)
        return nullptr;
    ar.Serialize(dwKind);
    ar.Serialize(wType);
    // Every element of an array takes at least a byte, whatever its kind.
    if (dwKind == 1)
    {
        ar.Serialize(wCount);
        ar.CheckCount(wCount, 1);
    }
    // Any kind other than 0 or 1 leaves the entry null.
    if (ar.IsFailed() || dwKind > 1)
        return nullptr;
    BaseVariableValue* pValue = dwKind == 0 ? static_cast<BaseVariableValue*>(new VariableValue)
                                            : static_cast<BaseVariableValue*>(new ArrayVariableValue);
    if (!pValue)
    {
        ar.Fail();
        return nullptr;
    }
    if (!pValue->Init(wType, wCount))
    {
        delete pValue;
        ar.Fail();
        return nullptr;
    }
    pValue->Serialize(ar, wCount);
    return pValue;
}

void ScriptController::Serialize(Archive& ar)
{
    // Nothing is written, and records from levels above version 110 are skipped entirely.
    if (ar.IsWriting() || ar.Version() > kLastVersion)
        return;
    BaseController::Serialize(ar);
    if (ar.Version() < 106)
    {
        // A list of words of older levels.
        u32 count = 0;
        ar.Serialize(count);
        if (!ar.CheckCount(count, 4))
            return;
        for (u32 i = 0; i < count && !ar.IsFailed(); ++i)
        {
            u32 dwUnused;
            ar.Serialize(dwUnused);
        }
    }
    Flags::Serialize(ar);
    ar.Serialize(m_dwData);
    ar.Serialize(m_byData);
    m_hScript.SetHandle(nullptr);
    m_hScript.Serialize(ar);
    if (ar.Version() >= 96)
        SerializeFunctionValues(ar);
}

void ScriptController::SerializeFunctionValues(Archive& ar)
{
    DeleteVariables();
    m_Values.Serialize(ar);
    // Two sets per function, each at least a null handle and a count.
    u32 count = 0;
    ar.Serialize(count);
    if (!ar.CheckCount(count, 16))
        return;
    // Both per-function arrays share one count, so index i names the locals and the parameters of
    // the same function.
    if (!m_aLocalValues.Allocate(int(count)) || !m_aParamValues.Allocate(int(count)))
    {
        ar.Fail();
        return;
    }
    for (u32 i = 0; i < count && !ar.IsFailed(); ++i)
    {
        // In the stream, locals and parameters alternate for each function, so they must be read
        // in this order.
        m_aLocalValues[int(i)].Serialize(ar);
        m_aParamValues[int(i)].Serialize(ar);
    }
}

void ScriptController::Destroy()
{
    BaseController::Destroy();
    DeleteVariables();
    m_hScript.SetHandle(nullptr);
}

void ScriptController::DeleteVariables()
{
    m_Values.FreeMemory();
    m_aLocalValues.Free();
    m_aParamValues.Free();
}

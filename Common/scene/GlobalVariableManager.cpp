/*
 * Serializes the scene's global script variables. Each variable is a name field, a u32 kind and
 * then the value's own data. The archive's flags lead the manager to skip the list, write an empty
 * one, append the variables read to the present ones, or move the whole array.
 */
#include "Common/scene/GlobalVariableManager.h"

#include "Common/base/Archive.h"
#include "Common/object/Name.h"

namespace
{
// A variable takes at least its kind.
constexpr u32 kMinStored = 4;
}

void GlobalVariable::Serialize(Archive& ar)
{
    Name().Serialize(ar);
    // When writing, the kind is the value's class id, and 0 when there is no value.
    u32 dwType = m_hValue.IsValid() ? m_hValue->DynamicClass()->m_dwID : 0;
    ar.Serialize(dwType);
    if (ar.IsLoading())
    {
        // The old value is dropped first, so a kind of 0 or a failed read leaves the variable
        // without one.
        m_hValue.SetHandle(nullptr);
        if (dwType == 0 || ar.IsFailed())
            return;
        m_hValue = VarGeneral::CreateVar(u16(dwType));
        if (m_hValue.IsNull())
        {
            // The value's form depends on its kind, so nothing after it can be read.
            ar.Fail();
            return;
        }
    }
    if (m_hValue.IsValid())
        m_hValue->Serialize(ar);
}

void GlobalVariableManager::Serialize(Archive& ar)
{
    if (ar.m_Flags.TestFlags(Archive::NoSceneExtras))
        return;
    if (ar.IsWriting() && ar.m_Flags.TestFlags(Archive::EmptyGlobalVariables))
    {
        u32 dwNone = 0;
        ar.Serialize(dwNone);
        return;
    }
    if (ar.IsLoading() && ar.m_Flags.TestFlags(Archive::AddGlobalVariables))
    {
        AppendVariables(ar);
        return;
    }
    m_aVariables.Serialize(ar);
}

void GlobalVariableManager::AppendVariables(Archive& ar)
{
    u32 count;
    // Each stored variable takes at least its 4-byte kind, which bounds the count against the
    // archive.
    if (!ArrayHelpers::SerializeCount(ar, count, 0, kMinStored))
        return;
    for (u32 i = 0; i < count && !ar.IsFailed(); ++i)
    {
        GlobalVariable* pVariable = m_aVariables.Append();
        if (!pVariable)
        {
            // An append that gives no element fails the archive and stops the reading.
            ar.Fail();
            return;
        }
        pVariable->Serialize(ar);
    }
}

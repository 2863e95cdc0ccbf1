/*
 * Stores the script variable declarations: a count, then for each declaration its kind (from
 * archive version 95 on) followed by its record of type and name.
 */
#include "Common/object/ScriptVars.h"

#include "Common/base/Archive.h"
#include "Common/object/Name.h"

void ScriptVars::VariableType::Serialize(Archive& ar)
{
    if (ar.Version() < 41)
    {
        // Before version 41 the type takes 32 bits; the cast back keeps only the low 16 bits of a
        // read value.
        u32 dwType = m_wType;
        ar.Serialize(dwType);
        m_wType = u16(dwType);
    }
    else
        ar.Serialize(m_wType);
    Name().Serialize(ar);
}

void ScriptVars::Serialize(Archive& ar)
{
    // A declaration takes at least its kind.
    u32 count;
    if (!ArrayHelpers::SerializeCount(ar, count, Count(), 2))
        return;
    const bool bKinds = ar.Version() >= 95;
    for (u32 i = 0; i < count && !ar.IsFailed(); ++i)
    {
        // When writing, this is the stored declaration; when loading it starts null and is created
        // below.
        VariableType* pVariable = ar.IsWriting() ? m_apVariables[int(i)] : nullptr;
        u32 dwKind = pVariable ? pVariable->GetClassID() : 0;
        if (bKinds)
            ar.Serialize(dwKind);
        if (ar.IsLoading())
        {
            VariableType** ppSlot = m_apVariables.Append();
            // Kind 1 makes an array declaration. Any other kind, and every declaration before
            // version 95, where dwKind stays 0, makes a plain one.
            pVariable = !ppSlot ? nullptr : dwKind == 1 ? new VariableArrayType : new VariableType;
            if (!pVariable)
            {
                ar.Fail();
                return;
            }
            *ppSlot = pVariable;
        }
        pVariable->Serialize(ar);
    }
}

void ScriptVars::DeleteVariables()
{
    m_apVariables.Free();
}

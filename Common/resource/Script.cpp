/*
 * Reads and writes a script's stored form through one Archive, in a fixed order: base identity,
 * flags, declared variables, the word block, float values, method positions and then the function
 * list. Any change to that order would misread every later field. Loading first frees what each
 * part held. Reading stops once the archive fails. Function and word counts are checked against a
 * minimum size per item before anything is allocated.
 */
#include "Common/resource/Script.h"

#include "Common/base/Archive.h"
#include "Common/base/Memory.h"
#include "Common/resource/ScriptCallMethod.h"

VEK_DEFINE_CLASS(Script, BaseTarget, 3002, "Script")

BaseSubFunction::BaseSubFunction()
{
    S_Mem::Clear(m_szName, kNameLength);
}

void BaseSubFunction::Destroy()
{
    S_Mem::Clear(m_szName, kNameLength);
    m_Params.DeleteVariables();
}

void BaseSubFunction::SerializeName(Archive& ar)
{
    ar.Serialize(m_szName, 1, kNameLength);
    // The 40 stored bytes need not end in a zero, so the last byte is forced to keep the name a
    // terminated string of at most 39 characters.
    m_szName[kNameLength - 1] = 0;
}

void BaseSubFunction::Serialize(Archive& ar)
{
    SerializeName(ar);
    m_Params.Serialize(ar);
    m_ReturnType.Serialize(ar);
}

void SubFunction::Destroy()
{
    BaseSubFunction::Destroy();
    m_Locals.DeleteVariables();
}

void SubFunction::Serialize(Archive& ar)
{
    SerializeName(ar);
    // From version 95 on, the word follows the parameters and result type; older archives store
    // the word first and the locals before the result type.
    if (ar.Version() >= 95)
    {
        m_Params.Serialize(ar);
        m_ReturnType.Serialize(ar);
        ar.Serialize(m_wData);
        m_Locals.Serialize(ar);
        return;
    }
    ar.Serialize(m_wData);
    m_Params.Serialize(ar);
    m_Locals.Serialize(ar);
    m_ReturnType.Serialize(ar);
}

void SubFunctionList::Serialize(Archive& ar)
{
    if (ar.IsLoading())
        ClearAll();
    // A function takes at least its name.
    u32 count;
    if (!ArrayHelpers::SerializeCount(ar, count, Count(), BaseSubFunction::kNameLength))
        return;
    if (ar.IsLoading() && !m_aFunctions.Allocate(int(count)))
    {
        ar.Fail();
        return;
    }
    for (int i = 0; i < Count() && !ar.IsFailed(); ++i)
        m_aFunctions[i].Serialize(ar);
}

void SubFunctionList::ClearAll()
{
    for (int i = 0; i < Count(); ++i)
        m_aFunctions[i].Destroy();
    m_aFunctions.Free();
}

void Script::MethodFunctionPositions::Serialize(Archive& ar)
{
    m_hMethod.SerializeInClassTree(ar, ScriptCallMethod::kClassID);
    if (ar.Version() < 108)
    {
        u32 dwUnused = 0;
        ar.Serialize(dwUnused);
    }
    ar.Serialize(m_nPosition);
}

Script::~Script()
{
    FreeWords();
}

void Script::FreeWords()
{
    S_Mem::Free(m_pdwWords);
    m_pdwWords = nullptr;
    m_dwNumWords = 0;
}

void Script::Serialize(Archive& ar)
{
    BaseTarget::Serialize(ar);
    m_Flags.Serialize(ar);
    if (ar.IsLoading())
        m_Vars.DeleteVariables();
    m_Vars.Serialize(ar);
    SerializeWords(ar);
    m_afValues.Serialize(ar);
    m_aMethodPositions.Serialize(ar);
    m_SubFunctions.Serialize(ar);
}

void Script::SerializeWords(Archive& ar)
{
    if (ar.IsLoading())
        FreeWords();
    u32 count;
    // A zero count returns here, so an empty script keeps a null word pointer and no allocation is
    // made.
    if (!ArrayHelpers::SerializeCount(ar, count, int(m_dwNumWords), 4) || count == 0)
        return;
    if (ar.IsLoading())
    {
        m_pdwWords = static_cast<u32*>(S_Mem::Alloc(count * 4, false));
        if (!m_pdwWords)
        {
            ar.Fail();
            return;
        }
        m_dwNumWords = count;
    }
    ar.Serialize(m_pdwWords, 4, count);
}

/*
 * Implements the array value kind. Copies are deep: each element is cloned into a fresh list that
 * is then swapped in. The stored form is a checked count followed by each element in held-value
 * form. The log text is a parenthesized list, and assignment copies only from another array.
 */
#include "Common/object/VarArray.h"

#include <utility>

#include "Common/base/LogStream.h"
#include "Common/object/ControlledObject.h"

VEK_DEFINE_CLASS(VarArray, Var, VarClassID::kArray, "Var Array")
VEK_DEFINE_VAR_FROM_ELEMENT(VarArray)

VarArray::VarArray(const VarArray& src) : Var()
{
    *this = src;
}

VarArray& VarArray::operator=(const VarArray& src)
{
    // The clones are made before any element goes: src may be one of them, or inside one.
    ReAllocPtrArray<Var> copy;
    // If the new list cannot be sized, the array keeps its old elements.
    if (!copy.Resize(src.Count()))
        return *this;
    for (int i = 0; i < src.Count(); ++i)
        copy[i] = src.m_apVars[i] ? src.m_apVars[i]->Clone() : nullptr;
    // The old storage passes into copy, which goes out of scope when the function returns.
    std::swap(m_apVars.m_paElement, copy.m_paElement);
    std::swap(m_apVars.m_nElements, copy.m_nElements);
    std::swap(m_apVars.m_nCapacity, copy.m_nCapacity);
    return *this;
}

void VarArray::Serialize(Archive& ar)
{
    // Every element takes at least its u32 class ID.
    u32 count;
    if (!ArrayHelpers::SerializeCount(ar, count, Count(), sizeof(u32)))
        return;
    if (ar.IsLoading() && !m_apVars.Resize(int(count)))
    {
        ar.Fail();
        return;
    }
    for (int i = 0; i < Count() && !ar.IsFailed(); ++i)
        SerializeOwned(ar, m_apVars[i]);
}

void VarArray::LogDesc(OutputStream& os) const
{
    os << ClassText() << " (" << Count() << ' ';
    for (int i = 0; i < Count(); ++i)
    {
        if (i > 0)
            os << ", ";
        if (m_apVars[i])
            m_apVars[i]->LogDesc(os);
    }
    os << ")";
}

void VarArray::Assign(Var& source, const Handle<ControlledObject>&, const Handle<ControlledObject>&)
{
    // A source of another kind leaves the array unchanged, and the self and other handles play no
    // part.
    if (IsSameKind(source))
        *this = static_cast<const VarArray&>(source);
}

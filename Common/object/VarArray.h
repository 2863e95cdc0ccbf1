#pragma once
// VarArray: an ordered list of owned values (an element may be null). Messages with several
// arguments carry one; receivers read argument i with the index constructors of the kinds.

#include "Common/base/Array.h"
#include "Common/object/Var.h"

class VarArray : public Var
{
    VEK_DECLARE_VAR(VarArray)

    VarArray() = default;
    // A deep copy: clones of the source's elements (null stays null).
    VarArray(const VarArray& src);
    VarArray& operator=(const VarArray& src);
    VarArray(Handle<ControlledObject> owner, const VarMessage& msg, int index);

    int Count() const { return m_apVars.Count(); }
    // Element i, or null when i is not an index of the array.
    Var* Element(int i) const { return i >= 0 && i < Count() ? m_apVars[i] : nullptr; }

    ReAllocPtrArray<Var> m_apVars;
};

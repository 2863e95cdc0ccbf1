#pragma once
// ScriptVars: the variables a script, a function or a method declares, in declaration order,
// each with its kind (a script-variable type number). The list owns its declarations.

#include "Common/base/Array.h"
#include "Common/base/HeapObject.h"

class Archive;

class ScriptVars
{
public:
    // One declared variable.
    class VariableType : public HeapObject
    {
    public:
        virtual ~VariableType() = default;
        // What the declaration is in the stored list: 0 a single variable, 1 an array.
        virtual u32 GetClassID() const { return 0; }
        // The kind (16 bits; 32 before version 41), then the old name field.
        void Serialize(Archive& ar);

        u16 m_wType = 0;
    };

    // A declared array; no stored form gives it a length.
    class VariableArrayType : public VariableType
    {
    public:
        u32 GetClassID() const override { return 1; }

        u16 m_wCount = 0;
    };

    ScriptVars() = default;
    ScriptVars(const ScriptVars&) = delete;
    ScriptVars& operator=(const ScriptVars&) = delete;

    // u32 count, then each declaration: from version 95 its u32 GetClassID() first, then its own
    // record. Reading appends to the list.
    void Serialize(Archive& ar);
    // Frees every declaration; the list is empty afterwards.
    void DeleteVariables();
    int Count() const { return m_apVariables.Count(); }
    const VariableType* operator[](int i) const { return m_apVariables[i]; }

    ReAllocPtrArray<VariableType> m_apVariables;
};

#pragma once
// The script controller (class 2012) of old levels: the values of a script's variables for one
// object, and those of each function's locals and parameters. Levels from version 111 on hold
// none, so it is only ever read from older ones, kept and freed; it does nothing in the update.
// It refers to scripts, which live with the resources, and so lives there too.

#include "Common/base/Array.h"
#include "Common/object/BaseController.h"
#include "Common/object/ScriptVariable.h"
#include "Common/resource/Script.h"

// The value of one declared variable.
class BaseVariableValue : public HeapObject
{
public:
    virtual ~BaseVariableValue() = default;
    // Makes the count variables of the type; false when the type has no kind (reported).
    virtual bool Init(u16 type, u16 count) = 0;
    // Reads the variables' stored forms.
    virtual void Serialize(Archive& ar, u16 count) = 0;
};

class VariableValue : public BaseVariableValue
{
public:
    bool Init(u16 type, u16 count) override;
    // Before version 110 a word precedes the value.
    void Serialize(Archive& ar, u16 count) override;

    Handle<VarGeneral> m_hValue;
};

class ArrayVariableValue : public BaseVariableValue
{
public:
    bool Init(u16 type, u16 count) override;
    void Serialize(Archive& ar, u16 count) override;

    OneAllocArray<Handle<VarGeneral>> m_ahValues;
};

// The values of one list of declarations, one entry per declared variable (null for one without
// a value).
class VariableValues
{
public:

    // Reads the script handle and the entries: a present byte, then the entry's form (u32
    // scalar 0 or array 1, u16 type, an array's u16 count, the values). A type without a kind
    // fails the archive.
    void Serialize(Archive& ar);
    // Deletes every value and frees the entries.
    void FreeMemory();

    Handle<Script> m_hScript;
    OneAllocArray<BaseVariableValue*, MemAllocator, ArrayHelpers::OwnedPointers<BaseVariableValue>> m_apValues;

private:
    static BaseVariableValue* ReadValue(Archive& ar);
};

class ScriptController : public BaseController
{
    VEK_DECLARE_CLASS(ScriptController)

    // Only levels older than version 111 hold the record, so it is never written.
    void Serialize(Archive& ar) override;
    void Destroy() override;
    // Frees the values of the script and of every function.
    void DeleteVariables();

    Handle<Script> m_hScript;
    VariableValues m_Values;                     // the script's own variables
    OneAllocArray<VariableValues> m_aLocalValues; // one set per function: its locals
    OneAllocArray<VariableValues> m_aParamValues; // one set per function: its parameters
    u32 m_dwData = 0;                            // kept as stored
    u8 m_byData = 0;                             // kept as stored

private:
    void SerializeFunctionValues(Archive& ar);
};

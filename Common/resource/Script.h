#pragma once
// Compiled scripts as data: a Script object holds a script's words, float values, declared
// variables, functions and the places where it calls methods (ScriptCallMethod resources). They
// are read with levels, kept, referenced and freed; nothing executes them. Scripts hold resource
// handles, so they live with the resources.

#include "Common/base/Array.h"
#include "Common/base/Flags.h"
#include "Common/object/BaseTarget.h"
#include "Common/object/ScriptVars.h"
#include "Common/resource/Resource.h"

// What every function has: a name, declared parameters and a result type.
class BaseSubFunction
{
public:
    static constexpr int kNameLength = 40;

    BaseSubFunction();
    virtual ~BaseSubFunction() = default;
    // Clears the name and frees the declared parameters.
    virtual void Destroy();
    // Name, parameters, result type.
    virtual void Serialize(Archive& ar);

    char m_szName[kNameLength];
    ScriptVars m_Params;
    ScriptVars::VariableType m_ReturnType;

protected:
    void SerializeName(Archive& ar);
};

// A function inside a script, with its local variables.
class SubFunction : public BaseSubFunction
{
public:
    // Also frees the locals.
    void Destroy() override;
    // The order of the fields changed at version 95.
    void Serialize(Archive& ar) override;

    u16 m_wData = 0; // kept as stored
    ScriptVars m_Locals;
};

// A script's functions, allocated together when read.
class SubFunctionList
{
public:
    ~SubFunctionList() { ClearAll(); }
    // u32 count, then each function.
    void Serialize(Archive& ar);
    // Destroys and frees every function.
    void ClearAll();
    int Count() const { return m_aFunctions.Count(); }

    OneAllocArray<SubFunction> m_aFunctions;
};

class Script : public BaseTarget
{
    VEK_DECLARE_CLASS(Script)

    // Where the script calls a method.
    struct MethodFunctionPositions
    {
        // The method's name in the tree of the method class; before version 108 a word follows it.
        void Serialize(Archive& ar);

        s32 m_nPosition = -1;
        ResourceHandle m_hMethod;
    };

    Script() = default;
    ~Script() override;

    // Identity, flags, declarations, words, values, method positions and functions.
    void Serialize(Archive& ar) override;

    Flags16 m_Flags{0};
    u32* m_pdwWords = nullptr; // null when empty
    u32 m_dwNumWords = 0;
    ReAllocArray<float> m_afValues;
    ScriptVars m_Vars;
    SubFunctionList m_SubFunctions;
    ReAllocArray<MethodFunctionPositions> m_aMethodPositions;

private:
    void SerializeWords(Archive& ar);
    void FreeWords();
};

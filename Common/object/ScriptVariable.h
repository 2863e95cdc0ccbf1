#pragma once
// Script variables: the values that scripts declare, held by script controllers and by a scene's
// global variables. A family of their own, apart from the message values (Var): each kind is a
// target made by its type number (CreateVar) and stored as its own data only, never with its
// identity. Nothing reads or changes them at run time; they are loaded, kept and freed.
// The resource-handle kind (12) lives with the resources.

#include "Common/math/Vector.h"
#include "Common/object/BaseTarget.h"
#include "Common/object/ControlledObject.h"
#include "Common/object/Handle.h"

// The type numbers of the kinds (their class IDs). There is no kind 15.
enum ScriptVarType : u16
{
    SCRIPT_VAR_INT = 8,
    SCRIPT_VAR_BOOL = 9,
    SCRIPT_VAR_HANDLE = 10,
    SCRIPT_VAR_FLOAT = 11,
    SCRIPT_VAR_RESOURCE_HANDLE = 12,
    SCRIPT_VAR_MANIP_HEADING_INFO = 13,
    SCRIPT_VAR_MANIPULATE_INFO = 14,
    SCRIPT_VAR_VECTOR = 16,
    SCRIPT_VAR_AI_PASS_INFO = 17,
};

class VarGeneral : public BaseTarget
{
    VEK_DECLARE_ABSTRACT_CLASS(VarGeneral)

    // A new variable of the kind; a type without a kind is reported and gives a null handle.
    static Handle<VarGeneral> CreateVar(u16 type);

    // The kind's own stored form; the base part stores nothing.
    void Serialize(Archive&) override {}
};

class ScriptVarInt : public VarGeneral
{
    VEK_DECLARE_CLASS(ScriptVarInt)
    void Serialize(Archive& ar) override;
    s32 m_nValue = 0;
};

class ScriptVarBool : public VarGeneral
{
    VEK_DECLARE_CLASS(ScriptVarBool)
    void Serialize(Archive& ar) override;
    u8 m_byValue = 0;
};

class ScriptVarHandle : public VarGeneral
{
    VEK_DECLARE_CLASS(ScriptVarHandle)
    // Stored as a handle: class ID and GUID, bound when the chunk ends.
    void Serialize(Archive& ar) override;
    Handle<BaseTarget> m_hValue;
};

class ScriptVarFloat : public VarGeneral
{
    VEK_DECLARE_CLASS(ScriptVarFloat)
    void Serialize(Archive& ar) override;
    f32 m_fValue = 0.0f;
};

class VarManipHeadingInfo : public VarGeneral
{
    VEK_DECLARE_CLASS(VarManipHeadingInfo)
    void Serialize(Archive& ar) override;
    Vector3 m_vHeading = Vector3::Zero;
    u32 m_dwValue = 0;
};

// Never stored: only made.
class VarManipulateInfo : public VarGeneral
{
    VEK_DECLARE_CLASS(VarManipulateInfo)
    s32 m_nValue = -1;
    u8 m_byValue = 0;
    f32 m_fValue = 1.0f;
};

class VarVector : public VarGeneral
{
    VEK_DECLARE_CLASS(VarVector)
    void Serialize(Archive& ar) override;
    Vector3 m_vValue = Vector3::Zero;
};

// Never stored: only made. The object passed on.
class VarAIPassInfo : public VarGeneral
{
    VEK_DECLARE_CLASS(VarAIPassInfo)
    Handle<ControlledObject> m_hObject;
    u32 m_dwValue = 0;
};

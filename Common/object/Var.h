#pragma once
// Var: the engine's typed value, the parameter and result of every message, the contents of an
// object's variables and the arguments stored in scripts, time bars and message tables. Every
// value is a small heap object of one kind with exactly one owner (an array owns its elements, a
// message its parameter). Values are made by class ID (Create), copied deeply (Clone), assigned
// from one another with conversion (Evaluate), written to the log (LogDesc) and stored
// (Serialize: the value's own form; whoever holds the value stores its class ID before it).

#include "Common/object/BaseCommon.h"
#include "Common/object/Handle.h"

class ControlledObject;
class OutputStream;
class VarMessage;

// Class IDs of the value kinds. IDs 11013-11018, 11021, 11022 and 11024 have no class of their
// own: they are read as values of other kinds (see Var::Create).
namespace VarClassID
{
enum : u32
{
    kArray = 11001,
    kInt = 11002,
    kFloat = 11003,
    kFlags = 11004,
    kMessage = 11005,
    kVarID = 11006,
    kBool = 11007,
    kHandle = 11008,
    kAnim = 11009,
    kPose = 11010,
    kResource = 11011,
    kVector3 = 11012,
    kGUID = 11019,
    kAttribute = 11020,
    kVector2 = 11023,
};
}

class Var : public BaseCommon
{
    VEK_DECLARE_ABSTRACT_CLASS(Var)

    // A new value of the kind the class ID names, holding the kind's default; null for an ID that
    // names no kind. The caller owns it.
    static Var* Create(u32 classID);
    // The stored form of a held value: u32 class ID (0 for none), then the value's own form.
    // Reading replaces pVar (deleting what it held); a class ID that names no kind, or a value
    // that cannot be made, is reported and fails the archive.
    static void SerializeOwned(Archive& ar, Var*& pVar);
    // How deep read values may nest (arrays within arrays, messages as parameters): the bytes
    // decide the depth, and reading goes one call deeper per level.
    static constexpr int kMaxNesting = 32;

    // The value's own stored form.
    void Serialize(Archive& ar) override = 0;
    // A new heap value of the same kind and the same contents (elements and parameters cloned
    // too); the caller owns it.
    virtual Var* Clone() const = 0;
    // Assigns this value from source, converting between kinds. A source of a kind this value
    // does not take, or no source, leaves the value unchanged.
    virtual void Evaluate(Handle<ControlledObject> self, Handle<ControlledObject> other, Var* source);
    // One line of text: the class description, a blank and the value.
    virtual void LogDesc(OutputStream& os) const = 0;

    // Reads a message's parameter into this value: evaluates it for owner, with the message's
    // object (for a delivered message its sender) as the other party.
    void EvaluateParam(Handle<ControlledObject> owner, const VarMessage& msg);
    // The same with element index of the parameter (argument index of a message with several).
    // Without such an element (no parameter, not an array, no element at index) the value is
    // left as it is.
    void EvaluateParamIdx(Handle<ControlledObject> owner, const VarMessage& msg, int index);

    // The value as kind K (K or a class derived from it), or null.
    template <class K>
    K* As()
    {
        return IsA(CLASSOF(K)) ? static_cast<K*>(this) : nullptr;
    }
    template <class K>
    const K* As() const
    {
        return IsA(CLASSOF(K)) ? static_cast<const K*>(this) : nullptr;
    }

protected:
    // The kind's conversion rules: assigns from a source (never a message) by the first rule
    // that matches; a source no rule takes leaves the value as it is.
    virtual void Assign(Var& source, const Handle<ControlledObject>& self, const Handle<ControlledObject>& other) = 0;
    // The same kind: the source's class is this value's class or derives from it.
    bool IsSameKind(const Var& source) const { return source.IsA(DynamicClass()); }
    // The class description (its name when it has none).
    const char* ClassText() const;
    // The start of LogDesc: the class text and a blank.
    OutputStream& LogClass(OutputStream& os) const;
};

// In the class body of a value kind: its descriptor and factory, and the operations every kind
// implements (Clone copies the value with the kind's copy constructor).
#define VEK_DECLARE_VAR(X)                                                                                     \
    VEK_DECLARE_CLASS(X)                                                                                       \
    void Serialize(Archive& ar) override;                                                                      \
    Var* Clone() const override { return new X(*this); }                                                       \
    void LogDesc(OutputStream& os) const override;                                                             \
                                                                                                               \
protected:                                                                                                     \
    void Assign(Var& source, const Handle<ControlledObject>& self, const Handle<ControlledObject>& other) override; \
                                                                                                               \
public:

// In a kind's source file: its constructors from a message, which start from the kind's default
// and read the message's parameter (EvaluateParam) or an element of it (EvaluateParamIdx).
#define VEK_DEFINE_VAR_FROM_PARAM(X)                                    \
    X::X(Handle<ControlledObject> owner, const VarMessage& msg) : X()   \
    {                                                                   \
        EvaluateParam(owner, msg);                                      \
    }
#define VEK_DEFINE_VAR_FROM_ELEMENT(X)                                             \
    X::X(Handle<ControlledObject> owner, const VarMessage& msg, int index) : X()   \
    {                                                                              \
        EvaluateParamIdx(owner, msg, index);                                       \
    }

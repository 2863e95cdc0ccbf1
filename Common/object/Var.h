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
    kFirst = 11001,
    kLast = 11024,
};
}

class Var : public BaseCommon
{
    VEK_DECLARE_ABSTRACT_CLASS(Var)

    // The value's own stored form.
    void Serialize(Archive& ar) override = 0;
    // A new heap value of the same kind and the same contents (elements and parameters cloned
    // too); the caller owns it.
    virtual Var* Clone() const = 0;
    // Assigns this value from source, converting between kinds.
    virtual void Evaluate(Handle<ControlledObject> self, Handle<ControlledObject> other, Var* source) = 0;
    // One line of text: the class description, a blank and the value.
    virtual void LogDesc(OutputStream& os) const = 0;
};

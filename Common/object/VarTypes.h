#pragma once
// The plain value kinds: numbers, flag words, variable IDs, truth values, animation references,
// poses, vectors and attribute sets. Each holds its payload by value; copying a value copies
// the payload.

#include "Common/base/Attributes.h"
#include "Common/base/Flags.h"
#include "Common/math/Pose.h"
#include "Common/math/Vector.h"
#include "Common/object/Var.h"

class VarInt : public Var
{
    VEK_DECLARE_VAR(VarInt)

    VarInt() : m_nInt(0) {}
    explicit VarInt(s32 n) : m_nInt(n) {}
    VarInt(Handle<ControlledObject> owner, const VarMessage& msg);
    VarInt(Handle<ControlledObject> owner, const VarMessage& msg, int index);

    s32 m_nInt;
};

class VarFloat : public Var
{
    VEK_DECLARE_VAR(VarFloat)

    VarFloat() : m_fFloat(0.0f) {}
    explicit VarFloat(f32 f) : m_fFloat(f) {}
    VarFloat(Handle<ControlledObject> owner, const VarMessage& msg);
    VarFloat(Handle<ControlledObject> owner, const VarMessage& msg, int index);

    f32 m_fFloat;
};

class VarFlags : public Var
{
    VEK_DECLARE_VAR(VarFlags)

    VarFlags() : m_Flags(0) {}
    explicit VarFlags(u32 w) : m_Flags(w) {}
    VarFlags(Handle<ControlledObject> owner, const VarMessage& msg);
    VarFlags(Handle<ControlledObject> owner, const VarMessage& msg, int index);

    Flags m_Flags;
};

// The ID of an object variable; -1 for none.
class VarVarID : public Var
{
    VEK_DECLARE_VAR(VarVarID)

    VarVarID() : m_nVarID(-1) {}
    explicit VarVarID(s16 id) : m_nVarID(id) {}
    VarVarID(Handle<ControlledObject> owner, const VarMessage& msg);
    VarVarID(Handle<ControlledObject> owner, const VarMessage& msg, int index);

    s16 m_nVarID;
};

// A truth value stored as a byte: 0 false, anything else true.
class VarBool : public Var
{
    VEK_DECLARE_VAR(VarBool)

    VarBool() : m_bBool(0) {}
    explicit VarBool(bool b) : m_bBool(b) {}
    VarBool(Handle<ControlledObject> owner, const VarMessage& msg);
    VarBool(Handle<ControlledObject> owner, const VarMessage& msg, int index);
    // The truth of source, evaluated for self and other (an answer read as a truth value).
    VarBool(Handle<ControlledObject> self, Handle<ControlledObject> other, Var* source);

    bool IsTrue() const { return m_bBool != 0; }

    u8 m_bBool;
};

// An animation of a skeleton, by index: skeleton 0xFFFF and animation -1 mean none.
class VarAnim : public Var
{
    VEK_DECLARE_VAR(VarAnim)

    VarAnim() : m_nSkel(0xFFFF), m_nAnim(-1) {}
    VarAnim(u16 skel, s16 anim) : m_nSkel(skel), m_nAnim(anim) {}
    VarAnim(Handle<ControlledObject> owner, const VarMessage& msg);
    VarAnim(Handle<ControlledObject> owner, const VarMessage& msg, int index);

    u16 m_nSkel;
    s16 m_nAnim;
};

class VarPose : public Var
{
    VEK_DECLARE_VAR(VarPose)

    VarPose() : m_Pose(Pose::I) {}
    explicit VarPose(const Pose& pose) : m_Pose(pose) {}
    VarPose(Handle<ControlledObject> owner, const VarMessage& msg);

    Pose m_Pose;
};

class VarVector3 : public Var
{
    VEK_DECLARE_VAR(VarVector3)

    VarVector3() : m_vValue(Vector3::Zero) {}
    explicit VarVector3(const Vector3& v) : m_vValue(v) {}
    VarVector3(Handle<ControlledObject> owner, const VarMessage& msg);
    VarVector3(Handle<ControlledObject> owner, const VarMessage& msg, int index);

    Vector3 m_vValue;
};

class VarVector2 : public Var
{
    VEK_DECLARE_VAR(VarVector2)

    VarVector2() : m_vValue(Vector2::Zero) {}
    explicit VarVector2(const Vector2& v) : m_vValue(v) {}

    Vector2 m_vValue;
};

// An attribute set together with the skeleton (0xFFFF none) whose attributes it names.
class VarAttribute : public Var
{
    VEK_DECLARE_VAR(VarAttribute)

    VarAttribute() : m_nSkel(0xFFFF) {}
    VarAttribute(Handle<ControlledObject> owner, const VarMessage& msg);

    Attributes m_Attribs;
    u16 m_nSkel;
};

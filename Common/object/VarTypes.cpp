/*
 * Implements serialization, log text and cross-kind assignment for the plain value kinds. Each
 * Assign first tries CopySameKind, which copies the whole value when the source is of this kind or
 * one derived from it. It then converts from the few other kinds it accepts, and for any other
 * source the value is left as it was. Serialize uses the same call sequence for loading and
 * saving, so the field order in each one is the archive layout.
 */
#include "Common/object/VarTypes.h"

#include <cmath>
#include <initializer_list>

#include "Common/base/Archive.h"
#include "Common/base/LogStream.h"
#include "Common/object/ControlledObject.h"
#include "Common/object/VarObject.h"

VEK_DEFINE_CLASS(VarInt, Var, VarClassID::kInt, "Var Int")
VEK_DEFINE_CLASS(VarFloat, Var, VarClassID::kFloat, "Var Float")
VEK_DEFINE_CLASS(VarFlags, Var, VarClassID::kFlags, "Var Flags")
VEK_DEFINE_CLASS(VarVarID, Var, VarClassID::kVarID, "Var ID")
VEK_DEFINE_CLASS(VarBool, Var, VarClassID::kBool, "Var Bool")
VEK_DEFINE_CLASS(VarAnim, Var, VarClassID::kAnim, "Var Anim")
VEK_DEFINE_CLASS(VarPose, Var, VarClassID::kPose, "Var Pose")
VEK_DEFINE_CLASS(VarVector3, Var, VarClassID::kVector3, "Var Vector3")
VEK_DEFINE_CLASS(VarAttribute, Var, VarClassID::kAttribute, "Var Attribute")
VEK_DEFINE_CLASS(VarVector2, Var, VarClassID::kVector2, "Var Vector2")

VEK_DEFINE_VAR_FROM_PARAM(VarInt)
VEK_DEFINE_VAR_FROM_ELEMENT(VarInt)
VEK_DEFINE_VAR_FROM_PARAM(VarFloat)
VEK_DEFINE_VAR_FROM_ELEMENT(VarFloat)
VEK_DEFINE_VAR_FROM_PARAM(VarFlags)
VEK_DEFINE_VAR_FROM_ELEMENT(VarFlags)
VEK_DEFINE_VAR_FROM_PARAM(VarVarID)
VEK_DEFINE_VAR_FROM_ELEMENT(VarVarID)
VEK_DEFINE_VAR_FROM_PARAM(VarBool)
VEK_DEFINE_VAR_FROM_ELEMENT(VarBool)
VEK_DEFINE_VAR_FROM_PARAM(VarAnim)
VEK_DEFINE_VAR_FROM_ELEMENT(VarAnim)
VEK_DEFINE_VAR_FROM_PARAM(VarPose)
VEK_DEFINE_VAR_FROM_PARAM(VarVector3)
VEK_DEFINE_VAR_FROM_ELEMENT(VarVector3)
VEK_DEFINE_VAR_FROM_PARAM(VarAttribute)

namespace
{
void SerializeFloats(Archive& ar, std::initializer_list<f32*> floats)
{
    // Each float goes through the archive in list order, so the braced order in the callers fixes
    // the layout.
    for (f32* f : floats)
        ar.Serialize(*f);
}

// A float truncated toward zero; out of range saturates, NaN gives the lowest integer.
s32 TruncateToInt(f32 f)
{
    // 2147483648.0f is exactly 2^31; -2^31 itself is in range and falls through to the cast.
    if (std::isnan(f) || f < -2147483648.0f)
        return s32(0x80000000);
    // No float lies between 2^31 - 1 and 2^31, so values at or above 2^31 are the only ones out of
    // range at the top; e.g. 3e9 gives 0x7FFFFFFF, while 3.9 and -3.9 reach the cast and give 3
    // and -3.
    if (f >= 2147483648.0f)
        return 0x7FFFFFFF;
    return s32(f);
}

// Copies a value of the same kind (or of a kind derived from it) into v.
template <class K>
bool CopySameKind(K& v, const Var& source)
{
    // The test uses v's dynamic class, so a source of a derived kind passes and is copied as K,
    // dropping its extra fields.
    if (!source.IsA(v.DynamicClass()))
        return false;
    v = static_cast<const K&>(source);
    return true;
}
}

void VarInt::Serialize(Archive& ar)
{
    ar.Serialize(m_nInt);
}

void VarInt::LogDesc(OutputStream& os) const
{
    LogClass(os) << int(m_nInt);
}

void VarInt::Assign(Var& source, const Handle<ControlledObject>&, const Handle<ControlledObject>&)
{
    if (CopySameKind(*this, source))
        return;
    // A float becomes its truncation, e.g. 2.7 gives 2; a bool gives 1 or 0.
    if (const VarFloat* f = source.As<VarFloat>())
        m_nInt = TruncateToInt(f->m_fFloat);
    else if (const VarBool* b = source.As<VarBool>())
        m_nInt = b->IsTrue() ? 1 : 0;
}

void VarFloat::Serialize(Archive& ar)
{
    ar.Serialize(m_fFloat);
}

void VarFloat::LogDesc(OutputStream& os) const
{
    LogClass(os) << m_fFloat;
}

void VarFloat::Assign(Var& source, const Handle<ControlledObject>&, const Handle<ControlledObject>&)
{
    if (CopySameKind(*this, source))
        return;
    // The int converts to the nearest float, so magnitudes above 2^24 may round, e.g. 16777217
    // gives 16777216.
    if (const VarInt* n = source.As<VarInt>())
        m_fFloat = f32(n->m_nInt);
    else if (const VarBool* b = source.As<VarBool>())
        m_fFloat = b->IsTrue() ? 1.0f : 0.0f;
}

void VarFlags::Serialize(Archive& ar)
{
    m_Flags.Serialize(ar);
}

void VarFlags::LogDesc(OutputStream& os) const
{
    LogClass(os) << static_cast<unsigned int>(m_Flags.m_dwFlags);
}

void VarFlags::Assign(Var& source, const Handle<ControlledObject>&, const Handle<ControlledObject>&)
{
    if (CopySameKind(*this, source))
        return;
    // Only an attribute set converts: its whole set becomes the flag word.
    if (const VarAttribute* a = source.As<VarAttribute>())
        m_Flags.m_dwFlags = a->m_Attribs.GetDWord();
}

void VarVarID::Serialize(Archive& ar)
{
    ar.Serialize(m_nVarID);
}

void VarVarID::LogDesc(OutputStream& os) const
{
    LogClass(os) << short(m_nVarID);
}

void VarVarID::Assign(Var& source, const Handle<ControlledObject>&, const Handle<ControlledObject>&)
{
    // Only another ID copies; any other source leaves the ID as it was.
    CopySameKind(*this, source);
}

VarBool::VarBool(Handle<ControlledObject> self, Handle<ControlledObject> other, Var* source) : VarBool()
{
    // The delegated default constructor starts the value false before Evaluate runs.
    Evaluate(self, other, source);
}

void VarBool::Serialize(Archive& ar)
{
    ar.Serialize(m_bBool);
}

void VarBool::LogDesc(OutputStream& os) const
{
    LogClass(os) << (IsTrue() ? "true" : "false");
}

void VarBool::Assign(Var& source, const Handle<ControlledObject>&, const Handle<ControlledObject>&)
{
    if (CopySameKind(*this, source))
        return;
    // Each accepted kind maps to whether it is non-zero or names something: an int or flag word
    // that is non-zero, a float not equal to 0.0, a valid handle, or a GUID that is not null;
    // other kinds leave the value as it was.
    if (const VarInt* n = source.As<VarInt>())
        m_bBool = n->m_nInt != 0;
    else if (const VarFloat* f = source.As<VarFloat>())
        m_bBool = f->m_fFloat != 0.0f; // a NaN is true
    else if (const VarHandle* h = source.As<VarHandle>())
        m_bBool = h->m_hBT.IsValid();
    else if (const VarGUID* g = source.As<VarGUID>())
        m_bBool = !g->m_GUID.IsNull();
    else if (const VarFlags* w = source.As<VarFlags>())
        m_bBool = w->m_Flags.m_dwFlags != 0;
}

void VarAnim::Serialize(Archive& ar)
{
    // Skeleton before animation: this is the archive order.
    ar.Serialize(m_nSkel);
    ar.Serialize(m_nAnim);
}

void VarAnim::LogDesc(OutputStream& os) const
{
    LogClass(os) << static_cast<unsigned short>(m_nSkel) << ' ' << short(m_nAnim);
}

void VarAnim::Assign(Var& source, const Handle<ControlledObject>&, const Handle<ControlledObject>&)
{
    CopySameKind(*this, source);
}

void VarPose::Serialize(Archive& ar)
{
    Vector3& p = m_Pose.Pos;
    Quat& q = m_Pose.Qrot;
    // Position then rotation, with the quaternion's w last.
    SerializeFloats(ar, {&p.x, &p.y, &p.z, &q.x, &q.y, &q.z, &q.w});
}

void VarPose::LogDesc(OutputStream& os) const
{
    LogClass(os) << m_Pose;
}

void VarPose::Assign(Var& source, const Handle<ControlledObject>&, const Handle<ControlledObject>&)
{
    CopySameKind(*this, source);
}

void VarVector3::Serialize(Archive& ar)
{
    SerializeFloats(ar, {&m_vValue.x, &m_vValue.y, &m_vValue.z});
}

void VarVector3::LogDesc(OutputStream& os) const
{
    LogClass(os) << m_vValue;
}

void VarVector3::Assign(Var& source, const Handle<ControlledObject>&, const Handle<ControlledObject>&)
{
    CopySameKind(*this, source);
}

void VarVector2::Serialize(Archive& ar)
{
    SerializeFloats(ar, {&m_vValue.x, &m_vValue.y});
}

void VarVector2::LogDesc(OutputStream& os) const
{
    LogClass(os) << m_vValue;
}

void VarVector2::Assign(Var& source, const Handle<ControlledObject>&, const Handle<ControlledObject>&)
{
    CopySameKind(*this, source);
}

void VarAttribute::Serialize(Archive& ar)
{
    // The skeleton index goes before the attribute set.
    ar.Serialize(m_nSkel);
    m_Attribs.Serialize(ar);
}

void VarAttribute::LogDesc(OutputStream& os) const
{
    LogClass(os) << static_cast<unsigned short>(m_nSkel);
}

void VarAttribute::Assign(Var& source, const Handle<ControlledObject>&, const Handle<ControlledObject>&)
{
    CopySameKind(*this, source);
}

#include "Common/object/VarObject.h"

#include "Common/core/Archive.h"
#include "Common/core/LogStream.h"

VEK_DEFINE_CLASS(VarHandle, Var, VarClassID::kHandle, "Var Handle")
VEK_DEFINE_CLASS(VarGUID, Var, VarClassID::kGUID, "Var GUID")

void VarHandle::Serialize(Archive& ar)
{
    // A read handle is bound when the chunk ends, into an empty slot.
    if (ar.IsLoading())
        m_hBT = Handle<BaseTarget>();
    m_hBT.Serialize(ar);
}

void VarHandle::LogDesc(OutputStream& os) const
{
    LogClass(os) << (m_hBT.IsValid() ? "true" : "false");
}

void VarHandle::Assign(Var& source, const Handle<ControlledObject>& self, const Handle<ControlledObject>& other)
{
    if (IsSameKind(source))
        m_hBT = static_cast<const VarHandle&>(source).m_hBT;
}

void VarGUID::Serialize(Archive& ar)
{
    m_GUID.Serialize(ar);
}

void VarGUID::LogDesc(OutputStream& os) const
{
    LogClass(os) << m_GUID;
}

void VarGUID::Assign(Var& source, const Handle<ControlledObject>&, const Handle<ControlledObject>&)
{
    if (IsSameKind(source))
    {
        const VarGUID& g = static_cast<const VarGUID&>(source);
        m_GUID = g.m_GUID;
        m_hBT = g.m_hBT;
    }
    else if (const VarHandle* h = source.As<VarHandle>())
    {
        m_hBT = h->m_hBT;
        m_GUID = m_hBT.IsValid() ? m_hBT->m_GUID : VEK_GUID::Null;
    }
}

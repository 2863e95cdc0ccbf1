#include "Common/resource/VarResource.h"

#include "Common/base/Archive.h"
#include "Common/base/LogStream.h"
#include "Common/object/ControlledObject.h"

VEK_DEFINE_CLASS(VarResource, Var, VarClassID::kResource, "Var Resource")
VEK_DEFINE_VAR_FROM_PARAM(VarResource)
VEK_DEFINE_VAR_FROM_ELEMENT(VarResource)

// u32 class ID of the resource (0 for none, nothing follows), then the handle in the tree of that
// class. A stored 0 leaves the value as it was.
void VarResource::Serialize(Archive& ar)
{
    u32 id = m_hResource.IsValid() ? m_hResource->DynamicClass()->m_dwID : 0;
    ar.Serialize(id);
    if (id != 0)
        m_hResource.SerializeInClassTree(ar, id);
}

void VarResource::LogDesc(OutputStream& os) const
{
    LogClass(os);
    if (m_hResource.IsValid())
        os << m_hResource->m_pszName;
}

void VarResource::Assign(Var& source, const Handle<ControlledObject>&, const Handle<ControlledObject>&)
{
    if (IsSameKind(source))
        m_hResource = static_cast<const VarResource&>(source).m_hResource;
}

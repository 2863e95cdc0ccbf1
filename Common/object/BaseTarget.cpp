/*
 * Registers each target under its class ID and GUID when it is archived, and names it by class
 * name and GUID.
 */
#include "Common/object/BaseTarget.h"

#include "Common/base/Archive.h"
#include "Common/base/Guid.h"

VEK_DEFINE_ABSTRACT_CLASS(BaseTarget, BaseCommon, "Base Target")

void BaseTarget::Serialize(Archive& ar)
{
    ar.RegisterHandled(DynamicClass()->m_dwID, m_GUID, this);
}

std::string BaseTarget::IdentityText() const
{
    return std::string(DynamicClass()->m_pszName) + " " + GuidText(m_GUID);
}

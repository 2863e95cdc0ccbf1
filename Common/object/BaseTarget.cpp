#include "Common/object/BaseTarget.h"

#include "Common/base/Archive.h"

VEK_DEFINE_ABSTRACT_CLASS(BaseTarget, BaseCommon, "Base Target")

void BaseTarget::Serialize(Archive& ar)
{
    ar.RegisterHandled(DynamicClass()->m_dwID, m_GUID, this);
}

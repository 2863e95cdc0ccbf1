#pragma once
// The resource-handle kind of the script variables (type 12): a counted reference to a resource,
// stored as its class ID and name (before version 107 as a sample's name alone).

#include "Common/object/ScriptVariable.h"
#include "Common/resource/Resource.h"

class VarResourceHandle : public VarGeneral
{
    VEK_DECLARE_CLASS(VarResourceHandle)

    // From version 107: u32 resource class ID, then the name in that class's tree; a null handle
    // is stored as a sample without a name.
    void Serialize(Archive& ar) override;

    ResourceHandle m_hResource;
};

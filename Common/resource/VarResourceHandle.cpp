/*
 * Reads and writes a script variable's resource handle: before version 107 as a name in the sample
 * tree, later prefixed by a class ID so the name resolves in that class's tree.
 */
#include "Common/resource/VarResourceHandle.h"

#include "Common/base/Archive.h"
#include "Common/resource/ResourceSystem.h"

VEK_DEFINE_CLASS(VarResourceHandle, VarGeneral, SCRIPT_VAR_RESOURCE_HANDLE, "VarResourceHandle")

namespace
{
// The class older data holds: samples.
constexpr u32 kOldResourceClass = 8001;
}

void VarResourceHandle::Serialize(Archive& ar)
{
    if (ar.Version() < 107)
    {
        m_hResource.Serialize(ar, G_ResourceDirectory.GetResourceTree(kOldResourceClass));
        return;
    }
    // A null handle writes the sample class, so reading it back looks in the sample tree.
    u32 dwClassID = m_hResource.IsValid() ? m_hResource->DynamicClass()->m_dwID : kOldResourceClass;
    ar.Serialize(dwClassID);
    m_hResource.SerializeInClassTree(ar, dwClassID);
}

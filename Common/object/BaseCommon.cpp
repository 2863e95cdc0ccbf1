/*
 * Fills in the root class record by hand with no parent and registers BaseDataChunk under it. It
 * also provides the empty base serialisation, the one-line dump and the creation guard that
 * factory-built families share.
 */
#include "Common/object/BaseCommon.h"

#include "Common/base/Diagnostics.h"
#include "Common/base/LogStream.h"

const Class BaseCommon::StaticClass = {0, "BaseCommon", nullptr, sizeof(BaseCommon), nullptr, nullptr, nullptr, nullptr};
VEK_DEFINE_ABSTRACT_CLASS(BaseDataChunk, BaseCommon, "Base Data Chunk")

void BaseCommon::Serialize(Archive&)
{
}

void BaseCommon::Dump(OutputStream& os)
{
    os << "Class: " << DynamicClass()->m_pszName << endl;
}

void CheckCreationGuard(bool& creatable, const char* message)
{
    if (!creatable)
        ErrorDialog(message, __FILE__, __LINE__);
    // Closing the guard after every check means one opening by the factory admits exactly one
    // construction.
    creatable = false;
}

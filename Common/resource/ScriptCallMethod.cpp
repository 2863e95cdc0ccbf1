/*
 * Loads a script method resource: reading frees the old declarations and reads the function record
 * only inside an opened METD chunk; discarding frees them before unloading.
 */
#include "Common/resource/ScriptCallMethod.h"

#include "Common/base/Archive.h"
#include "Common/base/ArchiveVersions.h"

VEK_DEFINE_CLASS(ScriptCallMethod, Resource, ScriptCallMethod::kClassID, "ScriptCallMethod")

void ScriptCallMethod::PreInit()
{
}

void ScriptCallMethod::Serialize(Archive& ar)
{
    if (ar.IsLoading())
        Destroy();
    ArchiveChunk chunk(ar, ArchiveMagic("METD"), ScriptMethodResourceVersions);
    if (chunk.IsOpen())
        BaseSubFunction::Serialize(ar);
}

void ScriptCallMethod::Discard()
{
    Destroy();
    Resource::Discard();
}

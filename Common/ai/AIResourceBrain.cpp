/*
 * Loads and unloads a brain resource. Serialize clears the record list when loading, reads the
 * records inside one versioned chunk, checks each integrator's numbers, and only after a read that
 * has not failed charges the records' size to the class's memory count and logs inert integrators.
 * Destroy takes back exactly what was charged, so the destructor, Discard and a failed load leave
 * the count as they found it. The static Lock, Refused and AcceptName answer questions about a
 * handle and hold no brain themselves.
 */
#include "Common/ai/AIResourceBrain.h"

#include <string>

#include "Common/base/Archive.h"
#include "Common/base/ArchiveVersions.h"
#include "Common/base/DataPaths.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/GeneralLog.h"
#include "Common/resource/ResourceSystem.h"

VEK_DEFINE_CLASS(AIResourceBrain, Resource, AIResourceBrain::kClassID, "AIBrain")

ResourceTree* AIResourceBrain::sm_pResourceTree = nullptr;

namespace
{
constexpr u32 kMagic = ArchiveMagic("BRN");
// The shortest record: no inputs, a message of the shortest form, the priority, three floats, the
// flag and the two spare words.
constexpr u32 kMinRecordBytes = 4 + (4 + 2 + 4 + 4 + 4 + 4) + 4 + 3 * 4 + 1 + 2 * 2;
}

AIResourceBrain::AIResourceBrain() : m_dwCharged(0)
{
}

AIResourceBrain::~AIResourceBrain()
{
    Destroy();
}

void AIResourceBrain::SetResourceTree(ResourceTree* tree)
{
    sm_pResourceTree = tree;
}

ResourceTree* AIResourceBrain::GetResourceTree() const
{
    return sm_pResourceTree;
}

void AIResourceBrain::Serialize(Archive& ar)
{
    // Destroy comes first so records from an earlier load are freed and their charge returned;
    // m_dwCharged must be zero before the sum below adds to it.
    if (ar.IsLoading())
        Destroy();
    {
        // The braces end the chunk object's lifetime before the number checks and the charging
        // run.
        ArchiveChunk chunk(ar, kMagic, AIResourceBrainVersions);
        // A refused chunk was skipped: nothing after it belongs to the brain.
        if (!AcceptChunk(chunk.IsOpen()))
        {
            ErrorDialog("AIResourceBrain::Serialize: not a brain chunk of a known version; the brain stays empty", __FILE__,
                        __LINE__);
            return;
        }
        // Each record is read by its own Serialize; kMinRecordBytes is passed along as the
        // smallest size one record can occupy.
        m_aIntegratorDefaults.SerializeEach(ar, kMinRecordBytes,
                                            [&ar](AILIntegratorDefaults& defaults) { defaults.Serialize(ar); });
    }
    // CheckNumbers runs only on a read that has not already failed, and it may fail the archive
    // itself, which the next test catches.
    if (ar.IsLoading() && !ar.IsFailed())
        CheckNumbers(ar);
    if (ar.IsLoading() && ar.IsFailed())
    {
        Destroy(); // nothing of a misread brain stays
        return;
    }
    if (ar.IsLoading())
    {
        // The charge is the sum of the records' GetSize values, kept in m_dwCharged so Destroy
        // subtracts exactly the amount added to Stats().
        for (int i = 0; i < m_aIntegratorDefaults.Count(); ++i)
            m_dwCharged += m_aIntegratorDefaults[i].GetSize();
        Stats().m_dwMemoryUsed += m_dwCharged;
        LogInertIntegrators();
    }
}

void AIResourceBrain::CheckNumbers(Archive& ar) const
{
    for (int i = 0; i < m_aIntegratorDefaults.Count(); ++i)
        if (const char* why = m_aIntegratorDefaults[i].NumbersFault())
        {
            // Only the first faulty integrator is named: a bad record 3 gives "its integrator 3 "
            // followed by its reason.
            ar.FailWith("its integrator " + std::to_string(i) + ' ' + why);
            return;
        }
}

void AIResourceBrain::LogInertIntegrators() const
{
    for (int i = 0; i < m_aIntegratorDefaults.Count(); ++i)
        if (const char* why = m_aIntegratorDefaults[i].Inert())
            Common::M_Log << "Brain '" << (m_pszName ? m_pszName : "") << "': integrator " << i << ' ' << why
                          << endl;
}

void AIResourceBrain::Destroy()
{
    // A second Destroy finds m_dwCharged at zero and leaves the count untouched.
    if (m_dwCharged)
        Stats().m_dwMemoryUsed -= m_dwCharged;
    m_dwCharged = 0;
    m_aIntegratorDefaults.Free();
}

void AIResourceBrain::Discard()
{
    Destroy();
    Resource::Discard();
}

const AIResourceBrain* AIResourceBrain::Lock(const ResourceHandle& hBrain)
{
    // An invalid handle is never dereferenced; a locked resource of another class gives null, not
    // a wrong cast.
    Resource* pLocked = hBrain.IsValid() ? hBrain->Lock() : nullptr;
    return pLocked && pLocked->IsA(CLASSOF(AIResourceBrain)) ? static_cast<const AIResourceBrain*>(pLocked) : nullptr;
}

bool AIResourceBrain::Refused(const ResourceHandle& hBrain)
{
    // Lock may load the resource; a valid handle that yields no brain counts as refused only when
    // its LoadFailed flag is set.
    return hBrain.IsValid() && !Lock(hBrain) && hBrain->m_Flags.TestFlag(LoadFailed);
}

bool AIResourceBrain::AcceptName(const ResourceHandle& hBrain)
{
    // A null handle passes; a non-null handle without a name is refused, since StaysInFolder is
    // never asked.
    if (hBrain.IsNull() || (hBrain->m_pszName && StaysInFolder(hBrain->m_pszName)))
        return true;
    Common::M_Log << "Brain '" << (hBrain->m_pszName ? hBrain->m_pszName : "") << "' refused: its name leaves the brain folder"
                  << endl;
    WarningDialog("A brain name leaves the brain folder", __FILE__, __LINE__);
    return false;
}

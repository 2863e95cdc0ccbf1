/*
 * Reads and writes particle-system parameters. Serialize wraps the body in a "PART" chunk, and
 * SerializeSkip reads the same body bare in the archive's version. Both go through SerializeBody,
 * which handles the one-stage layout below version 17, then the pool size, the stages
 * (SerializeStages), and the system values from version 65. Loading frees the old stages first,
 * and a failed load frees them again and fails the archive. After a good load through Serialize,
 * the stages' memory is added to Stats and stays counted in m_dwCharged until FreeStages takes it
 * off again.
 */
#include "Common/particles/ParticleSystemParms.h"

#include <cmath>
#include <new>
#include <string>

#include "Common/base/Archive.h"
#include "Common/base/ArchiveVersions.h"
#include "Common/base/Diagnostics.h"
#include "Common/math/MathFunctions.h"
#include "Common/resource/ResourceSystem.h"

VEK_DEFINE_CLASS(ParticleSystemParms, Resource, ParticleSystemParms::kClassID, "ParticleSystem")

ResourceTree* ParticleSystemParms::sm_pResourceTree = nullptr;

namespace
{
constexpr u32 kMagic = ArchiveMagic("PART");
constexpr u16 kVersionSystem = 17;       // the pool, the stage count and several stages
constexpr u16 kVersionSystemValues = 65; // gravity, ramp-up, fade-out and pre-run
// The fewest bytes a stage record takes: the flag word, burst counts, ten floats... far more in
// practice, but enough to bound a count against the bytes left.
constexpr u32 kMinStageBytes = 4 + 4 + 4 * 20;
}

ParticleSystemParms::ParticleSystemParms() : m_paStages(nullptr), m_nStages(0), m_nMaxParticles(0)
{
    // m_dwCharged starts at 0 from its member initializer, so a first FreeStages takes nothing off
    // the memory count.
    DefaultSystemValues();
}

ParticleSystemParms::~ParticleSystemParms()
{
    FreeStages();
}

void ParticleSystemParms::SetResourceTree(ResourceTree* tree)
{
    sm_pResourceTree = tree;
}

ResourceTree* ParticleSystemParms::GetResourceTree() const
{
    return sm_pResourceTree;
}

void ParticleSystemParms::DefaultSystemValues()
{
    m_nPreRunLifetimes = 0;
    m_nPreRunRate = 1;
    m_fRampUpTime = 0.0f;
    m_fFadeOutTime = 0.0f;
    m_vGravityDir = Vector3(0.0f, 0.0f, -1.0f);
    m_fGravity = kGravity;
}

void ParticleSystemParms::FreeStages()
{
    delete[] m_paStages;
    m_paStages = nullptr;
    m_nStages = 0;
    // Takes off exactly what Serialize added, and the reset to 0 makes a second call harmless, so
    // repeated loads and discards keep the count balanced.
    if (m_dwCharged)
        Stats().m_dwMemoryUsed -= m_dwCharged;
    m_dwCharged = 0;
}

void ParticleSystemParms::Discard()
{
    FreeStages();
    Resource::Discard();
}

bool ParticleSystemParms::ResizeStages(int n)
{
    if (n == m_nStages)
        return true;
    // The new array is built before the old one goes, so a failed allocation leaves the old stages
    // and count untouched; n of 0 leaves a null array.
    ParticleStageParms* stages = n > 0 ? new (std::nothrow) ParticleStageParms[n] : nullptr;
    if (n > 0 && !stages)
        return false;
    for (int i = 0; i < n && i < m_nStages; ++i)
        stages[i] = m_paStages[i];
    delete[] m_paStages;
    m_paStages = stages;
    m_nStages = u16(n);
    return true;
}

f32 ParticleSystemParms::LongestLife() const
{
    f32 longest = 0.0f;
    // Starts at 0, so no stages or only negative lifetimes give 0.
    for (int i = 0; i < m_nStages; ++i)
        if (m_paStages[i].m_fLifeMax > longest)
            longest = m_paStages[i].m_fLifeMax;
    return longest;
}

void ParticleSystemParms::Serialize(Archive& ar)
{
    // Without this, the previous stages and their memory charge would survive into the new read.
    if (ar.IsLoading())
        FreeStages();
    ArchiveChunk chunk(ar, kMagic, SceneVersions);
    // A refused or foreign chunk has been skipped: what follows is not these parameters.
    if (!AcceptChunk(chunk.IsOpen()))
        return;
    // Writing always uses the first entry of the version list, the newest layout; reading uses the
    // chunk's own version.
    const bool bRead = SerializeBody(ar, ar.IsWriting() ? SceneVersions[0] : chunk.Version(), false);
    chunk.End();
    if (ar.IsWriting())
        return;
    // Only this path checks that the values are usable; SerializeSkip drops its parameters, so it
    // never checks them.
    if (!bRead || ar.IsFailed() || !ReadValuesUsable(ar))
    {
        // Nothing of a misread file stays.
        FreeStages();
        m_Flags.SetFlags(LoadError);
        ar.Fail();
        return;
    }
    // The charge is made only after every check has passed, so a refused file never counts memory.
    m_dwCharged = u32(sizeof(ParticleStageParms)) * m_nStages;
    for (int i = 0; i < m_nStages; ++i)
        m_dwCharged += m_paStages[i].ExtraBytes();
    Stats().m_dwMemoryUsed += m_dwCharged;
}

bool ParticleSystemParms::SerializeSkip(Archive& ar)
{
    if (ar.IsLoading())
        FreeStages();
    // There is no chunk here, and no memory is charged for what is read.
    const bool bRead = SerializeBody(ar, ar.IsWriting() ? SceneVersions[0] : ar.Version(), true);
    if (!bRead && ar.IsLoading())
    {
        FreeStages();
        ar.Fail();
    }
    return bRead;
}

bool ParticleSystemParms::SerializeBody(Archive& ar, u16 wVersion, bool bSkip)
{
    if (wVersion < kVersionSystem)
    {
        // One stage; the pool size is not stored and keeps its value.
        if (ar.IsLoading() && !ResizeStages(1))
            return false;
        const bool bRead = m_paStages[0].Serialize(ar, wVersion);
        DefaultSystemValues();
        return bRead && (bSkip || ReadValuesFinite(ar));
    }
    ar.Serialize(m_nMaxParticles);
    // An oversized pool is cut and reported, but the load goes on.
    if (ar.IsLoading() && m_nMaxParticles > kMaxParticles)
    {
        ErrorDialog("Particle pool larger than 32767: cut to 32767", __FILE__, __LINE__);
        m_nMaxParticles = kMaxParticles;
    }
    if (!SerializeStages(ar, wVersion))
        return false;
    if (wVersion >= kVersionSystemValues)
    {
        m_vGravityDir.Serialize(ar);
        ar.Serialize(m_fGravity);
        ar.Serialize(m_fRampUpTime);
        ar.Serialize(m_fFadeOutTime);
        ar.Serialize(m_nPreRunLifetimes);
        ar.Serialize(m_nPreRunRate);
    }
    else
        DefaultSystemValues();
    // Dropped parameters take the defaults even when a version 65 file stored values.
    if (bSkip && ar.IsLoading())
        DefaultSystemValues();
    // Parameters read only to be dropped are not used: their values refuse nothing.
    return !ar.IsFailed() && (bSkip || ReadValuesFinite(ar));
}

bool ParticleSystemParms::ReadValuesFinite(Archive& ar) const
{
    if (ar.IsWriting() || ValuesFinite())
        return true;
    ErrorDialog("Bad value (not finite) in ParticleSystemParms::Serialize()", __FILE__, __LINE__);
    ar.Fail("a particle value in it is not finite");
    return false;
}

bool ParticleSystemParms::ReadValuesUsable(Archive& ar) const
{
    bool bGravity = false;
    for (int i = 0; i < m_nStages; ++i)
    {
        // The first stage that fails names the whole refusal, e.g. "stage 2's " followed by that
        // stage's reason.
        if (const std::string why = m_paStages[i].UnusableValue(); !why.empty())
        {
            ar.FailWith("stage " + std::to_string(i) + "'s " + why);
            return false;
        }
        // The gravity reach test runs only when at least one stage falls.
        bGravity = bGravity || m_paStages[i].m_MotionFlags.TestFlags(ParticleStageParms::MF_GRAVITY);
    }
    // The gravity of stages that fall is an acceleration, held to the reach of the stages' own.
    if (bGravity && !(InReach(m_vGravityDir) && InReach(m_fGravity)))
    {
        ar.FailWith("its gravity is too far out");
        return false;
    }
    return true;
}

bool ParticleSystemParms::ValuesFinite() const
{
    const auto finite = [](f32 f) { return std::isfinite(f); };
    // Short-circuits: once one value is not finite, the remaining stage checks are skipped.
    bool bFinite = finite(m_fRampUpTime) && finite(m_fFadeOutTime) && finite(m_fGravity) && finite(m_vGravityDir.x) &&
                   finite(m_vGravityDir.y) && finite(m_vGravityDir.z);
    for (int i = 0; i < m_nStages; ++i)
        bFinite = bFinite && m_paStages[i].ValuesFinite();
    return bFinite;
}

bool ParticleSystemParms::SerializeStages(Archive& ar, u16 wVersion)
{
    // When writing, the current count is stored; when loading, the stored count replaces it.
    u16 n = m_nStages;
    ar.Serialize(n);
    if (ar.IsLoading())
    {
        // A particle addresses its stage and each stage its seeding targets with 3 bits.
        if (n > kMaxStages)
        {
            ErrorDialog("Particle system with more than 8 stages", __FILE__, __LINE__);
            return false;
        }
        // Bounds the count against the bytes left before anything is allocated: 8 stages need at
        // least 8 × 88 = 704 bytes.
        if (!ar.CheckCount(n, kMinStageBytes) || !ResizeStages(n))
            return false;
    }
    // Stops at the first record that fails, leaving the stages already read for the caller's
    // FreeStages.
    for (int i = 0; i < m_nStages; ++i)
        if (!m_paStages[i].Serialize(ar, wVersion))
            return false;
    return true;
}

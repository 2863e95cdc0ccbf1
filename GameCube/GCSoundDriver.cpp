/*
 * Plays no audio. Sounds are never created, audibility is always 0, and every sound's bounds are
 * the empty box. GCSample only validates data when reading: it checks the WAV header against the
 * bytes it is given, then logs and fails the archive when the header is rejected. All samples
 * share one static resource tree, set through SetResourceTree.
 */
#include "GameCube/GCSoundDriver.h"

#include "Common/base/Archive.h"
#include "Common/base/GeneralLog.h"
#include "Common/effects/WaveHeader.h"

VEK_DEFINE_CLASS(GCSample, Sample, 8001, "Sample")

ResourceTree* GCSample::sm_pResourceTree = nullptr;

void GCSample::Serialize(Archive& ar)
{
    // Writing stores nothing, so a written sample adds no bytes to the archive.
    if (ar.IsWriting())
        return;
    // A pack's stream runs on past the sample; its directory knows the sample's size.
    const u32 left = ar.BytesLeft();
    // A resolved 4000-byte sample with 10000 bytes left is checked over 4000 bytes. An unresolved
    // sample, or one whose size is not below the bytes left, is checked over all that remain.
    const u32 size = m_Flags.TestFlag(Resolved) && m_dwSize < left ? m_dwSize : left;
    WaveHeader header;
    if (const char* why = header.Read(ar, size))
    {
        Common::M_Log << "Sound sample " << (m_pszName ? m_pszName : "") << " could not be used: " << why << endl;
        ar.Fail(why);
    }
}

void GCSample::SetResourceTree(ResourceTree* tree)
{
    sm_pResourceTree = tree;
}

ResourceTree* GCSample::GetResourceTree() const
{
    return sm_pResourceTree;
}

void GCSoundDriver::Initialise()
{
}

void GCSoundDriver::BeginFrame()
{
}

void GCSoundDriver::EndFrame()
{
}

void GCSoundDriver::SetWorldUnit(float)
{
}

void GCSoundDriver::SetDopplerEffect(float)
{
}

void GCSoundDriver::SetRollOff(float)
{
}

void GCSoundDriver::PlaceMicrophone(const Pose&, const Vector3&)
{
}

Sample* GCSoundDriver::CreateSample()
{
    // Made through the class registry, so the sample is a GCSample of class ID 8001.
    return GCSample::CreateObject();
}

DriverSound* GCSoundDriver::CreateSound(SceneSound*)
{
    return nullptr;
}

float GCSoundDriver::CalcAudibilityValue(SceneSound*)
{
    return 0.0f;
}

void GCSoundDriver::CalcAudibilityBounds(SceneSound*, AxisAlignedBoundingBox& box)
{
    // An empty box places the sound nowhere, to match its zero audibility.
    box = EmptyBox();
}

SoundDriver* CreateGCSoundDriver()
{
    return new GCSoundDriver;
}

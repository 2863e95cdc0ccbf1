#include "GameCube/GCSoundDriver.h"

VEK_DEFINE_CLASS(GCSample, Sample, 8001, "Sample")

ResourceTree* GCSample::sm_pResourceTree = nullptr;

void GCSample::Serialize(Archive&)
{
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
    box = EmptyBox();
}

SoundDriver* CreateGCSoundDriver()
{
    return new GCSoundDriver;
}

#include "GameCube/GCSoundDriver.h"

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

DriverSound* GCSoundDriver::CreateSound(SceneSound*)
{
    return nullptr;
}

float GCSoundDriver::CalcAudibilityValue(SceneSound*)
{
    return 0.0f;
}

void GCSoundDriver::CalcAudibilityBounds(SceneSound*, AxisAlignedBoundingBox&)
{
}

SoundDriver* CreateGCSoundDriver()
{
    return new GCSoundDriver;
}

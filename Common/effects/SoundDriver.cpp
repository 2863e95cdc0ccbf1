/*
 * Defines the global driver pointer, null until one is set, and the bases' defaults.
 */
#include "Common/effects/SoundDriver.h"

SoundDriver* GpSoundDriver = nullptr;

DriverSound::~DriverSound() = default;

SoundDriver::~SoundDriver() = default;

void SoundDriver::ReportStats(char* text)
{
    if (text)
        text[0] = 0;
}

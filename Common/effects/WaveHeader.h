#pragma once
// WaveHeader: the header of a sound sample's WAV file, a RIFF file of form "WAVE": its format
// chunk and the size of its data chunk, checked against the size of the file so that a damaged
// sample is known, and why. Chunks other than the format and the data are stepped over by their
// sizes (each padded to an even size); bytes after the RIFF chunk are not the sample's.

#include "Common/base/Types.h"

class Archive;

struct WaveHeader
{
    // Reads the header from the archive, at the start of a file of size bytes. Null when the file
    // is a sound one; otherwise why not, worded to follow "could not be used: ". Reads nothing of
    // the sound data.
    const char* Read(Archive& ar, u32 size);

    u16 m_nFormat = 0;      // 1 for PCM
    u16 m_nChannels = 0;
    u32 m_nRate = 0;        // samples a second
    u16 m_nBlockAlign = 0;  // bytes of one sample of every channel
    u16 m_nBits = 0;        // of one channel's sample
    u32 m_dwDataBytes = 0;  // of the data chunk
};

#pragma once
// The pad script behind the PAD stand-in (format in Console/PAD.h): a strict loader and a player
// that moves through the script one presented frame at a time.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Console/PAD.h"

class PADScript
{
public:
    PADScript();

    // Reads and checks a script file in place of the current script and rewinds to frame 0. A
    // fault is reported through OSReport with the file and line; the script is then empty.
    bool Load(const char* path);
    bool IsLoaded() const;
    // Back to frame 0 (every port without a controller until the script's frame-0 lines).
    void Rewind();
    void AdvanceFrame();
    // A port's state at the current frame.
    const PADStatus& Port(int port) const;

    // One statement of the file: from m_nFrame on, port m_nPort reads m_Status.
    struct Change
    {
        std::uint32_t m_nFrame;
        int m_nPort;
        PADStatus m_Status;
    };

private:
    void ApplyDueChanges();

    std::vector<Change> m_aChanges; // in frame order
    std::uint32_t m_nEndFrame;
    bool m_bLoaded;
    std::uint32_t m_nFrame;
    std::size_t m_nNextChange;
    PADStatus m_aPorts[PAD_MAX_CONTROLLERS];
};

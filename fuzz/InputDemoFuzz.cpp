// Arbitrary bytes as an input demo "DEMO": the records are read, then played through to the end.

#include "Common/core/ArchiveVersions.h"
#include "Common/core/InputDemo.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size, 0, ArchiveMagic("DEMO"), DemoVersions);
    if (!input.m_bOpen)
        return 0;
    InputDemo demo("fuzz.dem", true);
    demo.Serialize(input.m_Archive);
    if (!input.m_Archive.Close())
        return 0;
    // Each step consumes at least one record, so the records bound the steps.
    for (size_t step = 0; step <= size && demo.PlayFrameTime(nullptr) >= 0.0f; ++step)
    {
    }
    return 0;
}

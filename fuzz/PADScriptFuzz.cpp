// Arbitrary bytes as a pad script file: loaded (or refused), then played for a few frames.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "Console/PADScript.h"
#include "fuzz/FuzzDisc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = (FuzzDisc::ScratchRoot() / ("fuzz-" + std::to_string(getpid()) + ".pad")).string();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    PADScript script;
    if (script.Load(path.c_str()))
        for (int frame = 0; frame < 64; ++frame)
            script.AdvanceFrame();
    std::remove(path.c_str());
    return 0;
}

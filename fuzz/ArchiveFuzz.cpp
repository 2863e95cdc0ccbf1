// Arbitrary bytes read as an archive of chunks, nested chunks, containers, handles, plain
// references and a zlib payload. Reading must end cleanly whatever the bytes say.

#include "fuzz/ArchiveFuzzRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFF)
        return 0;
    FuzzArchive::Read(data, size);
    return 0;
}

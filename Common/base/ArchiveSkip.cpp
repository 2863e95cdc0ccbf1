/*
 * Discards n bytes by reading them in 256-byte steps, stopping once the archive fails.
 */
#include "Common/base/ArchiveSkip.h"

#include "Common/base/Archive.h"

void SkipBytes(Archive& ar, u32 n)
{
    u8 scratch[256];
    while (n > 0 && !ar.IsFailed())
    {
        const u32 step = n < sizeof scratch ? n : u32(sizeof scratch);
        ar.Read(scratch, 1, step);
        n -= step;
    }
}

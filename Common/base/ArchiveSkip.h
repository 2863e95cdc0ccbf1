#pragma once
// Stepping over bytes of an archive being read, by reading them: a packed or compressed stream
// may not seek.

#include "Common/base/Types.h"

class Archive;

// Reads n bytes and drops them; stops once the archive has failed.
void SkipBytes(Archive& ar, u32 n);

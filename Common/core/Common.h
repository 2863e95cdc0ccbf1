#pragma once
// The general log, the build identity and the general string helpers.

#include "Common/core/LogStream.h"

namespace Common
{
// The general log.
extern LogStream M_Log;
}

// The names of the coders a build can be made by, ending with null.
extern const char* const G_aszCoders[];
// Who made this build (an entry of G_aszCoders) and its full version, "0.00.0000 ".
extern const char* G_szCoder;
extern const char* G_szFullVersion;

// c in lower case when it is one of A to Z; any other character unchanged.
inline char LowerCaseAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

class S_Gen
{
public:
    // 0 when a and b are equal without regard to letter case (A to Z only); otherwise 1 or -1 as
    // the first differing lower-cased characters compare as signed bytes.
    static int StriCmp(const char* a, const char* b);
};

/*
 * Defines the general log, the build identity strings and the case-blind name comparison. The
 * version text is formatted once, while static data is initialised.
 */
#include "Common/core/Common.h"

#include <cstdio>

LogStream Common::M_Log("#ff0000:Common");

const char* const G_aszCoders[] = {"Invalid", "NoCoder",   "Dunmar", "Pellam", "Brannoc", "Orrel",
                                   "Varrow",  "Belgo",     "Tamsk",  "AutoBuild", "Quell", nullptr};

namespace
{
constexpr int kMajorVersion = 0;
constexpr int kMinorVersion = 0;
constexpr int kBuildNumber = 0;
constexpr char kBuildSuffix = ' ';

const char* FormatFullVersion()
{
    static char s_text[32];
    // %02d and %04d pad with zeros, so parts 0, 0, 0 and a space suffix give "0.00.0000 ".
    std::snprintf(s_text, sizeof s_text, "%d.%02d.%04d%c", kMajorVersion, kMinorVersion, kBuildNumber, kBuildSuffix);
    return s_text;
}
}

// The table's second entry.
const char* G_szCoder = G_aszCoders[1];
// Points at the function's static buffer, filled before main runs.
const char* G_szFullVersion = FormatFullVersion();

int S_Gen::StriCmp(const char* a, const char* b)
{
    while (*a && LowerCaseAscii(*a) == LowerCaseAscii(*b))
    {
        ++a;
        ++b;
    }
    const s8 x = s8(LowerCaseAscii(*a));
    const s8 y = s8(LowerCaseAscii(*b));
    return x == y ? 0 : (x < y ? -1 : 1);
}

/*
 * Defines the build identity: the null-ended list of coder names, the coder of this build, and the
 * full version text formatted during static initialization.
 */
#include "Common/base/BuildInfo.h"

#include <cstdio>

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
    // The format is major, then minor padded to two digits, then build padded to four digits,
    // followed by the suffix character.
    std::snprintf(s_text, sizeof s_text, "%d.%02d.%04d%c", kMajorVersion, kMinorVersion, kBuildNumber, kBuildSuffix);
    return s_text;
}
}

const char* G_szCoder = G_aszCoders[1];
const char* G_szFullVersion = FormatFullVersion();

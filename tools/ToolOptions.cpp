/*
 * Checks a tool's arguments before it runs, handling --help or -h and rejecting unknown options.
 */
#include "tools/ToolOptions.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace ToolOptions
{
bool Check(int argc, char** argv, const char* usage, std::initializer_list<std::string_view> options, int& status)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h")
        {
            std::fputs(usage, stdout);
            status = 0;
            return false;
        }
        // Only arguments that start with '-' are checked, by exact match against the listed
        // options. Checking stops at the first --help or unknown option, whichever comes first.
        if (arg.starts_with('-') && std::find(options.begin(), options.end(), arg) == options.end())
        {
            const std::string tool = std::filesystem::path(argv[0]).filename().string();
            std::fprintf(stderr, "%s%s: unknown option %s\n", usage, tool.c_str(), argv[i]);
            status = kUsageError;
            return false;
        }
    }
    return true;
}
}

#include "tests/support/TestPaths.h"

#include <cstdlib>

namespace
{
// The folder the variable names when it is set and not empty, else the build's own.
std::filesystem::path FolderNamedBy(const char* variable, const char* built)
{
    const char* named = std::getenv(variable);
    return std::filesystem::path(named && *named ? named : built);
}
} // namespace

std::filesystem::path BuildFolder()
{
    return FolderNamedBy("VEK_BINARY_DIR", VEK_TEST_BUILD_DIR);
}

std::filesystem::path SampleDataFolder()
{
    return BuildFolder() / "data";
}

std::filesystem::path TestDataFolder()
{
    return FolderNamedBy("VEK_TEST_DATA", VEK_TEST_DATA_DIR);
}

// The folders a test program finds: the build's own, compiled in, when no variable names another
// (a program started alone), and the one a variable names when it does (CTest's runs).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/TestPaths.h"

namespace
{
namespace fs = std::filesystem;

// A variable set (or, with no value, unset) for the test's time, as it was afterwards.
class VariableForTheTest
{
public:
    VariableForTheTest(const char* name, const char* value) : m_name(name)
    {
        if (const char* was = std::getenv(name))
            m_was = was;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~VariableForTheTest()
    {
        if (m_was)
            setenv(m_name.c_str(), m_was->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    VariableForTheTest(const VariableForTheTest&) = delete;
    VariableForTheTest& operator=(const VariableForTheTest&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_was;
};

// Each folder, the variable that names it, a file it holds in this build, and where it is when
// the variable names /elsewhere.
const struct
{
    fs::path (*folder)();
    const char* variable;
    const char* file;
    const char* elsewhere;
} kFolders[] = {
    {&BuildFolder, "VEK_BINARY_DIR", "CMakeCache.txt", "/elsewhere"},
    {&SampleDataFolder, "VEK_BINARY_DIR", "Games/tessary.gam", "/elsewhere/data"},
    {&TestDataFolder, "VEK_TEST_DATA", "GameCube/Arena.pad", "/elsewhere"},
};
} // namespace

TEST(TestPaths, WithoutItsVariableEachFolderIsTheBuildsOwn)
{
    for (const auto& folder : kFolders)
        for (const char* value : {static_cast<const char*>(nullptr), ""})
        {
            const VariableForTheTest unset(folder.variable, value);
            EXPECT_TRUE(fs::is_regular_file(folder.folder() / folder.file)) << folder.variable << " " << folder.folder();
        }
}

TEST(TestPaths, ItsVariableNamesAnotherFolder)
{
    for (const auto& folder : kFolders)
    {
        const VariableForTheTest named(folder.variable, "/elsewhere");
        EXPECT_EQ(folder.folder(), fs::path(folder.elsewhere)) << folder.variable;
    }
}

#pragma once
// Where a test program finds what the build made and the source tree's test data: the folders the
// build knows, compiled in, unless VEK_BINARY_DIR or VEK_TEST_DATA name others. A test program
// started alone, from any folder and with no variables set, finds them as CTest's runs do.

#include <filesystem>

// The build folder (the game in GameCube/vek, the tools in tools/): VEK_BINARY_DIR when set.
std::filesystem::path BuildFolder();
// The sample data set the build writes, in the build folder's data/.
std::filesystem::path SampleDataFolder();
// The source tree's test data (tests/data: pad scripts, stored images): VEK_TEST_DATA when set.
std::filesystem::path TestDataFolder();

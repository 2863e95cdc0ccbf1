#pragma once
// Pad scripts for the tests: written into the working folder under the running test's suite and
// name, so that each test's script is a file of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "Console/PAD.h"

// Writes the script text and returns the file's name.
inline std::string WritePadScript(const std::string& text)
{
    const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test.test_suite_name()) + "." + test.name();
    std::replace(name.begin(), name.end(), '/', '_');
    name += ".pad";
    std::FILE* file = std::fopen(name.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return name;
}

// Loads the script text and starts the pads at its first frame.
inline bool StartPadScript(const std::string& text)
{
    const bool loaded = PADLoadScript(WritePadScript(text).c_str());
    PADInit();
    return loaded;
}

#pragma once
// A test over the engine and platform started on the build's sample data set (SampleDataEngine),
// stopped at the test's end.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/SampleDataEngine.h"
#include "tests/support/TestPaths.h"

class SampleDataTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::filesystem::path data = SampleDataFolder();
        ASSERT_TRUE(m_Engine.Start(data.c_str()));
    }
    void TearDown() override
    {
        Handle<Scene> none;
        m_Engine.Stop(none);
    }

    SampleDataEngine m_Engine;
};

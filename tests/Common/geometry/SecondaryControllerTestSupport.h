#pragma once
// The secondary-controller tests' fixture: the rig of SecondaryRig.h around each test.

#include <gtest/gtest.h>

#include "tests/Common/geometry/SecondaryRig.h"
#include "tests/Common/math/MathTestSupport.h"

namespace sctest
{
using mathtest::ExpectNear;

struct SecondaryFixture : testing::Test, SecondaryRig
{
    void Bind(const SecondaryBlockBytes& block, int nVerts = 0) { ASSERT_TRUE(BindBlock(block, nVerts)); }
};
} // namespace sctest

#pragma once
// Helpers shared by the actor tests.

#include <gtest/gtest.h>

#include "Common/math/Vector.h"

// The two vectors agree within eps in each component.
inline void ExpectNearVector(const Vector3& a, const Vector3& b, f32 eps = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

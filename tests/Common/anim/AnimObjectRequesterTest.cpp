#include "Common/anim/AnimObjectRequester.h"

#include <gtest/gtest.h>

// Requests made with the defaults name nothing to start.
TEST(AnimObjectRequesterTest, DefaultRequestsStartNothing)
{
    const OverlayAnimRequester overlay;
    EXPECT_EQ(overlay.m_nAnim, -1);
    EXPECT_EQ(overlay.m_bAdditive, 0);
    EXPECT_EQ(overlay.m_fBlendOut, 0.1f);
    const ProceduralAnimRequester procedural;
    EXPECT_EQ(procedural.m_nKind, ProceduralAnimRequester::kKinds);
    EXPECT_EQ(procedural.m_fDuration, -1.0f);
    EXPECT_FALSE(procedural.m_hTarget.IsValid());
}

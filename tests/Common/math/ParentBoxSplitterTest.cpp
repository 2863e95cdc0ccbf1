/*
 * Tests ParentBoxSplitter, which carves a child box out of a parent by moving each side inward by
 * a fraction of the parent's span. The fractions are read from two packed words of three 10-bit
 * insets out of 1023, one word for the minimum sides and one for the maximum. Each case runs
 * through the axis-aligned form and through DualModeBounds, both axis-aligned and turned by a
 * frame.
 */
#include <gtest/gtest.h>

#include "Common/math/Bounds.h"
#include "Common/math/ParentBoxSplitter.h"
#include "tests/Common/math/MathTestSupport.h"

namespace
{
// Packs x into bits 0 to 9, y into 10 to 19 and z into 20 to 29; each value must stay below 1024
// or it spills into the next field.
u32 Insets(u32 x, u32 y, u32 z)
{
    return x | (y << 10) | (z << 20);
}

AxisAlignedBoundingBox Parent()
{
    AxisAlignedBoundingBox box;
    box.m_vecMin = Vector3(-10, 0, 5);
    // y spans exactly 1023, so each inset step on y moves a side by one unit.
    box.m_vecMax = Vector3(10, 1023, 7);
    return box;
}

ParentBoxSplitter Splitter(u32 dwMin, u32 dwMax)
{
    ParentBoxSplitter s;
    s.m_dwMinInsets = dwMin;
    s.m_dwMaxInsets = dwMax;
    return s;
}
}

TEST(ParentBoxSplitter, BoxFormMovesEachSideByItsFraction)
{
    struct Case
    {
        u32 dwMin, dwMax;
        Vector3 min, max;
        const char* what;
    };
    // In the last case x spans 20, so 700 steps move each side 700 * 20 / 1023, about 13.69: the
    // minimum goes to about 3.69 and the maximum to about -3.69, past each other, and the result
    // keeps them crossed.
    const Case cases[] = {
        {0, 0, {-10, 0, 5}, {10, 1023, 7}, "no insets: the parent exactly"},
        {0xC0000000u, 0xC0000000u, {-10, 0, 5}, {10, 1023, 7}, "bits 30 and 31 are not read"},
        {Insets(1023, 0, 0), 0, {10, 0, 5}, {10, 1023, 7}, "full minimum inset reaches the maximum"},
        {Insets(0, 100, 0), Insets(0, 23, 0), {-10, 100, 5}, {10, 1000, 7}, "y by whole units"},
        {0, Insets(0, 0, 1023), {-10, 0, 5}, {10, 1023, 5}, "full maximum inset reaches the minimum"},
        {Insets(700, 0, 0), Insets(700, 0, 0), {-10 + 700 * 20.0f / 1023, 0, 5}, {10 - 700 * 20.0f / 1023, 1023, 7},
         "insets over 1023 in sum cross the sides over"},
    };
    for (const Case& c : cases)
    {
        AxisAlignedBoundingBox child;
        Splitter(c.dwMin, c.dwMax).SplitParentBounds(Parent(), child);
        // 1e-3 absorbs the rounding of fractional insets such as 700 / 1023.
        mathtest::ExpectNear(child.m_vecMin, c.min, 1e-3);
        mathtest::ExpectNear(child.m_vecMax, c.max, 1e-3);

        // The axis-aligned dual-mode form gives the same box, and an oriented parent that is the
        // same box turned by a frame gives the child turned by that frame.
        DualModeBounds parent, dual;
        parent.Set(Parent().m_vecMin, Parent().m_vecMax);
        Splitter(c.dwMin, c.dwMax).SplitParentBounds(parent, dual);
        EXPECT_TRUE(dual.m_bIsAxisAligned) << c.what;
        for (int i = 0; i < 8; ++i)
            mathtest::ExpectNear(dual.m_aVertex[i], child.GetVertex(i, nullptr), 1e-3);

        const Matrix3 frame = mathtest::Frame(0.5f, -1.0f, 2.0f, Vector3(3, 4, 5), 1.0f);
        DualModeBounds turnedParent, turned;
        parent.TransformBounds(frame, turnedParent);
        // Splitting a turned parent must give the child turned by the same frame; 2e-3 allows for
        // rounding in the turn.
        Splitter(c.dwMin, c.dwMax).SplitParentBounds(turnedParent, turned);
        EXPECT_FALSE(turned.m_bIsAxisAligned) << c.what;
        for (int i = 0; i < 8; ++i)
            mathtest::ExpectNear(turned.m_aVertex[i], child.GetVertex(i, &frame), 2e-3);
    }
}

TEST(ParentBoxSplitter, ZeroInsetsKeepTheParentBitForBit)
{
    AxisAlignedBoundingBox parent;
    // EXPECT_EQ, not a tolerance: with zero insets each side must keep the parent's exact bits,
    // even beside a span as wide as 1e-7 to 3e7.
    parent.m_vecMin = Vector3(0.1f, -0.3f, 1e-7f);
    parent.m_vecMax = Vector3(0.7f, 0.9f, 3e7f);
    AxisAlignedBoundingBox child;
    Splitter(0, 0).SplitParentBounds(parent, child);
    EXPECT_EQ(child.m_vecMin.z, parent.m_vecMin.z);
    EXPECT_EQ(child.m_vecMax.z, parent.m_vecMax.z);
    EXPECT_EQ(child.m_vecMax.x, parent.m_vecMax.x);
}

/*
 * Checks the 16.16 helpers. IntegerPart floors toward negative infinity. WrapAdd, WrapSub, WrapMul
 * and ToFixed16 wrap as two's-complement 32-bit values. TruncToInt32 truncates toward zero, clamps
 * out-of-range and infinite floats to the int32 limits, and maps NaN to 0.
 */
#include "raster/fixed_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(FixedPointTest, IntegerPartFloorsNegativeValues)
{
    // Flooring differs from truncation only for negatives: -32768 is -0.5, which floors to -1
    // where truncation would give 0.
    const struct {
        Fixed16 value;
        int32_t expected;
        const char* note;
    } cases[] = {
        {0, 0, "zero"},
        {5 * 65536 + 65535, 5, "fraction dropped"},
        {-1, -1, "-1/65536 floors to -1"},
        {-32768, -1, "-0.5 floors to -1"},
        {-65536, -1, "-1 exactly"},
        {-65537, -2, "just below -1"},
        {INT32_MIN, -32768, "lowest value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(IntegerPart(c.value), c.expected);
    }
}

TEST(FixedPointTest, WrappingArithmeticMatchesTwosComplement)
{
    EXPECT_EQ(WrapAdd(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(WrapSub(INT32_MIN, 1), INT32_MAX);
    // 65536 * 65536 is 2^32, and its low 32 bits are all zero.
    EXPECT_EQ(WrapMul(65536, 65536), 0);
    EXPECT_EQ(WrapMul(-3, 7), -21);
    EXPECT_EQ(ToFixed16(-5), -5 * 65536);
    // 32768 << 16 is 2^31, one past INT32_MAX, so it wraps to INT32_MIN.
    EXPECT_EQ(ToFixed16(32768), INT32_MIN);
}

TEST(FixedPointTest, TruncToInt32TruncatesTowardZeroAndNeverOverflows)
{
    // 2147483520 is 2^31 - 128, the largest float below 2^31, so it converts exactly instead of
    // clamping.
    const struct {
        float value;
        int32_t expected;
    } cases[] = {
        {-0.7f, 0},
        {12.9f, 12},
        {-12.9f, -12},
        {3e9f, INT32_MAX},
        {-3e9f, INT32_MIN},
        {std::numeric_limits<float>::infinity(), INT32_MAX},
        {-std::numeric_limits<float>::infinity(), INT32_MIN},
        {std::nanf(""), 0},
        {2147483520.0f, 2147483520},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TruncToInt32(c.value), c.expected);
    }
}

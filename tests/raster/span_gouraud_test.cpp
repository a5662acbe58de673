/*
 * Tests FillSpanGouraud, which fills one row between two ends. It steps each 16.16 colour channel
 * linearly from one end's colour to the other's and packs the integer parts into RGB565. The cases
 * cover a ramp of one level per column, reversed ends, a zero-width span, a left clip that must
 * keep the unclipped colours, and ends at the int32 limits.
 */
#include "raster/spans.h"

#include "raster_fixture.h"

using SpanGouraudTest = RasterTest;

namespace {

// Puts the level in the integer part of a 16.16 value, the same for all three channels.
SpanColor Grey(int32_t level) { return {level << 16, level << 16, level << 16}; }

} // namespace

TEST_F(SpanGouraudTest, RampStepsOneLevelPerColumn)
{
    // 255 levels over a width of 255 columns makes the step exactly 1 << 16, one level per column.
    FillSpanGouraud(Target(), 0, 255, 50, Grey(0), Grey(255));
    for (int32_t x = 0; x <= 255; ++x) {
        ASSERT_EQ(Pixel(x, 50), PackRgb565(x, x, x)) << x;
    }
    EXPECT_EQ(Coverage(50).count, 256);
}

TEST_F(SpanGouraudTest, ReversedEndsSwapTheirColours)
{
    // The ends are swapped together with their colours, so the same ramp must appear.
    FillSpanGouraud(Target(), 255, 0, 50, Grey(255), Grey(0));
    for (int32_t x = 0; x <= 255; ++x) {
        ASSERT_EQ(Pixel(x, 50), PackRgb565(x, x, x)) << x;
    }
}

TEST_F(SpanGouraudTest, ZeroWidthSpanDrawsNothing)
{
    // Equal ends write nothing here, unlike FillSpanFlat, where equal ends fill one column.
    FillSpanGouraud(Target(), 10, 10, 50, Grey(100), Grey(200));
    EXPECT_EQ(WrittenPixels(), 0);
}

// Column 0 of a span clipped on the left gets exactly the colour it has on the unclipped span.
TEST_F(SpanGouraudTest, LeftClipKeepsTheUnclippedColours)
{
    const SpanColor a = {10 << 16, 200 << 16, 40 << 16};
    const SpanColor b = {250 << 16, 20 << 16, 90 << 16};
    FillSpanGouraud(Target(), -5, 700, 7, a, b);
    const RowCoverage got = Coverage(7);
    EXPECT_EQ(got.first, 0);
    EXPECT_EQ(got.last, 639);
    // The reference steps divide by the full width 705, from -5 to 700, and column 0 sits 5 steps
    // in. Clipping must therefore advance the colour past the skipped columns rather than start at
    // a's colour.
    const int32_t dr = (b.r - a.r) / 705, dg = (b.g - a.g) / 705, db = (b.b - a.b) / 705;
    for (int32_t x = 0; x <= 639; ++x) {
        const int32_t k = x + 5;
        const uint16_t expected = PackRgb565(((a.r + dr * k) >> 16) & 255, ((a.g + dg * k) >> 16) & 255,
                                             ((a.b + db * k) >> 16) & 255);
        ASSERT_EQ(Pixel(x, 7), expected) << x;
    }
}

TEST_F(SpanGouraudTest, ExtremeEndsStayInsideTheRow)
{
    FillSpanGouraud(Target(), INT32_MIN, INT32_MAX, 3, Grey(0), Grey(255));
    // Row 4 also starts its channels at the int32 limits, so the colour stepping wraps; only
    // coverage is checked.
    FillSpanGouraud(Target(), INT32_MAX, INT32_MIN + 1, 4, {INT32_MIN, INT32_MAX, 0}, {INT32_MAX, INT32_MIN, -1});
    EXPECT_EQ(Coverage(3).count, 640);
    EXPECT_EQ(Coverage(4).count, 640);
    EXPECT_EQ(WrittenPixels(), 1280);
}

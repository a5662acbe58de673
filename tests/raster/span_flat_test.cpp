/*
 * Tests FillSpanFlat, which fills one row from xa to xb inclusive, in either order, clipped to
 * columns 0 to 639, with one packed colour. The cases check coverage for ordered, reversed,
 * one-column, clipped, off-screen and int32-limit ends. They also check how fractional, too-large
 * and negative channel values pack, and that rows -1, 479 and far below are left untouched.
 */
#include "raster/spans.h"

#include "raster_fixture.h"

using SpanFlatTest = RasterTest;

TEST_F(SpanFlatTest, FillsBothEndsInEitherOrderClippedToTheRow)
{
    // Even ends at INT32_MIN and INT32_MAX must give exactly the 640 columns.
    const struct {
        int32_t xa, xb;
        RowCoverage expected;
        const char* note;
    } cases[] = {
        {20, 30, {20, 30, 11}, "left to right"},
        {30, 20, {20, 30, 11}, "right to left"},
        {7, 7, {7, 7, 1}, "one column"},
        {-5, 700, {0, 639, 640}, "clipped both sides"},
        {-20, -3, {-1, -1, 0}, "wholly left"},
        {640, 900, {-1, -1, 0}, "wholly right"},
        {INT32_MIN, INT32_MAX, {0, 639, 640}, "extreme ends"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        FillSentinel();
        FillSpanFlat(Target(), c.xa, c.xb, 100, 255.0f, 255.0f, 255.0f);
        const RowCoverage got = Coverage(100);
        EXPECT_EQ(got.first, c.expected.first);
        EXPECT_EQ(got.last, c.expected.last);
        EXPECT_EQ(got.count, c.expected.count);
        // Matching the row's count against the whole frame's shows that nothing outside row 100
        // changed.
        EXPECT_EQ(WrittenPixels(), c.expected.count);
    }
}

TEST_F(SpanFlatTest, PacksTheTruncatedLowBytesOfTheColour)
{
    // Channels are truncated before packing, so 255.9 counts as 255 and still gives full white.
    const struct {
        float r, g, b;
        uint16_t expected;
    } cases[] = {
        {255.0f, 128.0f, 0.0f, 0xFC00},
        {255.9f, 255.9f, 255.9f, 0xFFFF},
        {0.0f, 0.0f, 255.0f, 0x001F},
        {256.5f, 300.0f, -1.0f, PackRgb565(0, 44, 255)}, // wraps: 256 -> 0, 300 -> 44, -1 -> 255
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b);
        FillSpanFlat(Target(), 3, 5, 10, c.r, c.g, c.b);
        EXPECT_EQ(Pixel(3, 10), c.expected);
        EXPECT_EQ(Pixel(5, 10), c.expected);
    }
}

TEST_F(SpanFlatTest, IgnoresRowsOutsideTheFillableRange)
{
    FillSpanFlat(Target(), 0, 639, -1, 1.0f, 1.0f, 1.0f);
    // Row 479 is the frame's last row, yet it is not filled, so the fillable rows end before it.
    FillSpanFlat(Target(), 0, 639, 479, 1.0f, 1.0f, 1.0f);
    FillSpanFlat(Target(), 0, 639, 100000, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(WrittenPixels(), 0);
}

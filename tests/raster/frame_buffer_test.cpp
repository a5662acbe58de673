// The clear, the clipped midpoint line and the wireframe triangle.
#include "raster/frame_buffer.h"

#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace {

// The whole frame through the band clear the frame driver runs.
void ClearWholeFrame(int32_t r, int32_t g, int32_t b)
{
    // Rows 0 up to the height, so the band covers every row of whatever buffer is attached.
    ClearFrameRows(frameBuffer, 0, frameBuffer.height, r, g, b);
}

} // namespace

namespace {

using PixelSet = std::set<std::pair<int32_t, int32_t>>;

class FrameBufferTest : public SceneTest {
protected:
    // The pixels a drawing call wrote, found as the words that differ from a cleared frame.
    PixelSet Written() const
    {
        PixelSet written;
        for (int32_t y = 0; y < VIEW_HEIGHT; ++y) {
            for (int32_t x = 0; x < VIEW_WIDTH; ++x) {
                // Callers clear to black first, so any nonzero word is one the drawing call wrote.
                if (Pixel(x, y) != 0) {
                    written.insert({x, y});
                }
            }
        }
        return written;
    }
};

TEST_F(FrameBufferTest, ClearFillsEveryPixelWithThePackedColour)
{
    ClearWholeFrame(0, 0, 255);
    // Blue 255 keeps its top five bits, 31, in the low field of the RGB565 word.
    EXPECT_EQ(CountPixelsNot(0x001F), 0);
    ClearWholeFrame(255, 255, 255);
    EXPECT_EQ(CountPixelsNot(0xFFFF), 0);
    // Red 255 >> 3 = 31 gives 0xF800 and green 128 >> 2 = 32 gives 0x0400, so together they make
    // 0xFC00.
    EXPECT_EQ(PackRgb565(255, 128, 0), 0xFC00);
}

TEST_F(FrameBufferTest, ClearCopiesRowZeroPaddingIncluded)
{
    // A 3-pixel-wide buffer has 6 bytes of pixels and 2 bytes of padding per row.
    std::vector<uint8_t> small(static_cast<size_t>(FrameBufferPitch(3)) * 4, 0xAB);
    AttachFrameBuffer(small.data(), 3, 4);
    // Three 2-byte pixels take 6 bytes, and the pitch rounds that up to 8.
    ASSERT_EQ(frameBuffer.pitch, 8);
    ClearWholeFrame(255, 255, 255);
    for (int32_t y = 1; y < 4; ++y) {
        for (int32_t i = 0; i < 8; ++i) {
            // Rows 1 to 3 must match row 0 byte for byte, padding included, so the clear copies
            // whole pitch-wide rows from row 0.
            EXPECT_EQ(small[static_cast<size_t>(y * 8 + i)], small[static_cast<size_t>(i)]);
        }
    }
    EXPECT_EQ(small[6], 0xAB) << "row 0's padding is left as it was and copied";
}

TEST_F(FrameBufferTest, LinesWriteTheExpectedPixels)
{
    struct Case {
        int32_t x1, y1, x2, y2;
        size_t count;
        std::pair<int32_t, int32_t> first, last;
        const char* note;
    };
    // Count is the number of written pixels; first and last are checked only when it is nonzero.
    // For example, the vertical line at x 100 from -50 to 600 is cut to rows 0 to 479, which is
    // 480 pixels.
    const Case cases[] = {
        {5, 7, 5, 7, 1, {5, 7}, {5, 7}, "a single point"},
        {10, 10, 20, 15, 11, {10, 10}, {20, 15}, "x major, one pixel per column"},
        {10, 10, 15, 20, 11, {10, 10}, {15, 20}, "y major, one pixel per row"},
        {0, 0, 5, 5, 6, {0, 0}, {5, 5}, "the diagonal"},
        {-10, 100, 10, 100, 11, {0, 100}, {10, 100}, "clipped on the left"},
        {100, -50, 100, 600, 480, {100, 0}, {100, 479}, "clipped top and bottom"},
        {700, 10, 800, 20, 0, {0, 0}, {0, 0}, "both x right of the buffer"},
        {10, -5, 20, -10, 0, {0, 0}, {0, 0}, "both y above the buffer"},
        {-10, 5, 5, -10, 0, {0, 0}, {0, 0}, "passes outside the top-left corner"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // A black frame before each draw lets Written see only this line.
        ClearWholeFrame(0, 0, 0);
        DrawLine(c.x1, c.y1, c.x2, c.y2, 255);
        const PixelSet written = Written();
        EXPECT_EQ(written.size(), c.count);
        if (c.count > 0) {
            EXPECT_TRUE(written.count(c.first));
            EXPECT_TRUE(written.count(c.last));
        }
        ClearWholeFrame(0, 0, 0);
        // The same set in the other direction means the line's stepping must not depend on which
        // end comes first.
        DrawLine(c.x2, c.y2, c.x1, c.y1, 255);
        EXPECT_EQ(Written(), written) << "swapped endpoints draw the same pixels";
    }
}

// The wireframe draws into the frame it is given and clips to that frame's size and pitch,
// whatever frameBuffer is.
TEST_F(FrameBufferTest, WireframeDrawsIntoTheFrameItIsGiven)
{
    constexpr int32_t WIDTH = 9, HEIGHT = 5; // an odd width: each row has two bytes of padding
    // Width 9 gives 18 bytes of pixels, and the pitch of 20 adds the two padding bytes.
    const int32_t pitch = FrameBufferPitch(WIDTH);
    // Two spare bytes after the last row catch any write past the frame's end.
    std::vector<uint8_t> small(static_cast<size_t>(pitch) * HEIGHT + 2, 0);
    // This frame is passed to the draw directly; frameBuffer stays the fixture's buffer, cleared
    // black next so that any write into it shows.
    const FrameBuffer frame = {small.data(), WIDTH, HEIGHT, pitch};
    ClearWholeFrame(0, 0, 0);
    // Corners 0 and 1 share row 2, so their edge crosses the frame and clips to columns 0 to 8.
    // The sloped edges toward (4, -10) stay outside the frame in rows 0 to 2, at about x -1.8 and
    // x 17.3 on row 0.
    const ScreenTriangle triangle = {{{-3.0f, 2.0f, 1.0f}, {20.0f, 2.0f, 1.0f}, {4.0f, -10.0f, 1.0f}}};
    DrawTriangleWire(frame, triangle, 255);
    EXPECT_TRUE(Written().empty()) << "frameBuffer is untouched";
    int32_t lit = 0;
    for (int32_t y = 0; y < HEIGHT; ++y) {
        const uint8_t* row = small.data() + static_cast<size_t>(y) * pitch;
        for (int32_t x = 0; x < WIDTH; ++x) {
            uint16_t word;
            std::memcpy(&word, row + 2 * x, sizeof word);
            lit += word == 0xFFFF ? 1 : 0;
            // Colour 255 fills both bytes of the word, giving 0xFFFF on row 2 and zero elsewhere.
            EXPECT_EQ(word, y == 2 ? 0xFFFF : 0) << "pixel " << x << ", " << y;
        }
        EXPECT_EQ(row[2 * WIDTH], 0) << "padding of row " << y;
        EXPECT_EQ(row[2 * WIDTH + 1], 0) << "padding of row " << y;
    }
    EXPECT_EQ(lit, WIDTH) << "the edge along row 2, clipped to the frame's nine columns; the slopes leave it";
    EXPECT_EQ(small[small.size() - 1], 0) << "nothing past the last row";
}

TEST_F(FrameBufferTest, MidpointLineMatchesTheReferenceSteps)
{
    // (0, 0) to (7, 3): d starts at 2*3 - 7 = -1 and the y steps happen after columns 1, 3, 5.
    ClearWholeFrame(0, 0, 0);
    DrawLine(0, 0, 7, 3, 255);
    const PixelSet expected = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {7, 3}};
    EXPECT_EQ(Written(), expected);
}

TEST_F(FrameBufferTest, LinePixelsRepeatTheColourByte)
{
    ClearWholeFrame(0, 0, 0);
    // The colour byte is written into both halves of the 16-bit word, so 0x12 gives 0x1212.
    DrawLine(1, 1, 3, 1, 0x12);
    EXPECT_EQ(Pixel(2, 1), 0x1212);
    DrawLine(1, 2, 3, 2, 255);
    EXPECT_EQ(Pixel(2, 2), 0xFFFF);
}

TEST_F(FrameBufferTest, WireframeTruncatesCornersTowardZero)
{
    ClearWholeFrame(0, 0, 0);
    // The corners truncate toward zero: 10.9 becomes 10, -0.5 becomes 0 rather than -1, and 20.7
    // becomes 20.
    ScreenTriangle triangle = {{{10.9f, -0.5f, 100.0f}, {30.0f, 0.0f, 100.0f}, {10.0f, 20.7f, 100.0f}}};
    DrawTriangleWire(triangle, 255);
    const PixelSet written = Written();
    EXPECT_TRUE(written.count({10, 0}));
    EXPECT_TRUE(written.count({30, 0}));
    EXPECT_TRUE(written.count({10, 20}));
    // (10, 21) would be lit if 20.7 were rounded up instead of truncated.
    EXPECT_FALSE(written.count({10, 21}));
    EXPECT_FALSE(written.count({11, 11})) << "nothing inside";
}

TEST_F(FrameBufferTest, WireframeOfHugeOrInvalidCornersStaysInside)
{
    const float huge = 3.0e9f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Corners at plus or minus 3e9 and NaN have no int32 pixel position, yet the wireframe must
    // still write only inside the frame.
    ScreenTriangle triangle = {{{-huge, 10.0f, 60.0f}, {huge, 20.0f, 60.0f}, {nan, huge, 60.0f}}};
    ClearWholeFrame(0, 0, 0);
    DrawTriangleWire(triangle, 255); // the sanitizers check that nothing is written outside
    // The edge from corner 0 to corner 1 crosses the whole width between rows 10 and 20.
    int crossing = 0;
    for (const auto& pixel : Written()) {
        // The edge from corner 0 to corner 1 stays within rows 10 to 20. Crossing the full width
        // needs at least one pixel per column there, hence at least VIEW_WIDTH.
        crossing += pixel.second >= 10 && pixel.second <= 20 ? 1 : 0;
    }
    EXPECT_GE(crossing, VIEW_WIDTH);
}

} // namespace

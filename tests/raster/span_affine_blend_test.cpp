/*
 * Tests FillSpanAffineBlend, which fills a row between two ends. It steps the colour and texture
 * coordinates linearly and writes the texel combined with the colour through BlendHalf. The cases
 * cover texel stepping on an index texture, the words white and black produce with and without a
 * texture, a left-clipped span, a zero-width span, and u values whose 16.16 form has wrapped.
 */
#include "raster/spans.h"

#include "raster/texel.h"
#include "raster_fixture.h"

using SpanAffineBlendTest = RasterTest;

namespace {

constexpr SpanColor BLACK = {0, 0, 0};
constexpr SpanColor WHITE = {255 << 16, 255 << 16, 255 << 16};

} // namespace

TEST_F(SpanAffineBlendTest, StepsTexelsLinearlyAndHalvesThem)
{
    LoadIndexTexture();
    // u runs from texel 0 to 255 over columns 0 to 255 while v stays at 3, so column x reads the
    // index value 3 << 8 | x.
    FillSpanAffineBlend(Target(), 0, 255, 20, BLACK, BLACK, {0, 3 << 16}, {255 << 16, 3 << 16});
    for (int32_t x = 0; x <= 255; ++x) {
        ASSERT_EQ(Pixel(x, 20), BlendHalf(static_cast<uint16_t>(3 << 8 | x), 0, 0, 0)) << x;
    }
}

TEST_F(SpanAffineBlendTest, WhiteAndBlackBlendToDocumentedWords)
{
    FillSpanAffineBlend(Target(), 0, 9, 1, BLACK, BLACK, {0, 0}, {0, 0}); // no texture: white texels
    FillSpanAffineBlend(Target(), 0, 9, 2, WHITE, WHITE, {0, 0}, {0, 0});
    // White texels with black give 0x7BEF, channels 15, 31 and 15; white with white gives 0xF7DE,
    // channels 30, 62 and 30.
    EXPECT_EQ(Pixel(5, 1), 0x7BEF);
    EXPECT_EQ(Pixel(5, 2), 0xF7DE);
    textureTexels.assign(static_cast<size_t>(TEXTURE_SIZE) * TEXTURE_SIZE, 0);
    FillSpanAffineBlend(Target(), 0, 9, 3, WHITE, WHITE, {0, 0}, {0, 0});
    // An all-zero texture with white gives the same word as white texels with black.
    EXPECT_EQ(Pixel(5, 3), 0x7BEF);
}

TEST_F(SpanAffineBlendTest, SpanClippedToColumnZeroWritesOnePixel)
{
    // The span ends at column 0, so clipping leaves only that column.
    FillSpanAffineBlend(Target(), -10, 0, 30, BLACK, WHITE, {0, 0}, {10 << 16, 0});
    const RowCoverage got = Coverage(30);
    EXPECT_EQ(got.first, 0);
    EXPECT_EQ(got.count, 1);
    EXPECT_EQ(WrittenPixels(), 1);
    FillSpanAffineBlend(Target(), 5, 5, 31, BLACK, WHITE, {0, 0}, {0, 0});
    EXPECT_EQ(WrittenPixels(), 1); // zero width draws nothing
}

TEST_F(SpanAffineBlendTest, TexelCoordinatesWrappedPastSixteenSixteenStepTheShortWay)
{
    // u runs from texel 32,764 (column 252) to texel 32,772, which has wrapped to -32,764 in
    // 16.16: the 32-bit difference is +8 texels, 8 / 3 texel per column over 3 columns.
    LoadIndexTexture();
    const Fixed16 uStart = ToFixed16(32764);
    const Fixed16 uEnd = ToFixed16(32772);
    ASSERT_LT(uEnd, 0);
    FillSpanAffineBlend(Target(), 0, 3, 40, BLACK, BLACK, {uStart, 0}, {uEnd, 0});
    // The step is (8 << 16) / 3 = 174762, just under 8/3 texel. Column 2 reads 257, which wraps at
    // 256 to 1; column 3 lands just short of 260, reads 259, and wraps to 3.
    const uint16_t expectedColumns[] = {252, 254, 1, 3};
    for (int32_t x = 0; x <= 3; ++x) {
        EXPECT_EQ(Pixel(x, 40), BlendHalf(expectedColumns[x], 0, 0, 0)) << x;
    }
}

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
    FillSpanAffineBlend(0, 255, 20, BLACK, BLACK, {0, 3 << 16}, {255 << 16, 3 << 16});
    for (int32_t x = 0; x <= 255; ++x) {
        ASSERT_EQ(Pixel(x, 20), BlendHalf(static_cast<uint16_t>(3 << 8 | x), 0, 0, 0)) << x;
    }
}

TEST_F(SpanAffineBlendTest, WhiteAndBlackBlendToDocumentedWords)
{
    FillSpanAffineBlend(0, 9, 1, BLACK, BLACK, {0, 0}, {0, 0}); // no texture: white texels
    FillSpanAffineBlend(0, 9, 2, WHITE, WHITE, {0, 0}, {0, 0});
    EXPECT_EQ(Pixel(5, 1), 0x7BEF);
    EXPECT_EQ(Pixel(5, 2), 0xF7DE);
    textureTexels.assign(static_cast<size_t>(TEXTURE_SIZE) * TEXTURE_SIZE, 0);
    FillSpanAffineBlend(0, 9, 3, WHITE, WHITE, {0, 0}, {0, 0});
    EXPECT_EQ(Pixel(5, 3), 0x7BEF);
}

TEST_F(SpanAffineBlendTest, SpanClippedToColumnZeroWritesOnePixel)
{
    FillSpanAffineBlend(-10, 0, 30, BLACK, WHITE, {0, 0}, {10 << 16, 0});
    const RowCoverage got = Coverage(30);
    EXPECT_EQ(got.first, 0);
    EXPECT_EQ(got.count, 1);
    EXPECT_EQ(WrittenPixels(), 1);
    FillSpanAffineBlend(5, 5, 31, BLACK, WHITE, {0, 0}, {0, 0});
    EXPECT_EQ(WrittenPixels(), 1); // zero width draws nothing
}

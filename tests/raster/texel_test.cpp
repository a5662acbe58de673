/*
 * Checks texel lookup and the half blend. TexelAt wraps both coordinates into the 256 × 256
 * texture and reads white when the texture is empty or shorter than that. BlendHalf averages a
 * texel with a 16.16 colour in each 5-6-5 channel.
 */
#include "raster/texel.h"

#include "raster_fixture.h"

using TexelTest = RasterTest;

TEST_F(TexelTest, CoordinatesWrapInBothDirections)
{
    LoadIndexTexture();
    const uint16_t* texels = ActiveTexels();
    // The index texture holds y × 256 + x at each texel. So 510 wraps to 254, -127 to 129, (65535,
    // 256) to column 255 of row 0, and INT32_MIN to 0.
    const struct {
        int32_t tx, ty;
        uint16_t expected;
    } cases[] = {
        {0, 0, 0x0000}, {255, 0, 0x00FF}, {0, 255, 0xFF00}, {510, 0, 254},
        {-127, 0, 129}, {-1, -1, 0xFFFF}, {65535, 256, 0x00FF}, {INT32_MIN, INT32_MIN, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tx << ", " << c.ty);
        EXPECT_EQ(TexelAt(texels, c.tx, c.ty), c.expected);
    }
}

TEST_F(TexelTest, MissingOrShortTextureReadsAsWhite)
{
    textureTexels.clear();
    EXPECT_EQ(TexelAt(ActiveTexels(), 17, 200), 0xFFFF);
    textureTexels.assign(100, 0); // a texture too small for the 256 x 256 addressing
    EXPECT_EQ(TexelAt(ActiveTexels(), 255, 255), 0xFFFF);
}

TEST(BlendHalfTest, DocumentedValues)
{
    constexpr Fixed16 full = 255 << 16;
    EXPECT_EQ(BlendHalf(0xFFFF, 0, 0, 0), 0x7BEF);
    EXPECT_EQ(BlendHalf(0x0000, full, full, full), 0x7BEF);
    EXPECT_EQ(BlendHalf(0xFFFF, full, full, full), 0xF7DE);
}

// Each channel is half the texel's plus half the colour's, each half rounded down.
TEST(BlendHalfTest, AveragesEveryChannelOverAGrid)
{
    // The colour is first cut to 5 or 6 bits (>> 3 for red and blue, >> 2 for green), then each
    // half is rounded down separately.
    for (uint32_t texel = 0; texel <= 0xFFFF; texel += 37) {
        for (int32_t c = 0; c <= 255; c += 5) {
            const Fixed16 r = c << 16, g = (255 - c) << 16, b = ((c * 7) & 255) << 16;
            const uint16_t blended = BlendHalf(static_cast<uint16_t>(texel), r, g, b);
            ASSERT_EQ(blended >> 11, (texel >> 11) / 2 + (c >> 3) / 2) << texel << " " << c;
            ASSERT_EQ((blended >> 5) & 63, ((texel >> 5) & 63) / 2 + ((255 - c) >> 2) / 2) << texel << " " << c;
            ASSERT_EQ(blended & 31, (texel & 31) / 2 + (((c * 7) & 255) >> 3) / 2) << texel << " " << c;
        }
    }
}

/*
 * Checks the perspective-fog span against a pixel-by-pixel rewrite of its formula, and against
 * fixed expectations for column rounding, modulation and fog words, half-to-even texel rounding
 * and extreme inputs. LiteralPerspectiveFog builds each expected row from the same fixed-point and
 * float steps. Each test then compares every column of a row with that rewrite, or checks single
 * pixels and coverage counts written over a sentinel background.
 */
#include "raster/spans.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "raster/texel.h"
#include "raster_fixture.h"

namespace {

constexpr SpanColor WHITE = {255 << 16, 255 << 16, 255 << 16};
constexpr SpanStq ORIGIN = {0.0f, 0.0f, 1.0f};

// A level of 256 turns the fog mix below into exactly the fog colour, and 0 leaves the modulated
// texel unchanged.
Fixed16 Fog(int32_t level) { return level << 16; }

// Multiplies in 64 bits and keeps the low 32 bits, so column k gets the value that k additions of
// step to a 32-bit accumulator would leave, even when the steps overflow.
int32_t Wrapped(int32_t value, int32_t step, int32_t count)
{
    return static_cast<int32_t>(static_cast<int64_t>(value) + static_cast<int64_t>(step) * count);
}

// Method 4's span written out literally, pixel by pixel, into a row of its own.
std::array<uint16_t, VIEW_WIDTH> LiteralPerspectiveFog(Fixed16 xa, Fixed16 xb, SpanColor ca, SpanColor cb, SpanStq a,
                                                       SpanStq b, Fixed16 fa, Fixed16 fb, uint16_t background)
{
    std::array<uint16_t, VIEW_WIDTH> row;
    row.fill(background);
    // (x + 0xFFFF) >> 16 is the ceiling of a 16.16 end: 10.25 gives 11, 10.0 stays 10, and -0.5
    // gives 0.
    int32_t l = (xa + 0xFFFF) >> 16, r = (xb + 0xFFFF) >> 16;
    // Ends that round to one column write nothing; 10.25 and 10.75 both give 11.
    if (l == r) {
        return row;
    }
    // Every per-end attribute is swapped with the ends, so the steps always run from the left
    // column.
    if (l > r) {
        std::swap(l, r), std::swap(ca, cb), std::swap(a, b), std::swap(fa, fb);
    }
    const int32_t w = r - l;
    const int32_t dr = (cb.r - ca.r) / w, dg = (cb.g - ca.g) / w, db = (cb.b - ca.b) / w, df = (fb - fa) / w;
    const float ds = (b.s - a.s) / static_cast<float>(w), dt = (b.t - a.t) / static_cast<float>(w),
                dq = (b.q - a.q) / static_cast<float>(w);
    const uint16_t* texels = ActiveTexels();
    float s = a.s, t = a.t, q = a.q;
    int32_t first = 0;
    // Columns before 0 are skipped by one multiplication for s, t and q. Colour and fog stay
    // indexed by k from the unclipped left end.
    if (l < 0) {
        const float skip = static_cast<float>(-l);
        s = s + skip * ds, t = t + skip * dt, q = q + skip * dq;
        first = -l;
    }
    // k runs to w inclusive, so both end columns are written: 10.25 to 20.25 covers the 11 columns
    // 11..21. The loop also stops after column 639, so 639.5 (rounding to 640) writes nothing.
    for (int32_t k = first; k <= w && l + k <= 639; ++k, s += ds, t += dt, q += dq) {
        const int32_t x = l + k;
        // Each column divides by its own q. nearbyint rounds halves to even under the default
        // rounding mode.
        const float inv = 1.0f / q;
        const uint16_t texel = TexelAt(texels, static_cast<int32_t>(std::nearbyint(s * inv)),
                                       static_cast<int32_t>(std::nearbyint(t * inv)));
        const int32_t tr = texel >> 11, tg = (texel >> 5) & 63, tb = texel & 31;
        // The colour is cut to the texel's width before multiplying. For white on a white texel,
        // 255 << 16 >> 19 = 31 and (31 × 31) >> 5 = 30.
        const int32_t mr = ((Wrapped(ca.r, dr, k) >> 19) * tr) >> 5;
        const int32_t mg = ((Wrapped(ca.g, dg, k) >> 18) * tg) >> 6;
        const int32_t mb = ((Wrapped(ca.b, db, k) >> 19) * tb) >> 5;
        const int32_t level = Wrapped(fa, df, k) >> 16;
        // Fog moves each channel toward the fog colour by level/256. For example, red 30 at level
        // 128 becomes 30 + ((-30 × 128) >> 8) = 15.
        const int32_t outR = mr + (((fogColorR - mr) * level) >> 8);
        const int32_t outG = mg + (((fogColorG - mg) * level) >> 8);
        const int32_t outB = mb + (((fogColorB - mb) * level) >> 8);
        row[static_cast<size_t>(x)] = static_cast<uint16_t>((outR << 11) | (outG << 5) | outB);
    }
    return row;
}

} // namespace

using SpanPerspectiveFogTest = RasterTest;

// The expected value holds the first column, last column and count on row 40. The count is checked
// over the whole frame too, so nothing may land off row 40.
TEST_F(SpanPerspectiveFogTest, EndsRoundUpToColumns)
{
    const struct {
        double xa, xb;
        RowCoverage expected;
    } cases[] = {
        {10.25, 20.25, {11, 21, 11}}, {20.25, 10.25, {11, 21, 11}}, {10.0, 20.0, {10, 20, 11}},
        {10.25, 10.75, {-1, -1, 0}},  {10.0, 10.5, {10, 11, 2}},    {-0.5, 3.0, {0, 3, 4}},
        {-5.0, 700.0, {0, 639, 640}}, {-30.0, -10.0, {-1, -1, 0}},  {639.5, 700.0, {-1, -1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xa << " .. " << c.xb);
        FillSentinel();
        FillSpanPerspectiveFog(Target(), static_cast<Fixed16>(c.xa * 65536), static_cast<Fixed16>(c.xb * 65536), 40, WHITE,
                               WHITE, ORIGIN, ORIGIN, 0, 0);
        const RowCoverage got = Coverage(40);
        EXPECT_EQ(got.first, c.expected.first);
        EXPECT_EQ(got.last, c.expected.last);
        EXPECT_EQ(got.count, c.expected.count);
        EXPECT_EQ(WrittenPixels(), c.expected.count);
    }
}

// Both ends carry the same colour and fog, so column 5 shows them exactly. For the lowest case,
// red and blue give (1 × 31) >> 5 = 0, and green gives (2 × 63) >> 6 = 1.
TEST_F(SpanPerspectiveFogTest, ModulationAndFogWords)
{
    const struct {
        SpanColor color;
        int32_t fogLevel;
        uint16_t expected;
        const char* note;
    } cases[] = {
        {WHITE, 0, 0xF7DE, "white under white loses one step per channel"},
        {WHITE, 256, 0x001F, "full fog is the fog colour"},
        {{17 << 16, 99 << 16, 3 << 16}, 256, 0x001F, "full fog whatever the colour"},
        {{255 << 16, 0, 0}, 128, (15 << 11) | 15, "half fog: red 30 -> 15, blue 0 -> 15"},
        {{10 << 16, 10 << 16, 10 << 16}, 0, 1 << 5, "lowest lit colour is practically black"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        FillSpanPerspectiveFog(Target(), 0, 10 << 16, 12, c.color, c.color, ORIGIN, ORIGIN, Fog(c.fogLevel), Fog(c.fogLevel));
        EXPECT_EQ(Pixel(5, 12), c.expected);
    }
}

// s / q of exactly 2.5 and 3.5 round to the even columns 2 and 4.
TEST_F(SpanPerspectiveFogTest, TexelCoordinatesRoundHalfToEven)
{
    // Only texels 2 and 4 of the first texture row are white; all others are 0.
    textureTexels.assign(static_cast<size_t>(TEXTURE_SIZE) * TEXTURE_SIZE, 0);
    textureTexels[2] = 0xFFFF;
    textureTexels[4] = 0xFFFF;
    // Row 1 rounds 2.5 down to the white texel 2, where rounding halves up would pick black 3. Row
    // 2 rounds 7/2 = 3.5 to 4, where truncation would give 3.
    FillSpanPerspectiveFog(Target(), 0, 4 << 16, 1, WHITE, WHITE, {2.5f, 0.0f, 1.0f}, {2.5f, 0.0f, 1.0f}, 0, 0);
    FillSpanPerspectiveFog(Target(), 0, 4 << 16, 2, WHITE, WHITE, {7.0f, 0.0f, 2.0f}, {7.0f, 0.0f, 2.0f}, 0, 0);
    EXPECT_EQ(Pixel(2, 1), 0xF7DE);
    EXPECT_EQ(Pixel(2, 2), 0xF7DE);
}

// Ends from -200 to 850 clip on either side and run either way. The row is reset after each span
// because y repeats every 479 spans.
TEST_F(SpanPerspectiveFogTest, MatchesTheLiteralFormulaOnRandomSpans)
{
    LoadIndexTexture();
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> edge(-200 * 65536, 850 * 65536), level(10, 255), fog(0, 256);
    std::uniform_real_distribution<float> depth(50.0f, 900.0f), coordinate(-2.0f, 3.0f);
    for (int i = 0; i < 3000; ++i) {
        const Fixed16 xa = edge(random), xb = edge(random);
        const int32_t y = i % 479;
        const float wa = depth(random), wb = depth(random);
        const SpanStq a = {255.0f * coordinate(random) / wa, 255.0f * coordinate(random) / wa, 1.0f / wa};
        const SpanStq b = {255.0f * coordinate(random) / wb, 255.0f * coordinate(random) / wb, 1.0f / wb};
        const SpanColor ca = {level(random) << 16, level(random) << 16, level(random) << 16};
        const SpanColor cb = {level(random) << 16, level(random) << 16, level(random) << 16};
        const Fixed16 fa = Fog(fog(random)), fb = Fog(fog(random));
        // The expected row starts as SENTINEL, so columns the span leaves alone must keep it.
        const auto expected = LiteralPerspectiveFog(xa, xb, ca, cb, a, b, fa, fb, SENTINEL);
        FillSpanPerspectiveFog(Target(), xa, xb, y, ca, cb, a, b, fa, fb);
        for (int32_t x = 0; x < VIEW_WIDTH; ++x) {
            ASSERT_EQ(Pixel(x, y), expected[static_cast<size_t>(x)]) << "span " << i << " column " << x;
        }
        std::fill(FrameRow(y), FrameRow(y) + VIEW_WIDTH, SENTINEL);
    }
}

// Int32-extreme ends, overflowing colour and fog steps, and infinite, NaN and negative q must
// still cover exactly the 640 columns of row 1.
TEST_F(SpanPerspectiveFogTest, ExtremeInputsStayInsideTheRow)
{
    const float inf = std::numeric_limits<float>::infinity();
    FillSpanPerspectiveFog(Target(), INT32_MIN, 0x7FFF0000, 1, {INT32_MIN, INT32_MAX, 0}, WHITE, {inf, -inf, 0.0f},
                           {std::nanf(""), 1e30f, -1.0f}, INT32_MIN, INT32_MAX);
    EXPECT_EQ(Coverage(1).count, 640);
    EXPECT_EQ(WrittenPixels(), 640);
}

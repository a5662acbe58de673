/*
 * Checks the subdivided texture spans, plain and half-blended with an interpolated colour, against
 * a literal rewrite. That rewrite divides by q only at the ends of 16-column blocks and steps
 * 16.16 texel coordinates linearly between them. Further tests pin the block seams with a head-on
 * ramp, spans clipped to nothing, the words for a white texel with and without blending, and rows
 * with huge or non-finite coordinates.
 */
#include "raster/spans.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>

#include "raster/texel.h"
#include "raster_fixture.h"

namespace {

// value + step x count in 32-bit two's complement.
int32_t Wrapped(int32_t value, int32_t step, int32_t count)
{
    return static_cast<int32_t>(static_cast<int64_t>(value) + static_cast<int64_t>(step) * count);
}

// The subdivided span written out literally, block by block, 17 writes per block, into a row of
// its own; blend selects method 5.
std::array<uint16_t, VIEW_WIDTH> LiteralSubdivided(int32_t xa, int32_t xb, SpanColor ca, SpanColor cb,
                                                   SpanStq a, SpanStq b, bool blend, uint16_t background)
{
    std::array<uint16_t, VIEW_WIDTH> row;
    row.fill(background);
    // Ends here are whole columns, both written; equal ends write nothing.
    if (xa == xb) {
        return row;
    }
    if (xa > xb) {
        std::swap(xa, xb);
        std::swap(ca, cb);
        std::swap(a, b);
    }
    const int32_t w = xb - xa;
    // Colour steps truncate toward zero, and the colour at each column is recomputed from the left
    // end rather than accumulated.
    const int32_t dr = (cb.r - ca.r) / w, dg = (cb.g - ca.g) / w, db = (cb.b - ca.b) / w;
    const float ds = (b.s - a.s) / static_cast<float>(w), dt = (b.t - a.t) / static_cast<float>(w),
                dq = (b.q - a.q) / static_cast<float>(w);
    int32_t r = ca.r, g = ca.g, bl = ca.b;
    float s = a.s, t = a.t, q = a.q;
    // A left end before column 0 advances the colour by wrapped multiplication and s, t, q by one
    // float multiplication each, then the span starts at column 0.
    if (xa < 0) {
        r = Wrapped(r, dr, -xa), g = Wrapped(g, dg, -xa), bl = Wrapped(bl, db, -xa);
        s = s + static_cast<float>(-xa) * ds, t = t + static_cast<float>(-xa) * dt, q = q + static_cast<float>(-xa) * dq;
        xa = 0;
    }
    // After clamping, n can be 0, as for -10..0 or 639..700, and then nothing is written.
    xb = std::min(xb, 639);
    const int32_t n = xb - xa;
    if (n <= 0) {
        return row;
    }
    const uint16_t* texels = ActiveTexels();
    // put writes columns c0 to c0 + len inclusive. It reads the block start's s, t, q through the
    // captured references, so each call must come before those values are advanced.
    auto put = [&](int32_t c0, int32_t len, float s1, float t1, float q1) {
        const float inv = 1.0f / q, invEnd = 1.0f / q1;
        // Coordinates become 16.16 with 32767 added before truncation, and >> 16 later floors
        // them. For example, s = 5 and q = 1 give 5 × 65536 + 32767, which is column 5.
        const int32_t u0 = static_cast<int32_t>(s * inv * 65536.0f + 32767.0f);
        const int32_t v0 = static_cast<int32_t>(t * inv * 65536.0f + 32767.0f);
        const int32_t u1 = static_cast<int32_t>(s1 * invEnd * 65536.0f + 32767.0f);
        const int32_t v1 = static_cast<int32_t>(t1 * invEnd * 65536.0f + 32767.0f);
        // du truncates toward zero. With s equal to the column, du is exactly 65536 and every
        // column reads its own texel.
        const int32_t du = (u1 - u0) / len, dv = (v1 - v0) / len;
        for (int32_t i = 0; i <= len; ++i) {
            const int32_t x = c0 + i;
            const uint16_t texel = TexelAt(texels, (u0 + i * du) >> 16, (v0 + i * dv) >> 16);
            const int32_t k = x - xa;
            // k counts from the clipped left end, where r, g and bl were already advanced.
            row[x] = blend ? BlendHalf(texel, Wrapped(r, dr, k), Wrapped(g, dg, k), Wrapped(bl, db, k)) : texel;
        }
    };
    // For n = 40, the blocks cover 0..16 and 16..32, then a tail covers 32..40, reaching 41
    // columns. Each block's last column is rewritten as the next block's first.
    const int32_t blocks = n / 16, rest = n - 16 * blocks;
    for (int32_t k = 0; k < blocks; ++k) {
        put(xa + 16 * k, 16, s + 16 * ds, t + 16 * dt, q + 16 * dq);
        s = s + 16 * ds, t = t + 16 * dt, q = q + 16 * dq;
    }
    if (rest != 0) {
        const float fr = static_cast<float>(rest);
        put(xa + 16 * blocks, rest, s + fr * ds, t + fr * dt, q + fr * dq);
    }
    return row;
}

} // namespace

using SpanSubdividedTest = RasterTest;

// Ends from -300 to 900 clip on either side. Even spans test the blend variant and odd ones the
// plain variant, and rows are reset because y repeats every 479 spans.
TEST_F(SpanSubdividedTest, MatchesTheLiteralBlockFormulaOnRandomSpans)
{
    LoadIndexTexture();
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> column(-300, 900), level(10, 255);
    std::uniform_real_distribution<float> depth(50.0f, 900.0f), coordinate(-2.0f, 3.0f);
    for (int i = 0; i < 4000; ++i) {
        const int32_t xa = column(random), xb = column(random), y = i % 479;
        const float wa = depth(random), wb = depth(random);
        const SpanStq a = {255.0f * coordinate(random) / wa, 255.0f * coordinate(random) / wa, 1.0f / wa};
        const SpanStq b = {255.0f * coordinate(random) / wb, 255.0f * coordinate(random) / wb, 1.0f / wb};
        const SpanColor ca = {level(random) << 16, level(random) << 16, level(random) << 16};
        const SpanColor cb = {level(random) << 16, level(random) << 16, level(random) << 16};
        const bool blend = i % 2 == 0;
        const auto expected = LiteralSubdivided(xa, xb, ca, cb, a, b, blend, SENTINEL);
        if (blend) {
            FillSpanSubdividedBlend(Target(), xa, xb, y, ca, cb, a, b);
        } else {
            FillSpanSubdivided(Target(), xa, xb, y, a, b);
        }
        for (int32_t x = 0; x < VIEW_WIDTH; ++x) {
            ASSERT_EQ(Pixel(x, y), expected[static_cast<size_t>(x)]) << "span " << i << " column " << x;
        }
        std::fill(FrameRow(y), FrameRow(y) + VIEW_WIDTH, SENTINEL);
    }
}

// Head-on (q constant) with s = column: every column shows its own texel, across block seams,
// and the span covers exactly xa..xb.
TEST_F(SpanSubdividedTest, BlockSplitsCoverTheSpanExactly)
{
    LoadIndexTexture();
    const struct {
        int32_t xb;
        const char* note;
    } cases[] = {{40, "two blocks and a tail of 8"}, {32, "two blocks, no tail"}, {15, "tail only"}, {1, "two columns"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        FillSentinel();
        // q stays 1 while s runs from 0 to xb, so s equals the column. In the index texture's
        // first row, the word at column x is x.
        FillSpanSubdivided(Target(), 0, c.xb, 9, {0.0f, 0.0f, 1.0f}, {static_cast<float>(c.xb), 0.0f, 1.0f});
        const RowCoverage got = Coverage(9);
        EXPECT_EQ(got.first, 0);
        EXPECT_EQ(got.last, c.xb);
        EXPECT_EQ(got.count, c.xb + 1);
        for (int32_t x = 0; x <= c.xb; ++x) {
            EXPECT_EQ(Pixel(x, 9), x) << x;
        }
    }
}

// -10..0 clips to column 0 alone and 639..700 clamps to column 639 alone; like equal ends, they
// write nothing.
TEST_F(SpanSubdividedTest, SpansShrunkToOneColumnWriteNothing)
{
    FillSpanSubdivided(Target(), -10, 0, 5, {0.0f, 0.0f, 1.0f}, {10.0f, 0.0f, 1.0f});
    FillSpanSubdividedBlend(Target(), -10, 0, 6, {0, 0, 0}, {0, 0, 0}, {0.0f, 0.0f, 1.0f}, {10.0f, 0.0f, 1.0f});
    FillSpanSubdivided(Target(), 639, 700, 7, {0.0f, 0.0f, 1.0f}, {10.0f, 0.0f, 1.0f});
    FillSpanSubdivided(Target(), 20, 20, 8, {0.0f, 0.0f, 1.0f}, {10.0f, 0.0f, 1.0f});
    EXPECT_EQ(WrittenPixels(), 0);
}

// The plain row expects 0xFFFF, a white texel. Blending with black halves it to 15, 31, 15
// (0x7BEF); full white colour adds its own halves to reach 30, 62, 30 (0xF7DE).
TEST_F(SpanSubdividedTest, BlendAndPlainWordsOfAWhiteTexel)
{
    const SpanStq a = {0.0f, 0.0f, 1.0f};
    FillSpanSubdivided(Target(), 0, 20, 1, a, a);
    FillSpanSubdividedBlend(Target(), 0, 20, 2, {0, 0, 0}, {0, 0, 0}, a, a);
    FillSpanSubdividedBlend(Target(), 0, 20, 3, {255 << 16, 255 << 16, 255 << 16}, {255 << 16, 255 << 16, 255 << 16}, a, a);
    EXPECT_EQ(Pixel(17, 1), 0xFFFF);
    EXPECT_EQ(Pixel(17, 2), 0x7BEF);
    EXPECT_EQ(Pixel(17, 3), 0xF7DE);
}

// Texel coordinates far outside the int32 range, NaN and infinity reach no undefined cast.
TEST_F(SpanSubdividedTest, HugeAndNonFiniteCoordinatesStayInsideTheRow)
{
    const float inf = std::numeric_limits<float>::infinity();
    // A q of 1e-30 sends s/q far past the int32 range, and row 2 divides by zero into infinity and
    // NaN. Both rows must still be written across all 640 columns.
    FillSpanSubdivided(Target(), 0, 639, 1, {1e30f, -1e30f, 1e-30f}, {-1e30f, 1e30f, 1e-30f});
    FillSpanSubdivided(Target(), 0, 639, 2, {inf, std::nanf(""), 0.0f}, {0.0f, 0.0f, 0.0f});
    EXPECT_EQ(Coverage(1).count, 640);
    EXPECT_EQ(Coverage(2).count, 640);
}

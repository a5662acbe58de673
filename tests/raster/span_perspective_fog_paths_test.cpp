// Method 4's span on every path this build and processor can run (scalar, SSE2 groups of four,
// AVX2 groups of eight), each held to the scalar loop's words, row for row, and the shipping
// entry points (the values one by one, the edges' records, the edges in registers) to the same.
#include "raster/span_perspective_fog.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "raster_fixture.h"

namespace {

struct SpanCase {
    Fixed16 xa, xb;
    SpanColor colorA, colorB;
    SpanStq stqA, stqB;
    Fixed16 fogA, fogB;
};

constexpr SpanColor BRIGHT = {240 << 16, 200 << 16, 160 << 16};
constexpr SpanColor DIM = {20 << 16, 60 << 16, 90 << 16};
constexpr SpanStq NEAR_STQ = {0.0f, 0.4f, 0.01f};
constexpr SpanStq FAR_STQ = {1020.0f / 700.0f, 40.0f / 700.0f, 1.0f / 700.0f};

const PerspectiveFogPath VECTOR_PATHS[] = {PerspectiveFogPath::SSE2, PerspectiveFogPath::AVX2};

std::vector<SpanCase> HandPickedCases()
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    std::vector<SpanCase> cases;
    // Widths 1 to 40 around the group sizes, starting on every column of a group of eight.
    for (int32_t width = 1; width <= 40; ++width) {
        for (int32_t start = 0; start < 8; ++start) {
            const Fixed16 xa = (100 + start) << 16;
            cases.push_back({xa, xa + (width << 16), BRIGHT, DIM, NEAR_STQ, FAR_STQ, 0, 256 << 16});
        }
    }
    const SpanCase more[] = {
        // Left and right clipping, fractional ends, both directions.
        {-(3 << 16) - 0x8000, 30 << 16, BRIGHT, DIM, NEAR_STQ, FAR_STQ, 0, 200 << 16},
        {700 << 16, -(100 << 16), DIM, BRIGHT, FAR_STQ, NEAR_STQ, 256 << 16, 0},
        {INT32_MIN, INT32_MAX, BRIGHT, DIM, NEAR_STQ, FAR_STQ, 0, 256 << 16},
        {630 << 16, 660 << 16, BRIGHT, DIM, NEAR_STQ, FAR_STQ, 0, 256 << 16},
        // Colour and fog steps that wrap past the 32-bit range, fog beyond 0..256 either way.
        {0, 639 << 16, {INT32_MIN, INT32_MAX, 0}, {INT32_MAX, INT32_MIN, -1}, NEAR_STQ, FAR_STQ, INT32_MIN, INT32_MAX},
        {5 << 16, 77 << 16, {-(300 << 16), 900 << 16, 0}, {300 << 16, -(900 << 16), 1 << 30}, NEAR_STQ, FAR_STQ,
         -(1000 << 16), 1000 << 16},
        // The texture's last column and row (the last word of the last pair) and its first.
        {10 << 16, 50 << 16, BRIGHT, BRIGHT, {255.0f, 255.0f, 1.0f}, {255.0f, 255.0f, 1.0f}, 0, 0},
        {10 << 16, 50 << 16, BRIGHT, BRIGHT, {-1.0f, -1.0f, 1.0f}, {0.0f, 0.0f, 1.0f}, 0, 0},
        // Halves that round to even, coordinates far beyond the texture, negative ones.
        {0, 40 << 16, BRIGHT, DIM, {2.5f, 3.5f, 1.0f}, {42.5f, -3.5f, 1.0f}, 0, 0},
        {0, 40 << 16, BRIGHT, DIM, {-1e6f, 3e7f, 1.0f}, {1e6f, -3e7f, 1.0f}, 0, 0},
        // q through zero, q exactly zero, huge and tiny q: infinite and NaN quotients.
        {0, 64 << 16, BRIGHT, DIM, {10.0f, 20.0f, -1.0f}, {30.0f, 40.0f, 1.0f}, 0, 128 << 16},
        {0, 33 << 16, BRIGHT, DIM, {0.0f, 0.0f, 0.0f}, {5.0f, 5.0f, 0.0f}, 0, 0},
        {0, 33 << 16, BRIGHT, DIM, {1e30f, -1e30f, 1e-30f}, {-1e30f, 1e30f, 1e-38f}, 0, 0},
        {0, 33 << 16, BRIGHT, DIM, {3.0f, 4.0f, 1e30f}, {3.0f, 4.0f, 3e38f}, 0, 0},
        {0, 100 << 16, BRIGHT, DIM, {inf, -inf, 0.0f}, {nan, 1e30f, -1.0f}, 0, 0},
        {0, 100 << 16, BRIGHT, DIM, {1.0f, 2.0f, nan}, {1.0f, 2.0f, 1.0f}, 0, 0},
    };
    cases.insert(cases.end(), std::begin(more), std::end(more));
    // 16.16 differences that are exact multiples of the width, either sign, from values placed so
    // that the middle column lands exactly on a step of the colour (2^19) or of the fog level
    // (2^16): a quotient one off in either direction moves that column's word. Then differences
    // one short of a multiple, and the extremes.
    for (int32_t width : {2, 3, 7, 40, 255, 639}) {
        for (int32_t step : {0x1235, -0x1235, 0x7FFF, -1}) {
            const int32_t middle = width / 2;
            const Fixed16 colorA = (1 << 19) - step * middle, fogA = (1 << 16) - step * middle;
            const SpanColor a = {colorA, colorA, colorA}, b = {colorA + step * width, colorA + step * width - 1, INT32_MIN};
            cases.push_back({0, width << 16, a, b, NEAR_STQ, FAR_STQ, fogA, fogA + step * width});
            cases.push_back({width << 16, 0, b, a, FAR_STQ, NEAR_STQ, fogA + step * width, fogA});
            cases.push_back({0, width << 16, a, {INT32_MAX, INT32_MIN, -colorA}, NEAR_STQ, FAR_STQ, fogA, INT32_MIN});
        }
    }
    return cases;
}

// Receding rows like a model's faces, and now and then something odd.
std::vector<SpanCase> RandomCases()
{
    std::mt19937 random(2026);
    std::uniform_int_distribution<int32_t> edge(-(60 << 16), 700 << 16), anyWord(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<int32_t> level(0, 255 << 16), fog(0, 256 << 16), odd(0, 15);
    std::uniform_real_distribution<float> depth(0.5f, 1000.0f), coordinate(-4.0f, 4.0f);
    std::vector<SpanCase> cases;
    for (int i = 0; i < 4000; ++i) {
        SpanCase c;
        c.xa = edge(random);
        c.xb = odd(random) < 12 ? c.xa + (edge(random) >> 3) : edge(random); // mostly short rows
        const float wa = depth(random), wb = odd(random) == 0 ? -depth(random) : depth(random);
        c.stqA = {255.0f * coordinate(random) / wa, 255.0f * coordinate(random) / wa, 1.0f / wa};
        c.stqB = {255.0f * coordinate(random) / wb, 255.0f * coordinate(random) / wb, 1.0f / wb};
        const bool wild = odd(random) == 0;
        c.colorA = {wild ? anyWord(random) : level(random), level(random), level(random)};
        c.colorB = {level(random), level(random), wild ? anyWord(random) : level(random)};
        c.fogA = wild ? anyWord(random) : fog(random);
        c.fogB = fog(random);
        cases.push_back(c);
    }
    return cases;
}

} // namespace

class SpanPerspectiveFogPathsTest : public RasterTest {
protected:
    // The row the path writes over the sentinel.
    std::vector<uint16_t> Row(PerspectiveFogPath path, const SpanCase& c)
    {
        std::fill(FrameRow(ROW), FrameRow(ROW) + VIEW_WIDTH, SENTINEL);
        FillSpanPerspectiveFogOn(path, Target(), c.xa, c.xb, ROW, c.colorA, c.colorB, c.stqA, c.stqB, c.fogA, c.fogB);
        return std::vector<uint16_t>(FrameRow(ROW), FrameRow(ROW) + VIEW_WIDTH);
    }

    std::vector<uint16_t> ShippingRow(const SpanCase& c)
    {
        std::fill(FrameRow(ROW), FrameRow(ROW) + VIEW_WIDTH, SENTINEL);
        FillSpanPerspectiveFog(Target(), c.xa, c.xb, ROW, c.colorA, c.colorB, c.stqA, c.stqB, c.fogA, c.fogB);
        return std::vector<uint16_t>(FrameRow(ROW), FrameRow(ROW) + VIEW_WIDTH);
    }

    // The edge walk's way in, from the edges' records.
    std::vector<uint16_t> EndsRow(const SpanCase& c)
    {
        std::fill(FrameRow(ROW), FrameRow(ROW) + VIEW_WIDTH, SENTINEL);
        const PerspectiveFogEnd a = {c.xa, {c.colorA.r, c.colorA.g, c.colorA.b, c.fogA}, {c.stqA.s, c.stqA.t, c.stqA.q}};
        const PerspectiveFogEnd b = {c.xb, {c.colorB.r, c.colorB.g, c.colorB.b, c.fogB}, {c.stqB.s, c.stqB.t, c.stqB.q}};
        FillSpanPerspectiveFogEnds(Target(), ROW, a, b);
        return std::vector<uint16_t>(FrameRow(ROW), FrameRow(ROW) + VIEW_WIDTH);
    }

#if KORVEX_PERSPECTIVE_FOG_VECTOR_EDGES
    // The same from the edges in registers.
    std::vector<uint16_t> EdgesRow(const SpanCase& c)
    {
        std::fill(FrameRow(ROW), FrameRow(ROW) + VIEW_WIDTH, SENTINEL);
        const PerspectiveFogEdge a = {c.xa, _mm_setr_epi32(c.colorA.r, c.colorA.g, c.colorA.b, c.fogA),
                                      _mm_setr_ps(c.stqA.s, c.stqA.t, c.stqA.q, 0.0f)};
        const PerspectiveFogEdge b = {c.xb, _mm_setr_epi32(c.colorB.r, c.colorB.g, c.colorB.b, c.fogB),
                                      _mm_setr_ps(c.stqB.s, c.stqB.t, c.stqB.q, 0.0f)};
        FillSpanPerspectiveFogEdges(Target(), ROW, a, b);
        return std::vector<uint16_t>(FrameRow(ROW), FrameRow(ROW) + VIEW_WIDTH);
    }
#endif

    void ExpectEveryPathAlike(const std::vector<SpanCase>& cases)
    {
        for (size_t i = 0; i < cases.size(); ++i) {
            const std::vector<uint16_t> reference = Row(PerspectiveFogPath::SCALAR, cases[i]);
            ASSERT_EQ(ShippingRow(cases[i]), reference) << "span " << i;
            ASSERT_EQ(EndsRow(cases[i]), reference) << "span " << i;
#if KORVEX_PERSPECTIVE_FOG_VECTOR_EDGES
            ASSERT_EQ(EdgesRow(cases[i]), reference) << "span " << i;
#endif
            for (PerspectiveFogPath path : VECTOR_PATHS) {
                if (PerspectiveFogPathAvailable(path)) {
                    ASSERT_EQ(Row(path, cases[i]), reference) << "span " << i << " path " << static_cast<int>(path);
                }
            }
        }
    }

    static constexpr int32_t ROW = 37;
};

TEST_F(SpanPerspectiveFogPathsTest, ShippingPathIsTheWidestAvailable)
{
    EXPECT_TRUE(PerspectiveFogPathAvailable(PerspectiveFogPath::SCALAR));
    const PerspectiveFogPath fastest = FastestPerspectiveFogPath();
    EXPECT_TRUE(PerspectiveFogPathAvailable(fastest));
    for (PerspectiveFogPath path : VECTOR_PATHS) {
        if (PerspectiveFogPathAvailable(path)) {
            EXPECT_GE(static_cast<int>(fastest), static_cast<int>(path));
        }
    }
#if defined(__x86_64__) || defined(_M_X64)
    EXPECT_TRUE(PerspectiveFogPathAvailable(PerspectiveFogPath::SSE2)); // every x86-64 has it
#endif
}

TEST_F(SpanPerspectiveFogPathsTest, HandPickedSpansMatchTheScalarLoop)
{
    LoadIndexTexture();
    SetFogColor(200, 120, 40);
    ExpectEveryPathAlike(HandPickedCases());
}

TEST_F(SpanPerspectiveFogPathsTest, RandomSpansMatchTheScalarLoop)
{
    LoadIndexTexture();
    SetFogColor(255, 255, 255);
    ExpectEveryPathAlike(RandomCases());
}

// The all-white stand-in texture when none is loaded, and a texture whose neighbouring words
// differ in every bit, so that a word taken from the wrong half of a pair shows.
TEST_F(SpanPerspectiveFogPathsTest, TexturesMatchTheScalarLoop)
{
    ExpectEveryPathAlike(RandomCases());
    textureTexels.resize(static_cast<size_t>(TEXTURE_SIZE) * TEXTURE_SIZE);
    for (size_t i = 0; i < textureTexels.size(); ++i) {
        textureTexels[i] = static_cast<uint16_t>(i % 2 == 0 ? i * 2654435761u >> 7 : ~(i * 2654435761u >> 7));
    }
    ExpectEveryPathAlike(HandPickedCases());
}

#if KORVEX_PERSPECTIVE_FOG_VECTOR_EDGES
// Whole triangles walked with the spans compiled in, on every path, against the edge walk of the
// records calling the scalar span row by row: tops above the frame, bands that cut either half,
// one-row walks, flat halves, mostly small triangles like a dense model's.
TEST_F(SpanPerspectiveFogPathsTest, WalksOnEveryPathMatchTheScalarWalk)
{
    LoadIndexTexture();
    SetFogColor(200, 120, 40);
    std::mt19937 random(31);
    std::uniform_int_distribution<int32_t> column(-(40 << 16), 680 << 16), wide(-(8 << 16), 8 << 16);
    std::uniform_int_distribution<int32_t> rowOf(-20, 500), near(-3, 3), level(0, 255 << 16), fog(0, 256 << 16);
    std::uniform_int_distribution<int32_t> bandEdge(0, VIEW_HEIGHT - 1), pick(0, 9);
    std::uniform_real_distribution<float> depth(1.0f, 900.0f), coordinate(-3.0f, 3.0f);
    std::vector<uint16_t> reference(memory.size() / 2);
    for (int i = 0; i < 1500; ++i) {
        SCOPED_TRACE(::testing::Message() << "triangle " << i);
        const bool small = pick(random) < 8;
        PerspectiveFogEnd corner[3];
        int32_t row[3];
        const int32_t x0 = column(random), y0 = rowOf(random);
        for (int c = 0; c < 3; ++c) {
            const float w = depth(random);
            corner[c] = {small ? x0 + wide(random) : column(random),
                         {level(random), level(random), level(random), fog(random)},
                         {255.0f * coordinate(random) / w, 255.0f * coordinate(random) / w, 1.0f / w}};
            row[c] = small ? y0 + near(random) : rowOf(random);
        }
        int32_t begin = bandEdge(random), end = bandEdge(random);
        if (begin > end) {
            std::swap(begin, end);
        }
        const RasterTarget band = BandTarget(frameBuffer, begin, end, ActiveTexels(), fogColorR, fogColorG, fogColorB);
        FillSentinel();
        WalkTriangle(corner, row, WalkRows{VIEW_HEIGHT - 1, band.rowBegin, band.rowEnd},
                     [&band](int32_t y, const PerspectiveFogEnd& a, const PerspectiveFogEnd& b, bool) {
                         FillSpanPerspectiveFogOn(PerspectiveFogPath::SCALAR, band, a.x, b.x, y,
                                                  {a.fixed[0], a.fixed[1], a.fixed[2]}, {b.fixed[0], b.fixed[1], b.fixed[2]},
                                                  {a.real[0], a.real[1], a.real[2]}, {b.real[0], b.real[1], b.real[2]},
                                                  a.fixed[3], b.fixed[3]);
                     });
        std::copy(FrameRow(0), FrameRow(0) + reference.size(), reference.begin());
        const PerspectiveFogEdge edges[3] = {ToVectorEdge(corner[0]), ToVectorEdge(corner[1]), ToVectorEdge(corner[2])};
        for (PerspectiveFogPath path : {PerspectiveFogPath::SCALAR, PerspectiveFogPath::SSE2, PerspectiveFogPath::AVX2}) {
            if (!PerspectiveFogPathAvailable(path)) {
                continue;
            }
            FillSentinel();
            WalkPerspectiveFogEdgesOn(path, band, edges, row);
            ASSERT_TRUE(std::equal(reference.begin(), reference.end(), FrameRow(0)))
                << "path " << static_cast<int>(path);
        }
    }
}
#endif

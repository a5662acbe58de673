#include "raster/triangle_methods.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <iterator>
#include <random>
#include <vector>

#include "raster/fixed_point.h"
#include "raster/spans.h"
#include "raster/texel.h"
#include "raster_fixture.h"

namespace {

ScreenTriangle Triangle(float x0, float y0, float x1, float y1, float x2, float y2, float w = 100.0f)
{
    return {{{x0, y0, w}, {x1, y1, w}, {x2, y2, w}}};
}

ScreenTriangle Shifted(ScreenTriangle t, float dy)
{
    for (ScreenCorner& c : t.corner) {
        c.y += dy;
    }
    return t;
}

Face PlainFace(float grey)
{
    Face face{};
    for (int i = 0; i < 3; ++i) {
        face.vertex[i] = i;
        face.color[i] = {grey, grey, grey};
    }
    face.texCoord[1] = {1.0f, 0.0f};
    face.texCoord[2] = {0.0f, 1.0f};
    return face;
}

constexpr float NO_FOG[3] = {0.0f, 0.0f, 0.0f};

// Every method, drawing a triangle with one face into the target.
void DrawWithMethod(const RasterTarget& target, int method, const ScreenTriangle& t, const Face& face)
{
    switch (method) {
    case 1: DrawTriangleFlat(target, t, face.color[1].r, face.color[1].g, face.color[1].b); break;
    case 2: DrawTriangleGouraud(target, t, face); break;
    case 3: DrawTriangleAffineBlend(target, t, face); break;
    case 4: DrawTrianglePerspectiveFog(target, t, face, NO_FOG); break;
    case 5: DrawTriangleSubdividedBlend(target, t, face); break;
    default: DrawTriangleSubdivided(target, t, face); break;
    }
}

// The same into the whole attached frame.
void DrawWithMethod(int method, const ScreenTriangle& t, const Face& face)
{
    DrawWithMethod(Target(), method, t, face);
}

} // namespace

using TriangleMethodsTest = RasterTest;

TEST_F(TriangleMethodsTest, CornersOnOneRowDrawNothing)
{
    for (int method = 1; method <= 6; ++method) {
        SCOPED_TRACE(method);
        DrawWithMethod(method, Triangle(10.0f, 10.0f, 10.0f, 10.5f, 30.0f, 10.9f), PlainFace(200.0f));
        EXPECT_EQ(WrittenPixels(), 0);
    }
}

TEST_F(TriangleMethodsTest, FlatTopFillsRowsZeroTo49)
{
    DrawTriangleFlat(Target(), Triangle(0.0f, 0.0f, 100.0f, 0.0f, 50.0f, 50.0f), 255.0f, 255.0f, 255.0f);
    const RowCoverage top = Coverage(0);
    EXPECT_EQ(top.first, 0);
    EXPECT_EQ(top.last, 100);
    EXPECT_EQ(top.count, 101);
    EXPECT_GT(Coverage(49).count, 0);
    EXPECT_EQ(Coverage(50).count, 0);
    EXPECT_EQ(Pixel(50, 0), 0xFFFF);
}

TEST_F(TriangleMethodsTest, FlatBottomRowsOfFlatAndGouraud)
{
    const ScreenTriangle t = Triangle(10.0f, 10.0f, 20.0f, 30.0f, 0.0f, 30.0f);
    DrawTriangleFlat(Target(), t, 255.0f, 255.0f, 255.0f);
    const struct {
        int32_t y;
        RowCoverage expected;
    } flatRows[] = {{10, {10, 10, 1}}, {12, {9, 11, 3}}, {30, {-1, -1, 0}}, {9, {-1, -1, 0}}};
    for (const auto& row : flatRows) {
        SCOPED_TRACE(row.y);
        const RowCoverage got = Coverage(row.y);
        EXPECT_EQ(got.first, row.expected.first);
        EXPECT_EQ(got.last, row.expected.last);
        EXPECT_EQ(got.count, row.expected.count);
    }
    EXPECT_GT(Coverage(29).count, 0);

    FillSentinel();
    DrawTriangleGouraud(Target(), t, PlainFace(200.0f));
    EXPECT_EQ(Coverage(10).count, 0); // zero width in the Gouraud span
    EXPECT_GT(Coverage(12).count, 0);
    EXPECT_EQ(Coverage(30).count, 0);
}

// A triangle clipped at the top draws exactly the rows the same triangle 100 rows lower draws
// 100 rows further down: the edges are advanced as if the hidden rows had been walked. Integer
// methods only: the float attributes of the clipped walk are advanced by a multiplication.
TEST_F(TriangleMethodsTest, TopClippedTrianglesMatchTheUnclippedWalk)
{
    LoadIndexTexture();
    Face face = PlainFace(0.0f);
    face.color[0] = {20.0f, 100.0f, 250.0f};
    face.color[1] = {250.0f, 30.0f, 60.0f};
    face.color[2] = {90.0f, 255.0f, 10.0f};
    const struct {
        ScreenTriangle t;
        const char* note;
    } cases[] = {
        {Triangle(30.0f, -20.0f, 300.0f, 40.0f, 5.0f, 10.0f), "rows -20 to 40, middle below row 0"},
        {Triangle(400.0f, -30.0f, 20.0f, -10.0f, 250.0f, 60.0f), "middle corner above row 0"},
        {Triangle(10.0f, -25.0f, 300.0f, -25.0f, 150.0f, 70.0f), "flat top above row 0"},
        {Triangle(-60.0f, -5.0f, 700.0f, 33.0f, 100.0f, 90.0f), "clipped on three sides"},
    };
    for (const auto& c : cases) {
        for (int method = 1; method <= 3; ++method) {
            SCOPED_TRACE(testing::Message() << c.note << ", method " << method);
            FillSentinel();
            DrawWithMethod(method, c.t, face);
            std::vector<uint16_t> clipped(static_cast<size_t>(VIEW_WIDTH) * 100);
            for (int32_t y = 0; y < 100; ++y) {
                std::copy(FrameRow(y), FrameRow(y) + VIEW_WIDTH, clipped.begin() + y * VIEW_WIDTH);
            }
            FillSentinel();
            DrawWithMethod(method, Shifted(c.t, 100.0f), face);
            for (int32_t y = 0; y < 100; ++y) {
                for (int32_t x = 0; x < VIEW_WIDTH; ++x) {
                    ASSERT_EQ(clipped[static_cast<size_t>(y * VIEW_WIDTH + x)], Pixel(x, y + 100)) << x << ", " << y;
                }
            }
        }
    }
}

// The largest frame lies well inside the walk's limits (|x| < 32768, corners' columns less than
// 32768 apart, |y| < 2^24): a face with corners far outside a 7680 x 4320 frame fills every row
// the walk fills edge to edge, in every method, and one spread beyond the 16.16 range is still
// dropped whole.
TEST(LargestFrameTest, CornersFarOutsideFillTheWholeFrame)
{
    const int32_t width = MAX_FRAME_WIDTH, height = MAX_FRAME_HEIGHT;
    std::vector<uint8_t> memory(static_cast<size_t>(FrameBufferPitch(width)) * static_cast<size_t>(height));
    FrameBuffer frame = {memory.data(), width, height, FrameBufferPitch(width)};
    const std::vector<uint16_t> white(static_cast<size_t>(TEXTURE_SIZE) * TEXTURE_SIZE, 0xFFFF);
    const RasterTarget target = BandTarget(frame, 0, height, white.data(), 0, 0, 31);
    auto row = [&frame](int32_t y) { return reinterpret_cast<const uint16_t*>(frame.pixels + static_cast<size_t>(y) * static_cast<size_t>(frame.pitch)); };
    for (int method = 1; method <= 6; ++method) {
        SCOPED_TRACE(method);
        ClearFrameRows(frame, 0, height, 0, 0, 0);
        DrawWithMethod(target, method, Triangle(-12000.0f, -200.0f, 20000.0f, -200.0f, 3840.0f, 30000.0f), PlainFace(200.0f));
        for (const int32_t y : {0, 1, height / 2, height - 2}) {
            const uint16_t* pixels = row(y);
            EXPECT_EQ(std::count(pixels, pixels + width, uint16_t{0}), 0) << "row " << y;
        }
        EXPECT_EQ(std::count(row(height - 1), row(height - 1) + width, uint16_t{0}), width) << "bottom row";
        ClearFrameRows(frame, 0, height, 0, 0, 0);
        DrawWithMethod(target, method, Triangle(-13000.0f, -200.0f, 20000.0f, -200.0f, 3840.0f, 30000.0f), PlainFace(200.0f));
        EXPECT_EQ(std::count(row(height / 2), row(height / 2) + width, uint16_t{0}), width) << "dropped whole";
    }
}

TEST_F(TriangleMethodsTest, RowsStopAbove479)
{
    for (int method = 1; method <= 6; ++method) {
        SCOPED_TRACE(method);
        FillSentinel();
        DrawWithMethod(method, Triangle(100.0f, 300.0f, 500.0f, 600.0f, 50.0f, 450.0f), PlainFace(200.0f));
        EXPECT_GT(Coverage(478).count, 0);
        EXPECT_EQ(Coverage(479).count, 0);
        FillSentinel();
        DrawWithMethod(method, Triangle(-1000.0f, -100.0f, 2000.0f, -100.0f, 320.0f, 3000.0f), PlainFace(200.0f));
        EXPECT_EQ(Coverage(0).count, 640);
        EXPECT_EQ(Coverage(478).count, 640);
        EXPECT_EQ(Coverage(479).count, 0);
        FillSentinel();
        DrawWithMethod(method, Triangle(100.0f, 479.0f, 500.0f, 600.0f, 50.0f, 500.0f), PlainFace(200.0f));
        EXPECT_EQ(WrittenPixels(), 0);
    }
}

TEST_F(TriangleMethodsTest, TextureCoordinatesScaleTo255AndWrap)
{
    LoadIndexTexture();
    const ScreenTriangle t = Triangle(10.0f, 10.0f, 200.0f, 10.0f, 10.0f, 200.0f);
    const struct {
        float u;
        int32_t expectedColumn;
        const char* note;
    } cases[] = {{0.0f, 0, "u 0"}, {1.0f, 255, "u 1"}, {2.0f, 254, "u 2 is 510, wraps to 254"},
                 {-0.5f, 129, "u -0.5 truncates to -127, wraps to 129"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        Face face = PlainFace(0.0f);
        face.texCoord[0] = {c.u, 0.0f};
        DrawTriangleAffineBlend(Target(), t, face);
        EXPECT_EQ(Pixel(10, 10), BlendHalf(static_cast<uint16_t>(c.expectedColumn), 0, 0, 0));
    }
    // The subdivided and per-pixel methods at corner 0 with texCoord (0, 0): texel (0, 0).
    DrawTriangleSubdivided(Target(), t, PlainFace(0.0f));
    EXPECT_EQ(Pixel(10, 10), 0x0000);
    EXPECT_EQ(Pixel(11, 10), 0x0001);
}

TEST_F(TriangleMethodsTest, WithoutATextureTheLightingShows)
{
    textureTexels.clear();
    const ScreenTriangle t = Triangle(10.0f, 10.0f, 200.0f, 10.0f, 10.0f, 200.0f);
    DrawTriangleSubdivided(Target(), t, PlainFace(0.0f));
    EXPECT_EQ(Pixel(50, 50), 0xFFFF);
    DrawTrianglePerspectiveFog(Target(), t, PlainFace(255.0f), NO_FOG);
    EXPECT_EQ(Pixel(50, 50), 0xF7DE);
    DrawTriangleAffineBlend(Target(), t, PlainFace(255.0f));
    EXPECT_EQ(Pixel(50, 50), 0xF7DE);
}

TEST_F(TriangleMethodsTest, FogLevelsComeFromTheCorners)
{
    const float fullFog[3] = {1.0f, 1.0f, 1.0f};
    DrawTrianglePerspectiveFog(Target(), Triangle(10.0f, 10.0f, 200.0f, 10.0f, 10.0f, 200.0f), PlainFace(255.0f), fullFog);
    EXPECT_EQ(Pixel(50, 50), 0x001F);
    DrawTrianglePerspectiveFog(Target(), Triangle(10.0f, 10.0f, 200.0f, 10.0f, 10.0f, 200.0f), PlainFace(255.0f), NO_FOG);
    EXPECT_EQ(Pixel(50, 50), 0xF7DE);
}

// Corners beyond the 16.16 walk's reach, or not finite, drop the triangle whole; nothing is
// written outside rows 0..478 (the fixture's buffer is exactly the frame, watched by ASan).
TEST_F(TriangleMethodsTest, OutOfRangeCornersDropTheTriangle)
{
    const float inf = std::numeric_limits<float>::infinity();
    const ScreenTriangle dropped[] = {
        Triangle(-40000.0f, 10.0f, 300.0f, 200.0f, 100.0f, 300.0f),
        Triangle(-17000.0f, 10.0f, 16000.0f, 200.0f, 100.0f, 300.0f), // x 33,000 apart
        Triangle(3e9f, 10.0f, 300.0f, 200.0f, 100.0f, 300.0f),
        Triangle(10.0f, -1e20f, 300.0f, 200.0f, 100.0f, 300.0f),
        Triangle(std::nanf(""), 10.0f, 300.0f, 200.0f, 100.0f, 300.0f),
        Triangle(10.0f, 10.0f, inf, 200.0f, 100.0f, 300.0f),
    };
    for (int method = 1; method <= 6; ++method) {
        for (const ScreenTriangle& t : dropped) {
            DrawWithMethod(method, t, PlainFace(200.0f));
        }
    }
    EXPECT_EQ(WrittenPixels(), 0);
    // Inside the limits, far-reaching corners still draw what lies in the frame.
    DrawTriangleFlat(Target(), Triangle(-16000.0f, -9000.0f, 16000.0f, -9000.0f, 320.0f, 9000.0f), 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(Coverage(240).count, 640);
}

TEST_F(TriangleMethodsTest, RandomWildTrianglesNeverWriteRow479)
{
    LoadIndexTexture();
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(-40000.0f, 40000.0f), near(-2000.0f, 2000.0f),
        depth(-10.0f, 1000.0f), colour(-300.0f, 600.0f), uv(-1e6f, 1e6f);
    for (int i = 0; i < 3000; ++i) {
        auto& dist = i % 2 == 0 ? coordinate : near;
        ScreenTriangle t;
        for (ScreenCorner& c : t.corner) {
            c = {dist(random), dist(random), depth(random)};
        }
        Face face{};
        for (int k = 0; k < 3; ++k) {
            face.vertex[k] = k;
            face.color[k] = {colour(random), colour(random), colour(random)};
            face.texCoord[k] = {uv(random), uv(random)};
        }
        DrawWithMethod(1 + i % 6, t, face);
    }
    EXPECT_EQ(Coverage(479).count, 0);
    EXPECT_GT(WrittenPixels(), 0);
}

TEST_F(TriangleMethodsTest, TrianglesThatFillNoRowAreToldApart)
{
    struct Case {
        ScreenTriangle triangle;
        bool fillsNoRow;
        const char* note;
    };
    const float huge = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {Triangle(10.0f, 10.0f, 10.0f, 10.5f, 30.0f, 10.9f), true, "all corners on row 10"},
        {Triangle(10.0f, 10.0f, 40.0f, 10.9f, 30.0f, 11.0f), false, "rows 10 and 11: row 10 fills"},
        {Triangle(10.0f, -30.0f, 40.0f, -1.0f, 30.0f, -0.5f), true, "wholly above row 0 (-0.5 truncates to 0)"},
        {Triangle(10.0f, -30.0f, 40.0f, -1.0f, 30.0f, 1.0f), false, "reaches row 0"},
        {Triangle(10.0f, 479.0f, 40.0f, 500.0f, 30.0f, 600.0f), true, "top at row 479"},
        {Triangle(10.0f, 478.9f, 40.0f, 500.0f, 30.0f, 600.0f), false, "top at row 478"},
        {Triangle(10.0f, 10.0f, 40.0f, huge, 30.0f, 20.0f), true, "a corner beyond the walk's limits"},
        {Triangle(10.0f, 10.0f, 40.0f, std::nanf(""), 30.0f, 20.0f), true, "a corner that is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(TriangleDrawsNothing(c.triangle, RENDER_FLAT, VIEW_HEIGHT), c.fillsNoRow);
    }
}

TEST_F(TriangleMethodsTest, NoMethodDrawsATriangleThatFillsNoRow)
{
    // Small triangles around the frame's top and bottom edges and across rows, as a dense model
    // gives them: whenever the predicate says no row, no method writes a pixel.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> row(-3.0f, 3.0f);
    std::uniform_real_distribution<float> column(-5.0f, 645.0f);
    const float bands[] = {0.0f, 240.0f, 478.0f};
    int skipped = 0;
    for (int i = 0; i < 3000; ++i) {
        const float base = bands[i % 3];
        const float x = column(random);
        const ScreenTriangle t = Triangle(x, base + row(random), x + row(random), base + row(random),
                                          x + 2.0f * row(random), base + row(random));
        if (!TriangleDrawsNothing(t, RENDER_FLAT, VIEW_HEIGHT)) {
            continue;
        }
        ++skipped;
        for (int method = 1; method <= 6; ++method) {
            DrawWithMethod(method, t, PlainFace(200.0f));
        }
        ASSERT_EQ(WrittenPixels(), 0) << "triangle " << i;
    }
    EXPECT_GT(skipped, 100);
}

TEST_F(TriangleMethodsTest, TrianglesThatDrawNothingAreToldApartPerMethod)
{
    // Tiny triangles (a dense model's) over the frame and its edges: the prediction must never
    // hide a written pixel; inside the frame it must also find every triangle that writes none.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> offset(-1.5f, 1.5f);
    std::uniform_real_distribution<float> column(-4.0f, 644.0f);
    std::uniform_real_distribution<float> rowBase(-4.0f, 484.0f);
    int predictedNothing[7] = {};
    for (int i = 0; i < 4000; ++i) {
        const float x = column(random), y = rowBase(random);
        const ScreenTriangle t = Triangle(x, y, x + offset(random), y + offset(random), x + offset(random),
                                          y + offset(random), 100.0f + 10.0f * offset(random));
        const bool inside = x > 3.0f && x < 636.0f && y > 3.0f && y < 475.0f;
        for (int method = 0; method <= 6; ++method) {
            SCOPED_TRACE(::testing::Message() << "triangle " << i << " method " << method);
            FillSentinel();
            if (method == 0) {
                DrawTriangleWire(t, 255);
            } else {
                DrawWithMethod(method, t, PlainFace(200.0f));
            }
            const bool nothing = TriangleDrawsNothing(t, static_cast<RenderMethod>(method), VIEW_HEIGHT);
            predictedNothing[method] += nothing ? 1 : 0;
            if (nothing) {
                ASSERT_EQ(WrittenPixels(), 0);
            } else if (inside) {
                ASSERT_GT(WrittenPixels(), 0);
            }
        }
    }
    EXPECT_EQ(predictedNothing[0], 0);
    for (int method = 1; method <= 6; ++method) {
        EXPECT_GT(predictedNothing[method], 400) << "method " << method;
    }
}

TEST_F(TriangleMethodsTest, SliversAcrossTheTopAndBottomRowsAreToldApartExactly)
{
    // Thin triangles of a few rows whose middle corner lies just above the frame, on its first
    // rows, or on the rows the walk stops at (the bottom row is never filled): the prediction
    // decides many from the middle corner's row, which the walk may not reach. Inside the
    // frame's columns it must agree exactly with the pixels each method writes.
    std::mt19937 random(23);
    std::uniform_real_distribution<float> spread(-1.2f, 1.2f);
    std::uniform_real_distribution<float> depth(-4.5f, 4.5f);
    std::uniform_real_distribution<float> column(200.0f, 220.0f);
    const float edges[] = {0.0f, static_cast<float>(VIEW_HEIGHT - 1)};
    int both[2] = {}; // predicted nothing, predicted a pixel
    for (int i = 0; i < 3000; ++i) {
        const float x = column(random), y = edges[i % 2] + depth(random);
        const ScreenTriangle t = Triangle(x, y + depth(random), x + spread(random), y, x + spread(random),
                                          y + depth(random), 100.0f);
        for (int method = 2; method <= 6; ++method) {
            SCOPED_TRACE(::testing::Message() << "triangle " << i << " method " << method);
            FillSentinel();
            DrawWithMethod(method, t, PlainFace(200.0f));
            const bool nothing = TriangleDrawsNothing(t, static_cast<RenderMethod>(method), VIEW_HEIGHT);
            ASSERT_EQ(nothing, WrittenPixels() == 0);
            ++both[nothing ? 0 : 1];
        }
    }
    EXPECT_GT(both[0], 1000);
    EXPECT_GT(both[1], 1000);
}

TEST_F(TriangleMethodsTest, OneRowTrianglesFillTheSpanBetweenTheirTopRowCorners)
{
    // Corners on rows 200 and 201 only: the walk fills row 200 alone, from the first corner on
    // it to the second; a single corner on row 200 fills nothing. Every arrangement of the
    // corners, method 4 checked word for word against the span of the two top-row corners.
    LoadIndexTexture();
    const struct {
        float y[3];
        int first, second; // the corners on row 200, or -1 when only one is
    } rows[] = {
        {{200.2f, 200.9f, 201.5f}, 0, 1}, {{200.9f, 201.1f, 200.0f}, 0, 2}, {{201.7f, 200.3f, 200.6f}, 1, 2},
        {{200.5f, 201.2f, 201.9f}, -1, -1}, {{201.0f, 200.99f, 201.3f}, -1, -1},
    };
    const float xs[][3] = {{100.3f, 110.6f, 104.0f}, {110.6f, 100.3f, 104.0f}, {100.3f, 100.6f, 130.0f}};
    Face face = PlainFace(180.0f);
    face.color[0] = {255.0f, 40.0f, 10.0f};
    face.color[2] = {5.0f, 90.0f, 250.0f};
    const float fog[3] = {0.1f, 0.5f, 0.9f};
    const float w[3] = {80.0f, 95.0f, 130.0f};
    for (const auto& r : rows) {
        for (const auto& x : xs) {
            SCOPED_TRACE(::testing::Message() << "rows " << r.y[0] << " " << r.y[1] << " " << r.y[2] << ", x " << x[0]);
            ScreenTriangle t;
            for (int i = 0; i < 3; ++i) {
                t.corner[i] = {x[i], r.y[i], w[i]};
            }
            FillSentinel();
            DrawTrianglePerspectiveFog(Target(), t, face, fog);
            std::vector<uint16_t> drawn(FrameRow(200), FrameRow(200) + VIEW_WIDTH);
            const int32_t written = WrittenPixels();
            FillSentinel();
            PerspectiveFogTriangle prepared;
            const bool placed = PlacePerspectiveFog(t, VIEW_HEIGHT, prepared);
            if (placed && r.first >= 0) {
                ShadePerspectiveFog(t, face, fog, prepared);
                const PerspectiveFogCorner& a = prepared.corner[r.first];
                const PerspectiveFogCorner& b = prepared.corner[r.second];
                FillSpanPerspectiveFog(Target(), a.x, b.x, 200, {a.fixed[0], a.fixed[1], a.fixed[2]},
                                       {b.fixed[0], b.fixed[1], b.fixed[2]}, {a.real[0], a.real[1], a.real[2]},
                                       {b.real[0], b.real[1], b.real[2]}, a.fixed[3], b.fixed[3]);
            }
            EXPECT_EQ(written, WrittenPixels()) << "only row 200 is written";
            EXPECT_EQ(drawn, std::vector<uint16_t>(FrameRow(200), FrameRow(200) + VIEW_WIDTH));
            EXPECT_EQ(TriangleDrawsNothing(t, RENDER_PERSPECTIVE_FOG, VIEW_HEIGHT), written == 0);
            EXPECT_EQ(placed, written != 0);
            if (r.first < 0) {
                EXPECT_EQ(written, 0) << "a lone corner on the row draws nothing";
            }
        }
    }
}

TEST_F(TriangleMethodsTest, BandsTogetherDrawEveryPixelOfTheWholeFrame)
{
    // Triangles of every size over the frame and beyond it, drawn whole and in three bands (one
    // of them a single row) into a second frame: every method writes the same words, and no band
    // writes outside its rows.
    LoadIndexTexture();
    std::vector<uint8_t> bandMemory(memory.size(), 0);
    FrameBuffer banded = frameBuffer;
    banded.pixels = bandMemory.data();
    const int32_t cuts[] = {0, 137, 138, 300, VIEW_HEIGHT};
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-200.0f, 700.0f), depth(60.0f, 900.0f), colour(0.0f, 255.0f),
        uv(-3.0f, 3.0f), fog(0.0f, 1.0f);
    for (int i = 0; i < 600; ++i) {
        ScreenTriangle t;
        Face face{};
        float corners[3];
        for (int k = 0; k < 3; ++k) {
            t.corner[k] = {coordinate(random), coordinate(random), depth(random)};
            face.color[k] = {colour(random), colour(random), colour(random)};
            face.texCoord[k] = {uv(random), uv(random)};
            corners[k] = fog(random);
        }
        const int method = 1 + i % 6;
        std::fill(memory.begin(), memory.end(), 0);
        std::fill(bandMemory.begin(), bandMemory.end(), 0);
        for (size_t b = 0; b + 1 < std::size(cuts); ++b) {
            const RasterTarget band = BandTarget(banded, cuts[b], cuts[b + 1], ActiveTexels(), 3, 5, 7);
            if (method == 4) {
                DrawTrianglePerspectiveFog(band, t, face, corners);
            } else {
                DrawWithMethod(band, method, t, face);
            }
        }
        const RasterTarget whole = BandTarget(frameBuffer, 0, VIEW_HEIGHT, ActiveTexels(), 3, 5, 7);
        if (method == 4) {
            DrawTrianglePerspectiveFog(whole, t, face, corners);
        } else {
            DrawWithMethod(whole, method, t, face);
        }
        for (int32_t y = 0; y < VIEW_HEIGHT; ++y) {
            const uint16_t* bandRow = reinterpret_cast<const uint16_t*>(banded.pixels + y * banded.pitch);
            for (int32_t x = 0; x < VIEW_WIDTH; ++x) {
                ASSERT_EQ(bandRow[x], Pixel(x, y)) << "triangle " << i << " method " << method << " at " << x << ", " << y;
            }
        }
    }
}

TEST(ShadePerspectiveFogTest, CornersTakeTheLiteralValuesForEveryFloat)
{
    // Each corner's 16.16 colour and fog level is the float truncated (saturating, NaN to 0) and
    // shifted left 16, its s, t, q (255 u / w, 255 v / w, 1 / w) in float32: checked at the
    // edges of the conversion (2^31, the float below it, -2^31, NaN, infinities, negative zero)
    // and for ordinary values, every value in every channel and corner position.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {0.0f,          -0.0f,         0.75f,        254.99f,     255.0f,       -0.5f,
                            -1.5f,         32767.9f,      32768.0f,     -32769.0f,   2147483520.0f, 2147483648.0f,
                            -2147483648.0f, -2147483904.0f, 3.0e9f,     -3.0e9f,     inf,          -inf,
                            nan,           1.0e-30f,      0.00390625f, 1.0f / 3.0f, 8388608.5f,   -123456.7f};
    const float ws[] = {100.0f, 0.001f, -7.5f, 1.0e-38f, 3.0e38f, inf, nan};
    auto same = [](float a, float b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, 4) == 0; };
    const size_t count = std::size(values);
    for (size_t k = 0; k < count; ++k) {
        Face face{};
        float fog[3];
        ScreenTriangle t;
        for (int i = 0; i < 3; ++i) {
            // Every value reaches every channel of every corner over the loop.
            const auto pick = [&](size_t offset) { return values[(k + offset * 5 + static_cast<size_t>(i) * 11) % count]; };
            face.color[i] = {pick(0), pick(1), pick(2)};
            fog[i] = pick(3);
            face.texCoord[i] = {pick(4), pick(6)};
            t.corner[i] = {10.0f, 10.0f + static_cast<float>(i), ws[(k + static_cast<size_t>(i)) % std::size(ws)]};
        }
        PerspectiveFogTriangle prepared{};
        ShadePerspectiveFog(t, face, fog, prepared);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(::testing::Message() << "case " << k << ", corner " << i);
            const PerspectiveFogCorner& corner = prepared.corner[i];
            const float channels[4] = {face.color[i].r, face.color[i].g, face.color[i].b, fog[i] * 256.0f};
            for (int c = 0; c < 4; ++c) {
                EXPECT_EQ(corner.fixed[c], ToFixed16(TruncToInt32(channels[c]))) << "channel " << c << " of " << channels[c];
            }
            const float w = t.corner[i].w;
            const float expected[3] = {255.0f * face.texCoord[i].u / w, 255.0f * face.texCoord[i].v / w, 1.0f / w};
            for (int c = 0; c < 3; ++c) {
                EXPECT_TRUE(same(corner.real[c], expected[c])) << "s, t, q " << c << ": " << corner.real[c] << " for "
                                                               << expected[c];
            }
        }
    }
}

// The point cloud frame: a square of pointSize pixels per point in front of the near plane and on
// the frame, the nearest point winning a pixel whatever the file's order, coloured by the vertex
// colour, else lit by the point's normal.
#include "frame/frame_driver.h"
#include "frame/point_pass.h"

#include "formats/mesh_builder.h"
#include "raster/frame_buffer.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint16_t BACKGROUND = 0x001F;
constexpr uint16_t RED = 0xF800;
constexpr uint16_t GREEN = 0x07E0;

class PointPassTest : public SceneTest {
protected:
    void TearDown() override
    {
        pointSize = 2; // the settings' start-up values, for the tests after these
        renderThreads = 0;
        vertexColorsEnabled = 1;
        SceneTest::TearDown();
    }
    static void SetPoints(const std::vector<Vec3>& positions, const std::vector<VertexColor>& colors,
                          const std::vector<Vec3>& normals = {})
    {
        MeshBuild build;
        for (const Vec3& p : positions) {
            build.vertices.push_back({p.x, p.y, p.z, 1.0f, 0.0f, 0});
        }
        build.vertexColors = colors;
        build.pointNormals = normals;
        ASSERT_EQ(CommitMesh(build), 1);
        fogEnabled = 0; // the colours as drawn; fog has its own case
    }
};

TEST_F(PointPassTest, SquaresOfThePointSizeForPointsInFrontAndOnTheFrame)
{
    // The eye is at z = -320: the second point lies nearer than the near plane, the third far
    // off the frame.
    SetPoints({{0, 0, 0}, {0, 0, -300}, {100000, 0, 0}}, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}});
    ASSERT_TRUE(SceneIsPointCloud());
    for (int size = 1; size <= 5; ++size) {
        SCOPED_TRACE(size);
        pointSize = size;
        EXPECT_EQ(RenderSceneSoftware(), 1);
        EXPECT_EQ(CountPixelsNot(BACKGROUND), size * size);
        EXPECT_EQ(CountPixelsNot(RED), VIEW_WIDTH * VIEW_HEIGHT - size * size);
    }
}

TEST_F(PointPassTest, TheNearestPointWinsInEitherOrderAndThreadCount)
{
    pointSize = 3;
    for (const bool redFirst : {true, false}) {
        for (const int threads : {1, 2, 5}) {
            SCOPED_TRACE(threads);
            renderThreads = threads;
            const std::vector<Vec3> near{{0, 0, -100}};
            const std::vector<Vec3> far{{0, 0, 100}};
            // The green point is the nearer; both squares have the same side and the same centre.
            if (redFirst) {
                SetPoints({far[0], near[0]}, {{255, 0, 0, 255}, {0, 255, 0, 255}});
            } else {
                SetPoints({near[0], far[0]}, {{0, 255, 0, 255}, {255, 0, 0, 255}});
            }
            EXPECT_EQ(RenderSceneSoftware(), 2);
            EXPECT_EQ(CountPixelsNot(BACKGROUND), 9);
            EXPECT_EQ(CountPixelsNot(GREEN), VIEW_WIDTH * VIEW_HEIGHT - 9);
        }
    }
    renderThreads = 0;
}

// Without vertex colours a point is lit: by its normal when the file gave one (facing away from
// the light it gets the ambient light alone), else as if it faced the eye.
TEST_F(PointPassTest, PointsAreLitByTheirNormalOrFacingTheEye)
{
    pointSize = 1;
    SetPoints({{0, 0, 0}}, {});
    EXPECT_EQ(RenderSceneSoftware(), 1);
    EXPECT_EQ(CountPixelsNot(BACKGROUND), 1);
    const uint16_t facingEye = [this] {
        for (int32_t y = 0; y < VIEW_HEIGHT; ++y) {
            for (int32_t x = 0; x < VIEW_WIDTH; ++x) {
                if (Pixel(x, y) != BACKGROUND) {
                    return Pixel(x, y);
                }
            }
        }
        return BACKGROUND;
    }();
    EXPECT_NE(facingEye, PackRgb565(10, 10, 10));
    const Vec3 away{-lights[0].position.x, -lights[0].position.y, -lights[0].position.z};
    const float length = std::sqrt(away.x * away.x + away.y * away.y + away.z * away.z);
    SetPoints({{0, 0, 0}}, {}, {{away.x / length, away.y / length, away.z / length}});
    EXPECT_EQ(RenderSceneSoftware(), 1);
    EXPECT_EQ(CountPixelsNot(BACKGROUND), 1);
    EXPECT_EQ(CountPixelsNot(PackRgb565(10, 10, 10)), VIEW_WIDTH * VIEW_HEIGHT - 1);
    // Colours switched off: the lit colour again.
    SetPoints({{0, 0, 0}}, {{255, 0, 0, 255}});
    vertexColorsEnabled = 0;
    RenderSceneSoftware();
    EXPECT_EQ(CountPixelsNot(RED), VIEW_WIDTH * VIEW_HEIGHT);
    vertexColorsEnabled = 1;
    // Fog in the fog method: the red point, 320 units from the eye, moves towards the fog colour.
    fogEnabled = 1;
    renderMethod = RENDER_PERSPECTIVE_FOG;
    RenderSceneSoftware();
    EXPECT_EQ(CountPixelsNot(BACKGROUND), 1);
    EXPECT_EQ(CountPixelsNot(RED), VIEW_WIDTH * VIEW_HEIGHT);
    renderMethod = RENDER_FLAT;
    RenderSceneSoftware();
    EXPECT_EQ(CountPixelsNot(RED), VIEW_WIDTH * VIEW_HEIGHT - 1);
}

// A model position whose point lands on pixel (x, y) of the 640 x 480 frame from the start-up
// view: the eye 320 units before z = 0 and a focal length of 320 pixels; the half pixel keeps
// the floor off a rounding edge.
Vec3 AtPixel(int32_t x, int32_t y, float z = 0.0f)
{
    const float scale = (z + 320.0f) / 320.0f;
    return {(static_cast<float>(x - 320) + 0.5f) * scale, (static_cast<float>(240 - y) - 0.5f) * scale, z};
}

// The frame as words, to compare whole pictures.
std::vector<uint16_t> FrameWords()
{
    std::vector<uint16_t> words;
    for (int32_t y = 0; y < VIEW_HEIGHT; ++y) {
        words.insert(words.end(), FrameRow(y), FrameRow(y) + VIEW_WIDTH);
    }
    return words;
}

// Points behind the eye, dropped before any square: padding that cuts a cloud into more vertex
// chunks (4096 points or more each) without drawing anything.
void AddDroppedPoints(std::vector<Vec3>& positions, std::vector<VertexColor>& colors, size_t count)
{
    positions.insert(positions.end(), count, Vec3{0, 0, -400});
    colors.insert(colors.end(), count, VertexColor{255, 255, 255, 255});
}

// Both ways of drawing a cloud give one thread's picture: squares over band edges drawn whole,
// squares at the frame's edges clipped, and of two points of equal depth on the same pixel the
// first in the file winning, for every point size. With padding to 29 vertex chunks, 64 threads
// would need 29 private buffers of 2.4 MB: that frame lists the points by bands of rows (up to
// one per 16 rows) instead, and the smaller thread counts merge their private buffers.
TEST_F(PointPassTest, BandsDrawEverySquareWholeInFileOrder)
{
    std::vector<Vec3> positions;
    std::vector<VertexColor> colors;
    const auto add = [&](const Vec3& p, const VertexColor& c) {
        positions.push_back(p);
        colors.push_back(c);
    };
    // Points on and beside the rows where bands of 16, 24 and 60 rows meet.
    for (int32_t y : {14, 15, 16, 17, 23, 24, 25, 47, 48, 59, 60, 61, 239, 240, 464, 479}) {
        add(AtPixel(100 + 7 * (y % 40), y), {255, 0, 0, 255});
    }
    // The frame's corners and edges: squares partly off the frame.
    for (const auto& xy : {std::array<int32_t, 2>{0, 0}, {639, 0}, {0, 479}, {639, 479}, {320, 0}, {0, 240}, {639, 240},
                           {320, 479}}) {
        add(AtPixel(xy[0], xy[1]), {0, 255, 0, 255});
    }
    // Equal depth on one pixel across a band edge: green, listed first, wins over blue-ish.
    add(AtPixel(400, 16), {0, 255, 0, 255});
    add(AtPixel(400, 16), {255, 255, 255, 255});
    // Nearer wins whatever the order: the second, nearer point hides the first where they overlap.
    add(AtPixel(500, 47, 40.0f), {255, 255, 255, 255});
    add(AtPixel(501, 48, -40.0f), {255, 0, 0, 255});
    const int32_t points = static_cast<int32_t>(positions.size());
    AddDroppedPoints(positions, colors, 29 * 4096 - positions.size());
    SetPoints(positions, colors);
    ASSERT_FALSE(PointFrameUsesPrivateBuffers(64, 29, VIEW_WIDTH, VIEW_HEIGHT));
    ASSERT_TRUE(PointFrameUsesPrivateBuffers(8, 29, VIEW_WIDTH, VIEW_HEIGHT));
    for (int size = 1; size <= 5; ++size) {
        SCOPED_TRACE(size);
        pointSize = size;
        renderThreads = 1;
        ASSERT_EQ(RenderSceneSoftware(), points);
        const std::vector<uint16_t> oneBand = FrameWords();
        // A square at a corner keeps the part of it on the frame.
        const int32_t half = (size - 1) / 2;
        int32_t corner = 0;
        for (int32_t y = 0; y < size; ++y) {
            for (int32_t x = 0; x < size; ++x) {
                corner += Pixel(x, y) == GREEN ? 1 : 0;
            }
        }
        EXPECT_EQ(corner, (size - half) * (size - half));
        EXPECT_EQ(Pixel(400, 16), GREEN);
        EXPECT_EQ(Pixel(501, 48), RED);
        for (int threads : {2, 3, 5, 8, 64}) {
            SCOPED_TRACE(threads);
            renderThreads = threads;
            ASSERT_EQ(RenderSceneSoftware(), points);
            const std::vector<uint16_t> banded = FrameWords();
            EXPECT_EQ(banded, oneBand);
        }
    }
}

// Two points on one pixel, the first and the last of a cloud of three vertex chunks (so in
// different threads' buffers when several threads draw): the nearer wins, and of equal depths the
// first in the file, whichever chunk placed it and however many threads draw.
TEST_F(PointPassTest, TheNearerThenTheFirstWinsAcrossChunks)
{
    struct Case {
        float firstZ, lastZ;
        uint16_t winner;
        const char* note;
    };
    const Case cases[] = {
        {0.0f, 0.0f, GREEN, "equal depths: the first"},
        {30.0f, 0.0f, RED, "the last nearer"},
        {0.0f, 30.0f, GREEN, "the first nearer"},
    };
    pointSize = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        std::vector<Vec3> positions{AtPixel(300, 200, c.firstZ)};
        std::vector<VertexColor> colors{{0, 255, 0, 255}};
        AddDroppedPoints(positions, colors, 3 * 4096 - 1);
        positions.push_back(AtPixel(300, 200, c.lastZ));
        colors.push_back({255, 0, 0, 255});
        SetPoints(positions, colors);
        for (int threads : {1, 2, 4}) {
            SCOPED_TRACE(threads);
            renderThreads = threads;
            ASSERT_EQ(RenderSceneSoftware(), 2);
            EXPECT_EQ(CountPixelsNot(BACKGROUND), 9);
            EXPECT_EQ(CountPixelsNot(c.winner), VIEW_WIDTH * VIEW_HEIGHT - 9);
        }
    }
}

// Joining the threads' buffers keeps, per pixel, the nearest point, and of equal depths the one
// earlier in the file, whichever buffer holds it; every buffer but the first comes back empty.
TEST(MergeNearestKeysTest, TheNearerThenTheEarlierPointWinsEachPixel)
{
    struct Case {
        uint64_t keys[3]; // the first buffer's, then the two others'
        uint64_t winner;
        const char* note;
    };
    const uint64_t empty = POINT_KEY_EMPTY;
    const Case cases[] = {
        {{empty, empty, empty}, empty, "no point"},
        {{empty, empty, PointKey(60.0f, 7)}, PointKey(60.0f, 7), "one point, in the last buffer"},
        {{PointKey(60.0f, 9), PointKey(60.0f, 4), empty}, PointKey(60.0f, 4), "equal depths: the earlier, in a later buffer"},
        {{PointKey(60.0f, 4), PointKey(60.0f, 9), empty}, PointKey(60.0f, 4), "equal depths: the earlier, in the first buffer"},
        {{PointKey(60.5f, 1), PointKey(60.25f, 900000), PointKey(61.0f, 0)}, PointKey(60.25f, 900000), "the nearer, though later"},
        {{PointKey(50.0f, 3), PointKey(1.0e30f, 0), empty}, PointKey(50.0f, 3), "the near plane beats a far depth"},
        {{empty, PointKey(70.0f, 2), PointKey(70.0f, 1)}, PointKey(70.0f, 1), "equal depths in the two others, last pixel"},
    };
    const int32_t count = static_cast<int32_t>(sizeof cases / sizeof cases[0]);
    std::vector<uint64_t> first, second, third;
    for (const Case& c : cases) {
        first.push_back(c.keys[0]);
        second.push_back(c.keys[1]);
        third.push_back(c.keys[2]);
    }
    uint64_t* others[] = {second.data(), third.data()};
    MergeNearestKeys(first.data(), others, 2, count);
    for (int32_t x = 0; x < count; ++x) {
        SCOPED_TRACE(cases[x].note);
        EXPECT_EQ(first[static_cast<size_t>(x)], cases[x].winner);
        EXPECT_EQ(second[static_cast<size_t>(x)], empty);
        EXPECT_EQ(third[static_cast<size_t>(x)], empty);
    }
}

// A dense cloud of many chunks, the threads' buffers full of overlapping squares of near-equal
// depths: every thread count draws one thread's picture.
TEST_F(PointPassTest, ADenseCloudDrawsAlikeWithAnyThreadCount)
{
    std::vector<Vec3> positions;
    std::vector<VertexColor> colors;
    for (int32_t i = 0; i < 16 * 4096; ++i) {
        // A lattice walked in a scrambled order, each point a few units nearer or farther.
        const int32_t cell = static_cast<int32_t>((static_cast<uint32_t>(i) * 2654435761u) % (160u * 120u));
        positions.push_back(AtPixel(4 * (cell % 160) + i % 3, 4 * (cell / 160) + i % 2, static_cast<float>(i % 5)));
        colors.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i >> 16), 255});
    }
    SetPoints(positions, colors);
    pointSize = 4;
    renderThreads = 1;
    ASSERT_EQ(RenderSceneSoftware(), static_cast<int32_t>(positions.size()));
    const std::vector<uint16_t> one = FrameWords();
    for (int threads : {2, 3, 7}) {
        SCOPED_TRACE(threads);
        renderThreads = threads;
        ASSERT_EQ(RenderSceneSoftware(), static_cast<int32_t>(positions.size()));
        EXPECT_EQ(FrameWords(), one);
    }
}

// A size-5 square centred on row 16 crosses the edge of the 16-row bands (64 threads over 29
// chunks take the band path): all 25 pixels drawn.
TEST_F(PointPassTest, ASquareAcrossABandEdgeIsDrawnInBothBands)
{
    pointSize = 5;
    renderThreads = 64;
    std::vector<Vec3> positions{AtPixel(200, 16)};
    std::vector<VertexColor> colors{{255, 0, 0, 255}};
    AddDroppedPoints(positions, colors, 29 * 4096 - 1);
    SetPoints(positions, colors);
    ASSERT_EQ(RenderSceneSoftware(), 1);
    EXPECT_EQ(CountPixelsNot(BACKGROUND), 25);
    for (int32_t y = 14; y <= 18; ++y) {
        for (int32_t x = 198; x <= 202; ++x) {
            EXPECT_EQ(Pixel(x, y), RED) << x << "," << y;
        }
    }
}

// Points behind the eye, nearer than the near plane or off the frame draw nothing: the frame is
// the cleared background, with any number of threads, and nothing of the frame before it (a
// cloud covering the frame) is left.
TEST_F(PointPassTest, ACloudWithNothingOnScreenDrawsTheBackground)
{
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        renderThreads = threads;
        pointSize = 5;
        std::vector<Vec3> positions;
        for (int32_t y = 2; y < VIEW_HEIGHT; y += 5) {
            for (int32_t x = 2; x < VIEW_WIDTH; x += 5) {
                positions.push_back(AtPixel(x, y));
            }
        }
        SetPoints(positions, std::vector<VertexColor>(positions.size(), VertexColor{255, 0, 0, 255}));
        ASSERT_EQ(RenderSceneSoftware(), static_cast<int32_t>(positions.size()));
        ASSERT_EQ(CountPixelsNot(RED), 0);
        SetPoints({{0, 0, -400}, {0, 0, -290}, {5000, 0, 0}, {0, -5000, 0}}, {});
        EXPECT_EQ(RenderSceneSoftware(), 0);
        EXPECT_EQ(CountPixelsNot(BACKGROUND), 0);
    }
}

} // namespace

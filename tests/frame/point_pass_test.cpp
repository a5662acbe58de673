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

// The frame's bands (up to one per 16 rows with many threads) list each point in every band its
// square touches, in file order: a square over a band edge is drawn whole, squares at the frame's
// edges are clipped, and of two points of equal depth on the same pixel the first in the file
// wins, for every point size and thread count, exactly as one band draws them.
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
    SetPoints(positions, colors);
    const int32_t points = static_cast<int32_t>(positions.size());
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

// Equal depths across the frame's vertex chunks (4096 points or more each): the first point in
// the file wins, whichever chunk placed it and however many threads draw.
TEST_F(PointPassTest, TheFirstOfEqualDepthsWinsAcrossChunks)
{
    pointSize = 3;
    std::vector<Vec3> positions(3 * 4096 + 1, Vec3{0, 0, -400}); // behind the eye: dropped
    std::vector<VertexColor> colors(positions.size(), VertexColor{255, 255, 255, 255});
    positions.front() = AtPixel(300, 200);
    colors.front() = {0, 255, 0, 255};
    positions.back() = AtPixel(300, 200);
    colors.back() = {255, 0, 0, 255};
    SetPoints(positions, colors);
    for (int threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        renderThreads = threads;
        ASSERT_EQ(RenderSceneSoftware(), 2);
        EXPECT_EQ(CountPixelsNot(BACKGROUND), 9);
        EXPECT_EQ(CountPixelsNot(GREEN), VIEW_WIDTH * VIEW_HEIGHT - 9);
    }
}

// A size-5 square centred on row 16 crosses the edge of the 16-row bands: all 25 pixels drawn.
TEST_F(PointPassTest, ASquareAcrossABandEdgeIsDrawnInBothBands)
{
    pointSize = 5;
    renderThreads = 64;
    SetPoints({AtPixel(200, 16)}, {{255, 0, 0, 255}});
    ASSERT_EQ(RenderSceneSoftware(), 1);
    EXPECT_EQ(CountPixelsNot(BACKGROUND), 25);
    for (int32_t y = 14; y <= 18; ++y) {
        for (int32_t x = 198; x <= 202; ++x) {
            EXPECT_EQ(Pixel(x, y), RED) << x << "," << y;
        }
    }
}

// Points behind the eye, nearer than the near plane or off the frame draw nothing: the frame is
// the cleared background, with any number of threads.
TEST_F(PointPassTest, ACloudWithNothingOnScreenDrawsTheBackground)
{
    SetPoints({{0, 0, -400}, {0, 0, -290}, {5000, 0, 0}, {0, -5000, 0}}, {});
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        renderThreads = threads;
        EXPECT_EQ(RenderSceneSoftware(), 0);
        EXPECT_EQ(CountPixelsNot(BACKGROUND), 0);
    }
}

} // namespace

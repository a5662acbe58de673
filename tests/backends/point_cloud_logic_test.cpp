// The OpenGL and Direct3D modes' point placement against the software frame: the squares and
// colours PlacePoint gives are exactly the pixels the software frame draws, at every point size;
// Direct3D's squares have those corners and the index list two triangles per square.
#include "backends/point_cloud_logic.h"

#include "formats/mesh_builder.h"
#include "frame/frame_driver.h"
#include "raster/frame_buffer.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint16_t BACKGROUND = 0x001F;

class PointCloudLogicTest : public SceneTest {
protected:
    void TearDown() override
    {
        pointSize = 2; // the settings' start-up value, for the tests after these
        SceneTest::TearDown();
    }
};

TEST_F(PointCloudLogicTest, PlacedSquaresAreTheSoftwareFramesPixels)
{
    // Scattered points many pixels apart (none hides another), one at the frame's corner,
    // one nearer than the near plane and one off the frame; lit as facing the eye, each its own
    // colour.
    MeshBuild build;
    for (int i = 0; i < 60; ++i) {
        const float x = static_cast<float>(i % 12) * 29.0f - 162.0f;
        const float y = static_cast<float>(i / 12) * 53.0f - 106.0f + static_cast<float>(i % 3);
        build.vertices.push_back({x * 1.02f, y, static_cast<float>(i % 5) * 7.0f, 1.0f, 0.0f, 0});
    }
    build.vertices.push_back({0.0f, 0.0f, -300.0f, 1.0f, 0.0f, 0}); // nearer than the near plane
    build.vertices.push_back({9000.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0});  // off the frame
    build.vertices.push_back({-319.5f, 239.5f, 0.0f, 1.0f, 0.0f, 0}); // pixel (0, 0): partly off
    ASSERT_EQ(CommitMesh(build), 1);
    fogEnabled = 0;
    for (int size = 1; size <= 5; ++size) {
        SCOPED_TRACE(size);
        pointSize = size;
        const int32_t drawn = RenderSceneSoftware();
        const PointCloudView view = StartPointCloudView(VIEW_WIDTH, VIEW_HEIGHT);
        std::vector<uint16_t> expected(static_cast<size_t>(VIEW_WIDTH) * VIEW_HEIGHT, BACKGROUND);
        int32_t placedCount = 0;
        for (int32_t i = 0; i < vertexCount; ++i) {
            PlacedPoint placed{};
            if (!PlacePoint(view, i, &placed)) {
                continue;
            }
            ++placedCount;
            for (int32_t y = static_cast<int32_t>(placed.y); y < static_cast<int32_t>(placed.y) + size; ++y) {
                for (int32_t x = static_cast<int32_t>(placed.x); x < static_cast<int32_t>(placed.x) + size; ++x) {
                    if (x >= 0 && x < VIEW_WIDTH && y >= 0 && y < VIEW_HEIGHT) {
                        expected[static_cast<size_t>(y) * VIEW_WIDTH + static_cast<size_t>(x)] =
                            PackRgb565(placed.color.r, placed.color.g, placed.color.b);
                    }
                }
            }
        }
        EXPECT_EQ(placedCount, 61);
        EXPECT_EQ(placedCount, drawn);
        int32_t differing = 0;
        for (int32_t y = 0; y < VIEW_HEIGHT; ++y) {
            for (int32_t x = 0; x < VIEW_WIDTH; ++x) {
                differing += Pixel(x, y) != expected[static_cast<size_t>(y) * VIEW_WIDTH + static_cast<size_t>(x)] ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST(PointCloudSquares, CornersDepthFogAndIndices)
{
    const PlacedPoint point{10.0f, 20.0f, 100.0f, {255, 128, 0, 7}};
    ScreenVertex corners[4];
    FillPointSquare(point, 3, 50.0f, 1000.0f, 0.002f, corners);
    const float xs[4] = {10, 13, 10, 13};
    const float ys[4] = {20, 20, 23, 23};
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(corners[c].x, xs[c]);
        EXPECT_EQ(corners[c].y, ys[c]);
        EXPECT_NEAR(corners[c].z, 1000.0f / 950.0f * 0.5f, 1e-6f); // depth 100: halfway from near in 1 / w
        EXPECT_EQ(corners[c].rhw, 0.01f);
        EXPECT_EQ(corners[c].diffuse, 0xFFFF8000u);
        EXPECT_EQ(corners[c].specular, 209u << 24); // exp(-0.2) of 255
    }
    FillPointSquare(PlacedPoint{0, 0, 5000.0f, {}}, 1, 50.0f, 1000.0f, 0.002f, corners);
    EXPECT_EQ(corners[0].z, 1.0f); // beyond the far plane: held to the far end
    uint16_t indices[12];
    FillQuadIndices(2, indices);
    const uint16_t expected[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(indices[i], expected[i]) << i;
    }
}

} // namespace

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

} // namespace

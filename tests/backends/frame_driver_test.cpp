// The portable software frame: what it draws and counts for small scenes built in memory.
#include "backends/software/frame_driver.h"

#include "support/scene_fixture.h"

#include <gtest/gtest.h>

namespace {

constexpr uint16_t BACKGROUND = 0x001F;
constexpr uint16_t WHITE = 0xFFFF;

class FrameDriverTest : public SceneTest {};

TEST_F(FrameDriverTest, EmptyModelGivesAPureBlueFrame)
{
    SetMesh({}, {});
    EXPECT_EQ(RenderSceneSoftware(), 0);
    EXPECT_EQ(CountPixelsNot(BACKGROUND), 0);
}

TEST_F(FrameDriverTest, WireframeCubeShowsTheFrontSquareAndItsDiagonal)
{
    SetCubeMesh(100.0f);
    renderMethod = RENDER_WIREFRAME;
    EXPECT_EQ(RenderSceneSoftware(), 2);
    // The front side is 270 deep: its corners land at 320 -/+ 59.26 and 240 -/+ 59.26.
    EXPECT_EQ(Pixel(260, 180), WHITE);
    EXPECT_EQ(Pixel(379, 180), WHITE);
    EXPECT_EQ(Pixel(260, 299), WHITE);
    EXPECT_EQ(Pixel(379, 299), WHITE);
    EXPECT_EQ(Pixel(320, 180), WHITE) << "top edge";
    EXPECT_EQ(Pixel(300, 200), BACKGROUND) << "inside, off the diagonal";
    EXPECT_EQ(Pixel(259, 240), BACKGROUND) << "outside";
}

TEST_F(FrameDriverTest, NothingIsDrawnWhenEveryFaceIsHiddenOrTooNear)
{
    SetCubeMesh(100.0f);
    renderMethod = RENDER_WIREFRAME;
    viewZ = -60.0f; // the front side is now 10 deep, nearer than the near plane
    EXPECT_EQ(RenderSceneSoftware(), 0);
    EXPECT_EQ(CountPixelsNot(BACKGROUND), 0);

    viewZ = 0.0f; // inside the cube: every face turns its back
    EXPECT_EQ(RenderSceneSoftware(), 0);
    EXPECT_EQ(CountPixelsNot(BACKGROUND), 0);
}

TEST_F(FrameDriverTest, EveryMethodCountsFacesThatFillNoRowAndDropsNearOnes)
{
    // A large face, one on screen rows 139 only (it fills no row) and one 20 deep, all facing
    // the eye at z = -320.
    SetMesh({{-50, -50, 0}, {-50, 50, 0}, {50, -50, 0},
             {100, 100.1f, 0}, {100, 100.4f, 0}, {100.3f, 100.1f, 0},
             {0, 0, -300}, {0, 10, -300}, {10, 0, -300}},
            {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}});
    for (int method = 0; method < RENDER_METHOD_COUNT; ++method) {
        SCOPED_TRACE(method);
        renderMethod = static_cast<RenderMethod>(method);
        EXPECT_EQ(RenderSceneSoftware(), 2);
        EXPECT_EQ(faces[0].visible, 1);
        EXPECT_EQ(faces[1].visible, 1);
        EXPECT_EQ(faces[2].visible, 0) << "nearer than the near plane";
        EXPECT_GT(CountPixelsNot(BACKGROUND), 0);
    }
}

} // namespace

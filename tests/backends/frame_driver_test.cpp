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

} // namespace

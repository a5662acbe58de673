// The main window's sizes at any DPI: the client area scaled from 100 %, and centring that keeps
// the window's top-left on screen.
#include "backends/viewer_window_logic.h"

#include <gtest/gtest.h>

namespace {

TEST(ViewerWindowLogicTest, ClientAreaScalesWithTheMonitorsDpi)
{
    const struct {
        int dpi, width, height;
        const char* note;
    } rows[] = {{96, 640, 480, "100 %"},   {120, 800, 600, "125 %"}, {144, 960, 720, "150 %"},
                {168, 1120, 840, "175 %"}, {192, 1280, 960, "200 %"}, {288, 1920, 1440, "300 %"},
                {0, 640, 480, "a failed query counts as 100 %"}, {-5, 640, 480, "so does nonsense"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        const ClientSize size = ScaledClientSize(640, 480, row.dpi);
        EXPECT_EQ(size.width, row.width);
        EXPECT_EQ(size.height, row.height);
    }
    // Rounded to the nearest pixel as MulDiv does, halves away from zero.
    EXPECT_EQ(ScaleForDpi(1, 144), 2);   // 1.5
    EXPECT_EQ(ScaleForDpi(7, 110), 8);   // 8.02
    EXPECT_EQ(ScaleForDpi(-1, 144), -2); // a frame inset left of the client
    EXPECT_EQ(ScaleForDpi(1000000, 480), 5000000); // no overflow on the way
}

TEST(ViewerWindowLogicTest, CentredWindowNeverStartsBeforeTheArea)
{
    EXPECT_EQ(CentredStart(0, 1024, 656), 184);
    EXPECT_EQ(CentredStart(1920, 1280, 656), 2232); // a second monitor to the right
    EXPECT_EQ(CentredStart(-1280, 1280, 656), -968); // one to the left
    EXPECT_EQ(CentredStart(0, 1024, 1296), 0);      // bigger than the screen: title bar kept
    EXPECT_EQ(CentredStart(40, 700, 700), 40);
}

} // namespace

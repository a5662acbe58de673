// The software frame with clipNearPlane: a face crossing the near plane is drawn in its part
// beyond the plane, in every method, against an independent projection of that part.
#include "frame/frame_driver.h"

#include "geometry/visibility.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr uint16_t BACKGROUND = 0x001F;

struct Point {
    double x, y;
};

// Eye-space corners of the test face (the eye at the start-up place, so eye = model + (0, 0, 320)):
// corner 0 in front of the near plane, corners 1 and 2 beyond it.
constexpr double EYE_CORNERS[3][3] = {{0, -20, 30}, {-150, 80, 200}, {150, 80, 200}};

// The part of the face at depth >= NEAR_PLANE_Z projected by the 640 x 480 view (focal 320,
// centre (320, 240)), computed in double from the corners alone.
std::vector<Point> ExpectedPolygon()
{
    std::vector<Point> polygon;
    auto project = [&polygon](const double (&p)[3]) {
        polygon.push_back({320.0 + 320.0 * p[0] / p[2], 240.0 - 320.0 * p[1] / p[2]});
    };
    for (int i = 0; i < 3; ++i) {
        const double(&a)[3] = EYE_CORNERS[i];
        const double(&b)[3] = EYE_CORNERS[(i + 1) % 3];
        if (a[2] >= NEAR_PLANE_Z) {
            project(a);
        }
        if ((a[2] >= NEAR_PLANE_Z) != (b[2] >= NEAR_PLANE_Z)) {
            const double t = (NEAR_PLANE_Z - a[2]) / (b[2] - a[2]);
            const double cut[3] = {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), NEAR_PLANE_Z};
            project(cut);
        }
    }
    return polygon;
}

double DistanceToSegment(Point p, Point a, Point b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Inside a convex polygon of either turning, and the distance to its boundary.
bool Inside(const std::vector<Point>& polygon, Point p, double* boundaryDistance)
{
    int sign = 0;
    bool inside = true;
    *boundaryDistance = 1e30;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        const int s = cross > 0 ? 1 : -1;
        inside = inside && (sign == 0 || s == sign);
        sign = s;
        *boundaryDistance = std::min(*boundaryDistance, DistanceToSegment(p, a, b));
    }
    return inside;
}

class NearClipFrameTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        std::vector<Vec3> positions;
        for (const auto& p : EYE_CORNERS) {
            positions.push_back({static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2] - 320.0)});
        }
        SetMesh(positions, {{0, 1, 2}});
        texCoordStore = TEXCOORDS_PER_CORNER;
        meshTexCoords.clear();
        for (int i = 0; i < 3; ++i) {
            meshTexCoords.push_back({0.1f + 0.4f * static_cast<float>(i), 0.2f * static_cast<float>(i)});
        }
    }
    void TearDown() override
    {
        clipNearPlane = 0;
        renderThreads = 0;
        SceneTest::TearDown();
    }
    std::vector<uint16_t> Frame() const
    {
        std::vector<uint16_t> words;
        for (int32_t y = 0; y < VIEW_HEIGHT; ++y) {
            words.insert(words.end(), FrameRow(y), FrameRow(y) + VIEW_WIDTH);
        }
        return words;
    }
};

TEST_F(NearClipFrameTest, WithoutClippingTheCrossingFaceIsDroppedWhole)
{
    for (int method = 0; method < RENDER_METHOD_COUNT; ++method) {
        renderMethod = static_cast<RenderMethod>(method);
        EXPECT_EQ(RenderSceneSoftware(), 0) << method;
        EXPECT_EQ(CountPixelsNot(BACKGROUND), 0) << method;
    }
}

// Every pixel more than 1.5 pixels from the expected outline is drawn exactly when it lies inside
// it (the edge rule decides the pixels nearer the outline); the same pixels for 1 and 3 threads.
TEST_F(NearClipFrameTest, EveryMethodDrawsThePartBeyondThePlane)
{
    clipNearPlane = 1;
    const std::vector<Point> polygon = ExpectedPolygon();
    ASSERT_EQ(polygon.size(), 4u);
    for (int method = 0; method < RENDER_METHOD_COUNT; ++method) {
        SCOPED_TRACE(method);
        renderMethod = static_cast<RenderMethod>(method);
        renderThreads = 1;
        EXPECT_EQ(RenderSceneSoftware(), 1);
        const std::vector<uint16_t> oneThread = Frame();
        int wrongInside = 0, wrongOutside = 0, drawnInside = 0;
        for (int32_t y = 0; y < VIEW_HEIGHT; ++y) {
            for (int32_t x = 0; x < VIEW_WIDTH; ++x) {
                double distance = 0.0;
                const bool inside = Inside(polygon, {x + 0.5, y + 0.5}, &distance);
                const bool drawn = Pixel(x, y) != BACKGROUND;
                if (method == RENDER_WIREFRAME) {
                    wrongOutside += drawn && !inside && distance > 1.5 ? 1 : 0;
                    drawnInside += drawn ? 1 : 0;
                    continue;
                }
                if (distance > 1.5) {
                    wrongInside += inside && !drawn ? 1 : 0;
                    wrongOutside += !inside && drawn ? 1 : 0;
                    drawnInside += inside && drawn ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(wrongInside, 0);
        EXPECT_EQ(wrongOutside, 0);
        EXPECT_GT(drawnInside, method == RENDER_WIREFRAME ? 500 : 50000);
        renderThreads = 3;
        RenderSceneSoftware();
        EXPECT_TRUE(Frame() == oneThread);
    }
}

// Gouraud colours and texture coordinates run on across the cut: the piece beside the cut has
// the colours of the whole face there, so a face clipped just in front of its nearest corner
// draws, away from that corner, what it draws unclipped.
TEST_F(NearClipFrameTest, AFaceCutNearItsCornerDrawsAsItsWholeSelfElsewhere)
{
    // Corner 0 at depth 52: beyond the plane, so drawn whole; then at 48 and clipped.
    for (const int method : {RENDER_GOURAUD, RENDER_PERSPECTIVE_FOG, RENDER_SUBDIVIDED}) {
        SCOPED_TRACE(method);
        renderMethod = static_cast<RenderMethod>(method);
        modelVertices[0].z = 52.0f - 320.0f;
        DeriveFaceData();
        clipNearPlane = 0;
        ASSERT_EQ(RenderSceneSoftware(), 1);
        const std::vector<uint16_t> whole = Frame();
        modelVertices[0].z = 48.0f - 320.0f;
        DeriveFaceData();
        clipNearPlane = 1;
        ASSERT_EQ(RenderSceneSoftware(), 1);
        // Rows 0 to 150 lie far from corner 0 (which projects below row 400).
        int differing = 0, compared = 0;
        for (int32_t y = 100; y < 150; ++y) {
            for (int32_t x = 0; x < VIEW_WIDTH; ++x) {
                if (whole[static_cast<size_t>(y * VIEW_WIDTH + x)] != BACKGROUND && Pixel(x, y) != BACKGROUND) {
                    ++compared;
                    differing += whole[static_cast<size_t>(y * VIEW_WIDTH + x)] != Pixel(x, y) ? 1 : 0;
                }
            }
        }
        EXPECT_GT(compared, 1000);
        EXPECT_LT(differing, compared / 20) << "colours or texels are not those of the whole face";
    }
}

} // namespace

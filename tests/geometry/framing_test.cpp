// Framing: a model of any size and place lands inside the 640 x 480 view, beyond the near plane,
// with the same picture whatever its units.
#include "geometry/framing.h"

#include "frame/frame_driver.h"
#include "geometry/matrix.h"
#include "geometry/visibility.h"
#include "support/scene_fixture.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

class FramingTest : public SceneTest {};

// A cube of side `size` whose centre is at (at, -at, 2 at), made of the fixture's unit cube.
void SetPlacedCube(float size, float at)
{
    SetCubeMesh(size);
    for (Vertex& v : modelVertices) {
        v.x += at;
        v.y -= at;
        v.z += 2.0f * at;
    }
    ComputeFaceNormals();
    CopyFaceNormalsToCorners();
}

TEST_F(FramingTest, AnySizeAndPlaceLandsInsideTheViewBeyondTheNearPlane)
{
    const struct {
        float size, at;
    } rows[] = {{0.001f, 0.0f}, {0.01f, 5.0f}, {1.0f, -3.0f}, {150.0f, 0.0f}, {100000.0f, 250000.0f}, {1000000.0f, -1e6f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "size " << row.size << " at " << row.at);
        SetPlacedCube(row.size, row.at);
        rotY = 30.0f;
        rotX = 20.0f;
        viewZ = -5000.0f; // framing brings the eye back to its start-up place
        FrameModel();
        EXPECT_EQ(viewZ, -320.0f);
        EXPECT_EQ(rotY, 30.0f); // the turn stays

        SetupModelView();
        const Matrix4 modelView = transformMatrix;
        AppendScreenTransform(VIEW_WIDTH, VIEW_HEIGHT);
        const Matrix4 screenMatrix = transformMatrix;
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (const Vertex& v : modelVertices) {
            Vertex eye{}, screen{};
            transformMatrix = modelView;
            TransformVertex(eye, Vertex{v.x, v.y, v.z, 1.0f, 0.0f, 1});
            transformMatrix = screenMatrix;
            TransformVertex(screen, Vertex{v.x, v.y, v.z, 1.0f, 0.0f, 1});
            EXPECT_GT(eye.z, NEAR_PLANE_Z);
            EXPECT_LT(eye.z, 800.0f); // inside the fog's range
            minX = std::min(minX, screen.x / screen.w);
            maxX = std::max(maxX, screen.x / screen.w);
            minY = std::min(minY, screen.y / screen.w);
            maxY = std::max(maxY, screen.y / screen.w);
        }
        EXPECT_GE(minX, 0.0f);
        EXPECT_LE(maxX, 640.0f);
        EXPECT_GE(minY, 0.0f);
        EXPECT_LE(maxY, 480.0f);
        // Not lost in a corner either: the framed cube spans a good part of the height.
        EXPECT_GT(maxY - minY, 120.0f);
    }
}

TEST_F(FramingTest, SameShapeInAnyUnitsDrawsTheSamePicture)
{
    SetPlacedCube(2.0f, 0.0f);
    rotY = 25.0f;
    rotX = 15.0f;
    FrameModel();
    RenderSceneSoftware();
    const std::vector<uint8_t> small = pixels;
    const int drawn = CountPixelsNot(FrameRow(0)[0]);
    EXPECT_GT(drawn, 10000);

    SetPlacedCube(2000.0f, 0.0f);
    FrameModel();
    RenderSceneSoftware();
    EXPECT_EQ(CountPixelsNot(FrameRow(0)[0]), drawn);
    EXPECT_TRUE(pixels == small);
}

TEST_F(FramingTest, UnframedAndDegenerateModelsKeepTheirTransforms)
{
    SetCubeMesh(100.0f);
    SetupModelView();
    const Matrix4 before = transformMatrix;
    ClearFraming();
    SetupModelView();
    EXPECT_EQ(0, std::memcmp(&before, &transformMatrix, sizeof before));

    // One point: centred, not scaled. No finite vertex: left unframed.
    SetMesh({{5.0f, 6.0f, 7.0f}, {5.0f, 6.0f, 7.0f}, {5.0f, 6.0f, 7.0f}}, {{0, 1, 2}});
    FrameModel();
    EXPECT_EQ(frameScale, 1.0f);
    EXPECT_EQ(frameCenter.x, 5.0f);
    const float nan = std::nanf("");
    SetMesh({{nan, 0.0f, 0.0f}, {INFINITY, 1.0f, 1.0f}, {0.0f, nan, 2.0f}}, {{0, 1, 2}});
    ClearFraming();
    FrameModel();
    EXPECT_EQ(frameScale, 1.0f);
    EXPECT_EQ(frameCenter.x, 0.0f);
}

TEST_F(FramingTest, ModelSpaceEyeUndoesTheFraming)
{
    SetPlacedCube(0.5f, 40.0f);
    rotY = 60.0f;
    FrameModel();
    float eye[4];
    WorldPointToModel(viewX, viewY, viewZ, eye);
    // Back through the model-view set-up, the model-space eye lands on the eye (the origin).
    SetupModelView();
    Vertex out{};
    TransformVertex(out, Vertex{eye[0], eye[1], eye[2], 1.0f, 0.0f, 1});
    EXPECT_NEAR(out.x, 0.0f, 1e-2f);
    EXPECT_NEAR(out.y, 0.0f, 1e-2f);
    EXPECT_NEAR(out.z, 0.0f, 1e-2f);
}

TEST(WheelZoomTest, NotchesMoveATenthOfTheDistanceAndStopAtTheNearPlane)
{
    EXPECT_EQ(WheelZoomViewZ(-320.0f, 1), static_cast<float>(-320.0 * 0.9));
    EXPECT_EQ(WheelZoomViewZ(-320.0f, -1), static_cast<float>(-320.0 / 0.9));
    EXPECT_EQ(WheelZoomViewZ(-320.0f, 0), -320.0f);
    // Two notches at once go exactly as two single notches.
    EXPECT_EQ(WheelZoomViewZ(-320.0f, 2), WheelZoomViewZ(WheelZoomViewZ(-320.0f, 1), 1));
    EXPECT_EQ(WheelZoomViewZ(-320.0f, -3), WheelZoomViewZ(WheelZoomViewZ(-320.0f, -1), -2));
    // In and out again comes back within rounding.
    EXPECT_NEAR(WheelZoomViewZ(WheelZoomViewZ(-320.0f, 5), -5), -320.0f, 1e-3f);

    // Nearer never passes the near plane, however many notches; each step is no jump.
    float z = -320.0f;
    for (int notch = 0; notch < 100; ++notch) {
        const float next = WheelZoomViewZ(z, 1);
        EXPECT_LE(-next, -z);
        EXPECT_GE(-next, NEAR_PLANE_Z);
        EXPECT_LE(z - next, 0.1f * -z + 1e-3f);
        z = next;
    }
    EXPECT_EQ(z, -NEAR_PLANE_Z);

    // An eye a right drag put inside the near plane or past the model: nearer keeps it, farther
    // steps back smoothly up to the near plane.
    for (const float inside : {-20.0f, 0.0f, 40.0f}) {
        SCOPED_TRACE(inside);
        EXPECT_EQ(WheelZoomViewZ(inside, 3), inside);
        const float back = WheelZoomViewZ(inside, -1);
        EXPECT_LT(back, inside);
        EXPECT_LE(inside - back, 0.1f * NEAR_PLANE_Z + 1e-3f);
        EXPECT_GE(back, -NEAR_PLANE_Z);
    }
    // Farther stops at a bound, never reaching float's end.
    EXPECT_EQ(WheelZoomViewZ(-320.0f, -10000), -WHEEL_FARTHEST);
}

TEST_F(FramingTest, ResetViewRestoresTheStartUpView)
{
    SetCubeMesh(100.0f);
    SetupModelView();
    const Matrix4 startUp = transformMatrix;
    rotX = 10.0f;
    rotY = -40.0f;
    rotZ = 3.0f;
    viewX = 7.0f;
    viewZ = -90.0f;
    offsetY = 2.0f;
    camRotZ = 5.0f;
    SetPlacedCube(0.01f, 3.0f);
    FrameModel();
    ResetView();
    EXPECT_EQ(frameScale, 1.0f);
    EXPECT_EQ(rotY, 0.0f);
    EXPECT_EQ(viewZ, -320.0f);
    SetupModelView();
    EXPECT_EQ(0, std::memcmp(&startUp, &transformMatrix, sizeof startUp));
}

// Where a model-space point lands on the 640 x 480 screen with the current view.
void ScreenOf(const Vertex& point, float* x, float* y)
{
    SetupModelView();
    AppendScreenTransform(640, 480);
    Vertex screen{};
    TransformVertex(screen, point);
    *x = screen.x / screen.w;
    *y = screen.y / screen.w;
}

TEST_F(FramingTest, PanKeepsThePointUnderTheCursorAtTheModelsDepth)
{
    SetPlacedCube(40.0f, 17.0f);
    rotY = 35.0f;
    FrameModel();
    // Points at the framed centre's depth: the centre, and one above it (a turn about Y keeps a
    // model-space Y step in the screen's plane).
    const Vec3 c = frameCenter;
    const Vertex points[] = {{c.x, c.y, c.z, 1.0f, 0.0f, 1}, {c.x, c.y + 60.0f / frameScale, c.z, 1.0f, 0.0f, 1}};
    const struct {
        float eyeZ, offsetZ;
        int dragX, dragY;
        const char* note;
    } rows[] = {{-320.0f, 0.0f, 37, -21, "start-up eye"},
                {-900.0f, 0.0f, -250, 130, "far eye, long drag"},
                {-150.0f, 30.0f, 5, 5, "near eye, model offset toward it"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        viewX = 12.0f;
        viewY = -4.0f;
        viewZ = row.eyeZ;
        offsetZ = row.offsetZ;
        for (const Vertex& point : points) {
            float x0, y0, x1, y1;
            ScreenOf(point, &x0, &y0);
            PanEye(viewX, viewY, row.dragX, row.dragY, PanWorldPerPixel(480));
            ScreenOf(point, &x1, &y1);
            EXPECT_NEAR(x1 - x0, static_cast<float>(row.dragX), 0.01f);
            EXPECT_NEAR(y1 - y0, static_cast<float>(row.dragY), 0.01f);
        }
    }
}

TEST_F(FramingTest, PanStepFollowsTheViewHeightAndStopsShrinkingAtTheNearPlane)
{
    offsetZ = 0.0f;
    viewZ = -320.0f;
    EXPECT_FLOAT_EQ(PanWorldPerPixel(480), 1.0f); // 320 deep at focal 320
    EXPECT_FLOAT_EQ(PanWorldPerPixel(960), 0.5f); // twice the rows: the same view in smaller pixels
    // An eye at, inside or past the model pans as at the near plane; no division by zero rows.
    for (const float eyeZ : {0.0f, -10.0f, 200.0f}) {
        viewZ = eyeZ;
        EXPECT_FLOAT_EQ(PanWorldPerPixel(480), NEAR_PLANE_Z / 320.0f);
    }
    EXPECT_GT(PanWorldPerPixel(0), 0.0f);
    viewX = 3.0f;
    viewY = 4.0f;
    PanEye(1.0f, 2.0f, 10, 20, 0.5f); // from the given start, not from the current eye
    EXPECT_FLOAT_EQ(viewX, -4.0f);
    EXPECT_FLOAT_EQ(viewY, 12.0f);
}

} // namespace

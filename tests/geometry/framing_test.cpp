// Framing: a model of any size and place lands inside the 640 x 480 view, beyond the near plane,
// with the same picture whatever its units.
#include "geometry/framing.h"

#include "backends/software/frame_driver.h"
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
        AppendScreenTransform();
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

} // namespace

// The portable software frame: what it draws and counts for small scenes built in memory.
#include "backends/software/frame_driver.h"

#include "scene/ase_reader.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <string>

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

// A model exported in huge units, with coordinates that overflow float and ones that are not
// numbers: every method draws it from near and far without undefined behaviour (the sanitizer
// build checks that) and never writes row 479, which no triangle method fills.
TEST_F(FrameDriverTest, HugeAndNonFiniteModelsDrawSafelyWithEveryMethod)
{
    // Corners 0-2: a big triangle in reach of the walk; 3-5: beyond it; 6-11: overflowing and
    // not-a-number coordinates. Each face is given in both windings.
    const std::string model = R"(*3DSMAX_ASCIIEXPORT 200
*GEOMOBJECT {
*MESH {
*MESH_NUMVERTEX 12
*MESH_NUMFACES 8
*MESH_VERTEX_LIST {
*MESH_VERTEX 0 -2000 60 -1500
*MESH_VERTEX 1 2000 60 -1500
*MESH_VERTEX 2 0 60 1500
*MESH_VERTEX 3 -90000 60 -70000
*MESH_VERTEX 4 95000 60 -80000
*MESH_VERTEX 5 10 55 90000
*MESH_VERTEX 6 -1e30 100 5
*MESH_VERTEX 7 1e30 100 5
*MESH_VERTEX 8 0 -1e38 1e38
*MESH_VERTEX 9 nan 0 0
*MESH_VERTEX 10 inf 1 1
*MESH_VERTEX 11 0 1 -inf
}
*MESH_FACE_LIST {
*MESH_FACE 0: A: 0 B: 1 C: 2
*MESH_FACE 1: A: 0 B: 2 C: 1
*MESH_FACE 2: A: 3 B: 4 C: 5
*MESH_FACE 3: A: 3 B: 5 C: 4
*MESH_FACE 4: A: 6 B: 7 C: 8
*MESH_FACE 5: A: 6 B: 8 C: 7
*MESH_FACE 6: A: 9 B: 10 C: 11
*MESH_FACE 7: A: 9 B: 11 C: 10
}
*MESH_NUMTVERTEX 2
*MESH_TVERTLIST {
*MESH_TVERT 0 1e20 -1e20 0
*MESH_TVERT 1 0.5 2.5 0
}
*MESH_NUMTVFACES 8
*MESH_TFACELIST {
*MESH_TFACE 0 0 1 0
*MESH_TFACE 1 0 1 1
*MESH_TFACE 2 0 1 0
*MESH_TFACE 3 0 1 1
*MESH_TFACE 4 0 1 0
*MESH_TFACE 5 0 1 1
*MESH_TFACE 6 0 1 0
*MESH_TFACE 7 0 1 1
}
}
}
)";
    ASSERT_EQ(LoadAseModelFromMemory(model.data(), model.size()), 1);
    ASSERT_EQ(faceCount, 8);
    const float eyeDistances[] = {-320.0f, -60.0f, -5000.0f};
    const float turns[] = {0.0f, 90.0f, 180.0f};
    for (int32_t method = 0; method < RENDER_METHOD_COUNT; ++method) {
        for (const float distance : eyeDistances) {
            for (const float turn : turns) {
                SCOPED_TRACE(testing::Message() << "method " << method << ", eye " << distance << ", turn " << turn);
                renderMethod = static_cast<RenderMethod>(method);
                viewZ = distance;
                rotY = turn;
                const int32_t drawn = RenderSceneSoftware();
                EXPECT_GE(drawn, 0);
                EXPECT_LE(drawn, faceCount);
                if (method != RENDER_WIREFRAME) {
                    for (int32_t x = 0; x < VIEW_WIDTH; ++x) {
                        ASSERT_EQ(Pixel(x, 479), 0x001F) << "column " << x;
                    }
                }
                if (distance == -320.0f && turn == 0.0f) {
                    EXPECT_GE(drawn, 1) << "the big triangle faces the eye";
                    if (method != RENDER_WIREFRAME) { // its edges all pass outside the view
                        EXPECT_GT(CountPixelsNot(0x001F), 100000) << "and covers most of the view";
                    }
                }
            }
        }
    }
}

} // namespace

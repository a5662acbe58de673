// The portable software frame: what it draws and counts for small scenes built in memory.
#include "frame/frame_driver.h"

#include "geometry/visibility.h"
#include "formats/ase_reader.h"
#include "formats/mesh_builder.h"
#include "support/scene_fixture.h"
#include "support/model_reads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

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

// A load of the same size as the model before it, and a model moved in place and given its
// normals again: the frame and CullBackFaces cull what the scene holds now, never the culling
// data of the model before.
TEST_F(FrameDriverTest, CullingFollowsEveryNewMeshOfTheSameSize)
{
    auto commit = [](bool facingEye) {
        MeshBuild build;
        for (const Vec3& p : {Vec3{-50, -50, 0}, Vec3{-50, 50, 0}, Vec3{50, -50, 0}}) {
            build.vertices.push_back({p.x, p.y, p.z, 1.0f, 0.0f, 0});
        }
        Face face{};
        face.vertex[0] = 0;
        face.vertex[1] = facingEye ? 1 : 2;
        face.vertex[2] = facingEye ? 2 : 1;
        build.faces.push_back(face);
        ASSERT_EQ(CommitMesh(build), 1);
    };
    for (const bool facingEye : {true, false, true}) {
        SCOPED_TRACE(facingEye);
        commit(facingEye);
        EXPECT_EQ(RenderSceneSoftware(), facingEye ? 1 : 0);
        EXPECT_EQ(CountPixelsNot(BACKGROUND) > 0, facingEye);
        std::vector<int32_t> front;
        CullBackFaces(front);
        EXPECT_EQ(front.size(), facingEye ? 1u : 0u);
    }
    // The face facing the eye mirrored in place: it turns away.
    for (Vertex& v : modelVertices) {
        v.x = -v.x;
    }
    ComputeFaceNormals();
    EXPECT_EQ(RenderSceneSoftware(), 0);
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
        EXPECT_EQ(RenderSceneSoftware(), 2) << "all but the face nearer than the near plane";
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
    // The readers refuse numbers that are not finite, so the model is read with stand-ins for
    // them and installed with them, as a reader that let them through would (ASE axes: the
    // file's (x, y, z) is (x, z, y)).
    std::string standIns = model;
    for (const std::string word : {"nan", "-inf", "inf"}) {
        standIns.replace(standIns.find(" " + word + " ") != std::string::npos ? standIns.find(" " + word + " ")
                                                                               : standIns.find(" " + word + "\n"),
                         word.size() + 1, " 7");
    }
    ASSERT_EQ(ReadIntoScene(MODEL_FORMAT_ASE, standIns), 1);
    MeshBuild build;
    build.vertices = modelVertices;
    build.faces = SceneFaces();
    build.vertices[9].x = std::nanf("");
    build.vertices[10].x = std::numeric_limits<float>::infinity();
    build.vertices[11].y = -std::numeric_limits<float>::infinity();
    ASSERT_EQ(CommitMesh(build), 1);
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

namespace {

// A rippled sheet of 2 x cells x cells triangles in front of the eye, wider than the view, some
// of it nearer than the near plane: enough faces and vertices that every pass is cut into chunks.
void SetRippledSheet(int32_t cells)
{
    std::vector<Vec3> positions;
    std::vector<std::array<int32_t, 3>> corners;
    for (int32_t i = 0; i <= cells; ++i) {
        for (int32_t j = 0; j <= cells; ++j) {
            const float x = -700.0f + 1400.0f * static_cast<float>(j) / static_cast<float>(cells);
            const float y = -500.0f + 1000.0f * static_cast<float>(i) / static_cast<float>(cells);
            positions.push_back({x, y, 40.0f * std::sin(x * 0.03f) * std::cos(y * 0.05f) - 60.0f + 0.2f * y});
        }
    }
    for (int32_t i = 0; i < cells; ++i) {
        for (int32_t j = 0; j < cells; ++j) {
            const int32_t a = i * (cells + 1) + j, b = a + 1, c = a + cells + 1, d = c + 1;
            corners.push_back({a, b, c});
            corners.push_back({b, d, c});
        }
    }
    SetMesh(positions, corners);
    texCoordStore = TEXCOORDS_PER_VERTEX;
    meshTexCoords.clear();
    for (const Vertex& v : modelVertices) {
        meshTexCoords.push_back({v.x / 180.0f, v.y / 140.0f});
    }
}

std::vector<uint16_t> FrameWords()
{
    std::vector<uint16_t> words;
    for (int32_t y = 0; y < frameBuffer.height; ++y) {
        words.insert(words.end(), FrameRow(y), FrameRow(y) + frameBuffer.width);
    }
    return words;
}

} // namespace

TEST_F(FrameDriverTest, EveryThreadCountDrawsTheSameFrameOfALargeModel)
{
    SetRippledSheet(160); // 51,200 faces, 25,921 vertices
    textureTexels.resize(static_cast<size_t>(TEXTURE_SIZE) * TEXTURE_SIZE);
    for (size_t i = 0; i < textureTexels.size(); ++i) {
        textureTexels[i] = static_cast<uint16_t>(i * 2654435761u >> 9);
    }
    for (int method = 0; method < RENDER_METHOD_COUNT; ++method) {
        SCOPED_TRACE(method);
        renderMethod = static_cast<RenderMethod>(method);
        rotX = 15.0f;
        rotY = 10.0f * static_cast<float>(method);
        renderThreads = 1;
        const int32_t drawn = RenderSceneSoftware();
        const std::vector<uint16_t> single = FrameWords();
        EXPECT_GT(drawn, 10000);
        EXPECT_GT(CountPixelsNot(BACKGROUND), 10000);
        for (int threads : {2, 3, 5}) {
            renderThreads = threads;
            EXPECT_EQ(RenderSceneSoftware(), drawn) << threads << " threads";
            EXPECT_TRUE(FrameWords() == single) << threads << " threads";
        }
    }
    renderThreads = 0;
}

// The bands' lists at every shape of band: more bands than rows (64 threads cut a 16-row frame
// into 256 bands, most of them empty), odd heights, one-row bands, and frames of another height
// at the same thread count, for which the table of bands is made again.
TEST_F(FrameDriverTest, EveryBandCountDrawsTheSameFrameAtEverySize)
{
    SetRippledSheet(60);
    rotX = 15.0f;
    rotY = 20.0f;
    const struct {
        int32_t width, height;
    } sizes[] = {{16, 16}, {97, 23}, {640, 480}, {33, 301}, {16, 16}};
    for (const RenderMethod method : {RENDER_GOURAUD, RENDER_PERSPECTIVE_FOG}) {
        renderMethod = method;
        for (const auto& size : sizes) {
            SCOPED_TRACE(testing::Message() << "method " << method << ", " << size.width << " x " << size.height);
            std::vector<uint8_t> memory(static_cast<size_t>(FrameBufferPitch(size.width)) * size.height);
            AttachFrameBuffer(memory.data(), size.width, size.height);
            renderThreads = 1;
            const int32_t drawn = RenderSceneSoftware();
            const std::vector<uint16_t> single = FrameWords();
            EXPECT_GT(CountPixelsNot(BACKGROUND), 20); // faces across the frame, not one corner
            for (int threads : {4, 64}) {
                renderThreads = threads;
                EXPECT_EQ(RenderSceneSoftware(), drawn) << threads << " threads";
                EXPECT_TRUE(FrameWords() == single) << threads << " threads";
            }
        }
    }
    AttachFrameBuffer(pixels.data(), VIEW_WIDTH, VIEW_HEIGHT);
    renderThreads = 0;
}

TEST_F(FrameDriverTest, AMethodNumberOutsideTheSevenDrawsAsMethodFour)
{
    SetRippledSheet(40);
    renderMethod = RENDER_PERSPECTIVE_FOG;
    const int32_t drawn = RenderSceneSoftware();
    const std::vector<uint16_t> methodFour = FrameWords();
    ASSERT_GT(CountPixelsNot(BACKGROUND), 1000);
    for (int method : {-1, RENDER_METHOD_COUNT, 200}) {
        SCOPED_TRACE(method);
        renderMethod = RENDER_WIREFRAME; // a frame of another method in between
        RenderSceneSoftware();
        renderMethod = static_cast<RenderMethod>(method);
        EXPECT_EQ(RenderSceneSoftware(), drawn);
        EXPECT_TRUE(FrameWords() == methodFour);
    }
}

namespace {

// count copies of one triangle facing the eye and covering a fifth of the view: every face is
// drawn in full, so a frame of them takes seconds, and each band has them all to draw.
void SetCoincidentTriangles(int32_t count)
{
    SetMesh({{-280, -280, 0}, {-280, 280, 0}, {280, -280, 0}}, std::vector<std::array<int32_t, 3>>(count, {0, 1, 2}));
}

// Sets stop.requested from another thread after delay, as the viewer's window thread does.
class StopLater {
public:
    StopLater(FrameStop& stop, std::chrono::milliseconds delay)
        : thread([&stop, delay] {
              std::this_thread::sleep_for(delay);
              stop.requested.store(true);
          })
    {
    }
    ~StopLater() { thread.join(); }

private:
    std::thread thread;
};

} // namespace

TEST_F(FrameDriverTest, AFrameStoppedBeforeItStartsLeavesTheFrameBufferAlone)
{
    SetCubeMesh(100.0f);
    FrameStop requested;
    requested.requested = true;
    FrameStop pastDeadline;
    pastDeadline.deadline = std::chrono::steady_clock::now();
    for (const FrameStop* stop : {&requested, &pastDeadline}) {
        int32_t drawn = -1;
        EXPECT_FALSE(RenderSceneSoftwareUntil(*stop, &drawn));
        EXPECT_EQ(drawn, -1);
        EXPECT_EQ(CountPixelsNot(0x0000), 0) << "not even cleared";
    }
}

// The frames here would take seconds to finish: each returns unfinished only if the bands look
// at the stop while they draw.
TEST_F(FrameDriverTest, AStopCutsALongFrameShortWithEveryThreadCount)
{
    SetCoincidentTriangles(40000);
    struct Case {
        RenderMethod method;
        int threads;
        bool byDeadline; // else requested from another thread
        const char* note;
    };
    const Case cases[] = {
        {RENDER_PERSPECTIVE_FOG, 1, false, "method 4 records, one thread, requested"},
        {RENDER_PERSPECTIVE_FOG, 3, false, "method 4 records, three threads, requested"},
        {RENDER_FLAT, 1, false, "faces and triangles, one thread, requested"},
        {RENDER_FLAT, 3, true, "faces and triangles, three threads, deadline"},
        {RENDER_PERSPECTIVE_FOG, 3, true, "method 4 records, three threads, deadline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        renderMethod = c.method;
        renderThreads = c.threads;
        // A frame from afar, where the faces cover no pixel, grows the frame's arrays for them, so
        // that the frame below spends its time drawing.
        viewZ = -1e6f;
        ASSERT_EQ(RenderSceneSoftware(), 40000);
        viewZ = -320.0f;
        constexpr std::chrono::milliseconds DELAY{30};
        FrameStop stop;
        int32_t drawn = -1;
        if (c.byDeadline) {
            stop.deadline = std::chrono::steady_clock::now() + DELAY;
            EXPECT_FALSE(RenderSceneSoftwareUntil(stop, &drawn));
        } else {
            StopLater later(stop, DELAY);
            EXPECT_FALSE(RenderSceneSoftwareUntil(stop, &drawn));
        }
        EXPECT_EQ(drawn, -1);
    }
    renderThreads = 0;
}

// A deadline that never comes changes nothing, and a frame cut anywhere leaves nothing behind
// that the next frame would draw differently.
TEST_F(FrameDriverTest, FinishedFramesAreTheSameWithOrWithoutAStop)
{
    SetRippledSheet(160);
    for (int threads : {1, 3}) {
        for (int method = 0; method < RENDER_METHOD_COUNT; ++method) {
            SCOPED_TRACE(testing::Message() << "method " << method << ", " << threads << " threads");
            renderMethod = static_cast<RenderMethod>(method);
            renderThreads = threads;
            rotX = 15.0f;
            rotY = 10.0f * static_cast<float>(method);
            const int32_t drawn = RenderSceneSoftware();
            const std::vector<uint16_t> whole = FrameWords();
            ASSERT_GT(drawn, 10000);

            FrameStop far;
            far.deadline = std::chrono::steady_clock::now() + std::chrono::hours(1);
            int32_t farDrawn = -1;
            EXPECT_TRUE(RenderSceneSoftwareUntil(far, &farDrawn));
            EXPECT_EQ(farDrawn, drawn);
            EXPECT_TRUE(FrameWords() == whole);

            // Cut somewhere in its passes or bands: where depends on the machine, not the outcome.
            FrameStop soon;
            soon.deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(200 * (method + 1));
            int32_t ignored = 0;
            RenderSceneSoftwareUntil(soon, &ignored);
            std::fill(pixels.begin(), pixels.end(), uint8_t{0x55});
            const FrameStop none;
            int32_t again = -1;
            EXPECT_TRUE(RenderSceneSoftwareUntil(none, &again));
            EXPECT_EQ(again, drawn);
            EXPECT_TRUE(FrameWords() == whole);
        }
    }
    renderThreads = 0;
}

// Vertex colours in every method: white ones, or any with the setting off, draw exactly the frame
// without colours; others change the picture of every method that draws lit colours, and leave
// the two that do not (the wireframe's lines, method 6's plain texture) as they were.
TEST_F(FrameDriverTest, VertexColoursModulateEveryFilledMethod)
{
    SetRippledSheet(40);
    textureTexels.assign(static_cast<size_t>(TEXTURE_SIZE) * TEXTURE_SIZE, 0xFFFF);
    std::vector<VertexColor> tints(modelVertices.size());
    for (size_t i = 0; i < tints.size(); ++i) {
        tints[i] = {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i * 11), static_cast<uint8_t>(i * 5), 255};
    }
    for (int method = 0; method < RENDER_METHOD_COUNT; ++method) {
        SCOPED_TRACE(method);
        renderMethod = static_cast<RenderMethod>(method);
        vertexColors.clear();
        RenderSceneSoftware();
        const std::vector<uint16_t> plain = FrameWords();
        vertexColors.assign(modelVertices.size(), VertexColor{255, 255, 255, 255});
        RenderSceneSoftware();
        EXPECT_TRUE(FrameWords() == plain) << "white vertices";
        vertexColors = tints;
        vertexColorsEnabled = 0;
        RenderSceneSoftware();
        EXPECT_TRUE(FrameWords() == plain) << "colours switched off";
        vertexColorsEnabled = 1;
        RenderSceneSoftware();
        EXPECT_EQ(FrameWords() == plain, method == RENDER_WIREFRAME || method == RENDER_SUBDIVIDED) << "coloured";
    }
    vertexColors.clear();
}

// The flat method draws one colour a face: its lit colour times the average of its three vertex
// colours, so a black vertex darkens the face the same whichever corner it is, and never blacks
// it out alone.
TEST_F(FrameDriverTest, FlatFacesTakeTheAverageOfTheirVertexColours)
{
    SetMesh({{-50, -50, 0}, {-50, 50, 0}, {50, -50, 0}}, {{0, 1, 2}});
    renderMethod = RENDER_FLAT;
    RenderSceneSoftware();
    const uint16_t plain = Pixel(300, 250);
    ASSERT_NE(plain, BACKGROUND);
    std::vector<uint16_t> darkened;
    for (size_t black = 0; black < 3; ++black) {
        vertexColors.assign(3, VertexColor{255, 255, 255, 255});
        vertexColors[black] = VertexColor{0, 0, 0, 255};
        RenderSceneSoftware();
        darkened.push_back(Pixel(300, 250));
    }
    EXPECT_NE(darkened[0], plain);
    EXPECT_NE(darkened[0], 0);
    EXPECT_EQ(darkened[1], darkened[0]);
    EXPECT_EQ(darkened[2], darkened[0]);
    vertexColors.clear();
}

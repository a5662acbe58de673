// A load's progress and its cancel: every format's reader, through the loader, counts the file's
// bytes read and parsed up to the file's size without ever going back, while another thread
// watches; a cancel stops a reader inside its loops, is told apart from every refusal and leaves
// the model on screen as it was. Also run under ThreadSanitizer (korvex_frame_tests).
#include "formats/model_loader.h"

#include "formats/reader_support.h"
#include "scene/scene.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A flat grid of side × side vertices and 2 (side - 1)² triangles, in each format's words.
struct Grid {
    int side;
};

float X(const Grid& grid, int i) { return static_cast<float>(i % grid.side); }
float Y(const Grid& grid, int i) { return static_cast<float>(i / grid.side) * 0.5f; }

template <typename Take>
void ForEachTriangle(const Grid& grid, Take take)
{
    for (int row = 0; row + 1 < grid.side; ++row) {
        for (int column = 0; column + 1 < grid.side; ++column) {
            const int a = row * grid.side + column;
            take(a, a + 1, a + grid.side);
            take(a + 1, a + grid.side + 1, a + grid.side);
        }
    }
}

int Triangles(const Grid& grid) { return 2 * (grid.side - 1) * (grid.side - 1); }

std::string Printed(const char* format, double a, double b, double c)
{
    char text[96];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

std::string ObjText(const Grid& grid)
{
    std::string text;
    for (int i = 0; i < grid.side * grid.side; ++i) {
        text += Printed("v %g %g %g\n", X(grid, i), Y(grid, i), 0.0);
    }
    ForEachTriangle(grid, [&](int a, int b, int c) { text += Printed("f %.0f %.0f %.0f\n", a + 1, b + 1, c + 1); });
    return text;
}

std::string AsciiPly(const Grid& grid)
{
    std::string text = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(grid.side * grid.side) +
                       "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                       std::to_string(Triangles(grid)) + "\nproperty list uchar int vertex_indices\nend_header\n";
    for (int i = 0; i < grid.side * grid.side; ++i) {
        text += Printed("%g %g %g\n", X(grid, i), Y(grid, i), 0.0);
    }
    ForEachTriangle(grid, [&](int a, int b, int c) { text += Printed("3 %.0f %.0f %.0f\n", a, b, c); });
    return text;
}

template <typename T>
void Append(std::string& bytes, T value)
{
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value); // little-endian machines only
}

std::string BinaryPly(const Grid& grid)
{
    std::string bytes = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(grid.side * grid.side) +
                        "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                        std::to_string(Triangles(grid)) + "\nproperty list uchar int vertex_indices\nend_header\n";
    for (int i = 0; i < grid.side * grid.side; ++i) {
        Append(bytes, X(grid, i));
        Append(bytes, Y(grid, i));
        Append(bytes, 0.0f);
    }
    ForEachTriangle(grid, [&](int a, int b, int c) {
        Append(bytes, uint8_t{3});
        Append(bytes, int32_t{a});
        Append(bytes, int32_t{b});
        Append(bytes, int32_t{c});
    });
    return bytes;
}

std::string BinaryStl(const Grid& grid)
{
    std::string bytes(80, ' ');
    Append(bytes, static_cast<uint32_t>(Triangles(grid)));
    ForEachTriangle(grid, [&](int a, int b, int c) {
        for (int i = 0; i < 3; ++i) {
            Append(bytes, 0.0f); // normal
        }
        for (int corner : {a, b, c}) {
            Append(bytes, X(grid, corner));
            Append(bytes, Y(grid, corner));
            Append(bytes, 0.0f);
        }
        Append(bytes, uint16_t{0});
    });
    return bytes;
}

std::string AsciiStl(const Grid& grid)
{
    std::string text = "solid grid\n";
    ForEachTriangle(grid, [&](int a, int b, int c) {
        text += "facet normal 0 0 1\nouter loop\n";
        for (int corner : {a, b, c}) {
            text += Printed("vertex %g %g %g\n", X(grid, corner), Y(grid, corner), 0.0);
        }
        text += "endloop\nendfacet\n";
    });
    return text + "endsolid grid\n";
}

std::string AseText(const Grid& grid)
{
    std::string text = "*3DSMAX_ASCIIEXPORT 200\n*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX " +
                       std::to_string(grid.side * grid.side) + "\n*MESH_NUMFACES " + std::to_string(Triangles(grid)) +
                       "\n*MESH_VERTEX_LIST {\n";
    for (int i = 0; i < grid.side * grid.side; ++i) {
        text += "*MESH_VERTEX " + std::to_string(i) + Printed(" %g %g %g\n", X(grid, i), Y(grid, i), 0.0);
    }
    text += "}\n*MESH_FACE_LIST {\n";
    int face = 0;
    ForEachTriangle(grid, [&](int a, int b, int c) {
        text += "*MESH_FACE " + std::to_string(face++) + Printed(": A: %.0f B: %.0f C: %.0f", a, b, c) +
                " AB: 1 BC: 1 CA: 1\n";
    });
    return text + "}\n}\n}\n";
}

// Named after the test as well, since CTest runs the tests of this file side by side.
std::string WriteModel(const std::string& name, const std::string& bytes)
{
    const std::string path =
        ::testing::TempDir() + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

const std::string GLB_SAMPLE = std::string(KORVEX_SOURCE_DIR) + "/tests/models/formats/trimesh_monkey.glb";

struct ModelCase {
    const char* name; // the file's name, whose extension chooses the format where content does not
    ModelFormat format;
    std::string bytes; // empty: the glTF sample file
    int triangles;     // 0: not checked
};

// Several hundred KB to a few MB each: many report steps of every reader loop.
std::vector<ModelCase> Cases()
{
    const Grid grid{160};
    return {
        {"progress_grid.obj", MODEL_FORMAT_OBJ, ObjText(grid), Triangles(grid)},
        {"progress_grid_ascii.ply", MODEL_FORMAT_PLY, AsciiPly(grid), Triangles(grid)},
        {"progress_grid_binary.ply", MODEL_FORMAT_PLY, BinaryPly(grid), Triangles(grid)},
        {"progress_grid_binary.stl", MODEL_FORMAT_STL, BinaryStl(grid), Triangles(grid)},
        {"progress_grid_ascii.stl", MODEL_FORMAT_STL, AsciiStl(Grid{60}), Triangles(Grid{60})},
        {"progress_grid.ase", MODEL_FORMAT_ASE, AseText(grid), Triangles(grid)},
        {"progress_monkey.glb", MODEL_FORMAT_GLTF, std::string(), 0},
    };
}

std::string PathOf(const ModelCase& model)
{
    return model.bytes.empty() ? GLB_SAMPLE : WriteModel(model.name, model.bytes);
}

uint64_t FileSize(const std::string& path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    return static_cast<uint64_t>(file.tellg());
}

struct Sample {
    uint64_t read;
    uint64_t parsed;
};

class LoadProgressTest : public SceneTest {};

TEST_F(LoadProgressTest, EveryReaderCountsItsFileToTheEndWithoutGoingBack)
{
    for (const ModelCase& model : Cases()) {
        SCOPED_TRACE(model.name);
        const std::string path = PathOf(model);
        const uint64_t size = FileSize(path);
        LoadProgress progress;
        std::atomic<bool> loading{true};
        std::vector<Sample> samples;
        std::thread watcher([&] {
            while (loading.load()) {
                samples.push_back(Sample{progress.bytesRead.load(), progress.bytesParsed.load()});
                std::this_thread::yield();
            }
        });
        const int loaded = LoadModelFile(path.c_str(), &progress);
        loading.store(false);
        watcher.join();
        ASSERT_EQ(loaded, 1) << ModelLoadFailure();
        EXPECT_EQ(LastModelFormat(), model.format);
        if (model.triangles > 0) {
            EXPECT_EQ(faceCount, model.triangles);
        }
        EXPECT_EQ(progress.bytesTotal.load(), size);
        EXPECT_EQ(progress.bytesRead.load(), size);
        EXPECT_EQ(progress.bytesParsed.load(), size);
        samples.push_back(Sample{progress.bytesRead.load(), progress.bytesParsed.load()});
        for (size_t i = 1; i < samples.size(); ++i) {
            ASSERT_GE(samples[i].read, samples[i - 1].read) << "sample " << i;
            ASSERT_GE(samples[i].parsed, samples[i - 1].parsed) << "sample " << i;
            ASSERT_LE(samples[i].read, size) << "sample " << i;
            ASSERT_LE(samples[i].parsed, size) << "sample " << i;
        }
    }
}

// Each reader, handed a load already cancelled, stops at its first report: before its first
// block or record loop is through, never at the file's end. In memory and, for the readers that
// read a file in blocks, from the file. ASE text in memory (only UTF-16 text is read so) is parsed
// in one pass and not stopped there.
TEST_F(LoadProgressTest, ACancelStopsEachReaderInsideItsLoops)
{
    for (const ModelCase& model : Cases()) {
        for (const bool fromFile : {false, true}) {
            const bool readsInBlocks = model.format == MODEL_FORMAT_ASE || model.format == MODEL_FORMAT_STL;
            if ((fromFile && !readsInBlocks) || (!fromFile && model.format == MODEL_FORMAT_ASE)) {
                continue;
            }
            SCOPED_TRACE(std::string(model.name) + (fromFile ? " from the file" : " in memory"));
            const std::string path = PathOf(model);
            ModelInput input;
            if (fromFile) {
                input.path = path.c_str();
            } else {
                ASSERT_TRUE(ReadWholeFile(path.c_str(), input.bytes));
            }
            const uint64_t size = FileSize(path);
            LoadProgress progress;
            progress.cancel.store(true);
            input.progress = &progress;
            ModelRead read;
            EXPECT_EQ(ReaderOf(model.format)(input, read), 0);
            EXPECT_STREQ(read.failure, READ_CANCELLED);
            EXPECT_TRUE(read.opened);
            if (model.format == MODEL_FORMAT_GLTF) {
                EXPECT_EQ(BuildTriangleCount(read.mesh), 0u); // tinygltf reads in one call: stopped before the mesh is built
            } else {
                EXPECT_LT(progress.bytesParsed.load(), size);
                EXPECT_LT(BuildTriangleCount(read.mesh), static_cast<size_t>(model.triangles));
            }
        }
    }
}

TEST_F(LoadProgressTest, ACancelledLoadKeepsTheModelAndSaysItWasCancelled)
{
    for (const ModelCase& model : Cases()) {
        SCOPED_TRACE(model.name);
        SetCubeMesh(10.0f);
        modelTextureFile = "kept.bmp";
        const std::vector<Vertex> verticesBefore = modelVertices;
        const int32_t facesBefore = faceCount;
        const std::string path = PathOf(model);
        LoadProgress progress;
        progress.cancel.store(true);
        EXPECT_EQ(LoadModelFile(path.c_str(), &progress), 0);
        EXPECT_EQ(LastModelLoad(), MODEL_CANCELLED);
        EXPECT_STREQ(ModelLoadFailure(), READ_CANCELLED);
        ASSERT_EQ(modelVertices.size(), verticesBefore.size());
        EXPECT_EQ(std::memcmp(modelVertices.data(), verticesBefore.data(), modelVertices.size() * sizeof(Vertex)), 0);
        EXPECT_EQ(faceCount, facesBefore);
        EXPECT_EQ(modelTextureFile, "kept.bmp");
        EXPECT_LT(progress.bytesRead.load() + progress.bytesParsed.load(), 2 * FileSize(path));
    }
}

// A cancel that comes while the reader runs, from another thread, as the viewer's Esc does: it
// comes after the first of the file's five blocks is read, long before the parse can end.
TEST_F(LoadProgressTest, ACancelFromAnotherThreadStopsTheReadAndInstallsNothing)
{
    SetCubeMesh(10.0f);
    const std::string path = WriteModel("progress_cancel_grid.ply", BinaryPly(Grid{700}));
    LoadProgress progress;
    ModelFileRead fileRead;
    std::thread reader([&] { ReadModelFile(path.c_str(), &progress, fileRead); });
    while (progress.bytesRead.load() == 0) {
        std::this_thread::yield();
    }
    progress.cancel.store(true);
    reader.join();
    EXPECT_EQ(fileRead.loaded, 0);
    EXPECT_STREQ(fileRead.read.failure, READ_CANCELLED);
    EXPECT_EQ(BuildTriangleCount(fileRead.read.mesh), 0u);
    EXPECT_EQ(InstallModelFile(fileRead), 0);
    EXPECT_EQ(LastModelLoad(), MODEL_CANCELLED);
    EXPECT_EQ(faceCount, 12);
}

// Without a progress record nothing changes: a refusal is still a refusal, not a cancel.
TEST_F(LoadProgressTest, ARefusalIsNoCancel)
{
    const std::string path = WriteModel("progress_refused.ply", "ply\nformat ascii 1.0\nend_header\n");
    LoadProgress progress;
    EXPECT_EQ(LoadModelFile(path.c_str(), &progress), 0);
    EXPECT_EQ(LastModelLoad(), MODEL_REFUSED);
    EXPECT_EQ(LoadModelFile((path + ".missing").c_str(), &progress), 0);
    EXPECT_EQ(LastModelLoad(), MODEL_CANNOT_OPEN);
}

} // namespace

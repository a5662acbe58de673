// The readers' memory: a file that announces far more than it holds is read within a bound in
// proportion to its size (9 times its size plus 1 MB for an ASE file), from memory and from a
// file, and running out of memory is a failed load that keeps the model on screen. A bitmap of
// any size takes one stored row and the texture.
#include "formats/ase_reader.h"
#include "images/bitmap_reader.h"
#include "scene/scene.h"
#include "support/allocation_meter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr size_t MB = 1024 * 1024;

size_t AseBound(size_t fileBytes)
{
    return 9 * fileBytes + MB;
}

std::string Padded(std::string text, size_t bytes)
{
    const std::string filler = "*COMMENT \"" + std::string(100, 'x') + "\"\n";
    while (text.size() + filler.size() <= bytes) {
        text += filler;
    }
    return text;
}

const std::string HEADER = "*3DSMAX_ASCIIEXPORT\t200\n";

// Lying files of about 16 MB, each after a different way to make a reader allocate.
std::vector<std::pair<std::string, std::string>> LyingFiles()
{
    const size_t size = 16 * MB;
    std::vector<std::pair<std::string, std::string>> files;
    files.emplace_back("huge counts, then filler",
                       Padded(HEADER + "*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX 25000000\n*MESH_NUMFACES 25000000\n", size));
    files.emplace_back("faces only", Padded(HEADER + "*GEOMOBJECT {\n*MESH {\n*MESH_NUMFACES 2147483647\n", size));
    // Short entry lines that give nothing: every line a face.
    std::string shortLines = HEADER + "*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX 3\n*MESH_NUMFACES 2000000000\n*MESH_FACE_LIST {\n";
    while (shortLines.size() < size) {
        shortLines += "*MESH_FACE\n";
    }
    files.emplace_back("a face on every line", shortLines);
    // Two meshes: the second makes the face array move while the first one's block is held.
    std::string twoMeshes = HEADER + "*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX 3\n*MESH_NUMFACES 700000\n}\n}\n";
    twoMeshes += "*GEOMOBJECT {\n*MESH {\n*MESH_NUMFACES 2000000000\n}\n}\n";
    files.emplace_back("two meshes", Padded(twoMeshes, size));
    std::string textureVertices = HEADER + "*GEOMOBJECT {\n*MESH {\n*MESH_NUMTVERTEX 2000000000\n*MESH_TVERTLIST {\n";
    while (textureVertices.size() < size) {
        textureVertices += "*MESH_TVERT 0 1\n";
    }
    files.emplace_back("texture vertices", textureVertices);
    return files;
}

class ReaderMemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreeScene();
        InitScene();
    }
    void TearDown() override { FreeScene(); }
};

TEST_F(ReaderMemoryTest, LyingAseFilesAreReadWithinTheBound)
{
    for (const auto& [what, text] : LyingFiles()) {
        SCOPED_TRACE(what);
        const size_t bound = AseBound(text.size());
        int loaded = 0;
        size_t peak = 0;
        {
            AllocationMeter meter(bound); // a block past the bound is refused: the load would then fail
            loaded = LoadAseModelFromMemory(text.data(), text.size());
            peak = meter.PeakBytes();
        }
        EXPECT_EQ(loaded, 1);
        EXPECT_LE(peak, bound);
        EXPECT_EQ(faces.size(), static_cast<size_t>(faceCount));
        EXPECT_EQ(modelVertices.size(), static_cast<size_t>(vertexCount));
    }
}

TEST_F(ReaderMemoryTest, LyingAseFileIsReadFromAFileWithinTheBound)
{
    const std::string text = LyingFiles()[0].second;
    const std::string path = ::testing::TempDir() + "korvex_lying.ase";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), out), text.size());
    std::fclose(out);
    const size_t bound = AseBound(text.size());
    int loaded = 0;
    size_t peak = 0;
    {
        AllocationMeter meter(bound);
        loaded = LoadAseModel(path.c_str());
        peak = meter.PeakBytes();
    }
    std::remove(path.c_str());
    EXPECT_EQ(loaded, 1);
    EXPECT_LE(peak, bound);
    EXPECT_GT(vertexCount, 0);
}

// A file is read in blocks of 1 MiB: a 16 MB file around a small mesh takes about one block.
TEST_F(ReaderMemoryTest, AseFileIsNotHeldWhole)
{
    const std::string text = Padded(HEADER + "*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX 3\n*MESH_NUMFACES 1\n}\n}\n", 16 * MB);
    const std::string path = ::testing::TempDir() + "korvex_padded.ase";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), out), text.size());
    std::fclose(out);
    size_t peak = 0;
    {
        AllocationMeter meter;
        ASSERT_EQ(LoadAseModel(path.c_str()), 1);
        peak = meter.PeakBytes();
    }
    std::remove(path.c_str());
    EXPECT_EQ(vertexCount, 3);
    EXPECT_LE(peak, 2 * MB);
}

TEST_F(ReaderMemoryTest, RunningOutOfMemoryKeepsTheModel)
{
    ASSERT_EQ(LoadAseModel(KORVEX_MODELS_DIR "/gen_teapot.ase"), 1);
    const std::vector<Vertex> before = modelVertices;
    const std::string text = LyingFiles()[0].second;
    const std::string path = ::testing::TempDir() + "korvex_lying_out_of_memory.ase";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    // Too little for the parse, for the file's own bytes, and for almost nothing.
    for (size_t limit : {text.size() * 2, text.size() / 2, size_t{4096}}) {
        SCOPED_TRACE(limit);
        AllocationMeter meter(limit);
        EXPECT_EQ(LoadAseModelFromMemory(text.data(), text.size()), 0);
        EXPECT_EQ(LoadAseModel(path.c_str()), 0);
        EXPECT_TRUE(meter.Refused());
    }
    std::remove(path.c_str());
    EXPECT_EQ(vertexCount, 792);
    EXPECT_EQ(faceCount, 992);
    ASSERT_EQ(modelVertices.size(), before.size());
    EXPECT_EQ(modelVertices[5].x, before[5].x);
    EXPECT_EQ(meshObjectCount, 1);
}

TEST_F(ReaderMemoryTest, LargeBitmapTakesOneRowAndTheTexture)
{
    // 4000 x 2000 pixels, 24 MB: stored rows of 12,000 bytes.
    const int32_t width = 4000;
    const int32_t rows = 2000;
    const size_t stride = 3 * static_cast<size_t>(width);
    std::vector<uint8_t> file(54 + stride * static_cast<size_t>(rows), 0x80);
    const uint32_t fields[][2] = {{10, 54}, {14, 40}, {18, static_cast<uint32_t>(width)}, {22, static_cast<uint32_t>(rows)}};
    std::fill(file.begin(), file.begin() + 54, 0);
    file[0] = 'B';
    file[1] = 'M';
    for (const auto& field : fields) {
        for (int i = 0; i < 4; ++i) {
            file[field[0] + static_cast<uint32_t>(i)] = static_cast<uint8_t>(field[1] >> (8 * i));
        }
    }
    file[26] = 1;
    file[28] = 24;
    const std::string path = ::testing::TempDir() + "korvex_large.bmp";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), out), file.size());
    std::fclose(out);
    const size_t texture = 256 * 768;
    for (int form : {BITMAP_FORM_RGB565, BITMAP_FORM_BGR24}) {
        BitmapImage image{};
        size_t fromFile = 0;
        size_t fromMemory = 0;
        {
            AllocationMeter meter;
            std::string reason;
            ASSERT_TRUE(ReadBitmapFile(path.c_str(), form, &image, &reason)) << reason;
            fromFile = meter.PeakBytes();
        }
        {
            AllocationMeter meter;
            ASSERT_TRUE(ParseBitmap(file.data(), file.size(), form, &image));
            fromMemory = meter.PeakBytes();
        }
        EXPECT_LE(fromFile, stride + 2 * texture + 64 * 1024) << form;
        EXPECT_LE(fromMemory, 2 * texture + 64 * 1024) << form;
    }
    std::remove(path.c_str());
}

} // namespace

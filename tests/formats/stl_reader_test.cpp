// The STL reader: binary told from ASCII by size, not by a "solid" prefix; facet normals used only
// when every facet has one; files that lie about their facet count, are cut short, hold words
// that are not STL or numbers that are not finite are refused and leave the model as it was.
#include "formats/stl_reader.h"
#include "support/scene_fixture.h"

#include "formats/reader_support.h"
#include "scene/scene.h"
#include "support/model_reads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

void PutFloat(std::string& out, float value)
{
    char bytes[4];
    std::memcpy(bytes, &value, 4); // the test machines are little-endian, as binary STL is
    out.append(bytes, 4);
}

// A binary STL: header (starting with `header`), count word, then facets of 12 floats each.
std::string BinaryStl(const std::string& header, uint32_t count, const std::vector<std::vector<float>>& facets)
{
    std::string out = header;
    out.resize(80, ' ');
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>(count >> (8 * i)));
    }
    for (const std::vector<float>& facet : facets) {
        for (float value : facet) {
            PutFloat(out, value);
        }
        out.append("\0\0", 2);
    }
    return out;
}

const std::vector<float> FACET = {0, -1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3};

class StlReaderTest : public ::testing::Test {
protected:
    void SetUp() override { FreeScene(); }
    void TearDown() override { FreeScene(); }
    static int Load(const std::string& data) { return ReadIntoScene(MODEL_FORMAT_STL, data); }
};

TEST_F(StlReaderTest, BinaryFileStartingWithSolidIsReadAsBinary)
{
    ASSERT_EQ(Load(BinaryStl("solid looks like text", 2, {FACET, FACET})), 1) << ModelLoadFailure();
    EXPECT_EQ(vertexCount, 3); // the second facet's corners weld to the first's
    EXPECT_EQ(faceCount, 2);
    // Z-up: file (2, 0, 0) and (0, 0, 3) are engine (2, 0, 0) and (0, 3, 0), corners 0, 2, 1.
    EXPECT_EQ(modelVertices[1].x, 2.0f);
    EXPECT_EQ(modelVertices[2].y, 3.0f);
    EXPECT_EQ(FaceAt(0).vertex[1], 2);
    EXPECT_EQ(FaceAt(0).vertex[2], 1);
    EXPECT_EQ(FaceAt(0).normal[0].z, -1.0f); // the file's normal, turned like the positions
}

TEST_F(StlReaderTest, AsciiSolidsAndFacets)
{
    const std::string text = "solid one\n facet normal 0 0 0\n  outer loop\n   vertex 0 0 0\n   vertex 1 0 0\n"
                             "   vertex 1 1 0\n  endloop\n endfacet\n facet normal 0 0 0\n  outer loop\n   vertex 0 0 0\n"
                             "   vertex 1 1 0\n   vertex 0 1 0\n  endloop\n endfacet\nendsolid one\n"
                             "SOLID two\r\nfacet normal 0 0 1\r\nouter loop\r\nvertex 0 0 1\r\nvertex 1 0 1\r\n"
                             "vertex 1 1 1\r\nendloop\r\nendfacet\r\nendsolid two\r\n";
    ASSERT_EQ(Load(text), 1) << ModelLoadFailure();
    EXPECT_EQ(faceCount, 3);
    EXPECT_EQ(vertexCount, 7); // the first two facets share two corners
}

// Corners at exactly the same place (the same bytes) become one vertex, in both encodings; 0 and
// -0 stay apart. A grid of quads large enough to grow the weld table several times keeps one
// vertex per grid point, and every face's corners keep the places the file gave them.
TEST_F(StlReaderTest, RepeatedCornersAreWelded)
{
    constexpr int SIDE = 60; // 61 x 61 points, 7200 facets
    std::vector<std::vector<float>> facets;
    std::string ascii = "solid grid\n";
    for (int row = 0; row < SIDE; ++row) {
        for (int column = 0; column < SIDE; ++column) {
            const float x0 = static_cast<float>(column) * 0.1f, x1 = static_cast<float>(column + 1) * 0.1f;
            const float y0 = static_cast<float>(row) * 0.3f, y1 = static_cast<float>(row + 1) * 0.3f;
            const float both[2][9] = {{x0, y0, 0, x1, y0, 0, x1, y1, 0}, {x0, y0, 0, x1, y1, 0, x0, y1, 0}};
            for (const auto& corners : both) {
                facets.push_back({0, 0, 1, corners[0], corners[1], corners[2], corners[3], corners[4], corners[5],
                                  corners[6], corners[7], corners[8]});
                ascii += "facet normal 0 0 1\nouter loop\n";
                for (int c = 0; c < 3; ++c) {
                    char line[128];
                    std::snprintf(line, sizeof line, "vertex %.9g %.9g %.9g\n", corners[3 * c], corners[3 * c + 1],
                                  corners[3 * c + 2]);
                    ascii += line;
                }
                ascii += "endloop\nendfacet\n";
            }
        }
    }
    ascii += "endsolid grid\n";
    const std::string binary = BinaryStl("", static_cast<uint32_t>(facets.size()), facets);
    for (const std::string* file : {&binary, static_cast<const std::string*>(&ascii)}) {
        ASSERT_EQ(Load(*file), 1) << ModelLoadFailure();
        EXPECT_EQ(vertexCount, (SIDE + 1) * (SIDE + 1));
        ASSERT_EQ(faceCount, 2 * SIDE * SIDE);
        for (size_t f = 0; f < facets.size(); ++f) {
            for (int fileCorner = 0; fileCorner < 3; ++fileCorner) {
                const Vertex& v = modelVertices[static_cast<size_t>(FaceAt(f).vertex[FACE_CORNER_OF_FILE_CORNER[fileCorner]])];
                ASSERT_EQ(v.x, facets[f][3 + 3 * fileCorner]) << "face " << f;
                ASSERT_EQ(v.z, facets[f][4 + 3 * fileCorner]) << "face " << f; // Z-up: file y is engine z
            }
        }
    }
    std::vector<float> negativeZero = FACET;
    negativeZero[3] = -0.0f; // corner 0 at (-0, 0, 0) beside FACET's (0, 0, 0)
    ASSERT_EQ(Load(BinaryStl("", 2, {FACET, negativeZero})), 1) << ModelLoadFailure();
    EXPECT_EQ(vertexCount, 4);
}

// Upper-case keywords, the solid's first among them: long enough to be taken for a binary
// header whose facet count the size does not fit, were "SOLID" not read as "solid".
TEST_F(StlReaderTest, UpperCaseAsciiIsReadAsAscii)
{
    const std::string text = "SOLID CUBE\r\n  FACET NORMAL 0 0 1\r\n    OUTER LOOP\r\n      VERTEX 0 0 0\r\n"
                             "      VERTEX 1 0 0\r\n      VERTEX 0 1 0\r\n    ENDLOOP\r\n  ENDFACET\r\nENDSOLID CUBE\r\n";
    ASSERT_GE(text.size(), 84u);
    ASSERT_EQ(Load(text), 1) << ModelLoadFailure();
    EXPECT_EQ(faceCount, 1);
    EXPECT_EQ(modelVertices[1].x, 1.0f);
    ASSERT_EQ(Load("  Solid x\nFacet Normal 0 0 1\nOuter Loop\nVertex 0 0 0\nVertex 1 0 0\nVertex 0 1 0\nEndLoop\n"
                   "EndFacet\nEndSolid x\n"),
              1)
        << ModelLoadFailure();
}

TEST_F(StlReaderTest, RefusedFilesKeepTheModel)
{
    ASSERT_EQ(Load(BinaryStl("", 1, {FACET})), 1);
    std::string nan = BinaryStl("", 1, {FACET});
    const float notANumber = std::nanf("");
    std::memcpy(&nan[84 + 12], &notANumber, 4);
    const struct {
        std::string data;
        const char* reason;
    } cases[] = {
        {BinaryStl("", 3, {FACET, FACET}), "binary STL shorter than its facet count"},
        {BinaryStl("", 0xFFFFFFFFu, {FACET}), "binary STL shorter than its facet count"},
        {BinaryStl("", 2, {FACET, FACET}).substr(0, 150), "binary STL shorter than its facet count"},
        {std::string("abc"), "STL file shorter than its header"},
        {nan, "a position, normal or texture coordinate is not a finite number"},
        {"solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0\nendloop\n", "ASCII STL vertex without three numbers"},
        {"solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 1 1\nendloop\nendfacet\n",
         "ASCII STL facet with fewer than three vertices"},
        {"solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 1 1 0\nvertex 0 1 0\nendloop\nendfacet\n",
         "ASCII STL facet with more than three vertices"},
        {"solid x\nfacet normal 0 0 1\nhello\n", "ASCII STL with a word that is not STL"},
        {"solid x\nendsolid x\n", "no vertices in the file"},
        {"solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n",
         "ASCII STL cut off inside a facet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(Load(c.data), 0);
        EXPECT_STREQ(ModelLoadFailure(), c.reason);
        EXPECT_EQ(faceCount, 1);
        EXPECT_EQ(modelVertices[1].x, 2.0f);
    }
}

TEST_F(StlReaderTest, NormalsAreComputedUnlessEveryFacetHasOne)
{
    std::vector<float> sideways = FACET; // a normal that disagrees with the corners
    sideways[0] = 1.0f;
    sideways[1] = 0.0f;
    std::vector<float> zeroNormal = FACET;
    zeroNormal[1] = 0.0f;
    ASSERT_EQ(Load(BinaryStl("", 1, {sideways})), 1);
    EXPECT_EQ(FaceAt(0).normal[0].x, 1.0f); // the file's: every facet has one
    std::vector<float> nanNormal = FACET;
    nanNormal[1] = std::nanf("");
    for (const std::vector<float>& missing : {zeroNormal, nanNormal}) {
        ASSERT_EQ(Load(BinaryStl("", 2, {sideways, missing})), 1) << ModelLoadFailure();
        EXPECT_EQ(FaceAt(0).normal[0].x, 0.0f); // computed from the corners for every face
        EXPECT_LT(FaceAt(0).normal[0].z, 0.0f);
        EXPECT_EQ(FaceAt(0).normal[0].z, FaceAt(0).faceNormal.z);
    }
    // The reader gives a normal per triangle, in the engine's axes, or none once a facet lacks
    // one (first or later).
    const struct {
        std::vector<std::vector<float>> facets;
        size_t normals;
    } rows[] = {{{sideways, FACET}, 2}, {{sideways, zeroNormal}, 0}, {{nanNormal, sideways}, 0}};
    for (const auto& row : rows) {
        ModelInput input = InputOf(BinaryStl("", static_cast<uint32_t>(row.facets.size()), row.facets));
        ModelRead read;
        ASSERT_EQ(ReadStlModel(input, read), 1) << read.failure;
        EXPECT_TRUE(read.mesh.faces.empty());
        ASSERT_EQ(read.mesh.triangles.size(), row.facets.size());
        ASSERT_EQ(read.mesh.triangleNormals.size(), row.normals);
        EXPECT_EQ(read.normalsFromFile, row.normals > 0);
        if (row.normals > 0) {
            EXPECT_EQ(read.mesh.triangleNormals[0].x, 1.0f);
            EXPECT_EQ(read.mesh.triangleNormals[1].y, 0.0f); // file (0, -1, 0) is the engine's (0, 0, -1)
            EXPECT_EQ(read.mesh.triangleNormals[1].z, -1.0f);
        }
    }
}

// A binary file is read from disk in blocks of about 1 MiB: facets on both sides of a block's end,
// and one without a normal in the first block, load as the same bytes from memory; a file that is
// not binary for its size (ASCII, a count the size does not fit) is read whole as before.
TEST_F(StlReaderTest, FileReadInBlocksLoadsAsTheBytesInMemory)
{
    std::vector<std::vector<float>> facets;
    for (int i = 0; i < 30000; ++i) {
        std::vector<float> facet = FACET;
        facet[3] = static_cast<float>(i) * 0.25f;
        facet[11] = 3.0f + static_cast<float>(i % 7);
        facets.push_back(facet);
    }
    std::vector<std::vector<float>> missingEarly = facets;
    missingEarly[100][1] = 0.0f;
    const struct {
        const char* what;
        std::string bytes;
        int normalsFromFile;
    } cases[] = {
        {"every normal given", BinaryStl("solid binary", 30000, facets), 1},
        {"a normal missing in the first block", BinaryStl("", 30000, missingEarly), 0},
        {"bytes after the facets", BinaryStl("", 29999, facets), 1},
        {"ASCII", "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Load(c.bytes), 1) << ModelLoadFailure();
        const std::vector<Vertex> vertices = modelVertices;
        const std::vector<Face> facesFromMemory = SceneFaces();
        const std::string path = ::testing::TempDir() + "korvex_blocks.stl";
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(std::fwrite(c.bytes.data(), 1, c.bytes.size(), out), c.bytes.size());
        std::fclose(out);
        ASSERT_EQ(ReadFileIntoScene(MODEL_FORMAT_STL, path.c_str()), 1) << ModelLoadFailure();
        std::remove(path.c_str());
        EXPECT_EQ(ModelNormalsFromFile(), c.normalsFromFile);
        ASSERT_EQ(modelVertices.size(), vertices.size());
        ASSERT_EQ(static_cast<size_t>(faceCount), facesFromMemory.size());
        EXPECT_EQ(std::memcmp(modelVertices.data(), vertices.data(), vertices.size() * sizeof(Vertex)), 0);
        EXPECT_EQ(std::memcmp(SceneFaces().data(), facesFromMemory.data(), static_cast<size_t>(faceCount) * sizeof(Face)), 0);
    }
    EXPECT_EQ(ReadFileIntoScene(MODEL_FORMAT_STL, "/nonexistent/folder/model.stl"), 0);
    EXPECT_EQ(LastModelLoad(), MODEL_CANNOT_OPEN);
}

} // namespace

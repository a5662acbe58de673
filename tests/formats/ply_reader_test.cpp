// The PLY reader: ASCII and both binary byte orders give the same mesh, and a binary file read in
// blocks of any size the mesh of its bytes in memory; texture coordinate and normal names; index
// lists of any type and size as fans; other elements and properties passed over by type; headers
// and data that lie are refused and leave the model as it was.
#include "formats/ply_reader.h"
#include "support/scene_fixture.h"

#include "formats/reader_support.h"
#include "scene/scene.h"
#include "support/model_reads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

class PlyReaderTest : public ::testing::Test {
protected:
    void SetUp() override { FreeScene(); }
    void TearDown() override { FreeScene(); }
    static int Load(const std::string& data) { return ReadIntoScene(MODEL_FORMAT_PLY, data); }
};

const std::string QUAD_HEADER_BODY = "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
                                     "property float texture_u\nproperty float texture_v\n"
                                     "element edge 1\nproperty int a\nproperty list uchar double b\n"
                                     "element face 1\nproperty uchar flags\nproperty list ushort int vertex_index\n"
                                     "end_header\n";

template <typename T>
void Put(std::string& out, T value, bool bigEndian)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i) {
        out.push_back(bytes[bigEndian ? sizeof(T) - 1 - i : i]);
    }
}

std::string BinaryQuad(bool bigEndian)
{
    std::string out = std::string("ply\nformat ") + (bigEndian ? "binary_big_endian" : "binary_little_endian") +
                      " 1.0\ncomment a quad\n" + QUAD_HEADER_BODY;
    const float vertices[4][5] = {{0, 0, 0, 0, 0}, {2, 0, 0, 1, 0}, {2, 3, 0, 1, 1}, {0, 3, 0, 0.5f, 1}};
    for (const auto& vertex : vertices) {
        for (float value : vertex) {
            Put(out, value, bigEndian);
        }
    }
    Put(out, int32_t{7}, bigEndian);
    Put(out, uint8_t{2}, bigEndian);
    Put(out, 1.5, bigEndian);
    Put(out, 2.5, bigEndian);
    Put(out, uint8_t{9}, bigEndian);
    Put(out, uint16_t{4}, bigEndian);
    for (int32_t index : {0, 1, 2, 3}) {
        Put(out, index, bigEndian);
    }
    return out;
}

TEST_F(PlyReaderTest, AsciiAndBothByteOrdersGiveTheSameMesh)
{
    const std::string ascii = "ply\nformat ascii 1.0\n" + QUAD_HEADER_BODY +
                              "0 0 0 0 0\n2 0 0 1 0\n2 3 0 1 1\n0 3 0 0.5 1\n7 2 1.5 2.5\n9 4 0 1 2 3\n";
    for (const std::string& file : {ascii, BinaryQuad(false), BinaryQuad(true)}) {
        SCOPED_TRACE(file.substr(0, 30));
        ASSERT_EQ(Load(file), 1) << ModelLoadFailure();
        ASSERT_EQ(vertexCount, 4);
        ASSERT_EQ(faceCount, 2);
        EXPECT_EQ(modelVertices[2].x, 2.0f);
        EXPECT_EQ(modelVertices[2].y, 3.0f);
        // The fan's second triangle is file corners 0, 2, 3; its face corner 1 is file corner 3.
        EXPECT_EQ(FaceAt(1).vertex[1], 3);
        EXPECT_EQ(FaceAt(1).texCoord[1].u, 0.5f);
        EXPECT_EQ(FaceAt(1).texCoord[1].v, 1.0f);
    }
}

// The header's lines may end in LF, CR LF or CR alone; binary data starts right after
// end_header's line end, even when its first byte is a line feed (a uchar 10) under CR alone.
TEST_F(PlyReaderTest, HeaderLinesEndInAnyStyle)
{
    const std::string asciiHeader = "ply\nformat ascii 1.0\n" + QUAD_HEADER_BODY;
    const std::string asciiData = "0 0 0 0 0\n2 0 0 1 0\n2 3 0 1 1\n0 3 0 0.5 1\n7 2 1.5 2.5\n9 4 0 1 2 3\n";
    const std::string binary = BinaryQuad(false);
    const size_t binaryHeaderEnd = binary.find("end_header\n") + 11;
    const auto restyle = [](std::string header, const std::string& end) {
        std::string out;
        for (char c : header) {
            out += c == '\n' ? end : std::string(1, c);
        }
        return out;
    };
    for (const char* end : {"\r\n", "\r"}) {
        SCOPED_TRACE(end[1] == '\n' ? "CR LF" : "CR");
        for (const std::string& file : {restyle(asciiHeader, end) + asciiData,
                                        restyle(binary.substr(0, binaryHeaderEnd), end) + binary.substr(binaryHeaderEnd)}) {
            ASSERT_EQ(Load(file), 1) << ModelLoadFailure();
            ASSERT_EQ(vertexCount, 4);
            ASSERT_EQ(faceCount, 2);
            EXPECT_EQ(modelVertices[2].y, 3.0f);
            EXPECT_EQ(FaceAt(1).texCoord[1].u, 0.5f);
        }
        EXPECT_EQ(ChooseModelFormat(restyle(asciiHeader, end).data(), asciiHeader.size(), "model.bin"), MODEL_FORMAT_PLY);
    }
    std::string lineFeedFirst = "ply\rformat binary_little_endian 1.0\relement flag 1\rproperty uchar f\r"
                                "element vertex 1\rproperty float x\rproperty float y\rproperty float z\rend_header\r";
    lineFeedFirst += '\n';
    for (float value : {1.0f, 2.0f, 3.0f}) {
        Put(lineFeedFirst, value, false);
    }
    ASSERT_EQ(Load(lineFeedFirst), 1) << ModelLoadFailure();
    EXPECT_EQ(modelVertices[0].x, 1.0f);
    EXPECT_EQ(modelVertices[0].y, 2.0f);
}

bool SameColor(const VertexColor& a, const VertexColor& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// Vertex colours as bytes or 0..1 floats, with or without alpha, read alike by the ASCII reader
// and the binary one in place; face colours give each differently coloured corner its own vertex.
TEST_F(PlyReaderTest, VertexAndFaceColours)
{
    const std::string head = "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n";
    const std::string quad = "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
    const std::string bytes = head + "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n" +
                              quad + "0 0 0 255 0 0 255\n2 0 0 0 255 0 255\n2 3 0 0 0 255 128\n0 3 0 9 9 9 255\n4 0 1 2 3\n";
    const std::string floats = head + "property float red\nproperty float green\nproperty float blue\n" + quad +
                               "0 0 0 1 0 0\n2 0 0 0 1 0\n2 3 0 0 0 1\n0 3 0 0.0353 0.0353 0.0353\n4 0 1 2 3\n";
    std::string binary = "ply\nformat binary_little_endian 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                         "property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n"
                         "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
    const float positions[4][3] = {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0}};
    const uint8_t rgb[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
    for (int v = 0; v < 4; ++v) {
        for (float value : positions[v]) {
            Put(binary, value, false);
        }
        for (uint8_t channel : rgb[v]) {
            Put(binary, channel, false);
        }
    }
    Put(binary, uint8_t{4}, false);
    for (int32_t index : {0, 1, 2, 3}) {
        Put(binary, index, false);
    }
    const std::string* files[] = {&bytes, &floats, &binary};
    for (const std::string* file : files) {
        SCOPED_TRACE(file->substr(0, 40));
        ASSERT_EQ(Load(*file), 1) << ModelLoadFailure();
        ASSERT_EQ(vertexCount, 4);
        ASSERT_EQ(vertexColors.size(), 4u);
        EXPECT_TRUE(SameColor(vertexColors[0], VertexColor{255, 0, 0, 255}));
        EXPECT_TRUE(SameColor(vertexColors[3], VertexColor{9, 9, 9, 255}));
        EXPECT_EQ(vertexColors[2].b, 255);
        EXPECT_EQ(vertexColors[2].a, file == &bytes ? 128 : 255);
    }
    // Two triangles sharing an edge, red and blue: the shared vertices 0 and 2 are split.
    const std::string faceColors = "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                                   "property float z\nelement face 2\nproperty list uchar int vertex_indices\n"
                                   "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n"
                                   "0 0 0\n2 0 0\n2 3 0\n0 3 0\n3 0 1 2 255 0 0\n3 0 2 3 0 0 255\n";
    ASSERT_EQ(Load(faceColors), 1) << ModelLoadFailure();
    ASSERT_EQ(vertexCount, 6);
    ASSERT_EQ(vertexColors.size(), 6u);
    for (int corner = 0; corner < 3; ++corner) {
        EXPECT_EQ(vertexColors[static_cast<size_t>(FaceAt(0).vertex[corner])].r, 255);
        EXPECT_EQ(vertexColors[static_cast<size_t>(FaceAt(1).vertex[corner])].b, 255);
        EXPECT_EQ(vertexColors[static_cast<size_t>(FaceAt(1).vertex[corner])].r, 0);
    }
    EXPECT_EQ(modelVertices[static_cast<size_t>(FaceAt(1).vertex[2])].x, 2.0f); // file corner 2 of 0, 2, 3
    // The same file binary, read in place.
    std::string faceBinary = faceColors.substr(0, faceColors.find("end_header\n") + 11);
    faceBinary.replace(faceBinary.find("ascii"), 5, "binary_little_endian");
    for (const auto& p : positions) {
        for (float value : p) {
            Put(faceBinary, value, false);
        }
    }
    for (const auto& face : {std::vector<int32_t>{0, 1, 2, 255, 0, 0}, std::vector<int32_t>{0, 2, 3, 0, 0, 255}}) {
        Put(faceBinary, uint8_t{3}, false);
        for (int i = 0; i < 3; ++i) {
            Put(faceBinary, face[static_cast<size_t>(i)], false);
        }
        for (int i = 3; i < 6; ++i) {
            Put(faceBinary, static_cast<uint8_t>(face[static_cast<size_t>(i)]), false);
        }
    }
    ASSERT_EQ(Load(faceBinary), 1) << ModelLoadFailure();
    ASSERT_EQ(vertexCount, 6);
    EXPECT_EQ(vertexColors[static_cast<size_t>(FaceAt(1).vertex[0])].b, 255);
    EXPECT_EQ(vertexColors[static_cast<size_t>(FaceAt(0).vertex[0])].r, 255);
    ASSERT_EQ(Load(BinaryQuad(false)), 1);
    EXPECT_TRUE(vertexColors.empty());
}

// Vertices and no faces (a face element of none, as scanners write): a point cloud whose normals
// are kept per point, read alike in ASCII and binary.
TEST_F(PlyReaderTest, PointCloudNormals)
{
    const std::string header = "element vertex 2\nproperty float x\nproperty float y\nproperty float z\n"
                               "property float nx\nproperty float ny\nproperty float nz\n"
                               "element face 0\nproperty list uchar int vertex_indices\nend_header\n";
    std::string binary = "ply\nformat binary_little_endian 1.0\n" + header;
    for (float value : {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) {
        Put(binary, value, false);
    }
    for (const std::string& file : {"ply\nformat ascii 1.0\n" + header + "0 0 0 0 0 1\n1 0 0 1 0 0\n", binary}) {
        ASSERT_EQ(Load(file), 1) << ModelLoadFailure();
        EXPECT_EQ(faceCount, 0);
        ASSERT_EQ(pointNormals.size(), 2u);
        EXPECT_EQ(pointNormals[0].z, -1.0f);
        EXPECT_EQ(pointNormals[1].x, 1.0f);
    }
}

TEST_F(PlyReaderTest, IndicesOutsideTheModelGiveAnEmptyFace)
{
    const std::string file = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                             "property float z\nelement face 2\nproperty list uchar uint vertex_indices\nend_header\n"
                             "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n3 0 1 4000000000\n";
    ASSERT_EQ(Load(file), 1) << ModelLoadFailure();
    ASSERT_EQ(faceCount, 2);
    EXPECT_EQ(FaceAt(1).vertex[0], 0);
    EXPECT_EQ(FaceAt(1).vertex[1], 0);
    EXPECT_EQ(FaceAt(1).vertex[2], 0);
    EXPECT_NE(FaceAt(0).vertex[1], FaceAt(0).vertex[2]);
}

TEST_F(PlyReaderTest, AnElementWithoutPropertiesCostsNothingWhateverItsCount)
{
    const std::string file = "ply\nformat binary_little_endian 1.0\nelement nothing 9999999999999\n"
                             "element vertex 1\nproperty float x\nproperty float y\nproperty float z\nend_header\n" +
                             std::string(12, '\0');
    ASSERT_EQ(Load(file), 1) << ModelLoadFailure();
    EXPECT_EQ(vertexCount, 1);
}

TEST_F(PlyReaderTest, RefusedFilesKeepTheModel)
{
    ASSERT_EQ(Load(BinaryQuad(false)), 1);
    const std::string vertex = "element vertex 1\nproperty float x\nproperty float y\nproperty float z\n";
    const struct {
        std::string data;
        const char* reason;
    } cases[] = {
        {"ply\nformat binary_little_endian 1.0\nelement vertex 4000000000\nproperty float x\nproperty float y\n"
         "property float z\nend_header\n" + std::string(24, '\0'),
         "PLY data shorter than its header announces"},
        {"ply\nformat binary_big_endian 1.0\n" + vertex + "element face 1\nproperty list uint int vertex_indices\n"
         "end_header\n" + std::string(12, '\0') + "\xff\xff\xff\xff",
         "PLY list longer than the data left"},
        {"ply\nformat ascii 1.0\n" + vertex + "end_header\nnan 0 0\n",
         "a position, normal or texture coordinate is not a finite number"},
        {"ply\nformat ascii 1.0\n" + vertex + "end_header\n0 zero 0\n", "PLY data shorter than its header announces"},
        {"ply\nformat ascii 1.0\n" + vertex, "PLY header without end_header"},
        {"ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nend_header\n1\n", "PLY vertex without x, y and z"},
        {"ply\nformat ascii 1.0\nelement vertex 1\nproperty quad x\nend_header\n", "PLY property of an unknown type"},
        {"ply\nformat ascii 1.0\n" + vertex + "element face 1\nproperty list float int vertex_indices\nend_header\n",
         "PLY list with a count that is not an integer type"},
        {"ply\nformat binary_middle_endian 1.0\nend_header\n", "PLY format that is not ascii or binary"},
        {"plyx\n", "not a PLY file"},
        // A second vertex element with texture coordinates the first lacks once put the vertex
        // arrays out of step, and reading them ran past their end.
        {"ply\nformat ascii 1.0\n" + vertex + "element vertex 1\nproperty float x\nproperty float y\n"
         "property float z\nproperty float u\nproperty float v\nelement face 1\n"
         "property list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0 0 0\n3 0 0 1\n",
         "PLY with more than one vertex element"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(Load(c.data), 0);
        EXPECT_STREQ(ModelLoadFailure(), c.reason);
        EXPECT_EQ(faceCount, 2);
        EXPECT_EQ(vertexCount, 4);
    }
}

// Binary data is read in place and ASCII value by value: a model with normals, texture
// coordinates, properties and lists passed over, polygons of 0 to 6 corners and indices outside
// it, its faces before or after its vertices, loads to the same bytes in all three formats.
TEST_F(PlyReaderTest, BinaryReadInPlaceGivesTheAsciiMesh)
{
    uint32_t seed = 777;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    for (int model = 0; model < 12; ++model) {
        const int vertices = 3 + static_cast<int>(next(20));
        const int polygons = static_cast<int>(next(30));
        const bool facesFirst = model % 3 == 0;
        // Odd models give the faces as a scan does, an index list alone (int or uint), which the
        // binary reader takes in its own loop.
        const bool plainList = model % 2 == 1;
        const bool signedIndices = model % 4 == 1;
        const std::string vertexHeader = "element vertex " + std::to_string(vertices) +
                                         "\nproperty float x\nproperty double y\nproperty short z\nproperty float nx\n"
                                         "property float ny\nproperty float nz\nproperty uchar red\nproperty float s\n"
                                         "property float t\n";
        const std::string faceHeader =
            "element face " + std::to_string(polygons) +
            (plainList ? std::string("\nproperty list uchar ") + (signedIndices ? "int" : "uint") + " vertex_indices\n"
                       : "\nproperty list uchar uint vertex_indices\nproperty int flags\nproperty list ushort float texcoord\n");
        std::string ascii;
        std::string little;
        std::string big;
        auto values = [&](auto... typed) { // each value as ASCII text and in both byte orders
            ((ascii += std::to_string(typed) + " ", Put(little, typed, false), Put(big, typed, true)), ...);
        };
        auto vertexData = [&] {
            for (int v = 0; v < vertices; ++v) {
                const auto quarter = [&next] { return static_cast<float>(next(200)) / 4.0f - 25.0f; };
                values(quarter(), static_cast<double>(quarter()), static_cast<int16_t>(next(100)), quarter(), quarter(),
                       quarter(), static_cast<uint8_t>(next(256)), quarter(), quarter());
                ascii += "\n";
            }
        };
        auto faceData = [&] {
            for (int f = 0; f < polygons; ++f) {
                const auto corners = static_cast<uint8_t>(next(7));
                values(corners);
                for (uint8_t c = 0; c < corners; ++c) {
                    const uint32_t index = next(static_cast<uint32_t>(vertices) + 3); // some outside
                    if (signedIndices) {
                        values(static_cast<int32_t>(index) - 1); // -1 among them
                    } else {
                        values(index == static_cast<uint32_t>(vertices) + 2 ? 0x80000001u : index); // past INT32_MAX
                    }
                }
                if (!plainList) {
                    values(int32_t{-5}, uint16_t{1}, 0.5f);
                }
                ascii += "\n";
            }
        };
        facesFirst ? faceData() : vertexData();
        facesFirst ? vertexData() : faceData();
        const std::string elements = facesFirst ? faceHeader + vertexHeader : vertexHeader + faceHeader;
        std::vector<Vertex> asciiVertices;
        std::vector<Face> asciiFaces;
        for (const char* format : {"ascii", "binary_little_endian", "binary_big_endian"}) {
            SCOPED_TRACE(std::string(format) + " model " + std::to_string(model));
            const std::string& data = format[0] == 'a' ? ascii : format[7] == 'l' ? little : big;
            ASSERT_EQ(Load(std::string("ply\nformat ") + format + " 1.0\n" + elements + "end_header\n" + data), 1)
                << ModelLoadFailure();
            ASSERT_EQ(vertexCount, vertices);
            if (asciiVertices.empty()) {
                asciiVertices = modelVertices;
                asciiFaces = SceneFaces();
                continue;
            }
            EXPECT_EQ(std::memcmp(asciiVertices.data(), modelVertices.data(), asciiVertices.size() * sizeof(Vertex)), 0);
            ASSERT_EQ(asciiFaces.size(), static_cast<size_t>(faceCount));
            if (faceCount != 0) {
                EXPECT_EQ(std::memcmp(asciiFaces.data(), SceneFaces().data(), static_cast<size_t>(faceCount) * sizeof(Face)), 0);
            }
        }
    }
}

// Binary data cut short anywhere is refused for what the cut leaves, whichever element it falls in.
TEST_F(PlyReaderTest, BinaryDataCutShortIsRefused)
{
    for (bool bigEndian : {false, true}) {
        const std::string whole = BinaryQuad(bigEndian);
        const size_t dataStart = whole.find("end_header\n") + 11;
        for (size_t length = dataStart; length < whole.size(); ++length) {
            SCOPED_TRACE(length);
            EXPECT_EQ(Load(whole.substr(0, length)), 0);
            EXPECT_TRUE(std::strcmp(ModelLoadFailure(), "PLY data shorter than its header announces") == 0 ||
                        std::strcmp(ModelLoadFailure(), "PLY list longer than the data left") == 0)
                << ModelLoadFailure();
        }
    }
}

// Whether two arrays hold the same bytes.
template <typename T>
bool SameArray(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

std::string WriteTempFile(const std::string& bytes, const char* name)
{
    const std::string path = ::testing::TempDir() + name;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    EXPECT_NE(out, nullptr);
    if (out != nullptr) {
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
        std::fclose(out);
    }
    return path;
}

// A file read in blocks gives the read its bytes give from memory, whatever the block size, so
// every header line, record, list count and index falls across a block boundary somewhere: faces
// before or after the vertices, lists passed over in any element, a vertex element with a list,
// coloured faces, polygons of 0 to 5 corners and indices outside the model, CR LF headers, ASCII
// (read whole), and files that are cut short or announce more than they hold, refused alike.
TEST_F(PlyReaderTest, BlockReadGivesTheWholeReadMesh)
{
    const std::string xyz = "property float x\nproperty float y\nproperty float z\n";
    std::string facesFirst;
    for (char c : "ply\nformat binary_big_endian 1.0\nelement face 4\nproperty list uchar int vertex_indices\n"
                  "element vertex 5\n" + xyz + "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n") {
        facesFirst += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    const int32_t polygons[][6] = {{3, 0, 1, 2}, {5, 0, 1, 2, 3, 4}, {1, 4}, {3, 4, 3, 9}};
    for (const auto& polygon : polygons) {
        Put(facesFirst, static_cast<uint8_t>(polygon[0]), true);
        for (int c = 1; c <= polygon[0]; ++c) {
            Put(facesFirst, polygon[c], true);
        }
    }
    for (int v = 0; v < 5; ++v) {
        for (float value : {static_cast<float>(v), static_cast<float>(v * v) * 0.5f, -1.0f}) {
            Put(facesFirst, value, true);
        }
        for (uint8_t channel : {static_cast<uint8_t>(40 * v), uint8_t{7}, uint8_t{255}}) {
            Put(facesFirst, channel, true);
        }
    }
    std::string coloredFaces = "ply\nformat binary_little_endian 1.0\nelement vertex 4\n" + xyz +
                               "property float nx\nproperty float ny\nproperty float nz\nproperty list ushort short extra\n"
                               "element face 3\nproperty list uchar uint vertex_indices\nproperty float red\n"
                               "property float green\nproperty float blue\nelement note 2\nproperty list uint uchar text\n"
                               "end_header\n";
    for (int v = 0; v < 4; ++v) {
        for (float value : {static_cast<float>(v % 2), static_cast<float>(v / 2), 0.0f, 0.0f, 0.0f, 1.0f}) {
            Put(coloredFaces, value, false);
        }
        Put(coloredFaces, static_cast<uint16_t>(v), false);
        for (int e = 0; e < v; ++e) {
            Put(coloredFaces, static_cast<int16_t>(e), false);
        }
    }
    const uint32_t faces[3][5] = {{3, 0, 1, 2}, {3, 1, 3, 2}, {4, 0, 1, 3, 2}};
    for (int f = 0; f < 3; ++f) {
        Put(coloredFaces, static_cast<uint8_t>(faces[f][0]), false);
        for (uint32_t c = 1; c <= faces[f][0]; ++c) {
            Put(coloredFaces, faces[f][c], false);
        }
        for (float channel : {f == 1 ? 1.0f : 0.0f, 0.5f, 0.25f}) {
            Put(coloredFaces, channel, false);
        }
    }
    Put(coloredFaces, uint32_t{3}, false);
    coloredFaces += "abc";
    Put(coloredFaces, uint32_t{0}, false);
    std::string lyingList = "ply\nformat binary_little_endian 1.0\nelement vertex 3\n" + xyz +
                            "element face 1\nproperty list uint int vertex_indices\nend_header\n" + std::string(36, '\0');
    Put(lyingList, uint32_t{1000}, false);
    lyingList += std::string(12, '\0');
    const struct {
        const char* what;
        std::string bytes;
        bool cutEverywhere; // also read cut at every length
        const char* failure; // of the whole file; "" when it loads
    } cases[] = {
        {"a quad, little-endian, lists passed over", BinaryQuad(false), true, ""},
        {"a quad, big-endian", BinaryQuad(true), false, ""},
        {"faces first, coloured vertices, CR LF header", facesFirst, true, ""},
        {"a list in the vertex element, coloured faces, an element after", coloredFaces, true, ""},
        {"ASCII", "ply\nformat ascii 1.0\n" + QUAD_HEADER_BODY +
                      "0 0 0 0 0\n2 0 0 1 0\n2 3 0 1 1\n0 3 0 0.5 1\n7 2 1.5 2.5\n9 4 0 1 2 3\n", false, ""},
        {"more vertices announced than held",
         "ply\nformat binary_little_endian 1.0\nelement vertex 4000000000\n" + xyz + "end_header\n" + std::string(24, '\0'),
         false, "PLY data shorter than its header announces"},
        {"a list longer than the data left", lyingList, false, "PLY list longer than the data left"},
    };
    for (const auto& c : cases) {
        std::vector<size_t> lengths = {c.bytes.size()};
        for (size_t length = 0; c.cutEverywhere && length < c.bytes.size(); ++length) {
            lengths.push_back(length);
        }
        for (size_t length : lengths) {
            const std::string bytes = c.bytes.substr(0, length);
            ModelInput memoryInput = InputOf(bytes);
            ModelRead whole;
            const int wholeLoaded = ReadPlyModel(memoryInput, whole);
            if (length == c.bytes.size()) {
                SCOPED_TRACE(c.what);
                EXPECT_STREQ(whole.failure, c.failure);
                EXPECT_EQ(wholeLoaded, c.failure[0] == '\0' ? 1 : 0);
            }
            const std::string path = WriteTempFile(bytes, "korvex_blocks.ply");
            for (size_t blockBytes : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{8}, size_t{13}, size_t{64}, PLY_BLOCK_BYTES}) {
                SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(length) + " bytes in blocks of " +
                             std::to_string(blockBytes));
                ModelInput fileInput;
                fileInput.path = path.c_str();
                ModelRead blocks;
                ASSERT_EQ(ReadPlyModelInBlocks(fileInput, blocks, blockBytes), wholeLoaded) << blocks.failure;
                EXPECT_STREQ(blocks.failure, whole.failure);
                EXPECT_EQ(blocks.normalsFromFile, whole.normalsFromFile);
                EXPECT_TRUE(SameArray(blocks.mesh.vertices, whole.mesh.vertices));
                EXPECT_TRUE(SameArray(blocks.mesh.triangles, whole.mesh.triangles));
                EXPECT_TRUE(SameArray(blocks.mesh.vertexNormals, whole.mesh.vertexNormals));
                EXPECT_TRUE(SameArray(blocks.mesh.vertexTexCoords, whole.mesh.vertexTexCoords));
                EXPECT_TRUE(SameArray(blocks.mesh.vertexColors, whole.mesh.vertexColors));
                EXPECT_TRUE(SameArray(blocks.mesh.pointNormals, whole.mesh.pointNormals));
            }
            std::remove(path.c_str());
        }
    }
    // The whole reads compared with are the files' own meshes.
    ModelInput input = InputOf(facesFirst);
    ModelRead read;
    ASSERT_EQ(ReadPlyModel(input, read), 1) << read.failure;
    ASSERT_EQ(read.mesh.triangles.size(), 5u);      // 1 + 3 + 0 + 1, the last one outside the model
    EXPECT_EQ(read.mesh.triangles[4].vertex[1], 9); // file corners 4, 3, 9 as 4, 9, 3
    EXPECT_EQ(read.mesh.vertexColors[2].r, 80);
    input = InputOf(coloredFaces);
    read = ModelRead();
    ASSERT_EQ(ReadPlyModel(input, read), 1) << read.failure;
    EXPECT_EQ(read.mesh.triangles.size(), 4u);
    EXPECT_EQ(read.mesh.vertices.size(), 7u); // face 1 alone red: its vertices 1, 2 and 3 split
    EXPECT_TRUE(read.normalsFromFile);
}

// Normals and texture coordinates per vertex stay per vertex (the compact form), turned to the
// engine's axes; a face colour that splits a shared vertex copies its normal and texture
// coordinate with it. The scene's corners then light and map as the file's vertices.
TEST_F(PlyReaderTest, PerVertexNormalsAndTextureCoordinatesStayWithTheirVertices)
{
    const std::string text = "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
                             "property float nx\nproperty float ny\nproperty float nz\nproperty float u\nproperty float v\n"
                             "element face 2\nproperty list uchar int vertex_indices\nproperty uchar red\nproperty uchar green\n"
                             "property uchar blue\nend_header\n"
                             "0 0 0 0 0 1 0 1\n2 0 0 0 1 0 0.25 0.75\n2 3 0 1 0 0 0.5 0.5\n0 3 0 0.6 0.8 0 0.75 0.25\n"
                             "3 0 1 2 255 0 0\n3 0 2 3 0 255 0\n";
    const Vec3 normals[4] = {{0, 0, -1}, {0, 1, -0.0f}, {1, 0, -0.0f}, {0.6f, 0.8f, -0.0f}}; // (x, y, -z)
    const TexCoord uv[4] = {{0, 1}, {0.25f, 0.75f}, {0.5f, 0.5f}, {0.75f, 0.25f}};
    const int fileVertex[2][3] = {{0, 2, 1}, {0, 3, 2}}; // face corners 0, 1, 2 are file corners 0, 2, 1
    ModelInput input = InputOf(text);
    ModelRead read;
    ASSERT_EQ(ReadPlyModel(input, read), 1) << read.failure;
    const MeshBuild& mesh = read.mesh;
    EXPECT_TRUE(mesh.faces.empty());
    ASSERT_EQ(mesh.triangles.size(), 2u);
    ASSERT_EQ(mesh.vertices.size(), 6u); // vertices 0 and 2 in two colours
    ASSERT_EQ(mesh.vertexNormals.size(), 6u);
    ASSERT_EQ(mesh.vertexTexCoords.size(), 6u);
    ASSERT_EQ(mesh.vertexColors.size(), 6u);
    EXPECT_TRUE(read.normalsFromFile);
    for (int t = 0; t < 2; ++t) {
        for (int corner = 0; corner < 3; ++corner) {
            SCOPED_TRACE("triangle " + std::to_string(t) + " corner " + std::to_string(corner));
            const auto v = static_cast<size_t>(mesh.triangles[static_cast<size_t>(t)].vertex[corner]);
            const int file = fileVertex[t][corner];
            EXPECT_EQ(std::memcmp(&mesh.vertexNormals[v], &normals[file], sizeof(Vec3)), 0);
            EXPECT_EQ(std::memcmp(&mesh.vertexTexCoords[v], &uv[file], sizeof(TexCoord)), 0);
            EXPECT_EQ(mesh.vertexColors[v].r, t == 0 ? 255 : 0);
        }
    }
    ASSERT_EQ(Load(text), 1) << ModelLoadFailure();
    ASSERT_EQ(faceCount, 2);
    EXPECT_EQ(ModelNormalsFromFile(), 1);
    for (int t = 0; t < 2; ++t) {
        for (int corner = 0; corner < 3; ++corner) {
            const int file = fileVertex[t][corner];
            const Face face = FaceAt(t);
            EXPECT_EQ(std::memcmp(&face.normal[corner], &normals[file], sizeof(Vec3)), 0);
            EXPECT_EQ(std::memcmp(&face.texCoord[corner], &uv[file], sizeof(TexCoord)), 0);
        }
    }
}

// A polygon is a fan of triangles, so a file of one long corner list of one-byte indices would ask
// for about 130 bytes of mesh per byte; past the allowance (10 per byte plus 100 MiB) it is refused
// before anything that size is allocated.
TEST_F(PlyReaderTest, PolygonsThatOutgrowTheFileAreRefused)
{
    ASSERT_EQ(Load(BinaryQuad(false)), 1);
    const auto longPolygon = [](uint32_t corners) {
        std::string out = "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\n"
                          "property float y\nproperty float z\nelement face 1\n"
                          "property list uint uchar vertex_indices\nend_header\n";
        for (float value : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) {
            Put(out, value, false);
        }
        Put(out, corners, false);
        for (uint32_t i = 0; i < corners; ++i) {
            out.push_back(static_cast<char>(i % 3));
        }
        return out;
    };
    EXPECT_EQ(Load(longPolygon(12000000)), 0);
    EXPECT_STREQ(ModelLoadFailure(), "PLY polygons make more triangles than the file could hold");
    EXPECT_EQ(faceCount, 2); // the model stays
    // Within the allowance the same shape loads.
    ASSERT_EQ(Load(longPolygon(300000)), 1) << ModelLoadFailure();
    EXPECT_EQ(faceCount, 299998);
}

} // namespace

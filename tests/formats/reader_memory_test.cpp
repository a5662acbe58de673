// The readers' memory: a file that announces far more than it holds is read within a bound in
// proportion to its size (9 times its size plus 1 MB for an ASE file), from memory and from a
// file, and running out of memory is a failed load that keeps the model on screen. A bitmap of
// any size takes one stored row and the texture. The glTF, STL and OBJ readers and the texture
// decoder keep the worst files of each kind (README, "Memory") under their own bounds. Files read
// in blocks (ASE, binary PLY) are never held whole.
#include "formats/ase_reader.h"
#include "formats/gltf_reader.h"
#include "formats/obj_reader.h"
#include "formats/off_reader.h"
#include "formats/ply_reader.h"
#include "formats/reader_support.h"
#include "formats/stl_reader.h"
#include "images/bitmap_reader.h"
#include "images/texture_image.h"
#include "scene/scene.h"
#include "support/allocation_meter.h"
#include "support/model_reads.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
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
        ModelInput input = InputOf(text);
        {
            AllocationMeter meter(bound); // a block past the bound is refused: the load would then fail
            loaded = ReadIntoScene(MODEL_FORMAT_ASE, input);
            peak = meter.PeakBytes();
        }
        EXPECT_EQ(loaded, 1);
        EXPECT_LE(peak, bound);
        EXPECT_EQ(faceCorners.size(), static_cast<size_t>(faceCount));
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
        loaded = ReadFileIntoScene(MODEL_FORMAT_ASE, path.c_str());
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
        ASSERT_EQ(ReadFileIntoScene(MODEL_FORMAT_ASE, path.c_str()), 1);
        peak = meter.PeakBytes();
    }
    std::remove(path.c_str());
    EXPECT_EQ(vertexCount, 3);
    EXPECT_LE(peak, 2 * MB);
}

// A binary PLY file is read in blocks of 1 MiB too: 16 MB of an element passed over, around a
// triangle, takes about one block.
TEST_F(ReaderMemoryTest, BinaryPlyFileIsNotHeldWhole)
{
    std::string ply = "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                      "property float z\nelement padding " + std::to_string(16 * MB) + "\nproperty uchar p\n"
                      "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
    for (float value : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) {
        ply.append(reinterpret_cast<const char*>(&value), sizeof value); // the test machines are little-endian
    }
    ply += std::string(16 * MB, '\x55');
    ply += std::string("\3\0\0\0\0\1\0\0\0\2\0\0\0", 13);
    const std::string path = ::testing::TempDir() + "korvex_padded.ply";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(ply.data(), 1, ply.size(), out), ply.size());
    std::fclose(out);
    size_t peak = 0;
    {
        AllocationMeter meter;
        ASSERT_EQ(ReadFileIntoScene(MODEL_FORMAT_PLY, path.c_str()), 1) << ModelLoadFailure();
        peak = meter.PeakBytes();
    }
    std::remove(path.c_str());
    EXPECT_EQ(vertexCount, 3);
    EXPECT_EQ(faceCount, 1);
    EXPECT_LE(peak, 2 * MB);
}

TEST_F(ReaderMemoryTest, RunningOutOfMemoryKeepsTheModel)
{
    ASSERT_EQ(ReadFileIntoScene(MODEL_FORMAT_ASE, KORVEX_MODELS_DIR "/gen_teapot.ase"), 1);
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
        ModelInput input = InputOf(text);
        AllocationMeter meter(limit);
        EXPECT_EQ(ReadIntoScene(MODEL_FORMAT_ASE, input), 0);
        EXPECT_EQ(ReadFileIntoScene(MODEL_FORMAT_ASE, path.c_str()), 0);
        EXPECT_TRUE(meter.Refused());
    }
    std::remove(path.c_str());
    EXPECT_EQ(vertexCount, 792);
    EXPECT_EQ(faceCount, 992);
    ASSERT_EQ(modelVertices.size(), before.size());
    EXPECT_EQ(modelVertices[5].x, before[5].x);
    EXPECT_EQ(ModelMeshObjects(), 1);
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

// The bounds the README gives each reader, for a file of n bytes (the mesh cap is MeshFitsFile's
// 10 bytes per byte plus 100 MiB; a growing array may hold twice its final size while it moves).
constexpr size_t MESH_CAP_ALLOWANCE = 100 * MB;

size_t MeshCapBytes(size_t fileBytes)
{
    return 10 * fileBytes + MESH_CAP_ALLOWANCE;
}

size_t GltfBound(size_t fileBytes)
{
    return 48 * fileBytes + MESH_CAP_ALLOWANCE + 2 * MeshCapBytes(fileBytes);
}

size_t StlBound(size_t fileBytes)
{
    return fileBytes + 2 * MeshCapBytes(fileBytes);
}

size_t ObjBound(size_t fileBytes)
{
    return 17 * fileBytes + 2 * MeshCapBytes(fileBytes);
}

size_t PlyBound(size_t fileBytes)
{
    return 7 * fileBytes + 2 * MeshCapBytes(fileBytes);
}

size_t TextureBound(size_t fileBytes)
{
    return 32 * ((size_t{1} << 22) + 128 * fileBytes);
}

struct Measured {
    int loaded;
    size_t peak;
};

Measured Measure(const std::function<int()>& load)
{
    AllocationMeter meter;
    const int loaded = load();
    return Measured{loaded, meter.PeakBytes()};
}

std::string Repeated(const std::string& item, size_t count)
{
    std::string text;
    text.reserve((item.size() + 1) * count);
    for (size_t i = 0; i < count; ++i) {
        text += i == 0 ? "" : ",";
        text += item;
    }
    return text;
}

// A glTF of one triangle (its buffer a data URI) with more after its scene: text that ends
// inside the top-level object.
std::string GltfTriangle(const std::string& more)
{
    return R"({"asset": {"version": "2.0"}, "scenes": [{"nodes": [0]}], "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
        "buffers": [{"byteLength": 36, "uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}],
        "bufferViews": [{"buffer": 0, "byteLength": 36}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"}])" + more + "}";
}

// JSON that tinygltf would have made into gigabytes from a few MB: a million empty records of each
// kind, extras of a million values, a node with two million children. Each is refused before it
// is parsed, with what is wrong; the largest of each kind the reader takes (halving the count
// until it loads) stays under the bound too.
TEST_F(ReaderMemoryTest, GltfJsonOfManyElementsStaysUnderTheBound)
{
    const struct {
        const char* what;
        std::function<std::string(size_t)> make;
        size_t hostileCount;
        const char* reason;
    } kinds[] = {
        {"materials", [](size_t n) { return GltfTriangle(", \"nodes\": [{\"mesh\": 0}], \"materials\": [" + Repeated("{}", n) + "]"); },
         1000000, "glTF JSON with more materials than a file of its size could hold"},
        {"textures", [](size_t n) { return GltfTriangle(", \"nodes\": [{\"mesh\": 0}], \"textures\": [" + Repeated("{}", n) + "]"); },
         1000000, "glTF JSON with more textures than a file of its size could hold"},
        {"samplers", [](size_t n) { return GltfTriangle(", \"nodes\": [{\"mesh\": 0}], \"samplers\": [" + Repeated("{}", n) + "]"); },
         1000000, "glTF JSON with more samplers than a file of its size could hold"},
        {"scenes", [](size_t n) {
             std::string text = GltfTriangle(", \"nodes\": [{\"mesh\": 0}]");
             const std::string scenes = "[{\"nodes\": [0]}]";
             return text.replace(text.find(scenes), scenes.size(), "[{\"nodes\": [0]}," + Repeated("{}", n) + "]");
         },
         1000000, "glTF JSON with more scenes than a file of its size could hold"},
        {"nodes", [](size_t n) { return GltfTriangle(", \"nodes\": [{\"mesh\": 0}," + Repeated("{}", n) + "]"); },
         1000000, "glTF JSON with more nodes than a file of its size could hold"},
        {"extras of arrays", [](size_t n) { return GltfTriangle(", \"nodes\": [{\"mesh\": 0}], \"extras\": [" + Repeated("[]", n) + "]"); },
         1000000, "glTF JSON with more extras than a file of its size could hold"},
        {"extensions of objects", [](size_t n) {
             return GltfTriangle(", \"nodes\": [{\"mesh\": 0, \"extensions\": {\"k\": [" + Repeated("{\"a\":{}}", n) + "]}}]");
         }, 400000, "glTF JSON with more k than a file of its size could hold"},
        {"children of one node", [](size_t n) {
             return GltfTriangle(", \"nodes\": [{\"mesh\": 0}, {\"children\": [" + Repeated("0", n) + "]}]");
         }, 2000000, "glTF nodes name more children than there are nodes"},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        const std::string hostile = kind.make(kind.hostileCount);
        ModelInput refusedInput = InputOf(hostile);
        const Measured refused = Measure([&] { return ReadIntoScene(MODEL_FORMAT_GLTF, refusedInput); });
        EXPECT_EQ(refused.loaded, 0);
        EXPECT_STREQ(ModelLoadFailure(), kind.reason);
        EXPECT_LE(refused.peak, GltfBound(hostile.size())) << hostile.size() << " bytes";
        if (std::strstr(kind.reason, "children") != nullptr) {
            continue; // never a tree, whatever the count
        }
        size_t count = kind.hostileCount;
        Measured largest{0, 0};
        std::string text;
        while (largest.loaded == 0 && count > 1) {
            count /= 2;
            text = kind.make(count);
            ModelInput input = InputOf(text);
            largest = Measure([&] { return ReadIntoScene(MODEL_FORMAT_GLTF, input); });
        }
        if (std::strstr(kind.reason, "children") != nullptr) {
            EXPECT_EQ(largest.loaded, 0); // never a tree, whatever the count
            continue;
        }
        ASSERT_EQ(largest.loaded, 1) << ModelLoadFailure();
        EXPECT_LE(largest.peak, GltfBound(text.size())) << count << " elements, " << text.size() << " bytes";
    }
}

// Plain numbers cost nlohmann's tree 16 bytes each (48 while their array doubles) for 2 bytes of
// text, tinygltf nothing more: four million load, within the bound.
TEST_F(ReaderMemoryTest, GltfJsonOfManyNumbersLoadsWithinTheBound)
{
    const std::string text = GltfTriangle(", \"nodes\": [{\"mesh\": 0}], \"x\": [" + Repeated("0", 4000000) + "]");
    ModelInput loadInput = InputOf(text);
    const Measured load = Measure([&] { return ReadIntoScene(MODEL_FORMAT_GLTF, loadInput); });
    EXPECT_EQ(load.loaded, 1) << ModelLoadFailure();
    EXPECT_LE(load.peak, GltfBound(text.size()));
}

// An ASCII STL facet of a million vertices is refused at its fourth, and an OBJ face of two
// million corners at its 256th, through the plain reader and through tinyobjloader (a material
// line sends the file there): nothing grows with the corners.
TEST_F(ReaderMemoryTest, HugePolygonsAreRefusedBeforeTheyGrow)
{
    std::string stl = "solid x\nfacet normal 0 0 1\nouter loop\n";
    for (int i = 0; i < 1000000; ++i) {
        stl += "vertex 0 0 0\n";
    }
    stl += "endloop\nendfacet\nendsolid x\n";
    ModelInput facetInput = InputOf(stl);
    const Measured facet = Measure([&] { return ReadIntoScene(MODEL_FORMAT_STL, facetInput); });
    EXPECT_EQ(facet.loaded, 0);
    EXPECT_STREQ(ModelLoadFailure(), "ASCII STL facet with more than three vertices");
    EXPECT_LE(facet.peak, MB);

    std::string corners;
    for (int i = 0; i < 2000000; ++i) {
        corners += " 1";
    }
    for (const std::string head : {"", "usemtl a\n"}) {
        SCOPED_TRACE(head);
        const std::string obj = head + "v 0 0 0\nv 1 0 0\nv 0 1 0\nf" + corners + "\n";
        ModelInput faceInput = InputOf(obj);
        const Measured face = Measure([&] { return ReadIntoScene(MODEL_FORMAT_OBJ, faceInput); });
        EXPECT_EQ(face.loaded, 0);
        EXPECT_STREQ(ModelLoadFailure(), "OBJ face with more than 255 corners");
        EXPECT_LE(face.peak, obj.size() + MB); // a copy of the line at most
    }
}

// Valid files of many small polygons, near the mesh cap, load within each reader's bound: what
// the reader keeps while it reads and the capped mesh (the file's bytes are the caller's here).
TEST_F(ReaderMemoryTest, LargeStlObjAndPlyFilesLoadWithinTheBound)
{
    std::string stl = "solid x\n";
    std::string obj;
    std::string objFaces;
    for (int i = 0; i < 200000; ++i) {
        stl += "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n";
        obj += "v 0 0 0\n";
        objFaces += "f 1 2 3 4\n";
    }
    stl += "endsolid x\n";
    obj += objFaces;
    ModelInput stlLoadInput = InputOf(stl);
    const Measured stlLoad = Measure([&] { return ReadIntoScene(MODEL_FORMAT_STL, stlLoadInput); });
    EXPECT_EQ(stlLoad.loaded, 1) << ModelLoadFailure();
    EXPECT_LE(stlLoad.peak, StlBound(stl.size()));
    for (const std::string head : {"", "usemtl a\n"}) {
        SCOPED_TRACE(head);
        const std::string text = head + obj;
        ModelInput objLoadInput = InputOf(text);
        const Measured objLoad = Measure([&] { return ReadIntoScene(MODEL_FORMAT_OBJ, objLoadInput); });
        EXPECT_EQ(objLoad.loaded, 1) << ModelLoadFailure();
        EXPECT_LE(objLoad.peak, ObjBound(text.size()));
    }
    // Binary PLY triangles of one-byte indices (4 bytes a face), and ASCII vertices of 6 bytes.
    const int plyFaces = 1000000;
    std::string binary = "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                         "property float z\nelement face " + std::to_string(plyFaces) +
                         "\nproperty list uchar uchar vertex_indices\nend_header\n" + std::string(36, '\0');
    for (int i = 0; i < plyFaces; ++i) {
        binary += std::string("\3\0\1\2", 4);
    }
    const int plyVertices = 2000000;
    std::string ascii = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(plyVertices) +
                        "\nproperty float x\nproperty float y\nproperty float z\nelement face 1\n"
                        "property list uchar int vertex_indices\nend_header\n";
    for (int i = 0; i < plyVertices; ++i) {
        ascii += "0 0 0\n";
    }
    ascii += "3 0 1 2\n";
    for (const std::string* ply : {&binary, &ascii}) {
        ModelInput plyLoadInput = InputOf(*ply);
        const Measured plyLoad = Measure([&] { return ReadIntoScene(MODEL_FORMAT_PLY, plyLoadInput); });
        EXPECT_EQ(plyLoad.loaded, 1) << ModelLoadFailure();
        EXPECT_LE(plyLoad.peak, PlyBound(ply->size())) << ply->size() << " bytes";
    }
}

// OFF files near their worst: triangles of one vertex triple, each face its own colour, so every
// corner becomes a vertex of its own; and a face announcing more corners than its line holds.
TEST_F(ReaderMemoryTest, OffFilesLoadWithinTheBound)
{
    std::string colored = "OFF\n3 300000 0\n0 0 0\n1 0 0\n0 1 0\n";
    for (int i = 0; i < 300000; ++i) {
        colored += "3 0 1 2 " + std::to_string(i & 255) + " " + std::to_string((i >> 8) & 255) + " " + std::to_string((i >> 16) + 2) + "\n";
    }
    ModelInput coloredInput = InputOf(colored);
    const Measured coloredLoad = Measure([&] { return ReadIntoScene(MODEL_FORMAT_OFF, coloredInput); });
    EXPECT_EQ(coloredLoad.loaded, 1) << ModelLoadFailure();
    EXPECT_EQ(vertexCount, 3 * 300000);
    EXPECT_LE(coloredLoad.peak, PlyBound(colored.size())) << colored.size() << " bytes";
    const std::string bigFace = "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n4000000000 0 1 2\n";
    ModelInput faceInput = InputOf(bigFace);
    const Measured face = Measure([&] { return ReadIntoScene(MODEL_FORMAT_OFF, faceInput); });
    EXPECT_EQ(face.loaded, 0);
    EXPECT_LE(face.peak, MB);
}

// A PNG of one flat colour: its rows filtered "none", deflated at the best level. depth 8 or 16.
std::vector<uint8_t> FlatPng(uint32_t width, uint32_t height, int depth, int channels)
{
    const size_t rowBytes = 1 + static_cast<size_t>(width) * static_cast<size_t>(channels * depth / 8);
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, 9), Z_OK);
    std::vector<uint8_t> row(rowBytes, 0x40);
    row[0] = 0;
    std::vector<uint8_t> deflated;
    std::vector<uint8_t> out(1 << 16);
    for (uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        stream.next_in = last ? nullptr : row.data();
        stream.avail_in = last ? 0 : static_cast<uInt>(rowBytes);
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            deflated.insert(deflated.end(), out.data(), out.data() + (out.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&png](const char* kind, const std::vector<uint8_t>& data) {
        const auto length = static_cast<uint32_t>(data.size());
        for (int shift = 24; shift >= 0; shift -= 8) {
            png.push_back(static_cast<uint8_t>(length >> shift));
        }
        std::vector<uint8_t> body(kind, kind + 4);
        body.insert(body.end(), data.begin(), data.end());
        png.insert(png.end(), body.begin(), body.end());
        const uLong crc = crc32(0, body.data(), static_cast<uInt>(body.size()));
        for (int shift = 24; shift >= 0; shift -= 8) {
            png.push_back(static_cast<uint8_t>(crc >> shift));
        }
    };
    const uint8_t colourType = channels == 4 ? 6 : 2;
    chunk("IHDR", {static_cast<uint8_t>(width >> 24), static_cast<uint8_t>(width >> 16), static_cast<uint8_t>(width >> 8),
                   static_cast<uint8_t>(width), static_cast<uint8_t>(height >> 24), static_cast<uint8_t>(height >> 16),
                   static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height), static_cast<uint8_t>(depth), colourType,
                   0, 0, 0});
    chunk("IDAT", deflated);
    chunk("IEND", {});
    return png;
}

// A TGA of run-length packets of 128 grey pixels (4 bytes each).
std::vector<uint8_t> RunLengthTga(uint16_t width, uint16_t height)
{
    std::vector<uint8_t> tga = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                                static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8), 24, 0};
    for (size_t packet = 0; packet < size_t{width} * height / 128; ++packet) {
        tga.insert(tga.end(), {0xFF, 0x80, 0x80, 0x80});
    }
    return tga;
}

// Pictures that claim 8192 x 8192 from a few hundred KB (PNG of 8 and 16 bits a channel, a
// run-length TGA) are refused before decoding; the largest the decoder takes from the smallest
// file (flat 2048 x 2048 pictures, 16-bit RGBA the costliest) stay under the texture bound.
TEST_F(ReaderMemoryTest, TexturesStayUnderTheBound)
{
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* problem; // null: decoded
        uint8_t grey;        // its texels' channels when decoded
    } pictures[] = {
        {"8-bit PNG, 8192 x 8192", FlatPng(8192, 8192, 8, 3), "is larger than 4096 x 4096 pixels", 0},
        {"16-bit PNG, 8192 x 8192", FlatPng(8192, 8192, 16, 3), "is larger than 4096 x 4096 pixels", 0},
        {"RLE TGA, 8192 x 8192", RunLengthTga(8192, 8192), "is larger than 4096 x 4096 pixels", 0},
        {"8-bit PNG, 4096 x 4096", FlatPng(4096, 4096, 8, 3), "claims more pixels than its file could hold", 0},
        {"8-bit PNG, 2048 x 2048", FlatPng(2048, 2048, 8, 3), nullptr, 0x40},
        {"16-bit RGBA PNG, 2048 x 2048", FlatPng(2048, 2048, 16, 4), nullptr, 0x40},
        {"RLE TGA, 2048 x 2048", RunLengthTga(2048, 2048), nullptr, 0x80},
    };
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.what);
        BitmapImage image{};
        std::string problem;
        const Measured decoded = Measure([&] {
            return DecodeTextureImage(picture.bytes.data(), picture.bytes.size(), BITMAP_FORM_BGR24, &image, &problem) ? 1 : 0;
        });
        EXPECT_EQ(decoded.loaded, picture.problem == nullptr ? 1 : 0) << problem;
        if (picture.problem != nullptr) {
            EXPECT_EQ(problem, picture.problem);
            EXPECT_LE(decoded.peak, MB);
        } else {
            ASSERT_FALSE(image.rows24.empty());
            EXPECT_EQ(image.rows24[0], picture.grey);
        }
        EXPECT_LE(decoded.peak, TextureBound(picture.bytes.size())) << picture.bytes.size() << " bytes";
    }
}

} // namespace

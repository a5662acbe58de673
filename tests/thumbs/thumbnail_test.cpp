// The thumbnail core: the picture is the frame of the model framed and turned to a three-quarter
// view, without fog, filling the asked side, background transparent; the type from the name or the bytes; hostile bytes refused;
// no file beside the model read; a cut frame's silhouette; the stream read in blocks.
#include "thumbs/thumbnail.h"

#include "frame/frame_driver.h"
#include "geometry/framing.h"
#include "raster/frame_buffer.h"
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const std::string MODELS = KORVEX_SOURCE_DIR "/tests/models/formats/";

std::vector<char> FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << path;
    return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<char> Bytes(const std::string& text)
{
    return std::vector<char>(text.begin(), text.end());
}

ThumbnailBudget Unlimited()
{
    return {Clock::time_point::max(), Clock::time_point::max()};
}

uint32_t Pixel(const ThumbnailPicture& picture, int32_t x, int32_t y)
{
    return picture.argb[static_cast<size_t>(y) * static_cast<size_t>(picture.side) + static_cast<size_t>(x)];
}

// A small closed box, as OBJ text.
const std::string BOX_OBJ = R"(v -1 -1 -1
v 1 -1 -1
v 1 1 -1
v -1 1 -1
v -1 -1 1
v 1 -1 1
v 1 1 1
v -1 1 1
f 1 3 2
f 1 4 3
f 5 6 7
f 5 7 8
f 1 2 6
f 1 6 5
f 4 8 7
f 4 7 3
f 1 5 8
f 1 8 4
f 2 3 7
f 2 7 6
)";

class ThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override { FreeScene(); }
    void TearDown() override
    {
        FreeScene();
        AttachFrameBuffer(nullptr, 0, 0);
    }

    static ThumbnailOutcome Draw(std::vector<char> bytes, const char* name, int64_t side, ThumbnailPicture& picture,
                                 const ThumbnailBudget& budget = Unlimited())
    {
        return DrawThumbnail(bytes, name, side, budget, picture);
    }
};

TEST_F(ThumbnailTest, SquareAtTheAskedSideWithOpaqueModelAndTransparentCorners)
{
    const struct {
        int64_t asked;
        int32_t side;
    } cases[] = {{16, 16}, {256, 256}, {1024, 1024}, {0, 16}, {-5, 16}, {15, 16}, {1025, 1024}, {100000, 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        ThumbnailPicture picture;
        ASSERT_EQ(Draw(Bytes(BOX_OBJ), "box.obj", c.asked, picture), THUMBNAIL_DRAWN) << picture.failure;
        ASSERT_EQ(picture.side, c.side);
        ASSERT_EQ(picture.argb.size(), static_cast<size_t>(c.side) * static_cast<size_t>(c.side));
        const int32_t last = c.side - 1, middle = c.side / 2;
        EXPECT_EQ(Pixel(picture, middle, middle) >> 24, 0xFFu);
        EXPECT_NE(Pixel(picture, middle, middle) & 0xFFFFFFu, 0u);
        for (const uint32_t corner : {Pixel(picture, 0, 0), Pixel(picture, last, 0), Pixel(picture, 0, last),
                                      Pixel(picture, last, last)}) {
            EXPECT_EQ(corner, 0u);
        }
        // Opaque or the word 0: nothing half transparent, no colour under alpha 0.
        for (const uint32_t word : picture.argb) {
            ASSERT_TRUE(word == 0 || (word >> 24) == 0xFF) << std::hex << word;
        }
        EXPECT_TRUE(picture.failure.empty());
    }
}

// The picture is the frame korvex-render draws of the model framed, turned 20 degrees about X
// then 150 about Y, the eye at 286 on the view's axis, fog off, method 4, white texture, at the
// same size: every pixel of the frame's blue clear transparent, every other one its colour widened
// by bit replication.
TEST_F(ThumbnailTest, PicturesTheFramedThreeQuarterFrameWithoutFog)
{
    const struct {
        std::string path;
        int32_t side;
    } cases[] = {
        {MODELS + "trimesh_suzanne.ply", 256},
        {KORVEX_SOURCE_DIR "/data/gen_teapot.ase", 96}, // framed too, though the viewer opens ASE as it is
        {MODELS + "assimp_Spider_binary.stl", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ThumbnailPicture picture;
        ASSERT_EQ(Draw(FileBytes(c.path), c.path.c_str(), c.side, picture), THUMBNAIL_DRAWN) << picture.failure;

        InitScene();
        ASSERT_EQ(LoadModelFile(c.path.c_str()), 1);
        FrameModel();
        const float rotation[3] = {20.0f, 150.0f, 0.0f};
        const float eye[3] = {0.0f, 0.0f, -286.0f};
        SetView(rotation, eye);
        // The thumbnail's own draw state, whatever an earlier test left behind.
        const int keptFog = fogEnabled;
        fogEnabled = 0;
        renderMethod = RENDER_PERSPECTIVE_FOG;
        clipNearPlane = 0;
        pointSize = 2;
        vertexColorsEnabled = 1;
        textureTexels.clear();
        std::vector<uint8_t> pixels(static_cast<size_t>(FrameBufferPitch(c.side)) * static_cast<size_t>(c.side));
        AttachFrameBuffer(pixels.data(), c.side, c.side);
        RenderSceneSoftware();
        fogEnabled = keptFog;
        int opaque = 0, differing = 0;
        for (int32_t y = 0; y < c.side; ++y) {
            for (int32_t x = 0; x < c.side; ++x) {
                const uint32_t word = FrameRow(y)[x];
                const uint32_t r = word >> 11, g = (word >> 5) & 63, b = word & 31;
                const uint32_t expected =
                    word == 0x001F ? 0u : 0xFF000000u | (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
                differing += Pixel(picture, x, y) != expected ? 1 : 0;
                opaque += expected != 0 ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(opaque, c.side * c.side / 20); // the model fills a good part of the square
        FreeScene();
    }
}

// A cube's corners lie on its framed bounding sphere: turned, it spans most of the sphere's 90 %
// of the side, about the middle (its nearest corner, bottom right, bulges out in perspective), at
// the smallest side and the largest; lit without fog, its white faces
// keep the light's colour, no bluer than green (fog would pull them toward the background's blue).
TEST_F(ThumbnailTest, CubeFillsTheSquareCentredInItsOwnColours)
{
    for (const int32_t side : {16, 64, 256, 1024}) {
        SCOPED_TRACE(side);
        ThumbnailPicture picture;
        ASSERT_EQ(Draw(Bytes(BOX_OBJ), "box.obj", side, picture), THUMBNAIL_DRAWN) << picture.failure;
        int32_t left = side, right = -1, top = side, bottom = -1;
        for (int32_t y = 0; y < side; ++y) {
            for (int32_t x = 0; x < side; ++x) {
                const uint32_t word = Pixel(picture, x, y);
                if (word == 0) {
                    continue;
                }
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
                const int32_t green = static_cast<int32_t>((word >> 8) & 255), blue = static_cast<int32_t>(word & 255);
                ASSERT_LE(blue - green, 8) << std::hex << word << " at " << std::dec << x << "," << y;
            }
        }
        const int32_t width = right - left + 1, height = bottom - top + 1;
        EXPECT_GE(width, side * 65 / 100);
        EXPECT_LE(std::max(width, height), side * 92 / 100 + 1);
        EXPECT_GE(height, side * 65 / 100);
        EXPECT_LE(std::abs(left - (side - 1 - right)), 2 + side / 6);
        EXPECT_LE(std::abs(top - (side - 1 - bottom)), 2 + side / 6);
    }
}

TEST_F(ThumbnailTest, TypeFromTheNameElseFromTheBytes)
{
    std::string binaryStl(84 + 50, '\0');
    binaryStl[80] = 1;
    const struct {
        std::string bytes;
        const char* name;
        ModelFormat format;
        const char* note;
    } cases[] = {
        {"v 0 0 0\n", "model.obj", MODEL_FORMAT_OBJ, "extension"},
        {"v 0 0 0\n", "C:\\Models\\PART.STL", MODEL_FORMAT_STL, "extension in upper case, Windows path"},
        {"v 0 0 0\n", "model.ase", MODEL_FORMAT_ASE, "the .ase extension"},
        {"3\n", "scan.off", MODEL_FORMAT_OFF, "OFF by its extension alone"},
        {std::string("glTF\2\0\0\0", 8), "model.obj", MODEL_FORMAT_GLTF, "GLB magic wins, as the viewer's open"},
        {std::string("glTF\2\0\0\0", 8), nullptr, MODEL_FORMAT_GLTF, "GLB magic"},
        {"ply\nformat ascii 1.0\n", "", MODEL_FORMAT_PLY, "ply line"},
        {"\xEF\xBB\xBF  *3DSMAX_ASCIIEXPORT 200\n", "model.txt", MODEL_FORMAT_ASE, "ASE header, unknown extension"},
        {"SOLID cube\nfacet normal 0 0 1\n", nullptr, MODEL_FORMAT_STL, "ASCII STL"},
        {binaryStl, nullptr, MODEL_FORMAT_STL, "binary STL by its size"},
        {"# a comment\nCOFF\n3 1 0\n", nullptr, MODEL_FORMAT_OFF, "OFF keyword after a comment"},
        {"OFF 3 1 0\n", nullptr, MODEL_FORMAT_OFF, "OFF keyword on the counts' line"},
        {"OFFSET 1\n", nullptr, MODEL_FORMAT_OBJ, "a word that only starts with OFF"},
        {std::string("PK\3\4", 4), nullptr, MODEL_FORMAT_3MF, "zip"},
        {"  {\"asset\": {}}", nullptr, MODEL_FORMAT_GLTF, "JSON"},
        {"v 0 0 0\nf 1 1 1\n", "", MODEL_FORMAT_OBJ, "anything else"},
        {"", nullptr, MODEL_FORMAT_OBJ, "nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(ThumbnailFormat(c.bytes.data(), c.bytes.size(), c.name), c.format);
    }
}

TEST_F(ThumbnailTest, MalformedFilesAreRefusedWithAReason)
{
    std::vector<char> spider = FileBytes(MODELS + "assimp_Spider_binary.stl");
    std::vector<char> truncatedGlb = FileBytes(MODELS + "assimp_BoxTextured.glb");
    truncatedGlb.resize(truncatedGlb.size() / 2);
    const struct {
        std::vector<char> bytes;
        const char* name;
        const char* note;
    } cases[] = {
        {std::vector<char>(spider.begin(), spider.begin() + 84 + 50 * 7 + 13), "spider.stl", "binary STL cut mid-facet"},
        {truncatedGlb, "box.glb", "GLB cut in half"},
        {Bytes("ply\nformat ascii 1.0\nelement vertex 4000000000\nend_header\n1 2 3\n"), nullptr, "PLY claiming 4e9 vertices"},
        {Bytes("hello\n"), "x.ase", "not an ASE export"},
        {Bytes(std::string("PK\3\4garbage", 11)), nullptr, "zip that is not one"},
        {Bytes("{\"asset\": "), "m.gltf", "JSON cut short"},
        {Bytes("OFF\n3 1 0\n0 0 0\n1 0 0\n"), nullptr, "OFF without its face"},
        {{}, "empty.obj", "empty file"},
        {Bytes("OFF\n3 1 0\nnan 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"), nullptr, "a position not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        ThumbnailPicture picture;
        EXPECT_EQ(Draw(c.bytes, c.name, 128, picture), THUMBNAIL_REFUSED);
        EXPECT_TRUE(picture.argb.empty());
        EXPECT_FALSE(picture.failure.empty());
        EXPECT_EQ(vertexCount, 0); // the scene is left empty
    }
}

// Runs in a folder of the fixture's own, so a reader that opened the model's companion files by
// their names would find them there.
class ThumbnailCompanionTest : public ThumbnailTest {
protected:
    void SetUp() override
    {
        ThumbnailTest::SetUp();
        ASSERT_NE(getcwd(kept, sizeof kept), nullptr);
    }
    void TearDown() override
    {
        EXPECT_EQ(chdir(kept), 0);
        ThumbnailTest::TearDown();
    }
    char kept[4096] = {};
};

TEST_F(ThumbnailCompanionTest, NoFileBesideTheModelIsRead)
{
    // A glTF whose buffer is a file: refused, though the file is in the current folder.
    ASSERT_EQ(chdir((MODELS + "assimp_BoxTextured").c_str()), 0);
    ThumbnailPicture picture;
    EXPECT_EQ(Draw(FileBytes("BoxTextured.gltf"), "BoxTextured.gltf", 128, picture), THUMBNAIL_REFUSED);

    // An OBJ naming a material library (grey, with a texture): drawn as the same OBJ naming none.
    ASSERT_EQ(chdir((MODELS + "obj2gltf_box-textured").c_str()), 0);
    const std::vector<char> named = FileBytes("box-textured.obj");
    std::string unnamed(named.begin(), named.end());
    const size_t line = unnamed.find("mtllib");
    ASSERT_NE(line, std::string::npos);
    unnamed.erase(line, unnamed.find('\n', line) - line);
    ThumbnailPicture withLibrary, withoutLibrary;
    ASSERT_EQ(Draw(named, "box-textured.obj", 128, withLibrary), THUMBNAIL_DRAWN) << withLibrary.failure;
    ASSERT_EQ(Draw(Bytes(unnamed), "box-textured.obj", 128, withoutLibrary), THUMBNAIL_DRAWN);
    EXPECT_TRUE(withLibrary.argb == withoutLibrary.argb);

    // An ASE naming a bitmap in the current folder: drawn white, as an ASE naming none.
    const std::string ase = R"(*3DSMAX_ASCIIEXPORT 200
*MATERIAL_LIST {
*MATERIAL_COUNT 1
*MATERIAL 0 {
*MAP_DIFFUSE {
*BITMAP "cesium.png"
}
}
}
*GEOMOBJECT {
*MESH {
*MESH_NUMVERTEX 3
*MESH_NUMFACES 1
*MESH_VERTEX_LIST {
*MESH_VERTEX 0 -50 0 -50
*MESH_VERTEX 1 50 0 -50
*MESH_VERTEX 2 0 0 50
}
*MESH_FACE_LIST {
*MESH_FACE 0: A: 0 B: 2 C: 1
}
*MESH_NUMTVERTEX 3
*MESH_TVERTLIST {
*MESH_TVERT 0 0 0 0
*MESH_TVERT 1 1 0 0
*MESH_TVERT 2 0.5 1 0
}
*MESH_NUMTVFACES 1
*MESH_TFACELIST {
*MESH_TFACE 0 0 2 1
}
}
}
)";
    std::string aseUnnamed = ase;
    aseUnnamed.replace(aseUnnamed.find("cesium.png"), 10, "");
    ThumbnailPicture withBitmap, withoutBitmap;
    ASSERT_EQ(Draw(Bytes(ase), "t.ase", 64, withBitmap), THUMBNAIL_DRAWN) << withBitmap.failure;
    ASSERT_EQ(Draw(Bytes(aseUnnamed), "t.ase", 64, withoutBitmap), THUMBNAIL_DRAWN);
    EXPECT_TRUE(withBitmap.argb == withoutBitmap.argb);
}

TEST_F(ThumbnailTest, TextureHeldInTheFileIsDrawn)
{
    // The same box with its image in the file (GLB, data URI) and without (the image's file
    // missing): the picture differs, the silhouette does not.
    const std::vector<char> glb = FileBytes(MODELS + "assimp_BoxTextured.glb");
    const std::vector<char> embedded = FileBytes(MODELS + "assimp_BoxTextured-Embedded/BoxTextured.gltf");
    std::string plain(embedded.begin(), embedded.end());
    const size_t image = plain.find("data:image/png;base64,");
    ASSERT_NE(image, std::string::npos);
    plain.replace(image, plain.find('"', image) - image, "missing.png");
    ThumbnailPicture fromGlb, fromDataUri, untextured;
    ASSERT_EQ(Draw(glb, nullptr, 128, fromGlb), THUMBNAIL_DRAWN) << fromGlb.failure;
    ASSERT_EQ(Draw(embedded, "BoxTextured.gltf", 128, fromDataUri), THUMBNAIL_DRAWN) << fromDataUri.failure;
    ASSERT_EQ(Draw(Bytes(plain), "BoxTextured.gltf", 128, untextured), THUMBNAIL_DRAWN) << untextured.failure;
    EXPECT_TRUE(fromGlb.argb == fromDataUri.argb);
    int differing = 0;
    for (size_t i = 0; i < untextured.argb.size(); ++i) {
        ASSERT_EQ(untextured.argb[i] >> 24, fromGlb.argb[i] >> 24);
        differing += untextured.argb[i] != fromGlb.argb[i] ? 1 : 0;
    }
    EXPECT_GT(differing, 1000);
}

TEST_F(ThumbnailTest, ExpiredBudgetGivesTheSilhouetteOrNothing)
{
    const std::vector<char> model = FileBytes(MODELS + "trimesh_suzanne.ply");
    const Clock::time_point past = Clock::now() - std::chrono::seconds(1);
    ThumbnailPicture drawn, silhouette;
    ASSERT_EQ(Draw(model, "suzanne.ply", 128, drawn), THUMBNAIL_DRAWN);
    ASSERT_EQ(Draw(model, "suzanne.ply", 128, silhouette, {Clock::time_point::max(), past}), THUMBNAIL_SILHOUETTE);
    // The box's silhouette holds every pixel of the model and is plain grey.
    int inside = 0, modelPixels = 0;
    for (size_t i = 0; i < drawn.argb.size(); ++i) {
        const uint32_t word = silhouette.argb[i];
        ASSERT_TRUE(word == 0 || word == THUMBNAIL_SILHOUETTE_WORD) << std::hex << word;
        modelPixels += drawn.argb[i] != 0 ? 1 : 0;
        inside += drawn.argb[i] != 0 && word != 0 ? 1 : 0;
    }
    EXPECT_GT(modelPixels, 1000);
    EXPECT_EQ(inside, modelPixels);
    EXPECT_EQ(Pixel(silhouette, 0, 0), 0u);
    EXPECT_EQ(Pixel(silhouette, 64, 64), THUMBNAIL_SILHOUETTE_WORD);

    // More faces than a frame may set up in the budget: the silhouette, with all the time left.
    std::string stl(80, ' ');
    const uint32_t facets = THUMBNAIL_MAX_FACES + 1;
    stl.append(reinterpret_cast<const char*>(&facets), 4);
    std::string facet(50, '\0');
    const float corners[9] = {0, -1, 0, -1, 0, -1, 1, 0, -1};
    std::memcpy(&facet[12], corners, sizeof corners);
    for (uint32_t i = 0; i < facets; ++i) {
        stl += facet;
    }
    ThumbnailPicture many;
    EXPECT_EQ(Draw(Bytes(stl), "many.stl", 64, many), THUMBNAIL_SILHOUETTE);
    EXPECT_EQ(Pixel(many, 32, 32), THUMBNAIL_SILHOUETTE_WORD);

    ThumbnailPicture none;
    EXPECT_EQ(Draw(model, "suzanne.ply", 128, none, {past, Clock::time_point::max()}), THUMBNAIL_OUT_OF_TIME);
    EXPECT_TRUE(none.argb.empty());
    EXPECT_EQ(vertexCount, 0);
}

TEST_F(ThumbnailTest, LargeReadCancelledAtItsDeadline)
{
    // 400 000 coincident triangles as an ASCII STL (some 60 MB): the read stops at its deadline.
    std::string stl = "solid big\n";
    const std::string facet = "facet normal 0 0 -1\nouter loop\nvertex 0 -1 0\nvertex -1 0 -1\nvertex 1 0 -1\n"
                              "endloop\nendfacet\n";
    stl.reserve(stl.size() + facet.size() * 400000 + 16);
    for (int i = 0; i < 400000; ++i) {
        stl += facet;
    }
    stl += "endsolid big\n";
    ThumbnailPicture picture;
    const Clock::time_point soon = Clock::now() + std::chrono::milliseconds(20);
    EXPECT_EQ(Draw(Bytes(stl), "big.stl", 256, picture, {soon, Clock::time_point::max()}), THUMBNAIL_OUT_OF_TIME);
    EXPECT_EQ(vertexCount, 0);
}

// Explorer asks from several threads at once: each thumbnail is drawn alone, as if it were the
// only one.
TEST_F(ThumbnailTest, ThumbnailsAskedFromSeveralThreadsAtOnceAreEachTheirOwn)
{
    const std::vector<char> models[2] = {FileBytes(MODELS + "trimesh_suzanne.ply"), Bytes(BOX_OBJ)};
    ThumbnailPicture alone[2];
    for (int m = 0; m < 2; ++m) {
        ASSERT_EQ(Draw(models[m], nullptr, 96, alone[m]), THUMBNAIL_DRAWN);
    }
    std::vector<int> same(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                ThumbnailPicture picture;
                const ThumbnailOutcome outcome = Draw(models[t % 2], nullptr, 96, picture);
                same[static_cast<size_t>(t)] += outcome == THUMBNAIL_DRAWN && picture.argb == alone[t % 2].argb ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(same, std::vector<int>(4, 5));
}

struct FakeStream {
    std::string data;
    size_t at;
    size_t most; // bytes a read gives at most
    bool fails;
};

int64_t ReadFake(void* context, char* buffer, size_t capacity)
{
    FakeStream& stream = *static_cast<FakeStream*>(context);
    if (stream.fails && stream.at > 0) {
        return -1;
    }
    const size_t count = std::min({capacity, stream.most, stream.data.size() - stream.at});
    std::memcpy(buffer, stream.data.data() + stream.at, count);
    stream.at += count;
    return static_cast<int64_t>(count);
}

TEST(ThumbnailStreamTest, ReadInBlocksUpToTheCapAndDeadline)
{
    std::string data(3 * THUMBNAIL_READ_BLOCK + 17, '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>(i * 7 + i / 251);
    }
    const Clock::time_point never = Clock::time_point::max();
    const struct {
        size_t most;
        uint64_t knownSize;
        bool fails;
        Clock::time_point end;
        ThumbnailOutcome outcome;
        const char* note;
    } cases[] = {
        {THUMBNAIL_READ_BLOCK, data.size(), false, never, THUMBNAIL_DRAWN, "whole blocks, size known"},
        {1000, 0, false, never, THUMBNAIL_DRAWN, "short reads, size unknown"},
        {1000, 5, false, never, THUMBNAIL_DRAWN, "the stream's size understated"},
        {1000, THUMBNAIL_MAX_FILE_BYTES + 1, false, never, THUMBNAIL_TOO_LARGE, "over 1 GiB"},
        {1000, 0, true, never, THUMBNAIL_STREAM_FAILED, "an error after the first read"},
        {1000, 0, false, Clock::now() - std::chrono::seconds(1), THUMBNAIL_OUT_OF_TIME, "past its deadline"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        FakeStream stream{data, 0, c.most, c.fails};
        std::vector<char> bytes(3, 'x');
        EXPECT_EQ(ReadThumbnailStream(ReadFake, &stream, c.knownSize, c.end, bytes), c.outcome);
        if (c.outcome == THUMBNAIL_DRAWN) {
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), data);
            EXPECT_LE(bytes.capacity(), std::max<size_t>(c.knownSize, data.size()) * 2 + THUMBNAIL_READ_BLOCK);
        } else {
            EXPECT_TRUE(bytes.empty());
        }
    }
}

} // namespace

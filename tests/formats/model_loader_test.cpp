// Opening models of every format: each sample file in tests/models/formats/ loads with the counts
// its MANIFEST.md gives and opens framed; the reader is chosen by content before extension; the
// axes put a Y-up and a Z-up file the same way up with their fronts outside; a refused file keeps
// the model and the texture it named; the textures OBJ and glTF models name are found.
#include "formats/model_loader.h"
#include "support/scene_fixture.h"

#include "files/file_paths.h"

#include "geometry/framing.h"
#include "formats/ase_reader.h"
#include "scene/scene.h"
#include "support/model_reads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string FORMATS_DIR = std::string(KORVEX_SOURCE_DIR) + "/tests/models/formats/";

struct ManifestRow {
    std::string file;
    int vertices;
    int triangles;
};

// Rows of the table whose vertex and triangle cells hold numbers: the model files.
std::vector<ManifestRow> ReadManifest()
{
    std::ifstream manifest(FORMATS_DIR + "MANIFEST.md");
    std::vector<ManifestRow> rows;
    std::string line;
    while (std::getline(manifest, line)) {
        std::vector<std::string> cells;
        std::stringstream stream(line);
        std::string cell;
        while (std::getline(stream, cell, '|')) {
            const size_t first = cell.find_first_not_of(' ');
            const size_t last = cell.find_last_not_of(' ');
            cells.push_back(first == std::string::npos ? std::string() : cell.substr(first, last - first + 1));
        }
        if (cells.size() == 8 && !cells[6].empty() && cells[6].find_first_not_of("0123456789") == std::string::npos) {
            rows.push_back(ManifestRow{cells[1], std::stoi(cells[6]), std::stoi(cells[7])});
        }
    }
    return rows;
}

std::string WriteTemporary(const std::string& name, const std::string& content)
{
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

class ModelLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreeScene();
        InitScene();
        modelTextureFile.clear();
        modelTextureBytes.clear();
    }
    void TearDown() override { FreeScene(); }
};

TEST_F(ModelLoaderTest, EverySampleLoadsWithTheManifestCountsAndOpensFramed)
{
    const std::vector<ManifestRow> rows = ReadManifest();
    ASSERT_GE(rows.size(), 30u);
    for (const ManifestRow& row : rows) {
        SCOPED_TRACE(row.file);
        ASSERT_EQ(LoadModelFile((FORMATS_DIR + row.file).c_str()), 1) << ModelLoadFailure();
        EXPECT_EQ(vertexCount, row.vertices);
        EXPECT_EQ(faceCount, row.triangles);
        for (const Face& face : SceneFaces()) {
            for (int32_t index : face.vertex) {
                ASSERT_TRUE(index >= 0 && index < vertexCount);
            }
        }
        const BoundingSphere sphere = ModelBoundingSphere();
        EXPECT_NEAR(sphere.radius * frameScale, FRAMED_RADIUS, FRAMED_RADIUS * 1e-4f);
        EXPECT_EQ(frameCenter.x, sphere.center.x);
        // The eye positions are the OpenGL mode's, made by its first frame: a load drops the
        // last model's (whatever its size) and makes none.
        EXPECT_TRUE(eyeVertices.empty());
        ASSERT_TRUE(EnsureEyeVertices());
        ASSERT_EQ(eyeVertices.size(), static_cast<size_t>(vertexCount));
        EXPECT_EQ(eyeVertices.back().w, 0.0f);
    }
}

TEST_F(ModelLoaderTest, ContentSignatureWinsOverTheExtension)
{
    const std::string ply = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                            "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
                            "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    const struct {
        std::string name;
        std::string content;
        ModelFormat format;
    } cases[] = {
        {"named.stl", ply, MODEL_FORMAT_PLY},
        {"named.obj", "*3DSMAX_ASCIIEXPORT 200\n", MODEL_FORMAT_ASE},
        {"named.gltf", "glTF", MODEL_FORMAT_GLTF},
        {"named.OBJ", "v 0 0 0\n", MODEL_FORMAT_OBJ},
        {"named.Stl", "solid x\n", MODEL_FORMAT_STL},
        {"named.glb", "{}", MODEL_FORMAT_GLTF},
        {"named.txt", "v 0 0 0\n", MODEL_FORMAT_ASE},
        {"noextension", "ply\r\nformat", MODEL_FORMAT_PLY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChooseModelFormat(c.content.data(), c.content.size(), c.name.c_str()), c.format);
    }
    ASSERT_EQ(LoadModelFile(WriteTemporary("named.stl", ply).c_str()), 1);
    EXPECT_EQ(LastModelFormat(), MODEL_FORMAT_PLY);
    EXPECT_EQ(faceCount, 1);
}

// An ASE file is read in blocks of 1 MiB: a *BITMAP name that the first block's end cuts, in
// the key, the blanks or the name, is found all the same, past an unclosed one; also when the
// reader has passed the key's start, in a line longer than a read (255 characters).
TEST_F(ModelLoaderTest, AseBitmapNameCutByABlockEndIsFound)
{
    const size_t block = size_t{1} << 20;
    const std::string key = "*BITMAP \t\"wood.png\"\n";
    const std::string longLine = "*COMMENT " + std::string(241, 'x') + key; // the key at 250
    const struct {
        size_t before; // bytes of the first block the line holds
        const std::string& line;
    } cases[] = {{1, key}, {3, key}, {7, key}, {9, key}, {14, key}, {21, key}, {300, key}, {253, longLine},
                 {258, longLine}, {265, longLine}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        std::string text = "*3DSMAX_ASCIIEXPORT 200\n*BITMAP \"unclosed\n";
        const std::string filler = "*COMMENT \"" + std::string(60, 'P') + "\"\n";
        while (text.size() + filler.size() < block - c.before) {
            text += filler;
        }
        text += std::string(block - c.before - text.size() - 1, ' ') + "\n";
        ASSERT_EQ(text.size(), block - c.before);
        text += c.line + filler + "*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX 1\n}\n}\n";
        const std::string path = WriteTemporary("blocks.ase", text);
        ASSERT_EQ(LoadModelFile(path.c_str()), 1);
        EXPECT_EQ(LastModelFormat(), MODEL_FORMAT_ASE);
        EXPECT_EQ(vertexCount, 1);
        EXPECT_EQ(modelTextureFile, FolderOf(path) + "wood.png");
    }
}

TEST_F(ModelLoaderTest, AseOpensAsTheAseReaderLeavesItUnframed)
{
    const std::string ase = "*3DSMAX_ASCIIEXPORT 200\n*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX 3\n*MESH_NUMFACES 1\n"
                            "*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 0 0 0\n*MESH_VERTEX 1 100 0 0\n*MESH_VERTEX 2 0 100 50\n}\n"
                            "*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 2\n}\n}\n}\n";
    viewZ = -500.0f;
    ASSERT_EQ(LoadModelFile(WriteTemporary("plain.ase", ase).c_str()), 1);
    const std::vector<Vertex> viaLoader = modelVertices;
    const std::vector<Face> facesViaLoader = SceneFaces();
    EXPECT_EQ(frameScale, 1.0f);
    EXPECT_EQ(viewZ, -500.0f);
    ASSERT_EQ(ReadIntoScene(MODEL_FORMAT_ASE, ase), 1);
    ASSERT_EQ(viaLoader.size(), modelVertices.size());
    for (size_t i = 0; i < viaLoader.size(); ++i) {
        EXPECT_EQ(viaLoader[i].x, modelVertices[i].x);
        EXPECT_EQ(viaLoader[i].y, modelVertices[i].y);
        EXPECT_EQ(viaLoader[i].z, modelVertices[i].z);
    }
    EXPECT_EQ(facesViaLoader[0].vertex[1], FaceAt(0).vertex[1]);
}

// Every failure says why and which sentence the user is shown: an ASE refusal is always the one
// fixed sentence, whatever its reason; the other formats show theirs.
TEST_F(ModelLoaderTest, RefusedFilesSayWhyAndKeepTheModelAndItsTexture)
{
    ASSERT_EQ(LoadModelFile((FORMATS_DIR + "obj2gltf_box-textured/box-textured.obj").c_str()), 1);
    const std::string texture = modelTextureFile;
    const std::string notFinite = "*3DSMAX_ASCIIEXPORT 200\n*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX 3\n*MESH_NUMFACES 1\n"
                                  "*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 nan 0 0\n*MESH_VERTEX 1 1 0 0\n*MESH_VERTEX 2 0 1 0\n}\n"
                                  "*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 2\n}\n}\n}\n";
    const struct {
        std::string name;
        std::string content;
        ModelLoadResult result;
        std::string reason;
        ModelFailureWording wording;
    } cases[] = {
        {"not.ase", "hello\n", MODEL_REFUSED, "not a 3DS MAX ASE export", MODEL_FAILURE_NOT_AN_EXPORT},
        {"not_finite.ase", notFinite, MODEL_REFUSED, "a position, normal or texture coordinate is not a finite number",
         MODEL_FAILURE_NOT_AN_EXPORT},
        {"short.stl", std::string(100, 'x'), MODEL_REFUSED, "binary STL shorter than its facet count", MODEL_FAILURE_REFUSED},
        {"empty.obj", "# nothing\n", MODEL_REFUSED, "no vertices in the file", MODEL_FAILURE_REFUSED},
        {"lying.glb", std::string("glTF\2\0\0\0\x40\0\0\0\xff\xff\0\0JSON", 20) + "{}", MODEL_REFUSED,
         "glb chunk lengths do not fit the file", MODEL_FAILURE_REFUSED},
        {"old.glb", std::string("glTF\1\0\0\0\x14\0\0\0\0\0\0\0JSON", 20), MODEL_REFUSED,
         "GLB version 1; version 2 is read", MODEL_FAILURE_REFUSED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadModelFile(WriteTemporary(c.name, c.content).c_str()), 0);
        EXPECT_EQ(LastModelLoad(), c.result);
        EXPECT_EQ(std::string(ModelLoadFailure()), c.reason);
        EXPECT_EQ(LastModelFailureWording(), c.wording);
        EXPECT_EQ(vertexCount, 8);
        EXPECT_EQ(modelTextureFile, texture);
    }
    EXPECT_EQ(LoadModelFile((::testing::TempDir() + "missing.obj").c_str()), 0);
    EXPECT_EQ(LastModelLoad(), MODEL_CANNOT_OPEN);
    EXPECT_EQ(LastModelFailureWording(), MODEL_FAILURE_CANNOT_OPEN);
    EXPECT_EQ(LoadModelFile(::testing::TempDir().c_str()), 0); // a folder
    EXPECT_EQ(LastModelLoad(), MODEL_CANNOT_OPEN);
    EXPECT_EQ(LastModelFailureWording(), MODEL_FAILURE_NOT_A_FILE);
    EXPECT_STRNE(ModelLoadFailure(), "the file cannot be opened");
    EXPECT_EQ(modelTextureFile, texture);
}

// The same triangle, counter-clockwise seen from the file's "front" (+Z for Y-up files, -Y for
// Z-up ones), must come out with the same engine positions and face the eye (at -Z).
TEST_F(ModelLoaderTest, YUpAndZUpFilesStandTheSameWayWithTheirFrontsToTheEye)
{
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"yup.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
        {"zup.stl", "solid t\nfacet normal 0 -1 0\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 0 1\n"
                    "endloop\nendfacet\nendsolid t\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(LoadModelFile(WriteTemporary(c.name, c.content).c_str()), 1) << ModelLoadFailure();
        ASSERT_EQ(faceCount, 1);
        // file corner 2 is "up": the engine's +Y
        EXPECT_EQ(modelVertices[2].y, 1.0f);
        EXPECT_EQ(modelVertices[2].x, 0.0f);
        EXPECT_EQ(modelVertices[1].x, 1.0f);
        EXPECT_LT(FaceAt(0).faceNormal.z, 0.0f);
    }
}

TEST_F(ModelLoaderTest, ObjAndGltfModelsNameTheirTextures)
{
    ASSERT_EQ(LoadModelFile((FORMATS_DIR + "obj2gltf_box-textured/box-textured.obj").c_str()), 1);
    EXPECT_EQ(modelTextureFile, FORMATS_DIR + "obj2gltf_box-textured/cesium.png");
    EXPECT_TRUE(modelTextureBytes.empty());

    ASSERT_EQ(LoadModelFile((FORMATS_DIR + "assimp_BoxTextured/BoxTextured.gltf").c_str()), 1);
    EXPECT_EQ(modelTextureFile, FORMATS_DIR + "assimp_BoxTextured/CesiumLogoFlat.png");

    const unsigned char pngSignature[] = {0x89, 'P', 'N', 'G'};
    for (const char* embedded : {"assimp_BoxTextured.glb", "assimp_BoxTextured-Embedded/BoxTextured.gltf"}) {
        SCOPED_TRACE(embedded);
        ASSERT_EQ(LoadModelFile((FORMATS_DIR + embedded).c_str()), 1);
        EXPECT_EQ(modelTextureFile, "");
        ASSERT_GE(modelTextureBytes.size(), 4u);
        EXPECT_TRUE(std::equal(pngSignature, pngSignature + 4, modelTextureBytes.begin()));
    }
    // A model without a texture clears the previous model's.
    ASSERT_EQ(LoadModelFile((FORMATS_DIR + "assimp_cube_uv.ply").c_str()), 1);
    EXPECT_EQ(modelTextureFile, "");
    EXPECT_TRUE(modelTextureBytes.empty());
}

} // namespace

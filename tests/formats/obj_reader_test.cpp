// The OBJ reader: relative indices, fans, corners without normals, the "v//" form, several
// objects; texture coordinates and normals only where every corner has them; a material library
// or texture outside the model's folder is not read; faces naming no vertex become empty faces;
// NaN positions and faces of more than 255 corners are refused.
#include "formats/obj_reader.h"
#include "support/scene_fixture.h"

#include "formats/reader_support.h"
#include "scene/scene.h"
#include "support/model_reads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

class ObjReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreeScene();
        modelTextureFile.clear();
    }
    void TearDown() override { FreeScene(); }
    static int Load(const std::string& text, const std::string& folder = "")
    {
        return ReadIntoScene(MODEL_FORMAT_OBJ, text, folder);
    }
};

TEST_F(ObjReaderTest, RelativeIndicesFansAndObjects)
{
    const std::string text = "o first\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0.25 0.75\nvn 0 0 1\n"
                             "f -4/1/1 -3/1/1 -2/1/1 -1/1/1\n"
                             "g second\nv 5 5 5\nf 1// 2// 5//\nf 1 2 9\n";
    ASSERT_EQ(Load(text), 1) << ModelLoadFailure();
    EXPECT_EQ(vertexCount, 5);
    ASSERT_EQ(faceCount, 4);
    EXPECT_EQ(FaceAt(1).vertex[1], 3); // fan triangle 0, 2, 3: face corner 1 is file corner 3
    EXPECT_EQ(FaceAt(0).texCoord[2].u, 0.25f);
    EXPECT_EQ(FaceAt(0).texCoord[2].v, 0.75f);
    EXPECT_EQ(FaceAt(2).texCoord[0].u, 0.0f); // no vt: (0, 0)
    EXPECT_EQ(FaceAt(2).vertex[1], 4);        // "5//"
    EXPECT_EQ(FaceAt(3).vertex[0], 0);        // vertex 9 does not exist: an empty face
    EXPECT_EQ(FaceAt(3).vertex[1], 0);
    EXPECT_EQ(FaceAt(3).vertex[2], 0);
    EXPECT_EQ(FaceAt(0).normal[0].z, FaceAt(0).faceNormal.z); // not every face has normals: all computed
}

TEST_F(ObjReaderTest, MaterialLibraryAndTextureStayInsideTheFolder)
{
    const std::string folder = ::testing::TempDir() + "objfolder/";
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    std::ofstream(folder + "inside.mtl") << "newmtl a\nmap_Kd .\\skin.png\nnewmtl b\nmap_Kd ../../etc/secret.png\n";
    std::ofstream(::testing::TempDir() + "outside.mtl") << "newmtl a\nmap_Kd skin.png\n";
    const struct {
        std::string text;
        std::string texture;
    } cases[] = {
        {"mtllib inside.mtl\nusemtl a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", folder + "skin.png"},
        {"mtllib inside.mtl\nusemtl b\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", ""},
        {"mtllib ../outside.mtl\nusemtl a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", ""},
        {"mtllib missing.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 24));
        ASSERT_EQ(Load(c.text, folder), 1) << ModelLoadFailure();
        EXPECT_EQ(modelTextureFile, c.texture);
    }
}

TEST_F(ObjReaderTest, RefusedFilesKeepTheModel)
{
    ASSERT_EQ(Load("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), 1);
    std::string manyCorners = "v 0 0 0\nf";
    for (int i = 0; i < 300; ++i) {
        manyCorners += " 1";
    }
    const struct {
        std::string text;
        const char* reason;
    } cases[] = {
        {"v 1e999 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "a position, normal or texture coordinate is not a finite number"},
        {"v 0 0 0\nv 1 0 0\nvt 0 -1e999\nv 0 1 0\nf 1/1 2/1 3/1\n",
         "a position, normal or texture coordinate is not a finite number"},
        {manyCorners + "\n", "OBJ face with more than 255 corners"},
        {"usemtl a\n" + manyCorners + "\n", "OBJ face with more than 255 corners"}, // through tinyobjloader
        {"v 0 0 0\nf 0 0 0\n", "OBJ face with an index of 0 or a corner tinyobjloader cannot read"},
        {"hello\n", "no vertices in the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(Load(c.text), 0);
        EXPECT_STREQ(ModelLoadFailure(), c.reason);
        EXPECT_EQ(faceCount, 1);
        EXPECT_EQ(vertexCount, 3);
    }
}

// Faces of 255 corners written "f 1 1 1 ..." ask for about 12 bytes of mesh per byte of file (253
// triangles of 24 bytes from 512 bytes); past the allowance (10 per byte plus 100 MiB) the file is
// refused before that is allocated.
TEST_F(ObjReaderTest, PolygonsThatOutgrowTheFileAreRefused)
{
    ASSERT_EQ(Load("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), 1);
    std::string face = "f";
    for (int i = 0; i < 255; ++i) {
        face += " 1";
    }
    face += "\n";
    std::string text = "v 0 0 0\n";
    while (text.size() < (64u << 20)) {
        text += face;
    }
    EXPECT_EQ(Load(text), 0);
    EXPECT_STREQ(ModelLoadFailure(), "OBJ polygons make more triangles than the file could hold");
    EXPECT_EQ(faceCount, 1);
}

// Positions alone can outgrow the cap too ("v" and a space: 72 bytes of mesh from 3 of file):
// both readers count them as they read, and stop at the cap.
TEST_F(ObjReaderTest, PositionsThatOutgrowTheFileAreRefused)
{
    ASSERT_EQ(Load("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), 1);
    std::string positions;
    for (int i = 0; i < 3000000; ++i) {
        positions += "v \n";
    }
    for (const std::string head : {"", "usemtl a\n"}) {
        SCOPED_TRACE(head);
        EXPECT_EQ(Load(head + positions), 0);
        EXPECT_STREQ(ModelLoadFailure(), "OBJ with more positions than the file could hold");
        EXPECT_EQ(faceCount, 1);
    }
}

// Plain files (v, vn, vt, f, o, g, s) are read without tinyobjloader's own loop, each line parsed
// by its functions: random plain files, every number form, index form, line ending and polygon
// size among them, indices spelt in ways only tinyobjloader's functions read, load exactly as
// tinyobjloader's loop loads them (a "vp" line, which it passes
// over, sends the same text there).
// Corners that give each vertex one texture coordinate and normal go to the compact form; a
// vertex given two, or normals on some faces only, keeps face records. Both reach the scene with
// every corner's own texture coordinate and normal, the vertices as the file has them, through
// the plain reader and through tinyobjloader (a material line).
TEST_F(ObjReaderTest, CompactAndFaceRecordsGiveOneScene)
{
    const std::string head = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0.5 0.5\n"
                             "vn 0 0 1\nvn 0 1 0\nvn 1 0 0\nvn 0.6 0.8 0\n";
    const float vt[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0.5f, 0.5f}};
    const Vec3 vn[4] = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {0.6f, 0.8f, 0}}; // (x, y, -z)
    const struct {
        const char* faces;
        bool compact;
        int corners[2][3][2]; // per face corner: the file's vt and vn (1-based, 0 none)
    } rows[] = {
        {"f 1/1/1 2/2/2 3/3/3 4/4/4\n", true, {{{1, 1}, {3, 3}, {2, 2}}, {{1, 1}, {4, 4}, {3, 3}}}},
        {"f 1/1/1 2/2/2 3/3/3\nf 1/4/4 3/3/3 4/4/4\n", false, {{{1, 1}, {3, 3}, {2, 2}}, {{4, 4}, {4, 4}, {3, 3}}}},
        // normals from the file only where every face has them: computed for both
        {"f 1//1 2//2 3//3\nf 1 3 4\n", false, {{{0, 0}, {0, 0}, {0, 0}}, {{0, 0}, {0, 0}, {0, 0}}}},
        {"f 1 2 3 4\n", true, {{{0, 0}, {0, 0}, {0, 0}}, {{0, 0}, {0, 0}, {0, 0}}}},
    };
    for (const auto& row : rows) {
        for (const std::string lead : {"", "usemtl a\n"}) {
            SCOPED_TRACE(lead + row.faces);
            const std::string text = lead + head + row.faces;
            ModelInput input = InputOf(text);
            ModelRead read;
            ASSERT_EQ(ReadObjModel(input, read), 1) << read.failure;
            EXPECT_EQ(read.mesh.faces.empty(), row.compact);
            EXPECT_EQ(BuildTriangleCount(read.mesh), 2u);
            ASSERT_EQ(Load(text), 1) << ModelLoadFailure();
            ASSERT_EQ(vertexCount, 4);
            ASSERT_EQ(faceCount, 2);
            for (int f = 0; f < 2; ++f) {
                const Face face = FaceAt(f);
                for (int corner = 0; corner < 3; ++corner) {
                    const int texCoord = row.corners[f][corner][0];
                    const int normal = row.corners[f][corner][1];
                    EXPECT_EQ(face.texCoord[corner].u, texCoord > 0 ? vt[texCoord - 1][0] : 0.0f);
                    EXPECT_EQ(face.texCoord[corner].v, texCoord > 0 ? vt[texCoord - 1][1] : 0.0f);
                    const Vec3 expected = normal > 0 ? vn[normal - 1] : face.faceNormal;
                    EXPECT_TRUE(face.normal[corner].x == expected.x && face.normal[corner].y == expected.y &&
                                face.normal[corner].z == expected.z)
                        << f << " " << corner;
                }
            }
        }
    }
}

TEST_F(ObjReaderTest, PlainFilesLoadAsTinyobjloaderLoadsThem)
{
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    const char* numbers[] = {"0", "-0", "1", "+2.5", ".5", "5.", "-3.25e2", "1E-3", "0.1", "123456789.123456789",
                             "1e-40", "3.4028235e38", "7x", "", "0.30000000000000004", "-.75E+1", "2.5e", "1e400"};
    const char* endings[] = {"\n", "\r\n", "\r", " \n", "\t\n"};
    int plainFiles = 0;
    int coloredFiles = 0;
    for (int file = 0; file < 300; ++file) {
        std::string text;
        int vertices = 0;
        int texCoords = 0;
        int normals = 0;
        const int lines = 1 + static_cast<int>(next(40));
        const bool colored = file % 3 == 0; // every v line with 6 or 7 numbers: the colours are read
        for (int line = 0; line < lines; ++line) {
            // The last line goes without an ending now and then: a number may then end the file.
            const std::string ending = line + 1 == lines && next(3) == 0 ? "" : endings[next(5)];
            const uint32_t kind = next(10);
            const std::string lead = next(4) == 0 ? " \t" : "";
            if (kind < 3) {
                text += lead + "v";
                for (uint32_t i = 0, n = colored ? 6 + next(2) : 1 + next(6); i < n; ++i) {
                    text += std::string(next(3) == 0 ? "\t" : " ") + numbers[next(18)];
                }
                ++vertices;
            } else if (kind == 3) {
                text += lead + "vt " + numbers[next(18)] + " " + numbers[next(18)];
                ++texCoords;
            } else if (kind == 4) {
                text += lead + "vn " + numbers[next(10)] + " " + numbers[next(10)] + " " + numbers[next(10)];
                ++normals;
            } else if (kind < 8) {
                text += lead + "f";
                const uint32_t form = next(4);
                for (uint32_t i = 0, n = next(7); i < n; ++i) {
                    auto index = [&next](int count) {
                        const int value = static_cast<int>(next(static_cast<uint32_t>(count) + 3)) + 1;
                        // some out of range, some spelt in ways only atoi reads ("+2", "0000000002", "2x")
                        if (next(3) == 0) {
                            return std::to_string(-value);
                        }
                        const char* prefixes[] = {"+", "0", "000000000"};
                        const uint32_t spelling = next(40);
                        return (spelling < 3 ? prefixes[spelling] : "") + std::to_string(value) + (spelling == 3 ? "x" : "");
                    };
                    text += " " + index(vertices);
                    if (form == 1) {
                        text += "/" + index(texCoords);
                    } else if (form == 2) {
                        text += "//" + index(normals);
                    } else if (form == 3) {
                        text += "/" + index(texCoords) + "/" + index(normals);
                    }
                }
            } else if (kind == 8) {
                text += std::string(next(2) == 0 ? "# " : "") + (next(2) == 0 ? "o part" : "g group") + std::to_string(line);
            } else {
                text += next(2) == 0 ? "s 1" : "";
            }
            text += ending;
        }
        SCOPED_TRACE(text);
        MeshBuild build;
        ModelRead plainRead;
        const int plain = ReadPlainObj(text.data(), text.size(), build, plainRead);
        int plainLoaded = 0;
        std::vector<Vertex> plainVertices;
        std::vector<Face> plainFaces;
        std::vector<VertexColor> plainColors;
        if (plain == 1) {
            const int finished = FinishRead(build, plainRead);
            plainLoaded = InstallModelRead(MODEL_FORMAT_OBJ, finished, plainRead, "");
            plainVertices = modelVertices;
            plainFaces = SceneFaces();
            plainColors = vertexColors;
        }
        FreeScene();
        const int loaded = Load("vp 0 0\n" + text);
        if (plain == 0) {
            continue; // a line it cannot take ("f" alone, an index of 0): tinyobjloader's loop reads it
        }
        ++plainFiles;
        ASSERT_EQ(plainLoaded, loaded);
        if (loaded == 1) {
            ASSERT_EQ(plainVertices.size(), modelVertices.size());
            ASSERT_EQ(plainFaces.size(), static_cast<size_t>(faceCount));
            EXPECT_EQ(std::memcmp(plainVertices.data(), modelVertices.data(), plainVertices.size() * sizeof(Vertex)), 0);
            ASSERT_EQ(plainColors.size(), vertexColors.size());
            coloredFiles += vertexColors.empty() ? 0 : 1;
            if (!vertexColors.empty()) {
                EXPECT_EQ(std::memcmp(plainColors.data(), vertexColors.data(), vertexColors.size() * sizeof(VertexColor)), 0);
            }
            if (faceCount != 0) {
                EXPECT_EQ(std::memcmp(plainFaces.data(), SceneFaces().data(), plainFaces.size() * sizeof(Face)), 0);
            }
        }
        FreeScene();
    }
    EXPECT_GT(plainFiles, 150);
    EXPECT_GT(coloredFiles, 5);
}

// "v x y z r g b" colours (0..1) on every v line; one v line without them leaves none, as
// tinyobjloader leaves none; the plain reader and tinyobjloader (after a vp line) agree.
TEST_F(ObjReaderTest, VertexColours)
{
    for (const std::string head : {"", "vp 0 0\n"}) {
        SCOPED_TRACE(head);
        ASSERT_EQ(Load(head + "v 0 0 0 1 0.5 0\nv 1 0 0 0 0 1\nv 0 1 0 2 -1 0.2\nf 1 2 3\n"), 1) << ModelLoadFailure();
        ASSERT_EQ(vertexColors.size(), 3u);
        EXPECT_EQ(vertexColors[0].r, 255);
        EXPECT_EQ(vertexColors[0].g, 128);
        EXPECT_EQ(vertexColors[0].b, 0);
        EXPECT_EQ(vertexColors[1].b, 255);
        EXPECT_EQ(vertexColors[2].r, 255); // clamped
        EXPECT_EQ(vertexColors[2].g, 0);
        EXPECT_EQ(vertexColors[2].b, 51);
        EXPECT_EQ(vertexColors[2].a, 255);
        ASSERT_EQ(Load(head + "v 0 0 0 1 0.5 0\nv 1 0 0\nv 0 1 0 2 -1 0.2\nf 1 2 3\n"), 1) << ModelLoadFailure();
        EXPECT_TRUE(vertexColors.empty());
    }
}

} // namespace

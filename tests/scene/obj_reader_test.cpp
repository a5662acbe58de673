// The OBJ reader: relative indices, fans, corners without normals, the "v//" form, several
// objects; texture coordinates and normals only where every corner has them; a material library
// or texture outside the model's folder is not read; faces naming no vertex become empty faces;
// NaN positions and faces of more than 255 corners are refused.
#include "scene/obj_reader.h"

#include "scene/reader_support.h"
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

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
        return LoadObjModelFromMemory(text.data(), text.size(), folder);
    }
};

TEST_F(ObjReaderTest, RelativeIndicesFansAndObjects)
{
    const std::string text = "o first\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0.25 0.75\nvn 0 0 1\n"
                             "f -4/1/1 -3/1/1 -2/1/1 -1/1/1\n"
                             "g second\nv 5 5 5\nf 1// 2// 5//\nf 1 2 9\n";
    ASSERT_EQ(Load(text), 1) << readFailure;
    EXPECT_EQ(vertexCount, 5);
    ASSERT_EQ(faceCount, 4);
    EXPECT_EQ(faces[1].vertex[1], 3); // fan triangle 0, 2, 3: face corner 1 is file corner 3
    EXPECT_EQ(faces[0].texCoord[2].u, 0.25f);
    EXPECT_EQ(faces[0].texCoord[2].v, 0.75f);
    EXPECT_EQ(faces[2].texCoord[0].u, 0.0f); // no vt: (0, 0)
    EXPECT_EQ(faces[2].vertex[1], 4);        // "5//"
    EXPECT_EQ(faces[3].vertex[0], 0);        // vertex 9 does not exist: an empty face
    EXPECT_EQ(faces[3].vertex[1], 0);
    EXPECT_EQ(faces[3].vertex[2], 0);
    EXPECT_EQ(faces[0].normal[0].z, faces[0].faceNormal.z); // not every face has normals: all computed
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
        ASSERT_EQ(Load(c.text, folder), 1) << readFailure;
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
        {"v 0 0 0\nf 0 0 0\n", "OBJ face with an index of 0 or a corner tinyobjloader cannot read"},
        {"hello\n", "no vertices in the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(Load(c.text), 0);
        EXPECT_STREQ(readFailure, c.reason);
        EXPECT_EQ(faceCount, 1);
        EXPECT_EQ(vertexCount, 3);
    }
}

// Faces of 255 corners written "f 1 1 1 ..." ask for about 60 bytes of mesh per byte of file;
// past the allowance (10 per byte plus 100 MiB) the file is refused before that is allocated.
TEST_F(ObjReaderTest, PolygonsThatOutgrowTheFileAreRefused)
{
    ASSERT_EQ(Load("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), 1);
    std::string face = "f";
    for (int i = 0; i < 255; ++i) {
        face += " 1";
    }
    face += "\n";
    std::string text = "v 0 0 0\n";
    while (text.size() < (24u << 20)) {
        text += face;
    }
    EXPECT_EQ(Load(text), 0);
    EXPECT_STREQ(readFailure, "OBJ polygons make more triangles than the file could hold");
    EXPECT_EQ(faceCount, 1);
}

} // namespace

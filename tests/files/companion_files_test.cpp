// Files a model names, and the model file itself, through the real readers: only regular files,
// and for companions only files whose real place is inside the model's folder. The fixtures are
// made here in a temporary folder: a FIFO (which would block a plain open), links to /dev/zero and
// to a file outside the folder, a subfolder linked out, a folder named as a file, device names.
#include "files/file_open.h"

#include "files/file_paths.h"
#include "formats/gltf_reader.h"
#include "formats/model_loader.h"
#include "formats/obj_reader.h"
#include "formats/reader_support.h"
#include "images/texture_image.h"
#include "scene/model_texture.h"
#include "scene/scene.h"
#include "support/model_reads.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string QUADRANTS_PNG = std::string(KORVEX_SOURCE_DIR) + "/tests/fixtures/korvex_quadrants.png";
const std::string TRIANGLE_OBJ = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/1 3/1\n";

std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A glTF document of one triangle whose buffer is the given URI, and a texture image URI.
std::string TriangleGltf(const std::string& bufferUri, const std::string& imageUri = "")
{
    std::string doc = R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
      "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "material": 0}]}],
      "accessors": [{"bufferView": 0, "componentType": 5126, "type": "VEC3", "count": 3}],
      "bufferViews": [{"buffer": 0, "byteLength": 36}],
      "buffers": [{"byteLength": 36, "uri": ")" + bufferUri + R"("}],
      "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}])";
    if (!imageUri.empty()) {
        doc += R"(, "textures": [{"source": 0}], "images": [{"uri": ")" + imageUri + R"("}])";
    }
    return doc + "}";
}

// "model dir/" beside "outside/": the model's folder holds a regular triangle buffer, a FIFO, a
// folder, links to /dev/zero, to a file outside and to the outside folder, and a file named aux.
class CompanionFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreeScene();
        modelTextureFile.clear();
        modelTextureFolder.clear();
        modelTextureBytes.clear();
        root = ::testing::TempDir() + "korvex_companions_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        folder = root + "model dir/";
        outside = root + "outside/";
        ASSERT_EQ(std::system(("rm -rf '" + root + "' && mkdir -p '" + folder + "sub' '" + outside + "'").c_str()), 0);
        const float triangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        const std::string bytes(reinterpret_cast<const char*>(triangle), sizeof triangle);
        for (const std::string& name : {folder + "tri.bin", folder + "a+b.bin", folder + "aux.bin", outside + "tri.bin"}) {
            std::ofstream(name, std::ios::binary) << bytes;
        }
        const std::string png = ReadText(QUADRANTS_PNG);
        for (const std::string& name : {folder + "skin.png", outside + "skin.png", folder + "nul.png"}) {
            std::ofstream(name, std::ios::binary) << png;
        }
        std::ofstream(outside + "lib.mtl") << "newmtl m\nmap_Kd skin.png\n";
        ASSERT_EQ(mkfifo((folder + "fifo").c_str(), 0600), 0);
        ASSERT_EQ(mkdir((folder + "folder.png").c_str(), 0700), 0);
        ASSERT_EQ(symlink("/dev/zero", (folder + "zero").c_str()), 0);
        ASSERT_EQ(symlink((outside + "tri.bin").c_str(), (folder + "out.bin").c_str()), 0);
        ASSERT_EQ(symlink((outside + "skin.png").c_str(), (folder + "out.png").c_str()), 0);
        ASSERT_EQ(symlink((outside + "lib.mtl").c_str(), (folder + "out.mtl").c_str()), 0);
        ASSERT_EQ(symlink(outside.c_str(), (folder + "linked").c_str()), 0);
    }
    void TearDown() override
    {
        FreeScene();
        modelTextureFile.clear();
        modelTextureFolder.clear();
        std::system(("rm -rf '" + root + "'").c_str());
    }
    int LoadGltf(const std::string& doc) { return ReadIntoScene(MODEL_FORMAT_GLTF, doc, folder); }
    std::string TextureProblem()
    {
        BitmapImage image{};
        std::string problem;
        return ReadModelTexture(BITMAP_FORM_RGB565, &image, &problem) ? std::string() : problem;
    }
    std::string root;
    std::string folder;
    std::string outside;
};

} // namespace

TEST_F(CompanionFilesTest, OpenTakesOnlyRegularFilesInsideTheFolder)
{
    const struct {
        std::string path;
        bool inFolder; // checked against the model's folder
        FileAccess access;
    } cases[] = {
        {"tri.bin", true, FILE_OPENED},
        {"sub/../tri.bin", true, FILE_OPENED},
        {"missing.bin", true, FILE_NOT_FOUND},
        {"fifo", true, FILE_NOT_REGULAR},
        {"fifo", false, FILE_NOT_REGULAR},
        {"folder.png", false, FILE_NOT_REGULAR},
        {"zero", false, FILE_NOT_REGULAR},
        {"out.bin", true, FILE_OUTSIDE_FOLDER},
        {"out.bin", false, FILE_OPENED}, // a model the user chose may be a link anywhere
        {"linked/tri.bin", true, FILE_OUTSIDE_FOLDER},
        {"aux.bin", false, FILE_DEVICE_NAME},
        {"NUL.png", false, FILE_DEVICE_NAME},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::FILE* file = nullptr;
        uint64_t bytes = 99;
        EXPECT_EQ(OpenRegularFile((folder + c.path).c_str(), c.inFolder ? folder.c_str() : nullptr, &file, &bytes), c.access);
        EXPECT_EQ(file != nullptr, c.access == FILE_OPENED);
        EXPECT_EQ(bytes, c.access == FILE_OPENED ? 36u : 0u);
        if (file != nullptr) {
            std::fclose(file);
        }
    }
}

// Each refusal says why, with the buffer's name; the names that were wrongly called "outside"
// (a missing buffer, a '+' in the name, the viewer's backslash folder) read or say "not found".
TEST_F(CompanionFilesTest, GltfBuffersSayWhyTheyAreRefused)
{
    const struct {
        std::string uri;
        const char* failure; // "" loads
    } cases[] = {
        {"tri.bin", ""},
        {"a+b.bin", ""},
        {"a%2Bb.bin", ""},
        {"./sub/../tri.bin", ""},
        {"missing.bin", "glTF buffer not found: missing.bin"},
        {"fifo", "glTF buffer is not a regular file: fifo"},
        {"zero", "glTF buffer is not a regular file: zero"},
        {"folder.png", "glTF buffer is not a regular file: folder.png"},
        {"out.bin", "glTF buffer outside the model's folder"},
        {"linked/tri.bin", "glTF buffer outside the model's folder"},
        {"../outside/tri.bin", "glTF buffer outside the model's folder"},
        {"aux.bin", "glTF buffer is a device name: aux.bin"},
        {"COM1", "glTF buffer is a device name: COM1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(LoadGltf(TriangleGltf(c.uri)), *c.failure == '\0' ? 1 : 0);
        EXPECT_STREQ(ModelLoadFailure(), c.failure);
    }
    const std::string windowsFolder = folder.substr(0, folder.size() - 1) + "\\"; // ends as the viewer's does
    const std::string doc = TriangleGltf("tri.bin");
    EXPECT_EQ(ReadIntoScene(MODEL_FORMAT_GLTF, doc, windowsFolder), 0); // "dir\" is no folder on POSIX
    EXPECT_STRNE(ModelLoadFailure(), "glTF buffer outside the model's folder");
}

// A texture file a model names (glTF image, OBJ map_Kd, ASE *BITMAP) is read only when it is a
// regular file inside the model's folder; the notice says which rule it broke.
TEST_F(CompanionFilesTest, TexturesOfEveryFormatAreRegularFilesInTheFolder)
{
    const struct {
        const char* name;
        const char* problem; // after the texture's path; "" reads
    } cases[] = {
        {"skin.png", ""},
        {"fifo", "is not a regular file"},
        {"zero", "is not a regular file"},
        {"folder.png", "is not a regular file"},
        {"out.png", "is outside the model's folder"},
        {"linked/skin.png", "is outside the model's folder"},
        {"nul.png", "is a device name, not a file"},
        {"missing.png", "cannot be opened"},
    };
    const std::string model = folder + "box.ase";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected = *c.problem == '\0' ? "" : "The model's texture \"" + folder + c.name + "\" " + c.problem + ".";
        const bool joined = !IsDeviceName(c.name); // a join never makes a device name's path
        ASSERT_EQ(LoadGltf(TriangleGltf("tri.bin", c.name)), 1) << ModelLoadFailure();
        EXPECT_EQ(modelTextureFile, joined ? folder + c.name : "");
        if (joined) {
            EXPECT_EQ(TextureProblem(), expected);
        }
        std::ofstream(folder + "tex.mtl") << "newmtl m\nmap_Kd " << c.name << "\n";
        const std::string obj = "mtllib tex.mtl\nusemtl m\n" + TRIANGLE_OBJ;
        ASSERT_EQ(ReadIntoScene(MODEL_FORMAT_OBJ, obj, folder), 1) << ModelLoadFailure();
        EXPECT_EQ(modelTextureFile, joined ? folder + c.name : "");
        if (joined) {
            EXPECT_EQ(TextureProblem(), expected);
        }
        ApplyAseBitmapName(std::string("\\\\server\\share\\") + c.name, model.c_str()); // only the name, here
        EXPECT_EQ(modelTextureFile, folder + LastComponent(c.name));
        EXPECT_EQ(TextureProblem(), std::string(c.name) == "linked/skin.png" ? "" : expected); // skin.png beside the model
    }
}

// A material library is read only as a regular file inside the folder, once however it is named,
// one of at most 16, and only while its materials fit its size.
TEST_F(CompanionFilesTest, ObjMaterialLibrariesAreBounded)
{
    std::ofstream(folder + "tex.mtl") << "newmtl m\nmap_Kd skin.png\n";
    for (const char* library : {"fifo", "zero", "folder.png", "out.mtl", "nul.mtl"}) {
        SCOPED_TRACE(library);
        const std::string obj = std::string("mtllib ") + library + "\nusemtl m\n" + TRIANGLE_OBJ;
        ASSERT_EQ(ReadIntoScene(MODEL_FORMAT_OBJ, obj, folder), 1) << ModelLoadFailure();
        EXPECT_EQ(modelTextureFile, "");
    }
    // Ten names of one library and 14 others make 16 libraries read once each, the texture's last.
    std::string names;
    for (int i = 0; i < 10; ++i) {
        std::string dots;
        for (int j = 0; j <= i; ++j) {
            dots += "./";
        }
        names += "mtllib " + dots + "empty.mtl\n";
    }
    std::ofstream(folder + "empty.mtl") << "# nothing\n";
    for (int i = 0; i < 15; ++i) {
        std::ofstream(folder + "lib" + std::to_string(i) + ".mtl") << "newmtl other" << i << "\n";
    }
    for (int i = 0; i < 14; ++i) {
        names += "mtllib lib" + std::to_string(i) + ".mtl\n";
    }
    const std::string sixteen = names + "mtllib tex.mtl\nusemtl m\n" + TRIANGLE_OBJ;
    ASSERT_EQ(ReadIntoScene(MODEL_FORMAT_OBJ, sixteen, folder), 1) << ModelLoadFailure();
    EXPECT_EQ(modelTextureFile, folder + "skin.png");
    const std::string seventeen = names + "mtllib lib14.mtl\nmtllib tex.mtl\nusemtl m\n" + TRIANGLE_OBJ;
    ASSERT_EQ(ReadIntoScene(MODEL_FORMAT_OBJ, seventeen, folder), 1) << ModelLoadFailure();
    EXPECT_EQ(modelTextureFile, "");
    // 50,000 materials in 450 KB: more than 4096 and one per 100 bytes.
    std::string many;
    for (int i = 0; i < 50000; ++i) {
        many += "newmtl a\n";
    }
    std::ofstream(folder + "many.mtl") << many << "newmtl m\nmap_Kd skin.png\n";
    std::ofstream(folder + "fits.mtl") << many.substr(0, 4000 * 9) << "newmtl m\nmap_Kd skin.png\n";
    for (const auto& library : {std::make_pair("many.mtl", std::string()), std::make_pair("fits.mtl", folder + "skin.png")}) {
        const std::string obj = std::string("mtllib ") + library.first + "\nusemtl m\n" + TRIANGLE_OBJ;
        ASSERT_EQ(ReadIntoScene(MODEL_FORMAT_OBJ, obj, folder), 1) << ModelLoadFailure();
        EXPECT_EQ(modelTextureFile, library.second) << library.first;
    }
}

// The model file itself: a FIFO, a folder, a link to /dev/zero or a device name is refused with
// that reason, without blocking or reading; the scene stays as it was.
TEST_F(CompanionFilesTest, TheModelFileMustBeARegularFile)
{
    std::ofstream(folder + "tri.obj") << TRIANGLE_OBJ;
    ASSERT_EQ(LoadModelFile((folder + "tri.obj").c_str()), 1);
    const struct {
        const char* name;
        const char* failure;
    } cases[] = {
        {"fifo", "not a regular file"},
        {"folder.png", "not a regular file"},
        {"zero", "not a regular file"},
        {"aux.bin", "a device name, not a file"},
        {"missing.obj", "the file cannot be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadModelFile((folder + c.name).c_str()), 0);
        EXPECT_EQ(LastModelLoad(), MODEL_CANNOT_OPEN);
        EXPECT_STREQ(ModelLoadFailure(), c.failure);
        EXPECT_EQ(vertexCount, 3);
    }
    std::vector<char> data;
    FileAccess access = FILE_OPENED;
    EXPECT_FALSE(ReadWholeFile((folder + "zero").c_str(), data, &access));
    EXPECT_EQ(access, FILE_NOT_REGULAR);
    EXPECT_TRUE(data.empty());
    std::string problem;
    BitmapImage image{};
    EXPECT_FALSE(ReadTextureImageFile((folder + "folder.png").c_str(), BITMAP_FORM_RGB565, &image, &problem));
    EXPECT_EQ(problem, "is not a regular file");
}

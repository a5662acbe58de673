// The Model Texture switch: the ASE *BITMAP scan and where its name leads, reading the model's
// texture from a file or from bytes, the choice between it and the kept check.bmp with the one
// notice a fallback gives, and a frame drawn with the model's texture on a fixture square.
#include "scene/model_texture.h"

#include "files/file_paths.h"
#include "frame/frame_driver.h"
#include "raster/frame_buffer.h"
#include "formats/ase_reader.h"
#include "scene/scene.h"
#include "support/model_reads.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The *BITMAP scan over a whole ASE file, as the ASE reader runs it over the file's blocks.
void FindAseBitmapFile(const char* modelPath)
{
    std::ifstream file(modelPath, std::ios::binary);
    const std::vector<char> text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    FindAseBitmapName(text.data(), text.size(), modelPath);
}

constexpr size_t BITMAP_HELD_AT_MOST = 6; // the first letters of "*BITMAP"

const std::string FIXTURES = std::string(KORVEX_SOURCE_DIR) + "/tests/fixtures/";
const std::string QUADRANTS_PNG = FIXTURES + "korvex_quadrants.png";
const std::string CHECK_BMP = std::string(KORVEX_SOURCE_DIR) + "/check.bmp";

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void FindInText(const std::string& text, const std::string& modelPath)
{
    FindAseBitmapName(text.data(), text.size(), modelPath.c_str());
}

class ModelTextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A model another test loaded may have named a texture: these tests start from none.
        modelTextureEnabled = 0;
        modelTextureFile.clear();
        modelTextureFolder.clear();
        modelTextureBytes.clear();
        folder = ::testing::TempDir() + "korvex_model_texture_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::remove((folder + "wood.png").c_str());
        ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    }
    void TearDown() override
    {
        modelTextureEnabled = 0;
        modelTextureFile.clear();
        modelTextureBytes.clear();
        ReleaseFallbackTexture();
        FreeScene();
    }
    std::string folder;
};

} // namespace

// A *BITMAP path only ever gives its file name in the model's folder, whether it names the
// artist's disk, a drive, a server share or a file that exists as written (it is never opened
// there); a name that is no file name ends at the folder, which a read refuses. Other keys, empty
// and unclosed names are passed over.
TEST_F(ModelTextureTest, BitmapNameResolvesAgainstTheModelsFolder)
{
    const std::string model = folder + "box.ase";
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"*MAP_DIFFUSE {\n\t*BITMAP \"C:\\maps\\wood.png\"\n}", folder + "wood.png"},
        {"*BITMAP \"/artist/maps/wood.png\"", folder + "wood.png"},
        {"*BITMAP \"\\\\server\\share\\wood.png\"", folder + "wood.png"},
        {"*BITMAP \"C:wood.png\"", folder + "wood.png"},
        {"*BITMAP \"maps/..\\wood.png\"", folder + "wood.png"},
        {"*BITMAP \"" + QUADRANTS_PNG + "\"", folder + "korvex_quadrants.png"},
        {"*BITMAP \"C:\\maps\\\"", folder},
        {"*BITMAP_FILTER Pyramidal\n*BITMAP \"\"\n*BITMAP \"unclosed\n*BITMAP\t\"C:\\x\\wood.png\"", folder + "wood.png"},
        {"*BITMAP \"C:\\maps\\stone.png\"\n*BITMAP \"wood.png\"", folder + "stone.png"},
        {"*MATERIAL_NAME \"Plain\"", ""},
        {"*BITMAP_FILTER \"wood.png\"", ""},
    };
    for (const auto& entry : cases) {
        modelTextureBytes = {1, 2, 3};
        FindInText(entry.text, model);
        EXPECT_EQ(modelTextureFile, entry.expected) << entry.text;
        EXPECT_TRUE(modelTextureBytes.empty());
    }
    FindInText("*BITMAP \"C:\\maps\\wood.png\"", "C:\\models\\box.ase"); // the viewer's paths
    EXPECT_EQ(modelTextureFile, "C:\\models\\wood.png");
    FindInText("*BITMAP \"wood.png\"", "box.ase"); // a model without a folder: the current directory
    EXPECT_EQ(modelTextureFile, "./wood.png");
}

// A file read in parts: whatever part ends where, a part's scan and then the rest's find the
// name the whole text gives, and a part is held back only for a key cut in its first letters.
TEST_F(ModelTextureTest, BitmapNameScannedInPartsIsTheWholeTextsName)
{
    const struct {
        std::string text;
        std::string name;
    } cases[] = {
        {"*BITMAP_FILTER Pyramidal\n*BITMAP \"\"\n*BITMAP \"unclosed\n*BITMAP\t \"C:\\x\\wood.png\"\n*BITMAP \"b\"", "C:\\x\\wood.png"},
        {"*MESH_FACE 0: A: 1 B: 2\n*BITMAP  ", ""},
        {"**BITMAP*BITMAP \"P\"", "P"},
        {"P*BITMAPP *BITMAP \"x\"", "x"},
        {"*BITMAP \"a *BITMAP \"b\"\r*BITMAP \"c\"", "a *BITMAP "},
        {"*BITMAP \"\" *BITMAP \"d\"", "d"},
        {"*BITMAP \"unclosed *BITMAP x\n*BITMAP\t\"e\"", "e"},
        {"*BITMAP", ""},
    };
    for (const auto& c : cases) {
        const std::string& text = c.text;
        AseBitmapScan whole{};
        ScanAseBitmapName(whole, text.data(), text.size(), true);
        EXPECT_EQ(whole.found ? whole.name : "", c.name) << text;
        for (size_t cut = 0; cut <= text.size(); ++cut) {
            AseBitmapScan scan{};
            const size_t settled = ScanAseBitmapName(scan, text.data(), cut, false);
            ASSERT_LE(settled, cut);
            EXPECT_GE(settled + BITMAP_HELD_AT_MOST, cut) << text << " cut at " << cut;
            ScanAseBitmapName(scan, text.data() + settled, text.size() - settled, true);
            EXPECT_EQ(scan.found, whole.found) << text << " cut at " << cut;
            EXPECT_EQ(scan.found ? scan.name : "", c.name) << text << " cut at " << cut;
        }
        FindInText(text, folder + "box.ase");
        EXPECT_EQ(modelTextureFile, c.name.empty() ? "" : folder + LastComponent(c.name)) << text;
    }
}

TEST_F(ModelTextureTest, BitmapNameOfAnAseFile)
{
    WriteBytes(folder + "korvex_quadrants.png", ReadBytes(QUADRANTS_PNG));
    WriteBytes(folder + "textured_quad.ase", ReadBytes(FIXTURES + "textured_quad.ase"));
    FindAseBitmapFile((folder + "textured_quad.ase").c_str());
    EXPECT_EQ(modelTextureFile, folder + "korvex_quadrants.png");
    modelTextureFile = "stale";
    FindAseBitmapFile((folder + "no_such_model.ase").c_str());
    EXPECT_EQ(modelTextureFile, "");
}

// Bytes held in the model come before a file; every failure says what and why in one line.
TEST_F(ModelTextureTest, ReadsTheModelsTextureOrSaysWhyNot)
{
    BitmapImage image{};
    std::string problem;
    EXPECT_FALSE(ReadModelTexture(BITMAP_FORM_RGB565, &image, &problem));
    EXPECT_EQ(problem, "The model names no texture.");

    modelTextureFile = folder + "missing.png";
    EXPECT_FALSE(ReadModelTexture(BITMAP_FORM_RGB565, &image, &problem));
    EXPECT_EQ(problem, "The model's texture \"" + folder + "missing.png\" cannot be opened.");

    modelTextureFile = FIXTURES + "textured_quad.ase";
    EXPECT_FALSE(ReadModelTexture(BITMAP_FORM_RGB565, &image, &problem));
    EXPECT_EQ(problem, "The model's texture \"" + modelTextureFile + "\" is not a PNG, JPEG, BMP or TGA picture.");

    modelTextureBytes = ReadBytes(QUADRANTS_PNG);
    modelTextureFile = folder + "missing.png";
    ASSERT_TRUE(ReadModelTexture(BITMAP_FORM_RGB565, &image, &problem));
    EXPECT_EQ(image.fileWidth, 64);

    modelTextureBytes = {'G', 'I', 'F', '8'};
    EXPECT_FALSE(ReadModelTexture(BITMAP_FORM_RGB565, &image, &problem));
    EXPECT_EQ(problem, "The texture held in the model is not a PNG, JPEG, BMP or TGA picture.");
}

// Off: check.bmp, silently. On with a model that names no texture: check.bmp stays and one
// notice says so; the next change (off) is silent again. On with a readable texture: the
// model's, in the form asked for. Without a kept fallback the scene's texture is left alone.
TEST_F(ModelTextureTest, SwitchChoosesTheTextureAndReportsAFallback)
{
    BitmapImage check16{};
    BitmapImage check24{};
    ASSERT_TRUE(ReadBitmapFile(CHECK_BMP.c_str(), BITMAP_FORM_RGB565, &check16));
    ASSERT_TRUE(ReadBitmapFile(CHECK_BMP.c_str(), BITMAP_FORM_BGR24, &check24));
    BitmapImage model16{};
    modelTextureFile = QUADRANTS_PNG;
    ASSERT_TRUE(ReadModelTexture(BITMAP_FORM_RGB565, &model16, nullptr));
    modelTextureFile.clear();

    std::string notice = "stale";
    textureTexels = {7};
    EXPECT_EQ(ApplySceneTexture(BITMAP_FORM_RGB565, &notice), SCENE_TEXTURE_NONE);
    EXPECT_EQ(textureTexels, std::vector<uint16_t>{7});
    EXPECT_EQ(notice, "");
    ASSERT_EQ(KeepFallbackTexture((folder + "no_check.bmp").c_str()), 0);
    ASSERT_EQ(KeepFallbackTexture(CHECK_BMP.c_str()), 1);

    EXPECT_EQ(ApplySceneTexture(BITMAP_FORM_RGB565, &notice), SCENE_TEXTURE_FALLBACK);
    EXPECT_EQ(textureTexels, check16.texels);
    EXPECT_EQ(notice, "");

    modelTextureEnabled = 1;
    textureTexels.clear();
    EXPECT_EQ(ApplySceneTexture(BITMAP_FORM_RGB565, &notice), SCENE_TEXTURE_FALLBACK);
    EXPECT_EQ(textureTexels, check16.texels);
    EXPECT_EQ(notice, "The model names no texture. The texture stays check.bmp.");

    modelTextureEnabled = 0;
    EXPECT_EQ(ApplySceneTexture(BITMAP_FORM_RGB565, &notice), SCENE_TEXTURE_FALLBACK);
    EXPECT_EQ(notice, "");

    modelTextureEnabled = 1;
    modelTextureFile = QUADRANTS_PNG;
    EXPECT_EQ(ApplySceneTexture(BITMAP_FORM_RGB565, &notice), SCENE_TEXTURE_MODEL);
    EXPECT_EQ(textureTexels, model16.texels);
    EXPECT_EQ(notice, "");
    EXPECT_EQ(ApplySceneTexture(BITMAP_FORM_BGR24, &notice), SCENE_TEXTURE_MODEL);
    EXPECT_EQ(textureRows24.size(), static_cast<size_t>(TEXTURE_SIZE) * TEXTURE_SIZE * 3);
    EXPECT_NE(textureRows24, check24.rows24);

    modelTextureFile = folder + "gone.png";
    EXPECT_EQ(ApplySceneTexture(BITMAP_FORM_BGR24, &notice), SCENE_TEXTURE_FALLBACK);
    EXPECT_EQ(textureRows24, check24.rows24);
    EXPECT_EQ(notice, "The model's texture \"" + folder + "gone.png\" cannot be opened. The texture stays check.bmp.");
}

// The fixture square, its *BITMAP resolved beside it, drawn by method 6 (texels written as they
// are): each quarter of the square shows its quarter of the picture, the picture's top at the
// top of the screen; with the switch off the same square shows check.bmp.
TEST_F(ModelTextureTest, FrameShowsTheModelsTextureTheRightWayUp)
{
    WriteBytes(folder + "korvex_quadrants.png", ReadBytes(QUADRANTS_PNG));
    WriteBytes(folder + "textured_quad.ase", ReadBytes(FIXTURES + "textured_quad.ase"));
    const std::string model = folder + "textured_quad.ase";
    ASSERT_EQ(ReadFileIntoScene(MODEL_FORMAT_ASE, model.c_str()), 1);
    FindAseBitmapFile(model.c_str());
    InitScene();
    fogEnabled = 0;
    renderMethod = RENDER_SUBDIVIDED;
    ASSERT_EQ(KeepFallbackTexture(CHECK_BMP.c_str()), 1);
    std::vector<uint8_t> pixels(static_cast<size_t>(FrameBufferPitch(VIEW_WIDTH)) * VIEW_HEIGHT);
    AttachFrameBuffer(pixels.data(), VIEW_WIDTH, VIEW_HEIGHT);

    // The square spans about 200 pixels around the centre (320, 240); sample 50 pixels in.
    const struct {
        int x, y;
        uint16_t expected;
    } samples[] = {
        {270, 190, 0xF800}, // top left: red
        {370, 190, 0x07E0}, // top right: green
        {270, 290, 0x001F}, // bottom left: blue
        {370, 290, 0xFFE0}, // bottom right: yellow
    };
    std::string notice;
    modelTextureEnabled = 1;
    ASSERT_EQ(ApplySceneTexture(BITMAP_FORM_RGB565, &notice), SCENE_TEXTURE_MODEL) << notice;
    RenderSceneSoftware();
    const std::vector<uint8_t> fromFile = pixels;
    for (const auto& sample : samples) {
        EXPECT_EQ(FrameRow(sample.y)[sample.x], sample.expected) << sample.x << ", " << sample.y;
    }
    // The same picture held in the model (as a glTF file holds it) draws the same frame.
    modelTextureFile.clear();
    modelTextureBytes = ReadBytes(QUADRANTS_PNG);
    ASSERT_EQ(ApplySceneTexture(BITMAP_FORM_RGB565, &notice), SCENE_TEXTURE_MODEL) << notice;
    RenderSceneSoftware();
    EXPECT_TRUE(pixels == fromFile);

    modelTextureEnabled = 0;
    ASSERT_EQ(ApplySceneTexture(BITMAP_FORM_RGB565, &notice), SCENE_TEXTURE_FALLBACK);
    RenderSceneSoftware();
    for (const auto& sample : samples) {
        const uint16_t shown = FrameRow(sample.y)[sample.x];
        EXPECT_NE(shown, sample.expected) << sample.x << ", " << sample.y;
    }
    AttachFrameBuffer(nullptr, 0, 0);
}

// The texture each model format names reaches the scene under Render > Model Texture: an OBJ
// material's map_Kd and a glTF base-colour texture as a file beside the model, as a data URI and
// inside a GLB, and an ASE *BITMAP through the loader.
#include "scene/model_texture.h"

#include "formats/model_loader.h"
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string FORMATS = std::string(KORVEX_SOURCE_DIR) + "/tests/models/formats/";

// Loads path and applies the switch; returns the scene's RGB565 texture, empty on a fallback.
std::vector<uint16_t> ModelTexels(const std::string& path, std::string* notice)
{
    FreeScene();
    InitScene();
    if (LoadModelFile(path.c_str()) == 0) {
        *notice = "cannot load " + path;
        return {};
    }
    modelTextureEnabled = 1;
    const SceneTextureSource source = ApplySceneTexture(BITMAP_FORM_RGB565, notice);
    modelTextureEnabled = 0;
    return source == SCENE_TEXTURE_MODEL ? textureTexels : std::vector<uint16_t>();
}

} // namespace

// The three glTF boxes hold one picture (CesiumLogoFlat.png) three ways and give the same texels;
// the OBJ box names another (cesium.png).
TEST(ModelTextureFormats, EachFormatsTextureReachesTheScene)
{
    std::string notice;
    const std::vector<uint16_t> gltfFile = ModelTexels(FORMATS + "assimp_BoxTextured/BoxTextured.gltf", &notice);
    ASSERT_EQ(gltfFile.size(), static_cast<size_t>(TEXTURE_SIZE) * TEXTURE_SIZE) << notice;
    const std::vector<uint16_t> dataUri = ModelTexels(FORMATS + "assimp_BoxTextured-Embedded/BoxTextured.gltf", &notice);
    EXPECT_TRUE(dataUri == gltfFile) << notice;
    const std::vector<uint16_t> glb = ModelTexels(FORMATS + "assimp_BoxTextured.glb", &notice);
    EXPECT_TRUE(glb == gltfFile) << notice;
    const std::vector<uint16_t> obj = ModelTexels(FORMATS + "obj2gltf_box-textured/box-textured.obj", &notice);
    ASSERT_EQ(obj.size(), static_cast<size_t>(TEXTURE_SIZE) * TEXTURE_SIZE) << notice;
    EXPECT_FALSE(obj == gltfFile);
    const std::vector<uint16_t> none = ModelTexels(FORMATS + "assimp_box.obj", &notice);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(notice, "The model names no texture. The texture stays check.bmp.");
    FreeScene();
}

// An ASE model opened through the loader names its *BITMAP, found beside the model.
TEST(ModelTextureFormats, AseBitmapThroughTheLoader)
{
    FreeScene();
    ASSERT_EQ(LoadModelFile((std::string(KORVEX_SOURCE_DIR) + "/tests/fixtures/textured_quad.ase").c_str()), 1);
    EXPECT_EQ(modelTextureFile, std::string(KORVEX_SOURCE_DIR) + "/tests/fixtures/korvex_quadrants.png");
    FreeScene();
}

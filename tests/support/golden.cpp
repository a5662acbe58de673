// Golden frame rendering and comparison. PNGs hold the RGB565 words widened by bit replication,
// a one-to-one mapping, so comparing the widened pixels compares the words exactly.
#include "support/golden.h"

#include "frame/frame_driver.h"
#include "raster/frame_buffer.h"
#include "images/bitmap_reader.h"
#include "formats/model_loader.h"
#include "scene/model_texture.h"
#include "scene/scene.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Golden images live under the source tree, named after the scene.
std::string GoldenPath(const char* name)
{
    return std::string(KORVEX_SOURCE_DIR) + "/tests/golden/" + name + ".png";
}

// A "fixture:" or "formats:" prefix picks a test folder and is dropped from the file name; any
// other name is a file in the models folder.
std::string ModelPath(const char* model)
{
    const char* prefix = "fixture:";
    if (std::strncmp(model, prefix, std::strlen(prefix)) == 0) {
        return std::string(KORVEX_SOURCE_DIR) + "/tests/fixtures/" + (model + std::strlen(prefix));
    }
    const char* formatsPrefix = "formats:";
    if (std::strncmp(model, formatsPrefix, std::strlen(formatsPrefix)) == 0) {
        return std::string(KORVEX_SOURCE_DIR) + "/tests/models/formats/" + (model + std::strlen(formatsPrefix));
    }
    return std::string(KORVEX_MODELS_DIR) + "/" + model;
}

// Bit replication maps 0 to 0 and each field's largest value to 255: red 31 gives 248 | 7 = 255,
// and green 32 gives 128 | 2 = 130.
std::vector<uint8_t> WidenFrame()
{
    std::vector<uint8_t> rgb(static_cast<size_t>(frameBuffer.width) * static_cast<size_t>(frameBuffer.height) * 3);
    size_t i = 0;
    for (int32_t y = 0; y < frameBuffer.height; ++y) {
        for (int32_t x = 0; x < frameBuffer.width; ++x) {
            const unsigned word = FrameRow(y)[x];
            const unsigned r5 = word >> 11, g6 = (word >> 5) & 63u, b5 = word & 31u;
            rgb[i++] = static_cast<uint8_t>(r5 << 3 | r5 >> 2);
            rgb[i++] = static_cast<uint8_t>(g6 << 2 | g6 >> 4);
            rgb[i++] = static_cast<uint8_t>(b5 << 3 | b5 >> 2);
        }
    }
    return rgb;
}

bool ReadPng(const std::string& path, int width, int height, std::vector<uint8_t>* rgb)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return false;
    }
    // Setting the format after the header read asks libpng to convert whatever the file holds to
    // 8-bit RGB.
    image.format = PNG_FORMAT_RGB;
    // A golden image of another size counts as unreadable, which also keeps expected the same
    // length as actual in the comparison.
    if (image.width != static_cast<png_uint_32>(width) || image.height != static_cast<png_uint_32>(height)) {
        png_image_free(&image);
        return false;
    }
    rgb->assign(PNG_IMAGE_SIZE(image), 0);
    return png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr) != 0;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng the rows are packed at width * 3 bytes, as WidenFrame lays
    // them out.
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

} // namespace

std::string CheckGoldenFrame(const GoldenScene& scene, int threads)
{
    // Starts from an emptied scene, so an earlier test's model does not carry over.
    FreeScene();
    InitScene(); // before the load, which frames OBJ, STL, PLY and glTF models as the viewer does
    if (LoadModelFile(ModelPath(scene.model).c_str()) == 0) {
        return "cannot load " + ModelPath(scene.model);
    }
    if (scene.afterLoad != nullptr) {
        scene.afterLoad();
    }
    BitmapImage texture = {};
    // check.bmp is loaded for every scene; the model's own texture replaces it only when
    // modelTexture is set.
    if (!ReadBitmapFile((std::string(KORVEX_MODELS_DIR) + "/check.bmp").c_str(), BITMAP_FORM_RGB565, &texture)) {
        return "cannot read check.bmp";
    }
    textureTexels = texture.texels;
    if (scene.modelTexture) {
        std::string notice;
        // The flag is on only for this call, so it does not stay enabled for later scenes.
        modelTextureEnabled = 1;
        const SceneTextureSource source = ApplySceneTexture(BITMAP_FORM_RGB565, &notice);
        modelTextureEnabled = 0;
        if (source != SCENE_TEXTURE_MODEL) {
            return "the model's texture is not used: " + notice;
        }
    }
    SetView(scene.rotation, scene.eye); // InitScene leaves the camera turn as it was: SetView clears it
    fogEnabled = scene.fog ? 1 : 0;
    renderMethod = static_cast<RenderMethod>(scene.method);

    // The buffer is sized by the pitch rather than the width, since rows are laid out at that
    // pitch.
    std::vector<uint8_t> pixels(static_cast<size_t>(FrameBufferPitch(scene.width)) * static_cast<size_t>(scene.height));
    AttachFrameBuffer(pixels.data(), scene.width, scene.height);
    renderThreads = threads;
    clipNearPlane = scene.clipNear ? 1 : 0;
    RenderSceneSoftware();
    // Near-plane clipping and the thread count go back to 0 after the draw, so each scene sets its
    // own.
    clipNearPlane = 0;
    renderThreads = 0;
    const std::vector<uint8_t> actual = WidenFrame();
    // The buffer is detached before pixels is destroyed, once the frame has been widened.
    AttachFrameBuffer(nullptr, 0, 0);
    FreeScene();

    const std::string golden = GoldenPath(scene.name);
    const char* update = std::getenv("KORVEX_UPDATE_GOLDEN");
    // With KORVEX_UPDATE_GOLDEN set to exactly 1, the frame replaces the golden image and a
    // successful write counts as a pass.
    if (update != nullptr && std::strcmp(update, "1") == 0) {
        return WritePng(golden, scene.width, scene.height, actual) ? std::string() : "cannot write " + golden;
    }
    std::vector<uint8_t> expected;
    if (!ReadPng(golden, scene.width, scene.height, &expected)) {
        return "cannot read golden " + golden + " (tools/update_golden creates it)";
    }
    size_t differing = 0, first = 0;
    // Compares three bytes per pixel; first keeps the index of the earliest pixel that differs.
    for (size_t i = 0; i < actual.size(); i += 3) {
        if (std::memcmp(&actual[i], &expected[i], 3) != 0) {
            if (differing++ == 0) {
                first = i / 3;
            }
        }
    }
    if (differing == 0) {
        return std::string();
    }
    // Under the build folder, never in the source tree, whatever folder the tests run from.
    const std::string actualPath = std::string(KORVEX_FAILURE_DIR) + "/" + scene.name + ".actual.png";
    WritePng(actualPath, scene.width, scene.height, actual);
    char message[256];
    // The pixel index splits into column and row by the width: with width 640, index 1285 is (5,
    // 2).
    std::snprintf(message, sizeof message, "%zu pixels differ, first at (%zu, %zu); actual frame written to %s",
                  differing, first % static_cast<size_t>(scene.width), first / static_cast<size_t>(scene.width),
                  actualPath.c_str());
    return message;
}

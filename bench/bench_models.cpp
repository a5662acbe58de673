// Loading sample models for the benchmarks, once per model name.
#include "bench_models.h"

#include "formats/model_loader.h"
#include "images/bitmap_reader.h"
#include "scene/scene.h"

#include <cstdlib>
#include <cstring>
#include <string>

bool LoadBenchModel(benchmark::State& state, const char* model)
{
    std::string path;
    if (std::strcmp(model, "dragon") == 0) {
        const char* dragon = std::getenv("KORVEX_DRAGON");
        if (dragon == nullptr) {
            state.SkipWithError("set KORVEX_DRAGON to a decompressed gen_dragon_871k.ase");
            return false;
        }
        path = dragon;
    } else {
        path = std::string(KORVEX_MODELS_DIR) + "/" + model;
    }
    // Loads only when the scene holds another path; FreeScene runs just before a new load, never
    // on reuse.
    if (LoadedBenchModel() != path) {
        FreeScene();
        if (LoadModelFile(path.c_str()) == 0) {
            state.SkipWithError(("cannot load " + path).c_str());
            // Cleared on failure so the next call loads again instead of reusing the freed scene.
            SetLoadedBenchModel("");
            return false;
        }
        SetLoadedBenchModel(path);
    }
    // These run on every call, reused mesh or not.
    InitScene();
    LoadBenchTexture();
    modelLoaded = 1;
    return true;
}

namespace {
// Path of the mesh the shared scene holds; empty when none is known.
std::string loadedModel;
}

const std::string& LoadedBenchModel() { return loadedModel; }

void SetLoadedBenchModel(const std::string& name) { loadedModel = name; }

void LoadBenchTexture()
{
    BitmapImage image = {};
    // On a failed read textureTexels keeps its previous value.
    if (ReadBitmapFile((std::string(KORVEX_MODELS_DIR) + "/check.bmp").c_str(), BITMAP_FORM_RGB565, &image)) {
        textureTexels = image.texels;
    }
}

// Reader speed: ASE parsing in MB/s on the 122 MB dragon (a decompressed copy named by the
// KORVEX_DRAGON environment variable, held in memory so that only the parse is timed), the load
// time of every sample model from its file, and the texture read of check.bmp.
#include "formats/ase_reader.h"
#include "formats/model_loader.h"
#include "images/bitmap_reader.h"
#include "scene/scene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

void BM_ParseDragon(benchmark::State& state)
{
    const char* path = std::getenv("KORVEX_DRAGON");
    if (path == nullptr) {
        state.SkipWithError("set KORVEX_DRAGON to a decompressed gen_dragon_871k.ase (gzip -dk the sample)");
        return;
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    const std::string text = contents.str();
    if (text.empty()) {
        state.SkipWithError("KORVEX_DRAGON names no readable file");
        return;
    }
    InitScene();
    for (auto _ : state) {
        state.PauseTiming();
        ModelInput input;
        input.bytes.assign(text.begin(), text.end());
        ModelRead read;
        state.ResumeTiming();
        benchmark::DoNotOptimize(InstallModelRead(MODEL_FORMAT_ASE, ReadAseModel(input, read), read, input.folder));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["faces"] = static_cast<double>(faceCount);
    FreeScene();
}
BENCHMARK(BM_ParseDragon)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LoadSampleModel(benchmark::State& state, const std::string& path)
{
    InitScene();
    for (auto _ : state) {
        if (LoadModelFile(path.c_str()) == 0) {
            state.SkipWithError(("cannot load " + path).c_str());
            break;
        }
    }
    state.counters["faces"] = static_cast<double>(faceCount);
    FreeScene();
}

void BM_ReadTexture(benchmark::State& state)
{
    const std::string path = std::string(KORVEX_MODELS_DIR) + "/check.bmp";
    BitmapImage image{};
    for (auto _ : state) {
        if (!ReadBitmapFile(path.c_str(), BITMAP_FORM_RGB565, &image)) {
            state.SkipWithError(("cannot read " + path).c_str());
            break;
        }
    }
}
BENCHMARK(BM_ReadTexture)->Unit(benchmark::kMicrosecond);

// One load benchmark per .ase file of the sample folder, in name order.
const bool SAMPLE_MODELS_REGISTERED = [] {
    std::error_code error;
    std::vector<std::filesystem::path> models;
    for (const auto& entry : std::filesystem::directory_iterator(KORVEX_MODELS_DIR, error)) {
        std::string extension = entry.path().extension().string();
        if (extension == ".ase" || extension == ".ASE") {
            models.push_back(entry.path());
        }
    }
    std::sort(models.begin(), models.end());
    for (const auto& model : models) {
        benchmark::RegisterBenchmark(("BM_LoadSampleModel/" + model.filename().string()).c_str(),
                                     BM_LoadSampleModel, model.string())
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

} // namespace

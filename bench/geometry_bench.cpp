// Geometry passes and whole software frames on the sample models: frames per second with the
// triangle count beside it. Models come from the shared sample folder; the dragon is read from
// KORVEX_DRAGON (a decompressed copy) when that variable names one.
#include "bench_models.h"

#include "frame/frame_driver.h"
#include "geometry/lighting.h"
#include "geometry/matrix.h"
#include "geometry/visibility.h"
#include "raster/frame_buffer.h"
#include "scene/scene.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void CountFaces(benchmark::State& state)
{
    state.counters["faces"] = static_cast<double>(faceCount);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CullAndLight(benchmark::State& state, const char* model)
{
    if (!LoadBenchModel(state, model)) {
        return;
    }
    std::vector<int32_t> front;
    std::vector<Color3> colors;
    for (auto _ : state) {
        CullBackFaces(front); // culling and every visible face lit, as the OpenGL and Direct3D modes do
        LightFaces(front, colors);
        rotY += 0.5f;
    }
    CountFaces(state);
}

void BM_GeometryPasses(benchmark::State& state, const char* model)
{
    if (!LoadBenchModel(state, model)) {
        return;
    }
    renderMethod = RENDER_PERSPECTIVE_FOG;
    for (auto _ : state) {
        // Cull, light, eye transform, near rejection, fog, screen transform and sort, as the
        // software frame runs them.
        benchmark::DoNotOptimize(PrepareSoftwareFrame());
        rotY += 0.5f;
    }
    CountFaces(state);
}

void BM_SoftwareFrame(benchmark::State& state, const char* model)
{
    if (!LoadBenchModel(state, model)) {
        return;
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(FrameBufferPitch(VIEW_WIDTH)) * VIEW_HEIGHT);
    AttachFrameBuffer(pixels.data(), VIEW_WIDTH, VIEW_HEIGHT);
    renderMethod = static_cast<RenderMethod>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(RenderSceneSoftware());
        rotY += 0.5f;
    }
    CountFaces(state);
}

} // namespace

#define KORVEX_MODEL_BENCHMARKS(name, file)                                              \
    BENCHMARK_CAPTURE(BM_CullAndLight, name, file)->Unit(benchmark::kMillisecond);      \
    BENCHMARK_CAPTURE(BM_GeometryPasses, name, file)->Unit(benchmark::kMillisecond);    \
    BENCHMARK_CAPTURE(BM_SoftwareFrame, name, file)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond)

KORVEX_MODEL_BENCHMARKS(teapot, "gen_teapot.ase");
KORVEX_MODEL_BENCHMARKS(bunny, "gen_bunny_uv_spherical.ase");
KORVEX_MODEL_BENCHMARKS(sphere, "darkradiant_testsphere.ase");
KORVEX_MODEL_BENCHMARKS(apache, "scorched3d_apache.ase");
KORVEX_MODEL_BENCHMARKS(dragon, "dragon");

// Whole software frames of a textured UV sphere built in memory, at about 1k, 10k, 100k and 1M
// triangles: the sphere sits at the model origin in front of the default eye, turns 0.5 degree
// about Y every frame, fog on, check.bmp as texture. Frames per second beside the face count and
// the pixels the sphere covered in the last frame.
#include "bench_models.h"

#include "formats/mesh_builder.h"
#include "frame/frame_driver.h"
#include "geometry/visibility.h"
#include "raster/frame_buffer.h"
#include "scene/scene.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float EYE_DISTANCE = 320.0f; // the default eye is at z = -320, the sphere at the origin
constexpr float FOCAL_LENGTH = 320.0f; // pixels
constexpr uint16_t BACKGROUND = 0x001F;

// The radius in world units whose silhouette, seen from EYE_DISTANCE, is screenRadius pixels:
// the tangent cone has tan(angle) = R / sqrt(d^2 - R^2) = screenRadius / focal.
float WorldRadius(float screenRadius)
{
    return screenRadius * EYE_DISTANCE / std::sqrt(FOCAL_LENGTH * FOCAL_LENGTH + screenRadius * screenRadius);
}

// stacks rings of latitude and 2 x stacks slices: 4 stacks^2 - 4 stacks triangles (the quads at
// the poles give one each). Each ring repeats its first vertex at the seam for the texture.
void BuildSphere(int32_t stacks, float radius)
{
    const int32_t slices = 2 * stacks;
    const int32_t columns = slices + 1;
    FreeMesh();
    MeshBuild build;
    for (int32_t i = 0; i <= stacks; ++i) {
        const float theta = PI * static_cast<float>(i) / static_cast<float>(stacks);
        for (int32_t j = 0; j < columns; ++j) {
            const float phi = 2.0f * PI * static_cast<float>(j) / static_cast<float>(slices);
            Vertex v{};
            v.x = radius * std::sin(theta) * std::cos(phi);
            v.y = radius * std::cos(theta);
            v.z = radius * std::sin(theta) * std::sin(phi);
            v.w = 1.0f;
            build.vertices.push_back(v);
            build.vertexNormals.push_back({v.x / radius, v.y / radius, v.z / radius}); // smooth shading
            build.vertexTexCoords.push_back(
                {static_cast<float>(j) / static_cast<float>(slices), static_cast<float>(i) / static_cast<float>(stacks)});
        }
    }
    auto index = [columns](int32_t i, int32_t j) { return i * columns + j; };
    for (int32_t i = 0; i < stacks; ++i) {
        for (int32_t j = 0; j < slices; ++j) {
            // Corner order makes the right-hand normal point outwards.
            if (i != 0) {
                build.triangles.push_back({{index(i, j), index(i, j + 1), index(i + 1, j)}});
            }
            if (i != stacks - 1) {
                build.triangles.push_back({{index(i, j + 1), index(i + 1, j + 1), index(i + 1, j)}});
            }
        }
    }
    CommitMesh(build);
}

// The stack count whose sphere has the triangle count nearest to triangles.
int32_t StacksFor(int64_t triangles)
{
    return static_cast<int32_t>(std::lround((1.0 + std::sqrt(1.0 + static_cast<double>(triangles))) / 2.0));
}

// Pixels of the attached frame that are not the background blue.
int64_t CoveredPixels()
{
    int64_t covered = 0;
    for (int32_t y = 0; y < VIEW_HEIGHT; ++y) {
        const uint16_t* row = FrameRow(y);
        for (int32_t x = 0; x < VIEW_WIDTH; ++x) {
            covered += row[x] != BACKGROUND ? 1 : 0;
        }
    }
    return covered;
}

// Arguments: triangles (about), render method, silhouette radius in pixels.
void BM_SphereFrame(benchmark::State& state)
{
    const int32_t stacks = StacksFor(state.range(0));
    const float screenRadius = static_cast<float>(state.range(2));
    const std::string name = "sphere " + std::to_string(stacks) + " " + std::to_string(state.range(2));
    if (LoadedBenchModel() != name) {
        FreeScene();
        BuildSphere(stacks, WorldRadius(screenRadius));
        SetLoadedBenchModel(name);
    }
    InitScene();
    LoadBenchTexture();
    if (textureTexels.empty()) {
        state.SkipWithError("cannot read check.bmp from the sample folder");
        return;
    }
    modelLoaded = 1;
    fogEnabled = 1;
    std::vector<uint8_t> pixels(static_cast<size_t>(FrameBufferPitch(VIEW_WIDTH)) * VIEW_HEIGHT);
    AttachFrameBuffer(pixels.data(), VIEW_WIDTH, VIEW_HEIGHT);
    renderMethod = static_cast<RenderMethod>(state.range(1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(RenderSceneSoftware());
        rotY += 0.5f;
    }
    state.counters["faces"] = static_cast<double>(faceCount);
    state.counters["pixels"] = static_cast<double>(CoveredPixels());
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void SphereSizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"triangles", "method", "radius"});
    for (int64_t triangles : {1000, 10000, 100000, 1000000}) {
        for (int64_t method = 0; method < RENDER_METHOD_COUNT; ++method) {
            b->Args({triangles, method, 130});
        }
        // About 126,000 pixels covered: the heavier fill of the same sphere.
        b->Args({triangles, RENDER_PERSPECTIVE_FOG, 200});
    }
}

} // namespace

BENCHMARK(BM_SphereFrame)->Apply(SphereSizes)->Unit(benchmark::kMicrosecond);

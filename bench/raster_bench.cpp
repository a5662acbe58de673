// Span routines and small-triangle set-up of the six filled methods, on a 640 x 480 frame of
// our own: pixels per second for long spans (a receding textured row), triangles per second for
// small triangles where the set-up and the walk dominate.
#include "raster/spans.h"

#include "geometry/lighting.h"
#include "raster/frame_buffer.h"
#include "raster/span_perspective_fog.h"
#include "raster/texel.h"
#include "raster/triangle_methods.h"
#include "scene/scene.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

namespace {

constexpr int32_t SPAN_START = 20;
constexpr int32_t SPAN_END = 620; // 601 columns per span

std::vector<uint8_t> benchFrame;

void PrepareFrame()
{
    benchFrame.assign(static_cast<size_t>(FrameBufferPitch(VIEW_WIDTH)) * VIEW_HEIGHT, 0);
    AttachFrameBuffer(benchFrame.data(), VIEW_WIDTH, VIEW_HEIGHT);
    textureTexels.resize(static_cast<size_t>(TEXTURE_SIZE) * TEXTURE_SIZE);
    for (size_t i = 0; i < textureTexels.size(); ++i) {
        textureTexels[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
    }
    SetFogColor(0, 0, 255);
}

RasterTarget Target()
{
    return BandTarget(frameBuffer, 0, VIEW_HEIGHT, ActiveTexels(), fogColorR, fogColorG, fogColorB);
}

constexpr float NO_FOG[3] = {0.0f, 0.0f, 0.0f};

// A row of a plane receding from depth 100 to 700 with the texture repeated four times.
constexpr float NEAR_W = 100.0f;
constexpr float FAR_W = 700.0f;
constexpr SpanStq NEAR_STQ = {0.0f, 40.0f / NEAR_W, 1.0f / NEAR_W};
constexpr SpanStq FAR_STQ = {1020.0f / FAR_W, 40.0f / FAR_W, 1.0f / FAR_W};
constexpr SpanColor BRIGHT = {240 << 16, 200 << 16, 160 << 16};
constexpr SpanColor DIM = {20 << 16, 60 << 16, 90 << 16};

void CountPixels(benchmark::State& state)
{
    const int64_t pixelsPerSpan = SPAN_END - SPAN_START + 1;
    state.SetItemsProcessed(state.iterations() * pixelsPerSpan);
    state.counters["Mpixels/s"] = benchmark::Counter(static_cast<double>(state.iterations() * pixelsPerSpan) / 1e6,
                                                     benchmark::Counter::kIsRate);
}

void BM_SpanFlat(benchmark::State& state)
{
    PrepareFrame();
    int32_t y = 0;
    for (auto _ : state) {
        FillSpanFlat(Target(), SPAN_START, SPAN_END, y, 200.0f, 100.0f, 50.0f);
        y = (y + 1) % 479;
    }
    CountPixels(state);
}
BENCHMARK(BM_SpanFlat);

void BM_SpanGouraud(benchmark::State& state)
{
    PrepareFrame();
    int32_t y = 0;
    for (auto _ : state) {
        FillSpanGouraud(Target(), SPAN_START, SPAN_END, y, BRIGHT, DIM);
        y = (y + 1) % 479;
    }
    CountPixels(state);
}
BENCHMARK(BM_SpanGouraud);

void BM_SpanAffineBlend(benchmark::State& state)
{
    PrepareFrame();
    int32_t y = 0;
    for (auto _ : state) {
        FillSpanAffineBlend(Target(), SPAN_START, SPAN_END, y, BRIGHT, DIM, {0, 40 << 16}, {1020 << 16, 40 << 16});
        y = (y + 1) % 479;
    }
    CountPixels(state);
}
BENCHMARK(BM_SpanAffineBlend);

void BM_SpanPerspectiveFog(benchmark::State& state)
{
    PrepareFrame();
    int32_t y = 0;
    for (auto _ : state) {
        FillSpanPerspectiveFog(Target(), SPAN_START << 16, SPAN_END << 16, y, BRIGHT, DIM, NEAR_STQ, FAR_STQ, 0, 200 << 16);
        y = (y + 1) % 479;
    }
    CountPixels(state);
}
BENCHMARK(BM_SpanPerspectiveFog);

// Method 4 on short rows as small models give them: rows of 2 to range(0) + 1 columns, starting
// on every column of a group of eight, so that the per-row set-up and the leftover columns count.
// range(1) names the path (PerspectiveFogPath; -1 for the shipping entry point).
void BM_SpanPerspectiveFogShort(benchmark::State& state)
{
    PrepareFrame();
    const int32_t widest = static_cast<int32_t>(state.range(0));
    const bool shipping = state.range(1) < 0;
    const auto path = static_cast<PerspectiveFogPath>(state.range(1));
    if (!shipping && !PerspectiveFogPathAvailable(path)) {
        state.SkipWithError("path not available here");
        return;
    }
    int32_t y = 0;
    for (auto _ : state) {
        for (int32_t width = 1; width <= widest; ++width) {
            const Fixed16 left = (100 + width % 8) << 16, right = left + (width << 16);
            if (shipping) {
                FillSpanPerspectiveFog(Target(), left, right, y, BRIGHT, DIM, NEAR_STQ, FAR_STQ, 0, 200 << 16);
            } else {
                FillSpanPerspectiveFogOn(path, Target(), left, right, y, BRIGHT, DIM, NEAR_STQ, FAR_STQ, 0, 200 << 16);
            }
        }
        y = (y + 1) % 479;
    }
    const int64_t pixelsPerIteration = widest * (widest + 1) / 2 + widest;
    state.SetItemsProcessed(state.iterations() * pixelsPerIteration);
    state.counters["Mpixels/s"] = benchmark::Counter(static_cast<double>(state.iterations() * pixelsPerIteration) / 1e6,
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpanPerspectiveFogShort)->ArgsProduct({{4, 12, 40}, {-1, 0, 1, 2}});

void BM_SpanSubdividedBlend(benchmark::State& state)
{
    PrepareFrame();
    int32_t y = 0;
    for (auto _ : state) {
        FillSpanSubdividedBlend(Target(), SPAN_START, SPAN_END, y, BRIGHT, DIM, NEAR_STQ, FAR_STQ);
        y = (y + 1) % 479;
    }
    CountPixels(state);
}
BENCHMARK(BM_SpanSubdividedBlend);

void BM_SpanSubdivided(benchmark::State& state)
{
    PrepareFrame();
    int32_t y = 0;
    for (auto _ : state) {
        FillSpanSubdivided(Target(), SPAN_START, SPAN_END, y, NEAR_STQ, FAR_STQ);
        y = (y + 1) % 479;
    }
    CountPixels(state);
}
BENCHMARK(BM_SpanSubdivided);

// Small triangles (about 12 pixels each) spread over the frame: the cost of corner set-up, edge
// steps and short spans, per method.
void BM_SmallTriangles(benchmark::State& state)
{
    PrepareFrame();
    const int method = static_cast<int>(state.range(0));
    Face face{};
    for (int i = 0; i < 3; ++i) {
        face.vertex[i] = i;
        face.color[i] = {200.0f - 50.0f * i, 100.0f + 40.0f * i, 60.0f};
    }
    face.texCoord[1] = {0.1f, 0.0f};
    face.texCoord[2] = {0.0f, 0.1f};
    int32_t k = 0;
    for (auto _ : state) {
        const float x = static_cast<float>(k % 600) + 0.3f, y = static_cast<float>((k * 7) % 460) + 0.6f;
        const ScreenTriangle t = {{{x, y, 120.0f}, {x + 6.4f, y + 1.2f, 130.0f}, {x + 2.1f, y + 5.7f, 125.0f}}};
        switch (method) {
        case 1: DrawTriangleFlat(Target(), t, 200.0f, 100.0f, 50.0f); break;
        case 2: DrawTriangleGouraud(Target(), t, face); break;
        case 3: DrawTriangleAffineBlend(Target(), t, face); break;
        case 4: DrawTrianglePerspectiveFog(Target(), t, face, NO_FOG); break;
        case 5: DrawTriangleSubdividedBlend(Target(), t, face); break;
        default: DrawTriangleSubdivided(Target(), t, face); break;
        }
        ++k;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SmallTriangles)->DenseRange(1, 6)->ArgName("method");

} // namespace

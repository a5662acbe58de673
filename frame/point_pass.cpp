#include "frame/point_pass.h"

#include "geometry/lighting.h"
#include "geometry/matrix.h"
#include "geometry/visibility.h"
#include "raster/frame_buffer.h"
#include "scene/scene.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// One point on screen: its square's top-left pixel, eye depth and RGB565 colour; x is
// DROPPED_POINT for a point that draws nothing.
struct ScreenPoint {
    int16_t x, y;
    uint16_t color;
    float depth;
};

constexpr int16_t DROPPED_POINT = INT16_MIN;

// Kept from frame to frame: the points on screen and a depth per pixel.
struct PointFrame {
    std::vector<ScreenPoint> points;
    std::vector<float> depths;
    int32_t side;
    int32_t bands; // one per thread: every band reads every point
    int32_t drawn[MAX_CHUNKS];
    FrameWork* work;
};

PointFrame pointFrame;

// 0..255 channels lit by diffuse term d from light 0, as a face corner is (ambient added, clamped).
uint16_t LitColor(float d)
{
    const Color3 light = lights.empty() ? Color3{0.0f, 0.0f, 0.0f} : lights[0].color;
    const float r = std::min(255.0f, d * light.r + AMBIENT_LIGHT);
    const float g = std::min(255.0f, d * light.g + AMBIENT_LIGHT);
    const float b = std::min(255.0f, d * light.b + AMBIENT_LIGHT);
    return PackRgb565(static_cast<int32_t>(r), static_cast<int32_t>(g), static_cast<int32_t>(b));
}

uint16_t PointColor(const FrameWork& work, size_t i, const Vertex& model)
{
    if (vertexColorsEnabled != 0 && vertexColors.size() == modelVertices.size()) {
        const VertexColor& c = vertexColors[i];
        return PackRgb565(c.r, c.g, c.b);
    }
    if (!work.lit) {
        return LitColor(0.0f);
    }
    const Vec3 l = LightDirectionAt(model);
    Vec3 n{};
    if (pointNormals.size() == modelVertices.size()) {
        n = pointNormals[i];
    } else {
        n = Vec3{work.eye[0] - model.x, work.eye[1] - model.y, work.eye[2] - model.z};
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        n = length > 0.0f ? Vec3{n.x / length, n.y / length, n.z / length} : Vec3{0.0f, 0.0f, 0.0f};
    }
    const float d = l.x * n.x + l.y * n.y + l.z * n.z;
    return LitColor(d > 0.0f ? d : 0.0f);
}

// The fog method's fog: each 5-6-5 component moved towards the fog colour by factor f.
uint16_t Fogged(uint16_t color, float f)
{
    const int32_t r = color >> 11, g = color >> 5 & 63, b = color & 31;
    const int32_t fr = r + static_cast<int32_t>(static_cast<float>(fogColorR - r) * f);
    const int32_t fg = g + static_cast<int32_t>(static_cast<float>(fogColorG - g) * f);
    const int32_t fb = b + static_cast<int32_t>(static_cast<float>(fogColorB - b) * f);
    return static_cast<uint16_t>(fr << 11 | fg << 5 | fb);
}

// By vertex range: each point transformed, dropped or placed, and coloured.
void PlacePointChunk(void* context, int32_t chunk)
{
    PointFrame& frame = *static_cast<PointFrame*>(context);
    FrameWork& work = *frame.work;
    frame.drawn[chunk] = 0;
    if (FrameStopped(work)) {
        return;
    }
    const int32_t begin = RangeStart(vertexCount, chunk, work.vertexChunks);
    const int32_t end = RangeStart(vertexCount, chunk + 1, work.vertexChunks);
    const Matrix4 eyeMatrix = work.eyeMatrix;
    const Matrix4 screenMatrix = work.screenMatrix;
    const int32_t half = (frame.side - 1) / 2; // a square of side s starts s / 2 rounded down left of its point
    const float width = static_cast<float>(work.frame.width);
    const float height = static_cast<float>(work.frame.height);
    const bool fog = work.method == RENDER_PERSPECTIVE_FOG;
    int32_t drawn = 0;
    for (int32_t i = begin; i < end; ++i) {
        ScreenPoint& point = frame.points[static_cast<size_t>(i)];
        point.x = DROPPED_POINT;
        const Vertex& model = modelVertices[static_cast<size_t>(i)];
        Vertex eye, screen;
        TransformPointBy(eyeMatrix, eye, model);
        TransformPointBy(screenMatrix, screen, model);
        const ProjectedVertex projected = ProjectVertex(eye, screen, NEAR_PLANE_Z);
        const float x = std::floor(projected.corner.x) - static_cast<float>(half);
        const float y = std::floor(projected.corner.y) - static_cast<float>(half);
        // The comparisons also drop a position that is not a number.
        if (projected.nearerThanNear != 0 || !(x > -static_cast<float>(frame.side)) || !(x < width) ||
            !(y > -static_cast<float>(frame.side)) || !(y < height)) {
            continue;
        }
        point.x = static_cast<int16_t>(x);
        point.y = static_cast<int16_t>(y);
        point.depth = eye.z;
        const uint16_t color = PointColor(work, static_cast<size_t>(i), model);
        point.color = fog ? Fogged(color, FogFactor(eye.z, FOG_START_Z, FOG_END_Z)) : color;
        ++drawn;
    }
    frame.drawn[chunk] = drawn;
}

// By band of rows: the band cleared, then every point's square clipped to it, nearest first.
void DrawPointBand(void* context, int32_t band)
{
    PointFrame& frame = *static_cast<PointFrame*>(context);
    FrameWork& work = *frame.work;
    if (FrameStopped(work)) {
        return;
    }
    const int32_t width = work.frame.width;
    const int32_t rowBegin = RangeStart(work.frame.height, band, frame.bands);
    const int32_t rowEnd = RangeStart(work.frame.height, band + 1, frame.bands);
    ClearFrameRows(work.frame, rowBegin, rowEnd, 0, 0, 255);
    float* depths = frame.depths.data();
    std::fill(depths + static_cast<size_t>(rowBegin) * static_cast<size_t>(width),
              depths + static_cast<size_t>(rowEnd) * static_cast<size_t>(width), std::numeric_limits<float>::infinity());
    const int32_t side = frame.side;
    for (const ScreenPoint& point : frame.points) {
        if (point.x == DROPPED_POINT || point.y + side <= rowBegin || point.y >= rowEnd) {
            continue;
        }
        const int32_t top = std::max<int32_t>(point.y, rowBegin);
        const int32_t bottom = std::min<int32_t>(point.y + side, rowEnd);
        const int32_t left = std::max<int32_t>(point.x, 0);
        const int32_t right = std::min<int32_t>(point.x + side, width);
        for (int32_t y = top; y < bottom; ++y) {
            uint16_t* row = reinterpret_cast<uint16_t*>(work.frame.pixels + static_cast<intptr_t>(y) * work.frame.pitch);
            float* depthRow = depths + static_cast<size_t>(y) * static_cast<size_t>(width);
            for (int32_t x = left; x < right; ++x) {
                if (point.depth < depthRow[x]) {
                    depthRow[x] = point.depth;
                    row[x] = point.color;
                }
            }
        }
    }
}

} // namespace

bool SceneIsPointCloud()
{
    return faceCount == 0 && vertexCount > 0;
}

int32_t DrawPointCloud(FrameWork& work)
{
    PointFrame& frame = pointFrame;
    frame.work = &work;
    frame.side = std::max(1, std::min(pointSize, 5));
    frame.points.resize(static_cast<size_t>(vertexCount));
    frame.depths.resize(static_cast<size_t>(work.frame.width) * static_cast<size_t>(work.frame.height));
    work.pool.Run(PlacePointChunk, &frame, work.vertexChunks);
    frame.bands = std::min(work.pool.Threads(), work.frame.height);
    work.pool.Run(DrawPointBand, &frame, frame.bands);
    if (FrameStopped(work)) {
        return -1;
    }
    int32_t drawn = 0;
    for (int32_t chunk = 0; chunk < work.vertexChunks; ++chunk) {
        drawn += frame.drawn[chunk];
    }
    return drawn;
}

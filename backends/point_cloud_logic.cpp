/*
 * Places a point cloud's points as the software frame does, and builds Direct3D's pre-transformed
 * squares for them. StartPointCloudView runs once per frame and captures the matrices and shading
 * that PlacePoint then reads for each point index. FillPointSquare turns a placed point into four
 * corners, and FillQuadIndices joins each corner set as two triangles.
 */
#include "backends/point_cloud_logic.h"

#include "geometry/visibility.h"

#include <algorithm>
#include <cmath>

int32_t pointCloudDrawn = 0;

PointCloudView StartPointCloudView(int32_t width, int32_t height)
{
    PointCloudView view{};
    float eye[4];
    EyeInModelSpace(eye);
    const bool lit = PrepareLightSource();
    view.shading = PointShadingFor(eye, lit);
    // eyeMatrix is copied before AppendScreenTransform extends transformMatrix, so it holds only
    // the model-to-eye part.
    SetupModelView();
    view.eyeMatrix = transformMatrix;
    AppendScreenTransform(width, height);
    view.screenMatrix = transformMatrix;
    // For example, pointSize 8 gives a side of 5, and 0 gives 1.
    view.side = std::max(1, std::min(pointSize, 5));
    view.width = static_cast<float>(width);
    view.height = static_cast<float>(height);
    return view;
}

bool PlacePoint(const PointCloudView& view, int32_t index, PlacedPoint* out)
{
    const Vertex& model = modelVertices[static_cast<size_t>(index)];
    Vertex eye, screen;
    TransformPointBy(view.eyeMatrix, eye, model);
    TransformPointBy(view.screenMatrix, screen, model);
    // Depth and colour are filled in only when the point is placed.
    if (!PointSquareOnFrame(eye, screen, view.side, view.width, view.height, &out->x, &out->y)) {
        return false;
    }
    out->depth = eye.z;
    out->color = PointColor(view.shading, static_cast<size_t>(index), model);
    return true;
}

void FillPointSquare(const PlacedPoint& point, int32_t side, float nearZ, float farZ, float fogDensity,
                     ScreenVertex out[4])
{
    // Near maps to 0 and far to 1; with near 50, far 1000 and depth 100 this gives 1000 / 950 x
    // 0.5 ≈ 0.526.
    const float z = std::min(1.0f, std::max(0.0f, farZ / (farZ - nearZ) * (1.0f - nearZ / point.depth)));
    const float rhw = 1.0f / point.depth;
    const uint32_t diffuse = 0xFF000000u | static_cast<uint32_t>(point.color.r) << 16 |
                             static_cast<uint32_t>(point.color.g) << 8 | point.color.b;
    const float fog = std::exp(-fogDensity * point.depth);
    // Rounded and held to 0..255, then moved to the top byte.
    const uint32_t specular = static_cast<uint32_t>(std::min(255.0f, std::max(0.0f, fog * 255.0f + 0.5f))) << 24;
    const float s = static_cast<float>(side);
    const float xs[4] = {point.x, point.x + s, point.x, point.x + s};
    const float ys[4] = {point.y, point.y, point.y + s, point.y + s};
    for (int corner = 0; corner < 4; ++corner) {
        out[corner] = ScreenVertex{xs[corner], ys[corner], z, rhw, diffuse, specular};
    }
}

void FillQuadIndices(int32_t quads, uint16_t* out)
{
    for (int32_t q = 0; q < quads; ++q) {
        const uint16_t base = static_cast<uint16_t>(4 * q);
        // Two triangles share the 1-2 diagonal: quad 1 gives 4, 5, 6 and 6, 5, 7.
        const uint16_t corners[6] = {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                                     static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 1),
                                     static_cast<uint16_t>(base + 3)};
        std::copy(corners, corners + 6, out + 6 * q);
    }
}

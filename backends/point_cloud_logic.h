// The OpenGL and Direct3D modes' point clouds, free of any platform header: each frame, every
// point placed and coloured as the software frame of the client area's size places and colours it
// (PointSquareOnFrame, PointColor), which also counts the points drawn for the title; and the
// Direct3D mode's pre-transformed squares.
#pragma once

#include "geometry/lighting.h"
#include "geometry/matrix.h"
#include "scene/scene.h"

#include <cstdint>

// The points of a point cloud the last frame drew, in any mode, for the title.
extern int32_t pointCloudDrawn;

// What places the points of one frame.
struct PointCloudView {
    Matrix4 eyeMatrix;    // model space to the engine's eye space (depth grows into the screen)
    Matrix4 screenMatrix; // model space to the pixels of a width x height software frame
    PointShading shading;
    int32_t side;         // pointSize, held to 1..5
    float width, height;
};

// This frame's view for a client area of width x height pixels: the eye and light in model space,
// the matrices. Leaves transformMatrix holding screenMatrix.
PointCloudView StartPointCloudView(int32_t width, int32_t height);

struct PlacedPoint {
    float x, y;  // the square's top-left pixel, whole numbers
    float depth; // eye depth, at least the near distance
    VertexColor color;
};

// Point index of the model as the software frame draws it; false when it draws nothing there.
bool PlacePoint(const PointCloudView& view, int32_t index, PlacedPoint* out);

// Direct3D's pre-transformed, lit vertex (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR): pixel
// position, depth-buffer value 0..1, 1 / w, diffuse 0xAARRGGBB, and the fog factor in the
// specular colour's alpha (255: no fog).
struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    uint32_t specular;
};
static_assert(sizeof(ScreenVertex) == 24, "ScreenVertex matches its vertex format");
constexpr uint32_t SCREEN_VERTEX_FORMAT = 0x004u | 0x040u | 0x080u;

// The four corners of a point's square of side pixels: top-left, top-right, bottom-left,
// bottom-right, covering exactly the software frame's pixels under Direct3D's integer pixel
// centres. Depth maps near..far to 0..1 as the device's projection does (held to 0..1); fog is
// exp(-fogDensity x depth), Direct3D's exponential fog.
void FillPointSquare(const PlacedPoint& point, int32_t side, float nearZ, float farZ, float fogDensity,
                     ScreenVertex out[4]);

// Triangle-list indices of quads 0 .. quads - 1 of four corners each, as FillPointSquare orders
// them: six per quad.
void FillQuadIndices(int32_t quads, uint16_t* out);

// The portable half of the software frame: cull, light, transform to eye space, reject near
// faces, fog, transform to the screen, sort back to front, clear, and draw every visible face with
// the method of renderMethod. The platform half adds the overlay text and presents the frame.
#include "backends/software/frame_driver.h"

#include "geometry/lighting.h"
#include "geometry/matrix.h"
#include "geometry/visibility.h"
#include "raster/frame_buffer.h"
#include "raster/triangle_methods.h"
#include "scene/scene.h"

#include <cstddef>
#include <vector>

namespace {

constexpr uint8_t WIRE_COLOR_BYTE = 255;

// Reused from frame to frame so the draw order costs no allocation once it has grown.
std::vector<int32_t> drawOrder;

// Depth order scatters the faces through memory, so the draw loop asks for the records of the
// faces a little ahead: a face PREFETCH_FACE_DISTANCE ahead, then the corners of the face
// PREFETCH_CORNER_DISTANCE ahead, whose record has arrived by then.
constexpr size_t PREFETCH_FACE_DISTANCE = 16;
constexpr size_t PREFETCH_CORNER_DISTANCE = 8;

inline void Prefetch(const void* address)
{
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

void PrefetchFace(int32_t f)
{
    const char* record = reinterpret_cast<const char*>(&faces[static_cast<size_t>(f)]);
    Prefetch(record);
    Prefetch(record + sizeof(Face) - 1);
}

void PrefetchCorners(int32_t f, bool withFog)
{
    const Face& face = faces[static_cast<size_t>(f)];
    for (int c = 0; c < 3; ++c) {
        const size_t v = static_cast<size_t>(face.vertex[c]);
        Prefetch(&screenVertices[v]);
        if (withFog) {
            Prefetch(&eyeVertices[v]);
        }
    }
}

void TransformAll(std::vector<Vertex>& destination)
{
    const Vertex* source = modelVertices.data();
    Vertex* target = destination.data();
    for (int32_t i = 0; i < vertexCount; ++i) {
        TransformVertex(target[i], source[i]);
    }
}

// Corner c of the face on screen: the transformed position divided by w, and w itself (the eye
// depth, at least the near distance for every corner of a visible face).
ScreenTriangle ScreenTriangleOf(const Face& face)
{
    ScreenTriangle triangle;
    for (int c = 0; c < 3; ++c) {
        const Vertex& v = screenVertices[static_cast<size_t>(face.vertex[c])];
        const float r = 1.0f / v.w;
        triangle.corner[c] = {v.x * r, v.y * r, v.w};
    }
    return triangle;
}

void DrawFace(const ScreenTriangle& triangle, const Face& face)
{
    switch (renderMethod) {
    case RENDER_WIREFRAME:
        DrawTriangleWire(triangle, WIRE_COLOR_BYTE);
        break;
    case RENDER_FLAT:
        DrawTriangleFlat(triangle, face.color[1].r, face.color[1].g, face.color[1].b);
        break;
    case RENDER_GOURAUD:
        DrawTriangleGouraud(triangle, face);
        break;
    case RENDER_AFFINE_BLEND:
        DrawTriangleAffineBlend(triangle, face);
        break;
    case RENDER_SUBDIVIDED_BLEND:
        DrawTriangleSubdividedBlend(triangle, face);
        break;
    case RENDER_SUBDIVIDED:
        DrawTriangleSubdivided(triangle, face);
        break;
    case RENDER_PERSPECTIVE_FOG:
    default:
        DrawTrianglePerspectiveFog(triangle, face);
        break;
    }
}

} // namespace

int32_t RenderSceneSoftware()
{
    CullBackFaces();
    LightFaces();

    SetupModelView();
    TransformAll(eyeVertices);
    RejectNearFaces(NEAR_PLANE_Z);
    SetFogColor(0, 0, 255);
    ComputeFog(eyeVertices.data(), FOG_START_Z, FOG_END_Z);

    AppendScreenTransform();
    TransformAll(screenVertices);

    SortVisibleFacesByDepth(drawOrder);
    ClearFrameBuffer(0, 0, 255);

    // The screen-space vertices are the full transform of exactly these corners, so each visible
    // face reads them instead of transforming its corners a second time: same floats, less work.
    const bool readsFog = renderMethod == RENDER_PERSPECTIVE_FOG;
    const size_t count = drawOrder.size();
    int32_t drawn = 0;
    for (size_t k = 0; k < count; ++k) {
        if (k + PREFETCH_FACE_DISTANCE < count) {
            PrefetchFace(drawOrder[k + PREFETCH_FACE_DISTANCE]);
        }
        if (k + PREFETCH_CORNER_DISTANCE < count) {
            PrefetchCorners(drawOrder[k + PREFETCH_CORNER_DISTANCE], readsFog);
        }
        const Face& face = faces[static_cast<size_t>(drawOrder[k])];
        ++drawn;
        DrawFace(ScreenTriangleOf(face), face);
    }
    return drawn;
}

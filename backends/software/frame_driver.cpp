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

// Reused from frame to frame so that, once grown, they cost no allocation. All of them are
// rebuilt by every frame before anything reads them.
std::vector<int32_t> visibleFaces; // after culling, in face order
// The faces to draw, each with its corners on screen, in face order; drawOrder lists positions
// in these two arrays farthest first, so the draw loop finds a face's corners without going
// through its vertex indices.
std::vector<int32_t> drawFaces;
std::vector<ScreenTriangle> drawTriangles;
std::vector<uint32_t> depthKeys;
std::vector<int32_t> drawOrder;
// A vertex used this frame, on screen, with its near-plane verdict beside it, so that near
// rejection and the screen triangle of a face read one small record per corner.
struct ProjectedVertex {
    ScreenCorner corner;    // X / W, Y / W, W
    int32_t nearerThanNear; // eye depth below the near distance, or not a number
};
std::vector<ProjectedVertex> projected; // per vertex used this frame

// Depth order scatters the faces through memory, so the draw loop asks for the records it will
// need PREFETCH_DISTANCE faces ahead.
constexpr size_t PREFETCH_DISTANCE = 16;

inline void Prefetch(const void* address)
{
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

void PrefetchDrawRecords(int32_t position, bool withFog)
{
    const size_t p = static_cast<size_t>(position);
    const char* record = reinterpret_cast<const char*>(&faces[static_cast<size_t>(drawFaces[p])]);
    Prefetch(record);
    Prefetch(record + sizeof(Face) - 1);
    Prefetch(&drawTriangles[p]);
    Prefetch(reinterpret_cast<const char*>(&drawTriangles[p]) + sizeof(ScreenTriangle) - 1);
    if (withFog) {
        // The corners' fog factors; the vertex indices are in the record asked for above, which
        // has usually arrived from an earlier request of the same face's neighbours.
        const Face& face = faces[static_cast<size_t>(drawFaces[p])];
        for (int c = 0; c < 3; ++c) {
            Prefetch(&eyeVertices[static_cast<size_t>(face.vertex[c])]);
        }
    }
}

// Every vertex that a front face uses, on screen: the transformed position divided by w, and w
// itself (the eye depth). Each vertex is divided once, however many corners share it, and its
// eye depth is tested against the near distance once, as FaceCrossesNearPlane tests a corner.
void ProjectActiveVertices()
{
    projected.resize(screenVertices.size());
    const Vertex* model = modelVertices.data();
    const Vertex* screen = screenVertices.data();
    const Vertex* eye = eyeVertices.data();
    for (int32_t i = 0; i < vertexCount; ++i) {
        if (model[i].active != 0) {
            const Vertex& v = screen[i];
            const float r = 1.0f / v.w;
            const int32_t nearer = !(eye[i].z >= NEAR_PLANE_Z) ? 1 : 0;
            projected[static_cast<size_t>(i)] = {{v.x * r, v.y * r, v.w}, nearer};
        }
    }
}

// Near rejection of the faces culling left, then the draw order: every remaining face counts as
// drawn, but the faces the method would write no pixel of (TriangleDrawsNothing) take no part in
// the sort. The sort is stable over face order, so the order of the faces drawn is the order a
// sort of every visible face gives. Returns the drawn count.
int32_t RejectAndSortFaces(RenderMethod method)
{
    const ProjectedVertex* corners = projected.data();
    drawFaces.clear();
    drawTriangles.clear();
    depthKeys.clear();
    int32_t drawn = 0;
    const size_t count = visibleFaces.size();
    for (size_t k = 0; k < count; ++k) {
        if (k + PREFETCH_DISTANCE < count) {
            Prefetch(&faces[static_cast<size_t>(visibleFaces[k + PREFETCH_DISTANCE])]);
        }
        if (k + PREFETCH_DISTANCE / 2 < count) {
            // The corners of a face whose record was asked for earlier.
            const Face& ahead = faces[static_cast<size_t>(visibleFaces[k + PREFETCH_DISTANCE / 2])];
            for (int c = 0; c < 3; ++c) {
                Prefetch(&corners[ahead.vertex[c]]);
            }
        }
        const int32_t f = visibleFaces[k];
        Face& face = faces[static_cast<size_t>(f)];
        // Corner c on screen: at least the near distance deep once the face passes, so never a
        // division by zero.
        const ProjectedVertex& c0 = corners[face.vertex[0]];
        const ProjectedVertex& c1 = corners[face.vertex[1]];
        const ProjectedVertex& c2 = corners[face.vertex[2]];
        if ((c0.nearerThanNear | c1.nearerThanNear | c2.nearerThanNear) != 0) {
            face.visible = 0; // as FaceCrossesNearPlane decides
            continue;
        }
        ++drawn;
        const ScreenTriangle triangle = {{c0.corner, c1.corner, c2.corner}};
        if (TriangleDrawsNothing(triangle, method)) {
            continue;
        }
        drawFaces.push_back(f);
        drawTriangles.push_back(triangle);
        if (method != RENDER_WIREFRAME) {
            depthKeys.push_back(FarthestFirstKey((triangle.corner[0].w + triangle.corner[1].w) + triangle.corner[2].w));
        }
    }
    if (method == RENDER_WIREFRAME) {
        drawOrder.clear(); // drawn in face order: see DrawWireframe
        return drawn;
    }
    drawOrder.resize(drawFaces.size());
    for (size_t p = 0; p < drawOrder.size(); ++p) {
        drawOrder[p] = static_cast<int32_t>(p);
    }
    SortByKeys(depthKeys, drawOrder);
    return drawn;
}

// Every wireframe pixel is the same word and a line only writes, so the finished frame does not
// depend on the order of the faces: they are drawn in face order, straight through their screen
// triangles, without a sort.
void DrawWireframe()
{
    for (const ScreenTriangle& triangle : drawTriangles) {
        DrawTriangleWire(triangle, WIRE_COLOR_BYTE);
    }
}

void DrawFace(const ScreenTriangle& triangle, const Face& face)
{
    switch (renderMethod) {
    case RENDER_WIREFRAME:
        DrawTriangleWire(triangle, WIRE_COLOR_BYTE); // the frame draws wireframes with DrawWireframe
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

int32_t PrepareSoftwareFrame()
{
    // Culling and lighting share one pass over the faces, and near rejection (whose results no
    // pass before the sort reads) shares the sort's: the same results as the passes one by one.
    CullAndLightFaces(visibleFaces);

    SetupModelView();
    TransformVertices(eyeVertices.data(), modelVertices.data(), vertexCount);
    SetFogColor(0, 0, 255);
    ComputeFog(eyeVertices.data(), FOG_START_Z, FOG_END_Z);

    AppendScreenTransform();
    TransformVertices(screenVertices.data(), modelVertices.data(), vertexCount);
    ProjectActiveVertices();

    return RejectAndSortFaces(renderMethod);
}

int32_t RenderSceneSoftware()
{
    const int32_t drawn = PrepareSoftwareFrame();
    ClearFrameBuffer(0, 0, 255);
    if (renderMethod == RENDER_WIREFRAME) {
        DrawWireframe();
        return drawn;
    }

    const bool readsFog = renderMethod == RENDER_PERSPECTIVE_FOG;
    const size_t count = drawOrder.size();
    for (size_t k = 0; k < count; ++k) {
        if (k + PREFETCH_DISTANCE < count) {
            PrefetchDrawRecords(drawOrder[k + PREFETCH_DISTANCE], readsFog);
        }
        const size_t p = static_cast<size_t>(drawOrder[k]);
        DrawFace(drawTriangles[p], faces[static_cast<size_t>(drawFaces[p])]);
    }
    return drawn;
}

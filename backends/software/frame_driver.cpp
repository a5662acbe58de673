// The portable half of the software frame: cull, light, transform to eye space, fog, transform to
// the screen, reject near faces, sort back to front, clear, and draw every visible face with the
// method of renderMethod. The platform half adds the overlay text and presents the frame.
//
// The passes are split over the worker pool: the vertex passes by vertex range, the face passes
// by face range, the drawing by horizontal bands of the frame, each band drawing every face in
// the sorted order clipped to its rows. Every value and every pixel is the one a single thread
// computes; only the order in which independent results are written differs.
#include "backends/software/frame_driver.h"

#include "backends/software/worker_pool.h"
#include "geometry/lighting.h"
#include "geometry/matrix.h"
#include "geometry/visibility.h"
#include "raster/frame_buffer.h"
#include "raster/texel.h"
#include "raster/triangle_methods.h"
#include "scene/scene.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <thread>
#include <vector>

int renderThreads = 0;

namespace {

constexpr uint8_t WIRE_COLOR_BYTE = 255;
constexpr int32_t MAX_PARTS = 64;

WorkerPool pool;

// Reused from frame to frame so that, once grown, they cost no allocation. All of them are
// rebuilt by every frame before anything reads them.
std::vector<int32_t> visibleFaces[MAX_PARTS]; // after culling, in face order, per face range
std::vector<ProjectedVertex> projected;       // per vertex used this frame
// The faces to draw, each with its corners on screen and the rows its walk spans, in face order:
// part p writes from drawBase[p]. drawOrder lists positions in these arrays farthest first, so
// the draw loop finds a face's corners without going through its vertex indices.
std::vector<int32_t> drawFaces;
std::vector<ScreenTriangle> drawTriangles;
struct RowSpan {
    int32_t top, bottom; // the corners' truncated rows, least and greatest
};
std::vector<RowSpan> drawRows;
std::vector<uint32_t> drawKeys;
std::vector<uint32_t> depthKeys;
std::vector<int32_t> drawOrder;
size_t drawBase[MAX_PARTS];
int32_t drawnCount[MAX_PARTS]; // faces past near rejection
int32_t keptCount[MAX_PARTS];  // of them, faces that write a pixel

// What every pass of one frame shares.
struct FrameWork {
    int32_t parts;
    float eye[4];
    bool lit;
    Matrix4 eyeMatrix;
    Matrix4 screenMatrix;
    RenderMethod method;
    FrameBuffer frame;
    const uint16_t* texels;
};
FrameWork work;

// The part of count items that part p of parts takes: [begin, end).
inline int32_t RangeStart(int32_t count, int32_t part, int32_t parts)
{
    return static_cast<int32_t>(static_cast<int64_t>(count) * part / parts);
}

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

// Pass 1, by vertex range: the active marks cleared and the directions to the light.
void ClearAndLightVertices(void*, int32_t part)
{
    const int32_t begin = RangeStart(vertexCount, part, work.parts);
    const int32_t end = RangeStart(vertexCount, part + 1, work.parts);
    ClearActiveMarks(begin, end);
    if (work.lit) {
        ComputeLightDirections(begin, end);
    }
}

// Pass 2, by face range: culling and the corners' lighting.
void CullAndLight(void*, int32_t part)
{
    visibleFaces[part].clear();
    CullAndLightFaceRange(RangeStart(faceCount, part, work.parts), RangeStart(faceCount, part + 1, work.parts),
                          work.eye, work.lit, visibleFaces[part]);
}

// Pass 3, by vertex range: eye space, fog, screen space and the projection of every vertex a
// front face uses.
void TransformVertexRange(void*, int32_t part)
{
    const int32_t begin = RangeStart(vertexCount, part, work.parts);
    const int32_t end = RangeStart(vertexCount, part + 1, work.parts);
    const int32_t count = end - begin;
    TransformVerticesBy(work.eyeMatrix, eyeVertices.data() + begin, modelVertices.data() + begin, count);
    ComputeFogRange(eyeVertices.data(), begin, end, FOG_START_Z, FOG_END_Z);
    TransformVerticesBy(work.screenMatrix, screenVertices.data() + begin, modelVertices.data() + begin, count);
    ProjectVertices(modelVertices.data(), eyeVertices.data(), screenVertices.data(), projected.data(), begin, end,
                    NEAR_PLANE_Z);
}

// Pass 4, over the faces part found visible: near rejection, then the faces the method writes a
// pixel of, each with its screen triangle, its rows and its depth key, from drawBase[part] on.
// Every face past near rejection counts as drawn; the faces the method would write no pixel of
// (TriangleDrawsNothing) take no part in the sort.
void SetUpDraws(void*, int32_t part)
{
    const ProjectedVertex* corners = projected.data();
    const std::vector<int32_t>& list = visibleFaces[part];
    const RenderMethod method = work.method;
    const int32_t frameHeight = work.frame.height;
    size_t out = drawBase[part];
    int32_t drawn = 0;
    const size_t count = list.size();
    for (size_t k = 0; k < count; ++k) {
        if (k + PREFETCH_DISTANCE < count) {
            Prefetch(&faces[static_cast<size_t>(list[k + PREFETCH_DISTANCE])]);
        }
        if (k + PREFETCH_DISTANCE / 2 < count) {
            // The corners of a face whose record was asked for earlier.
            const Face& ahead = faces[static_cast<size_t>(list[k + PREFETCH_DISTANCE / 2])];
            for (int c = 0; c < 3; ++c) {
                Prefetch(&corners[ahead.vertex[c]]);
            }
        }
        const int32_t f = list[k];
        Face& face = faces[static_cast<size_t>(f)];
        if (RejectNearFace(face, corners)) {
            continue;
        }
        ++drawn;
        // Corner c on screen: at least the near distance deep once the face passes, so never a
        // division by zero.
        const ScreenTriangle triangle = {
            {corners[face.vertex[0]].corner, corners[face.vertex[1]].corner, corners[face.vertex[2]].corner}};
        if (TriangleDrawsNothing(triangle, method, frameHeight)) {
            continue;
        }
        drawFaces[out] = f;
        drawTriangles[out] = triangle;
        // Rows as the walk truncates them; TriangleDrawsNothing has passed them as finite and
        // well inside int32 (methods 1 to 6).
        int32_t top = 0, bottom = frameHeight;
        if (method != RENDER_WIREFRAME) {
            const int32_t r0 = static_cast<int32_t>(triangle.corner[0].y);
            const int32_t r1 = static_cast<int32_t>(triangle.corner[1].y);
            const int32_t r2 = static_cast<int32_t>(triangle.corner[2].y);
            top = std::min(std::min(r0, r1), r2);
            bottom = std::max(std::max(r0, r1), r2);
        }
        drawRows[out] = {top, bottom};
        drawKeys[out] = FarthestFirstKey(FaceDepth(triangle));
        ++out;
    }
    drawnCount[part] = drawn;
    keptCount[part] = static_cast<int32_t>(out - drawBase[part]);
}

void DrawFace(const RasterTarget& target, const ScreenTriangle& triangle, const Face& face)
{
    switch (work.method) {
    case RENDER_WIREFRAME:
        break; // drawn by DrawWireframe
    case RENDER_FLAT:
        DrawTriangleFlat(target, triangle, face.color[1].r, face.color[1].g, face.color[1].b);
        break;
    case RENDER_GOURAUD:
        DrawTriangleGouraud(target, triangle, face);
        break;
    case RENDER_AFFINE_BLEND:
        DrawTriangleAffineBlend(target, triangle, face);
        break;
    case RENDER_SUBDIVIDED_BLEND:
        DrawTriangleSubdividedBlend(target, triangle, face);
        break;
    case RENDER_SUBDIVIDED:
        DrawTriangleSubdivided(target, triangle, face);
        break;
    case RENDER_PERSPECTIVE_FOG:
    default: {
        const Vertex* eye = eyeVertices.data();
        const float fog[3] = {eye[face.vertex[0]].fog, eye[face.vertex[1]].fog, eye[face.vertex[2]].fog};
        DrawTrianglePerspectiveFog(target, triangle, face, fog);
        break;
    }
    }
}

// Pass 5, by band of rows: the band cleared, then every face in depth order clipped to it.
void DrawBand(void*, int32_t part)
{
    const int32_t height = work.frame.height;
    const int32_t rowBegin = RangeStart(height, part, work.parts);
    const int32_t rowEnd = RangeStart(height, part + 1, work.parts);
    ClearFrameRows(work.frame, rowBegin, rowEnd, 0, 0, 255);
    if (work.method == RENDER_WIREFRAME) {
        return;
    }
    const RasterTarget target = BandTarget(work.frame, rowBegin, rowEnd, work.texels, fogColorR, fogColorG, fogColorB);
    const bool readsFog = work.method == RENDER_PERSPECTIVE_FOG;
    const size_t count = drawOrder.size();
    const int32_t* order = drawOrder.data();
    const RowSpan* rows = drawRows.data();
    for (size_t k = 0; k < count; ++k) {
        const size_t p = static_cast<size_t>(order[k]);
        if (rows[p].bottom <= target.rowBegin || rows[p].top >= target.rowEnd) {
            continue; // no row of the walk in this band
        }
        if (k + PREFETCH_DISTANCE < count) {
            PrefetchDrawRecords(order[k + PREFETCH_DISTANCE], readsFog);
        }
        DrawFace(target, drawTriangles[p], faces[static_cast<size_t>(drawFaces[p])]);
    }
}

// Every wireframe pixel is the same word and a line only writes, so the finished frame does not
// depend on the order of the faces: they are drawn in face order, straight through their screen
// triangles, on one thread.
void DrawWireframe()
{
    for (int32_t part = 0; part < work.parts; ++part) {
        const size_t end = drawBase[part] + static_cast<size_t>(keptCount[part]);
        for (size_t p = drawBase[part]; p < end; ++p) {
            DrawTriangleWire(drawTriangles[p], WIRE_COLOR_BYTE);
        }
    }
}

int32_t PartsForFrame()
{
    int32_t threads = renderThreads;
    if (threads <= 0) {
        threads = static_cast<int32_t>(std::thread::hardware_concurrency());
    }
    return std::max(1, std::min(threads, MAX_PARTS));
}

void RunPass(void (*pass)(void*, int32_t))
{
    pool.Run(pass, nullptr);
}

} // namespace

int32_t PrepareSoftwareFrame()
{
    pool.Resize(PartsForFrame());
    work.parts = pool.Parts();
    work.method = renderMethod;
    work.frame = frameBuffer;
    work.texels = ActiveTexels();

    // The frame's matrices and the light, then the passes over vertices and faces.
    EyeInModelSpace(work.eye);
    work.lit = PrepareLightSource();
    SetupModelView();
    work.eyeMatrix = transformMatrix;
    SetFogColor(0, 0, 255);
    AppendScreenTransform();
    work.screenMatrix = transformMatrix;
    projected.resize(static_cast<size_t>(vertexCount));

    RunPass(ClearAndLightVertices);
    RunPass(CullAndLight);
    RunPass(TransformVertexRange);

    size_t total = 0;
    for (int32_t part = 0; part < work.parts; ++part) {
        drawBase[part] = total;
        total += visibleFaces[part].size();
    }
    if (drawFaces.size() < total) {
        drawFaces.resize(total);
        drawTriangles.resize(total);
        drawRows.resize(total);
        drawKeys.resize(total);
    }
    RunPass(SetUpDraws);

    int32_t drawn = 0;
    drawOrder.clear();
    depthKeys.clear();
    for (int32_t part = 0; part < work.parts; ++part) {
        drawn += drawnCount[part];
        if (work.method == RENDER_WIREFRAME) {
            continue; // drawn in face order: see DrawWireframe
        }
        const size_t begin = drawBase[part], end = begin + static_cast<size_t>(keptCount[part]);
        for (size_t p = begin; p < end; ++p) {
            drawOrder.push_back(static_cast<int32_t>(p));
            depthKeys.push_back(drawKeys[p]);
        }
    }
    SortByKeys(depthKeys, drawOrder);
    return drawn;
}

int32_t RenderSceneSoftware()
{
    const int32_t drawn = PrepareSoftwareFrame();
    RunPass(DrawBand);
    if (work.method == RENDER_WIREFRAME) {
        DrawWireframe();
    }
    return drawn;
}

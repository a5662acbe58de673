// The portable half of the software frame: cull, transform to eye space, fog, transform to the
// screen, reject near faces, light and set up the faces that write a pixel, sort back to front,
// clear, and draw them with the method of renderMethod. The platform half adds the overlay text
// and presents the frame. Culling reads the compact face tables (facePlanes, faceCorners), so a
// face's record is touched only when it is visible.
//
// The passes are split over the worker pool: the vertex passes by vertex range, the face passes
// by face range, the drawing by horizontal bands of the frame, each band drawing the faces with a
// row in it, in the sorted order, clipped to its rows. Every value and every pixel is the one a single thread
// computes; only the order in which independent results are written differs.
//
// A frame given a FrameStop looks at it before every chunk of a pass and every
// FACES_PER_STOP_CHECK faces of a band; once it has come true, every thread leaves what it is
// doing and the frame returns unfinished. A cut frame has written only what a whole frame
// writes (stamps, visible marks, colours, records), each with the value of this view, so the next
// frame rebuilds everything it reads and draws the same pixels as after a finished one.
#include "frame/frame_driver.h"

#include "frame/worker_pool.h"
#include "geometry/lighting.h"
#include "geometry/matrix.h"
#include "geometry/visibility.h"
#include "raster/frame_buffer.h"
#include "raster/texel.h"
#include "raster/triangle_methods.h"
#include "scene/scene.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>
#include <vector>

int renderThreads = 0;
double* framePassSeconds = nullptr;

namespace {

constexpr uint8_t WIRE_COLOR_BYTE = 255;
constexpr int32_t MAX_THREADS = 64;
// Passes are cut into chunks that the threads take one at a time: a few per thread, so that a
// thread the system runs late leaves its share to the others, each of at least a few thousand
// faces or vertices, so that a small model's pass is one chunk run straight through.
constexpr int32_t CHUNKS_PER_THREAD = 4;
constexpr int32_t MIN_CHUNK_ITEMS = 4096;
constexpr int32_t MAX_CHUNKS = MAX_THREADS * CHUNKS_PER_THREAD;

WorkerPool pool;

// Reused from frame to frame so that, once grown, they cost no allocation. All of them are
// rebuilt by every frame before anything reads them.
// A face found visible with its corners, as culling read them: set-up then reads the faces it
// visits in sequence instead of going back to the face tables.
struct VisibleFace {
    int32_t face;
    int32_t vertex[3];
};
std::vector<VisibleFace> visibleFaces[MAX_CHUNKS]; // after culling, in face order, per face chunk
// Everything set-up reads of one corner, in one 32-byte record per vertex: its place on screen
// and near verdict (ProjectVertex), its fog factor and its direction to the light. Written by the
// transform pass for the vertices a front face uses this frame, which are the only ones set-up
// reads.
struct alignas(32) FrameCorner {
    ProjectedVertex projected;
    float fog;  // FogFactor of the eye depth
    Vec3 light; // LightDirectionAt the model position; not written when unlit
};
static_assert(sizeof(FrameCorner) == 32, "one corner record is half a cache line");
std::vector<FrameCorner> frameCorners;
// Per vertex: the stamp of the last frame a front face used it. A vertex is used this frame when
// its stamp is the frame's, so no pass clears marks; the stamps are cleared once every 255 frames,
// when the frame's stamp comes round again.
std::vector<uint8_t> cornerStamps;
uint8_t frameStamp = 0;
// The faces to draw, each with its corners on screen and the rows its walk spans, in face order:
// face chunk c writes from drawBase[c]. drawOrder lists positions in these arrays farthest first, so
// the draw loop finds a face's corners without going through its vertex indices.
std::vector<int32_t> drawFaces;
std::vector<ScreenTriangle> drawTriangles;
// Method 4 draws from one record per face, set up in face order by the threads of pass 4, so
// that the bands read one record in depth order instead of the face, its triangle and its
// corners' fog.
std::vector<PerspectiveFogTriangle> drawPrepared;
struct RowSpan {
    int32_t top, bottom; // the corners' truncated rows, least and greatest
};
std::vector<RowSpan> drawRows;
std::vector<RowSpan> sortedRows; // drawRows in drawOrder, for the bands to pass over in sequence
std::vector<uint32_t> drawKeys;
std::vector<uint32_t> depthKeys;
std::vector<int32_t> drawOrder;
std::vector<int32_t> bandFaces[MAX_CHUNKS]; // per band: the positions it draws, in drawOrder
size_t drawBase[MAX_CHUNKS];
int32_t drawnCount[MAX_CHUNKS]; // faces past near rejection
int32_t keptCount[MAX_CHUNKS];  // of them, faces that write a pixel

// What every pass of one frame shares.
struct FrameWork {
    int32_t faceCount; // faces culled this frame: faceCount, or 0 without the face tables
    int32_t vertexChunks;
    int32_t faceChunks;
    int32_t bands;
    float eye[4];
    bool lit;
    uint8_t stamp; // frameStamp
    Matrix4 eyeMatrix;
    Matrix4 screenMatrix;
    RenderMethod method;
    FrameBuffer frame;
    const uint16_t* texels;
    const FrameStop* stop; // null: the frame runs to its end
    bool deadlineSet;      // stop has a deadline, so looking at it reads the clock
};
FrameWork work;
// Set by the first thread that finds work.stop come true, so the others see one flag; cleared
// by the caller before the frame's first pass.
std::atomic<bool> frameCut{false};

// True once the frame is to end. Both conditions only ever turn true during a frame, so a pass
// whose chunks all ran saw none of them true, and the caller's look after it agrees.
bool FrameStopped()
{
    if (frameCut.load(std::memory_order_relaxed)) {
        return true;
    }
    const FrameStop* stop = work.stop;
    if (stop == nullptr) {
        return false;
    }
    if (stop->requested.load(std::memory_order_relaxed) ||
        (work.deadlineSet && std::chrono::steady_clock::now() >= stop->deadline)) {
        frameCut.store(true, std::memory_order_relaxed);
        return true;
    }
    return false;
}

// Where chunk c of chunks starts among count items; it ends where chunk c + 1 starts.
inline int32_t RangeStart(int32_t count, int32_t chunk, int32_t chunks)
{
    return static_cast<int32_t>(static_cast<int64_t>(count) * chunk / chunks);
}

int32_t ChunksFor(int32_t items, int32_t threads)
{
    return std::max(1, std::min(items / MIN_CHUNK_ITEMS, threads * CHUNKS_PER_THREAD));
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

inline void PrefetchForWrite(const void* address)
{
#if defined(__GNUC__)
    __builtin_prefetch(address, 1);
#else
    (void)address;
#endif
}

void PrefetchDrawRecords(int32_t position, bool prepared)
{
    const size_t p = static_cast<size_t>(position);
    if (prepared) {
        const char* record = reinterpret_cast<const char*>(&drawPrepared[p]);
        Prefetch(record);
        Prefetch(record + sizeof(PerspectiveFogTriangle) - 1);
        return;
    }
    const char* record = reinterpret_cast<const char*>(&faces[static_cast<size_t>(drawFaces[p])]);
    Prefetch(record);
    Prefetch(record + sizeof(Face) - 1);
    Prefetch(&drawTriangles[p]);
    Prefetch(reinterpret_cast<const char*>(&drawTriangles[p]) + sizeof(ScreenTriangle) - 1);
}

// Pass 1, by face range: culling, from the face tables alone; the corners of a face found
// visible take the frame's stamp. Passes over disjoint face ranges may stamp a shared corner at
// the same time, with the same value: a relaxed atomic store (a plain store on every target).
void Cull(void*, int32_t chunk)
{
    std::vector<VisibleFace>& list = visibleFaces[chunk];
    list.clear();
    if (FrameStopped()) {
        return;
    }
    const int32_t begin = RangeStart(work.faceCount, chunk, work.faceChunks);
    const int32_t end = RangeStart(work.faceCount, chunk + 1, work.faceChunks);
    uint8_t* stamps = cornerStamps.data();
    const uint8_t stamp = work.stamp;
    CullFaceRange(begin, end, work.eye, [&list, stamps, stamp](int32_t f, const FaceCorners& corner) {
        for (int c = 0; c < 3; ++c) {
            __atomic_store_n(&stamps[corner.vertex[c]], stamp, __ATOMIC_RELAXED);
        }
        list.push_back({f, {corner.vertex[0], corner.vertex[1], corner.vertex[2]}});
    });
}

// Pass 2, by vertex range: for every vertex a front face uses, eye space, fog, screen space, the
// projection and the direction to the light, into its corner record.
void TransformVertexRange(void*, int32_t chunk)
{
    if (FrameStopped()) {
        return;
    }
    const int32_t begin = RangeStart(vertexCount, chunk, work.vertexChunks);
    const int32_t end = RangeStart(vertexCount, chunk + 1, work.vertexChunks);
    const Vertex* model = modelVertices.data();
    const uint8_t* stamps = cornerStamps.data();
    const uint8_t stamp = work.stamp;
    const bool lit = work.lit;
    FrameCorner* out = frameCorners.data();
    for (int32_t i = begin; i < end; ++i) {
        if (stamps[i] != stamp) {
            continue;
        }
        Vertex eye, screen;
        TransformPointBy(work.eyeMatrix, eye, model[i]);
        TransformPointBy(work.screenMatrix, screen, model[i]);
        FrameCorner& corner = out[i];
        corner.projected = ProjectVertex(eye, screen, NEAR_PLANE_Z);
        corner.fog = FogFactor(eye.z, FOG_START_Z, FOG_END_Z);
        if (lit) {
            corner.light = LightDirectionAt(model[i]);
        }
    }
}

// Pass 3, over the faces chunk found visible: near rejection (which sets each one's visible), then
// the faces the method writes a pixel of, each lit, with its screen triangle, its rows and its
// depth key, from drawBase[chunk] on. Every face past near rejection counts as drawn; the faces
// the method would write no pixel of (TriangleDrawsNothing) take no part in the sort, and only
// the faces that write a pixel are lit: the colours of the others are never read.
void SetUpDraws(void*, int32_t chunk)
{
    if (FrameStopped()) {
        return;
    }
    const FrameCorner* corners = frameCorners.data();
    const VisibleFace* list = visibleFaces[chunk].data();
    const RenderMethod method = work.method;
    const bool lit = work.lit;
    const int32_t frameHeight = work.frame.height;
    size_t out = drawBase[chunk];
    int32_t drawn = 0;
    const size_t count = visibleFaces[chunk].size();
    for (size_t k = 0; k < count; ++k) {
        if (k + PREFETCH_DISTANCE < count) {
            // The corners of a face a few places ahead (set-up waits on them more than on
            // anything else): its indices were read by culling and are still near in memory.
            const VisibleFace& ahead = list[k + PREFETCH_DISTANCE];
            for (int c = 0; c < 3; ++c) {
                Prefetch(&corners[ahead.vertex[c]]); // one record, within one cache line
            }
            // The end of its record, which holds visible: set-up writes it for every face.
            PrefetchForWrite(&faces[static_cast<size_t>(ahead.face)].visible);
        }
        const int32_t f = list[k].face;
        const int32_t (&vertex)[3] = list[k].vertex;
        Face& face = faces[static_cast<size_t>(f)];
        const FrameCorner& c0 = corners[vertex[0]];
        const FrameCorner& c1 = corners[vertex[1]];
        const FrameCorner& c2 = corners[vertex[2]];
        const bool near = AnyCornerNear(c0.projected, c1.projected, c2.projected);
        face.visible = near ? 0 : 1;
        if (near) {
            continue;
        }
        ++drawn;
        // Corner c on screen: at least the near distance deep once the face passes, so never a
        // division by zero.
        const ScreenTriangle triangle = {{c0.projected.corner, c1.projected.corner, c2.projected.corner}};
        if (method == RENDER_PERSPECTIVE_FOG) {
            PerspectiveFogTriangle& prepared = drawPrepared[out];
            if (!PlacePerspectiveFog(triangle, frameHeight, prepared)) {
                continue;
            }
            if (lit) {
                LightFaceFrom(face, c0.light, c1.light, c2.light);
            }
            const float fog[3] = {c0.fog, c1.fog, c2.fog};
            ShadePerspectiveFog(triangle, face, fog, prepared);
        } else {
            if (TriangleDrawsNothing(triangle, method, frameHeight)) {
                continue;
            }
            if (lit) {
                LightFaceFrom(face, c0.light, c1.light, c2.light);
            }
            drawFaces[out] = f;
            drawTriangles[out] = triangle;
        }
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
    drawnCount[chunk] = drawn;
    keptCount[chunk] = static_cast<int32_t>(out - drawBase[chunk]);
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
    default:
        break; // drawn from its prepared record by DrawBand
    }
}

// After the sort, by range of the order: each face's rows in draw order.
void GatherRows(void*, int32_t chunk)
{
    if (FrameStopped()) {
        return;
    }
    const int32_t count = static_cast<int32_t>(drawOrder.size());
    const int32_t begin = RangeStart(count, chunk, work.faceChunks);
    const int32_t end = RangeStart(count, chunk + 1, work.faceChunks);
    const int32_t* order = drawOrder.data();
    for (int32_t k = begin; k < end; ++k) {
        sortedRows[static_cast<size_t>(k)] = drawRows[static_cast<size_t>(order[k])];
    }
}

// Pass 4, by band of rows: the band cleared, then every face in depth order clipped to it.
void DrawBand(void*, int32_t band)
{
    if (FrameStopped()) {
        return;
    }
    const int32_t height = work.frame.height;
    const int32_t rowBegin = RangeStart(height, band, work.bands);
    const int32_t rowEnd = RangeStart(height, band + 1, work.bands);
    ClearFrameRows(work.frame, rowBegin, rowEnd, 0, 0, 255);
    if (work.method == RENDER_WIREFRAME) {
        return;
    }
    const RasterTarget target = BandTarget(work.frame, rowBegin, rowEnd, work.texels, fogColorR, fogColorG, fogColorB);
    const bool prepared = work.method == RENDER_PERSPECTIVE_FOG;
    // The faces with a row of their walk in this band, in depth order, so that the records asked
    // for ahead are ones this band will draw.
    std::vector<int32_t>& list = bandFaces[band];
    list.clear();
    const size_t count = drawOrder.size();
    const int32_t* order = drawOrder.data();
    const RowSpan* rows = sortedRows.data();
    for (size_t k = 0; k < count; ++k) {
        if (rows[k].bottom > target.rowBegin && rows[k].top < target.rowEnd) {
            list.push_back(order[k]);
        }
    }
    const size_t listed = list.size();
    if (prepared) {
        const PerspectiveFogTriangle* records = drawPrepared.data();
        for (size_t k = 0; k < listed; ++k) {
            if (k % FACES_PER_STOP_CHECK == 0 && FrameStopped()) {
                return;
            }
            if (k + PREFETCH_DISTANCE < listed) {
                const char* record = reinterpret_cast<const char*>(&records[list[k + PREFETCH_DISTANCE]]);
                Prefetch(record);
                Prefetch(record + sizeof(PerspectiveFogTriangle) - 1);
            }
            DrawPreparedPerspectiveFog(target, records[list[k]]);
        }
        return;
    }
    for (size_t k = 0; k < listed; ++k) {
        if (k % FACES_PER_STOP_CHECK == 0 && FrameStopped()) {
            return;
        }
        if (k + PREFETCH_DISTANCE < listed) {
            PrefetchDrawRecords(list[k + PREFETCH_DISTANCE], false);
        }
        const size_t p = static_cast<size_t>(list[k]);
        DrawFace(target, drawTriangles[p], faces[static_cast<size_t>(drawFaces[p])]);
    }
}

// Every wireframe pixel is the same word and a line only writes, so the finished frame does not
// depend on the order of the faces: they are drawn in face order, straight through their screen
// triangles, on one thread.
void DrawWireframe()
{
    for (int32_t chunk = 0; chunk < work.faceChunks; ++chunk) {
        const size_t end = drawBase[chunk] + static_cast<size_t>(keptCount[chunk]);
        for (size_t p = drawBase[chunk]; p < end; ++p) {
            if ((p - drawBase[chunk]) % FACES_PER_STOP_CHECK == 0 && FrameStopped()) {
                return;
            }
            DrawTriangleWire(work.frame, drawTriangles[p], WIRE_COLOR_BYTE);
        }
    }
}

int32_t ThreadsForFrame()
{
    int32_t threads = renderThreads;
    if (threads <= 0) {
        threads = static_cast<int32_t>(std::thread::hardware_concurrency());
    }
    return std::max(1, std::min(threads, MAX_THREADS));
}

// When framePassSeconds asks for it, adds the time since the last mark to pass.
std::chrono::steady_clock::time_point passStart;

void StartPassClock()
{
    if (framePassSeconds != nullptr) {
        passStart = std::chrono::steady_clock::now();
    }
}

void MarkPass(FramePass pass)
{
    if (framePassSeconds != nullptr) {
        const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
        framePassSeconds[pass] += std::chrono::duration<double>(now - passStart).count();
        passStart = now;
    }
}

void RunPass(void (*pass)(void*, int32_t), int32_t chunks)
{
    pool.Run(pass, nullptr, chunks);
}

// PrepareSoftwareFrame's passes under work.stop: false as soon as it has stopped the frame.
bool PrepareFrame(int32_t* drawnOut)
{
    const bool tables = EnsureFaceData(); // derived once after a load, outside the passes' times
    StartPassClock();
    pool.Resize(ThreadsForFrame());
    const int32_t threads = pool.Threads();
    work.vertexChunks = ChunksFor(vertexCount, threads);
    work.faceCount = tables ? faceCount : 0; // no face is culled without the tables
    work.faceChunks = ChunksFor(work.faceCount, threads);
    work.bands = threads == 1 ? 1 : threads * CHUNKS_PER_THREAD;
    // A method number the frame does not know draws as method 4.
    const bool known = renderMethod >= RENDER_WIREFRAME && renderMethod < RENDER_METHOD_COUNT;
    work.method = known ? renderMethod : RENDER_PERSPECTIVE_FOG;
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
    frameCorners.resize(static_cast<size_t>(vertexCount));
    if (cornerStamps.size() != static_cast<size_t>(vertexCount)) {
        cornerStamps.assign(static_cast<size_t>(vertexCount), 0);
        frameStamp = 0;
    }
    if (++frameStamp == 0) { // come round: no stamp may be left that equals a coming frame's
        std::fill(cornerStamps.begin(), cornerStamps.end(), uint8_t{0});
        frameStamp = 1;
    }
    work.stamp = frameStamp;
    MarkPass(PASS_CLEAR_MARKS);
    RunPass(Cull, work.faceChunks);
    MarkPass(PASS_CULL);
    if (FrameStopped()) {
        return false;
    }
    RunPass(TransformVertexRange, work.vertexChunks);
    MarkPass(PASS_TRANSFORM);
    if (FrameStopped()) {
        return false;
    }

    size_t total = 0;
    for (int32_t chunk = 0; chunk < work.faceChunks; ++chunk) {
        drawBase[chunk] = total;
        total += visibleFaces[chunk].size();
    }
    if (drawRows.size() < total) {
        drawRows.resize(total);
        drawKeys.resize(total);
    }
    // Method 4 draws from its records alone, the others from the face and its screen triangle.
    if (work.method == RENDER_PERSPECTIVE_FOG) {
        if (drawPrepared.size() < total) {
            drawPrepared.resize(total);
        }
    } else if (drawFaces.size() < total) {
        drawFaces.resize(total);
        drawTriangles.resize(total);
    }
    RunPass(SetUpDraws, work.faceChunks);
    MarkPass(PASS_SET_UP);
    if (FrameStopped()) {
        return false;
    }

    int32_t drawn = 0;
    drawOrder.clear();
    depthKeys.clear();
    for (int32_t chunk = 0; chunk < work.faceChunks; ++chunk) {
        drawn += drawnCount[chunk];
        if (work.method == RENDER_WIREFRAME) {
            continue; // drawn in face order: see DrawWireframe
        }
        const size_t begin = drawBase[chunk], end = begin + static_cast<size_t>(keptCount[chunk]);
        for (size_t p = begin; p < end; ++p) {
            drawOrder.push_back(static_cast<int32_t>(p));
            depthKeys.push_back(drawKeys[p]);
        }
    }
    SortByKeys(depthKeys, drawOrder);
    sortedRows.resize(drawOrder.size());

    RunPass(GatherRows, work.faceChunks);
    MarkPass(PASS_SORT);
    *drawnOut = drawn;
    return !FrameStopped();
}

// The whole frame under stop (null: none); false when it was cut.
bool RenderFrame(const FrameStop* stop, int32_t* drawnOut)
{
    work.stop = stop;
    work.deadlineSet = stop != nullptr && stop->deadline != std::chrono::steady_clock::time_point::max();
    frameCut.store(false, std::memory_order_relaxed);
    int32_t drawn = 0;
    if (FrameStopped() || !PrepareFrame(&drawn)) {
        return false;
    }
    RunPass(DrawBand, work.bands);
    if (work.method == RENDER_WIREFRAME) {
        DrawWireframe();
    }
    MarkPass(PASS_DRAW);
    if (frameCut.load(std::memory_order_relaxed)) {
        return false;
    }
    *drawnOut = drawn; // every face drawn: finished, whatever stop says by now
    return true;
}

} // namespace

int32_t PrepareSoftwareFrame()
{
    work.stop = nullptr;
    frameCut.store(false, std::memory_order_relaxed);
    int32_t drawn = 0;
    PrepareFrame(&drawn);
    return drawn;
}

int32_t RenderSceneSoftware()
{
    int32_t drawn = 0;
    RenderFrame(nullptr, &drawn);
    return drawn;
}

bool RenderSceneSoftwareUntil(const FrameStop& stop, int32_t* drawnOut)
{
    return RenderFrame(&stop, drawnOut);
}

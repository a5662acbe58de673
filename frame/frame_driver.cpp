// The portable half of the software frame, in six passes: 1 start (the frame's matrices, light
// source and vertex stamp), 2 cull, 3 transform (eye space, fog, screen space), 4 set-up (near
// rejection, then each face that writes a pixel lit and set up), 5 sort (back to front), 6 draw
// (clear, then each face with the method of renderMethod). The platform half adds the overlay
// text and presents the frame. Culling reads the face planes and corners alone; a face's normals
// and texture coordinates are gathered only when it is drawn, and the scene is never written.
// What differs between methods is in frame/method_steps.cpp.
//
// The passes work on one FrameWork, handed to them through the worker pool's context, and are
// split over the pool: the vertex passes by vertex range, the face passes by face range, the
// drawing by horizontal bands of the frame, each band drawing the faces with a row in it, in the
// sorted order, clipped to its rows. Every value and every pixel is the one a single thread
// computes; only the order in which independent results are written differs.
//
// A frame given a FrameStop looks at it before every chunk of a pass and every
// FACES_PER_STOP_CHECK faces of a band; once it has come true, every thread leaves what it is
// doing and the frame returns unfinished. A cut frame has written only what a whole frame
// writes (stamps and the frame's own records), each with the value of this view, so the next
// frame rebuilds everything it reads and draws the same pixels as after a finished one.
#include "frame/frame_driver.h"

#include "frame/frame_work.h"
#include "frame/method_steps.h"
#include "frame/point_pass.h"
#include "geometry/lighting.h"
#include "geometry/matrix.h"
#include "geometry/visibility.h"
#include "raster/frame_buffer.h"
#include "raster/texel.h"
#include "scene/scene.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

int renderThreads = 0;
double* framePassSeconds = nullptr;

namespace {

// The driver's one record: what it keeps between frames (grown arrays, the vertex stamp, the
// worker pool) with the current frame's settings.
FrameWork frameWork;

// Runs Pass(work, chunk) for every chunk over the worker pool, work as the pool's context.
template <void (*Pass)(FrameWork&, int32_t)>
void RunPass(FrameWork& work, int32_t chunks)
{
    work.pool.Run([](void* context, int32_t chunk) { Pass(*static_cast<FrameWork*>(context), chunk); }, &work,
                  chunks);
}

// The same for a pass chosen at run time (a method's).
void RunPass(FrameWork& work, void (*pass)(FrameWork&, int32_t), int32_t chunks)
{
    struct Call {
        FrameWork* work;
        void (*pass)(FrameWork&, int32_t);
    } call = {&work, pass};
    work.pool.Run(
        [](void* context, int32_t chunk) {
            const Call& c = *static_cast<const Call*>(context);
            c.pass(*c.work, chunk);
        },
        &call, chunks);
}

// When framePassSeconds asks for it, adds the time since the last mark to pass.
void StartPassClock(FrameWork& work)
{
    if (framePassSeconds != nullptr) {
        work.passStart = std::chrono::steady_clock::now();
    }
}

void MarkPass(FrameWork& work, FramePass pass)
{
    if (framePassSeconds != nullptr) {
        const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
        framePassSeconds[pass] += std::chrono::duration<double>(now - work.passStart).count();
        work.passStart = now;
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

int32_t ChunksFor(int32_t items, int32_t threads)
{
    return std::max(1, std::min(items / MIN_CHUNK_ITEMS, threads * CHUNKS_PER_THREAD));
}

void SetFrameStop(FrameWork& work, const FrameStop* stop)
{
    work.stop = stop;
    work.deadlineSet = stop != nullptr && stop->deadline != std::chrono::steady_clock::time_point::max();
    work.cut.store(false, std::memory_order_relaxed);
}

// Pass 1, part one: the threads, how the passes are cut, the method and the frame buffer.
void PlanFrame(FrameWork& work, bool faceTables)
{
    work.pool.Resize(ThreadsForFrame());
    const int32_t threads = work.pool.Threads();
    work.vertexChunks = ChunksFor(vertexCount, threads);
    work.faceCount = faceTables ? faceCount : 0; // no face is culled without the tables
    work.faceChunks = ChunksFor(work.faceCount, threads);
    work.bands = threads == 1 ? 1 : threads * CHUNKS_PER_THREAD;
    // A method number the frame does not know draws as method 4.
    const bool known = renderMethod >= RENDER_WIREFRAME && renderMethod < RENDER_METHOD_COUNT;
    work.method = known ? renderMethod : RENDER_PERSPECTIVE_FOG;
    work.steps = &StepsFor(work.method);
    work.frame = frameBuffer;
    work.texels = ActiveTexels();
    work.clipNear = clipNearPlane != 0;
    work.drawn = 0;
}

// Pass 1, part two: the eye and the light in model space, the eye and screen matrices.
void SetViewAndLight(FrameWork& work)
{
    EyeInModelSpace(work.eye);
    work.lit = PrepareLightSource();
    work.colors = ModulatingColors();
    SetupModelView();
    work.eyeMatrix = transformMatrix;
    SetFogColor(0, 0, 255);
    AppendScreenTransform(work.frame.width, work.frame.height);
    work.screenMatrix = transformMatrix;
}

// Pass 1, part three: a corner record per vertex and the frame's stamp.
void NextStamp(FrameWork& work)
{
    const size_t vertices = static_cast<size_t>(vertexCount);
    work.corners.resize(vertices);
    if (work.cornerStamps.size() != vertices) {
        work.cornerStamps.assign(vertices, 0);
        work.stamp = 0;
    }
    if (++work.stamp == 0) { // come round: no stamp may be left that equals a coming frame's
        std::fill(work.cornerStamps.begin(), work.cornerStamps.end(), uint8_t{0});
        work.stamp = 1;
    }
}

// Pass 2, by face range: culling, from the face tables alone; the corners of a face found
// visible take the frame's stamp. Passes over disjoint face ranges may stamp a shared corner at
// the same time, with the same value: a relaxed atomic store (a plain store on every target).
// The list has room for every face of the range, so a visible face is one store.
void CullFaceChunk(FrameWork& work, int32_t chunk)
{
    FrameArray<VisibleFace>& list = work.visibleFaces[chunk];
    list.clear();
    if (FrameStopped(work)) {
        return;
    }
    const int32_t begin = RangeStart(work.faceCount, chunk, work.faceChunks);
    const int32_t end = RangeStart(work.faceCount, chunk + 1, work.faceChunks);
    GrowFrameArray(list, static_cast<size_t>(end - begin));
    VisibleFace* out = list.data();
    size_t visible = 0;
    uint8_t* stamps = work.cornerStamps.data();
    const uint8_t stamp = work.stamp;
    // A copy, which the stamps' byte stores cannot be taken to change.
    const float eye[4] = {work.eye[0], work.eye[1], work.eye[2], work.eye[3]};
    CullFaceRange(begin, end, eye, [out, &visible, stamps, stamp](int32_t f, const FaceCorners& corner) {
        const int32_t v0 = corner.vertex[0], v1 = corner.vertex[1], v2 = corner.vertex[2];
        __atomic_store_n(&stamps[v0], stamp, __ATOMIC_RELAXED);
        __atomic_store_n(&stamps[v1], stamp, __ATOMIC_RELAXED);
        __atomic_store_n(&stamps[v2], stamp, __ATOMIC_RELAXED);
        out[visible++] = {f, {v0, v1, v2}};
    });
    list.resize(visible);
}

// Pass 3, by vertex range: for every vertex a front face uses, eye space, fog, screen space, the
// projection and the direction to the light, into its corner record.
void TransformVertexChunk(FrameWork& work, int32_t chunk)
{
    if (FrameStopped(work)) {
        return;
    }
    const int32_t begin = RangeStart(vertexCount, chunk, work.vertexChunks);
    const int32_t end = RangeStart(vertexCount, chunk + 1, work.vertexChunks);
    const Vertex* model = modelVertices.data();
    const uint8_t* stamps = work.cornerStamps.data();
    const uint8_t stamp = work.stamp;
    const bool lit = work.lit;
    const Matrix4 eyeMatrix = work.eyeMatrix; // copies: the loop's stores cannot touch them
    const Matrix4 screenMatrix = work.screenMatrix;
    FrameCorner* out = work.corners.data();
    for (int32_t i = begin; i < end; ++i) {
        if (stamps[i] != stamp) {
            continue;
        }
        Vertex eye, screen;
        TransformPointBy(eyeMatrix, eye, model[i]);
        TransformPointBy(screenMatrix, screen, model[i]);
        FrameCorner& corner = out[i];
        corner.projected = ProjectVertex(eye, screen, NEAR_PLANE_Z);
        corner.fog = FogFactor(eye.z, FOG_START_Z, FOG_END_Z);
        if (lit) {
            corner.light = LightDirectionAt(model[i]);
        }
    }
}

// Pass 5, before the sort: which band each row the walk fills lies in, for the frame's height
// and band count.
void MapRowsToBands(FrameWork& work)
{
    const int32_t height = work.frame.height;
    if (work.bandOfRowHeight == height && work.bandOfRowBands == work.bands) {
        return;
    }
    const int32_t filled = std::max(height - 1, 0); // the walk never fills the bottom row
    work.bandOfRow.resize(static_cast<size_t>(filled));
    for (int32_t band = 0; band < work.bands; ++band) {
        const int32_t end = std::min(RangeStart(height, band + 1, work.bands), filled);
        for (int32_t y = RangeStart(height, band, work.bands); y < end; ++y) {
            work.bandOfRow[static_cast<size_t>(y)] = static_cast<uint8_t>(band);
        }
    }
    work.bandOfRowHeight = height;
    work.bandOfRowBands = work.bands;
}

// Pass 5, after the sort, by range of the order: each face's position into the lists of the
// bands holding a row it fills (max(top, 0) to min(bottom, height - 1) - 1, as every filled
// method's walk takes them), in draw order. A face filling no row draws nothing in any band.
void GatherBandChunk(FrameWork& work, int32_t chunk)
{
    std::vector<int32_t>* lists = &work.chunkBandFaces[static_cast<size_t>(chunk) * static_cast<size_t>(work.bands)];
    for (int32_t band = 0; band < work.bands; ++band) {
        lists[band].clear();
    }
    if (FrameStopped(work)) {
        return;
    }
    const int32_t count = static_cast<int32_t>(work.drawOrder.size());
    const int32_t begin = RangeStart(count, chunk, work.faceChunks);
    const int32_t end = RangeStart(count, chunk + 1, work.faceChunks);
    const int32_t* order = work.drawOrder.data();
    const RowSpan* rows = work.drawRows.data();
    const uint8_t* bandOf = work.bandOfRow.data();
    const int32_t filled = static_cast<int32_t>(work.bandOfRow.size());
    for (int32_t k = begin; k < end; ++k) {
        const int32_t position = order[k];
        const RowSpan& span = rows[position];
        const int32_t top = std::max(span.top, 0);
        const int32_t bottom = std::min(span.bottom, filled);
        if (top >= bottom) {
            continue;
        }
        const int32_t last = bandOf[bottom - 1];
        for (int32_t band = bandOf[top]; band <= last; ++band) {
            lists[band].push_back(position);
        }
    }
}

// Pass 6, by band of rows: the band cleared, then the method draws every face with a row of its
// walk in the band, in depth order.
void DrawBand(FrameWork& work, int32_t band)
{
    if (FrameStopped(work)) {
        return;
    }
    const int32_t height = work.frame.height;
    const int32_t rowBegin = RangeStart(height, band, work.bands);
    const int32_t rowEnd = RangeStart(height, band + 1, work.bands);
    ClearFrameRows(work.frame, rowBegin, rowEnd, 0, 0, 255);
    if (work.steps->drawBand == nullptr) {
        return;
    }
    const RasterTarget target = BandTarget(work.frame, rowBegin, rowEnd, work.texels, fogColorR, fogColorG, fogColorB);
    if (work.bands == 1) {
        work.steps->drawBand(work, target, work.drawOrder); // the one band holds every row
        return;
    }
    // In depth order, so that the records the method asks for ahead are ones this band will draw.
    std::vector<int32_t>& list = work.bandFaces[band];
    list.clear();
    for (int32_t chunk = 0; chunk < work.faceChunks; ++chunk) {
        const std::vector<int32_t>& part =
            work.chunkBandFaces[static_cast<size_t>(chunk) * static_cast<size_t>(work.bands) + static_cast<size_t>(band)];
        list.insert(list.end(), part.begin(), part.end());
    }
    work.steps->drawBand(work, target, list);
}

// Pass 1.
void StartFrame(FrameWork& work, bool faceTables)
{
    PlanFrame(work, faceTables);
    SetViewAndLight(work);
    NextStamp(work);
}

// Pass 2.
void CullFaces(FrameWork& work)
{
    RunPass<CullFaceChunk>(work, work.faceChunks);
}

// Pass 3.
void TransformCorners(FrameWork& work)
{
    RunPass<TransformVertexChunk>(work, work.vertexChunks);
}

// Pass 4: each face chunk's kept faces go from drawBase[chunk] on, in face order.
void SetUpFaces(FrameWork& work)
{
    size_t total = 0;
    const size_t slotsPerFace = work.clipNear ? 2 : 1; // a clipped face may give two triangles
    for (int32_t chunk = 0; chunk < work.faceChunks; ++chunk) {
        work.drawBase[chunk] = total;
        total += work.visibleFaces[chunk].size() * slotsPerFace;
    }
    GrowFrameArray(work.drawRows, total);
    GrowFrameArray(work.drawKeys, total);
    work.steps->makeRoom(work, total);
    RunPass(work, work.steps->setUp, work.faceChunks);
}

// Pass 5: the drawn count, then the kept faces farthest first and each band's list of them.
void SortFaces(FrameWork& work)
{
    const bool sorted = work.steps->depthSorted;
    int32_t drawn = 0;
    size_t kept = 0;
    for (int32_t chunk = 0; chunk < work.faceChunks; ++chunk) {
        drawn += work.drawnCount[chunk];
        kept += sorted ? static_cast<size_t>(work.keptCount[chunk]) : 0;
    }
    work.drawn = drawn;
    work.drawOrder.resize(kept);
    work.depthKeys.resize(kept);
    int32_t* order = work.drawOrder.data();
    uint32_t* keys = work.depthKeys.data();
    size_t next = 0;
    for (int32_t chunk = 0; chunk < work.faceChunks && sorted; ++chunk) {
        const size_t begin = work.drawBase[chunk];
        const size_t end = begin + static_cast<size_t>(work.keptCount[chunk]);
        for (size_t p = begin; p < end; ++p, ++next) {
            order[next] = static_cast<int32_t>(p);
            keys[next] = work.drawKeys[p];
        }
    }
    SortByKeys(work.depthKeys, work.drawOrder);
    if (work.bands == 1) {
        return; // the one band draws drawOrder as it is
    }
    MapRowsToBands(work);
    const size_t lists = static_cast<size_t>(work.faceChunks) * static_cast<size_t>(work.bands);
    if (work.chunkBandFaces.size() < lists) {
        work.chunkBandFaces.resize(lists);
    }
    RunPass<GatherBandChunk>(work, work.faceChunks);
}

// Pass 6.
void DrawFaces(FrameWork& work)
{
    RunPass<DrawBand>(work, work.bands);
    if (work.steps->drawAfterBands != nullptr) {
        work.steps->drawAfterBands(work);
    }
}

// Runs one of passes 2 to 5 and adds its time; false once stop has ended the frame.
bool RunTimed(FrameWork& work, void (*pass)(FrameWork&), FramePass timed)
{
    pass(work);
    MarkPass(work, timed);
    return !FrameStopped(work);
}

// Passes 1 to 5; false as soon as the frame's stop has ended it, else the count in work.drawn.
bool PrepareFrame(FrameWork& work)
{
    const size_t faces = static_cast<size_t>(faceCount);
    const bool faceTables = facePlanes.size() == faces && faceCorners.size() == faces;
    StartPassClock(work);
    StartFrame(work, faceTables);
    MarkPass(work, PASS_START);
    return RunTimed(work, CullFaces, PASS_CULL) && RunTimed(work, TransformCorners, PASS_TRANSFORM) &&
           RunTimed(work, SetUpFaces, PASS_SET_UP) && RunTimed(work, SortFaces, PASS_SORT);
}

// The whole frame under stop (null: none); false when it was cut.
bool RenderFrame(FrameWork& work, const FrameStop* stop, int32_t* drawnOut)
{
    SetFrameStop(work, stop);
    if (!FrameStopped(work) && SceneIsPointCloud()) {
        // A point cloud has no faces to cull, sort or draw: pass 1, then its own pass.
        StartPassClock(work);
        PlanFrame(work, false);
        SetViewAndLight(work);
        MarkPass(work, PASS_START);
        const int32_t points = DrawPointCloud(work);
        MarkPass(work, PASS_DRAW);
        if (points < 0 || work.cut.load(std::memory_order_relaxed)) {
            return false;
        }
        *drawnOut = work.drawn = points;
        return true;
    }
    if (FrameStopped(work) || !PrepareFrame(work)) {
        return false;
    }
    DrawFaces(work);
    MarkPass(work, PASS_DRAW);
    if (work.cut.load(std::memory_order_relaxed)) {
        return false;
    }
    *drawnOut = work.drawn; // every face drawn: finished, whatever stop says by now
    return true;
}

} // namespace

int32_t PrepareSoftwareFrame()
{
    SetFrameStop(frameWork, nullptr);
    PrepareFrame(frameWork);
    return frameWork.drawn;
}

int32_t RenderSceneSoftware()
{
    int32_t drawn = 0;
    RenderFrame(frameWork, nullptr, &drawn);
    return drawn;
}

bool RenderSceneSoftwareUntil(const FrameStop& stop, int32_t* drawnOut)
{
    return RenderFrame(frameWork, &stop, drawnOut);
}

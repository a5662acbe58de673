// The record every pass of the software frame works on (the driver's one instance of it is handed
// to each pass through the worker pool's context), and the small helpers the passes share. Only
// frame/ includes this header.
#pragma once

#include "frame/frame_driver.h"
#include "frame/worker_pool.h"
#include "geometry/matrix.h"
#include "geometry/visibility.h"
#include "raster/frame_buffer.h"
#include "raster/triangle_methods.h"
#include "scene/scene.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

struct MethodSteps;

// The allocator of the frame's large per-face and per-vertex arrays: growing one leaves the new
// records uninitialized (they are trivial), so it touches no memory, and the slots a frame never
// writes (the many faces set-up leaves out of a large model) are never paged in. Every pass reads
// only records this frame wrote.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <typename U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept
    {
    }
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
template <typename T>
using FrameArray = std::vector<T, UninitializedAllocator<T>>;

// Makes array hold at least count records. The records it held are not kept: every pass reads
// only what this frame wrote, so an array that must move to larger memory is let go first (no
// copy of its old records, and never two copies held at once) and comes back with an eighth more
// room, so a count that creeps up from frame to frame as the model turns seldom moves it again.
template <typename T>
void GrowFrameArray(FrameArray<T>& array, size_t count)
{
    if (array.size() >= count) {
        return;
    }
    if (array.capacity() < count) {
        FrameArray<T>().swap(array);
        array.reserve(count + count / 8);
    }
    array.resize(count);
}

constexpr int32_t MAX_THREADS = 64;
// Passes are cut into chunks that the threads take one at a time: a few per thread, so that a
// thread the system runs late leaves its share to the others, each of at least a few thousand
// faces or vertices, so that a small model's pass is one chunk run straight through.
constexpr int32_t CHUNKS_PER_THREAD = 4;
constexpr int32_t MIN_CHUNK_ITEMS = 4096;
constexpr int32_t MAX_CHUNKS = MAX_THREADS * CHUNKS_PER_THREAD;
static_assert(MAX_CHUNKS <= 256, "a band's number fits the byte FrameWork::bandOfRow holds");

// A face found visible with its corners, as culling read them: set-up then reads the faces it
// visits in sequence instead of going back to the face tables.
struct VisibleFace {
    int32_t face;
    int32_t vertex[3];
};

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

struct RowSpan {
    int32_t top, bottom; // the corners' truncated rows, least and greatest
};

// What the passes of a frame share. The first group is this frame's, set by pass 1 before any
// other pass reads it. The arrays are kept from frame to frame so that, once grown, they cost no
// allocation; every frame rebuilds what it reads of them. Passes write disjoint parts: chunk c
// its own list, its own corners and the draw records from drawBase[c].
struct FrameWork {
    int32_t faceCount; // faces culled this frame: faceCount, or 0 when the face arrays do not match it
    int32_t vertexChunks;
    int32_t faceChunks;
    int32_t bands;
    float eye[4];
    bool lit;
    const VertexColor* colors; // ModulatingColors, null for none
    Matrix4 eyeMatrix;
    Matrix4 screenMatrix;
    RenderMethod method;       // a method the frame knows
    const MethodSteps* steps;  // method's
    FrameBuffer frame;
    const uint16_t* texels;
    bool clipNear;             // clipNearPlane: faces crossing the near plane are clipped, not dropped
    int32_t drawn;             // faces past near rejection, once the sort has counted them
    const FrameStop* stop;     // null: the frame runs to its end
    bool deadlineSet;          // stop has a deadline, so looking at it reads the clock
    // Set by the first thread that finds stop come true, so the others see one flag; cleared
    // before the frame's first pass.
    std::atomic<bool> cut{false};

    // Per vertex: the stamp of the last frame a front face used it. A vertex is used this frame
    // when its stamp is stamp, so no pass clears marks; the stamps are cleared once every 255
    // frames, when the frame's stamp comes round again.
    std::vector<uint8_t> cornerStamps;
    uint8_t stamp = 0;
    FrameArray<FrameCorner> corners;
    FrameArray<VisibleFace> visibleFaces[MAX_CHUNKS]; // after culling, in face order, per face chunk
    // The faces to draw, each with its corners on screen (with clipNear, a face may give two
    // triangles, so chunk c has room for two per visible face) and the rows its walk spans, in face
    // order: face chunk c writes from drawBase[c]. drawOrder lists positions in these arrays
    // farthest first, so the draw loop finds a face's corners without going through its vertex
    // indices. Which of drawFaces with drawTriangles, or drawPrepared, holds a face is the
    // method's choice (MethodSteps). drawFaces holds the face gathered and lit for this frame (a
    // clipped piece's record with the piece's colours and texture coordinates), so the scene is
    // only read.
    FrameArray<Face> drawFaces;
    FrameArray<ScreenTriangle> drawTriangles;
    FrameArray<PerspectiveFogTriangle> drawPrepared;
    FrameArray<RowSpan> drawRows;
    FrameArray<uint32_t> drawKeys;
    std::vector<uint32_t> depthKeys;
    std::vector<int32_t> drawOrder;
    // The bands' lists, made by the sort's last pass in one walk over drawOrder: the chunk of the
    // order c puts the positions with a row in band b into chunkBandFaces[c * bands + b]; band b
    // joins its lists of every chunk, in chunk order, into bandFaces[b].
    std::vector<std::vector<int32_t>> chunkBandFaces;
    std::vector<int32_t> bandFaces[MAX_CHUNKS]; // per band: the positions it draws, in drawOrder
    // Per row the walk fills (0 to height - 2), the band holding it: for bandOfRowHeight rows cut
    // into bandOfRowBands bands, made again when either changes.
    std::vector<uint8_t> bandOfRow;
    int32_t bandOfRowHeight = 0;
    int32_t bandOfRowBands = 0;
    size_t drawBase[MAX_CHUNKS];
    int32_t drawnCount[MAX_CHUNKS]; // faces past near rejection
    int32_t keptCount[MAX_CHUNKS];  // of them, faces that write a pixel

    std::chrono::steady_clock::time_point passStart; // for framePassSeconds
    WorkerPool pool;
};

// True once the frame is to end. Both conditions only ever turn true during a frame, so a pass
// whose chunks all ran saw none of them true, and the caller's look after it agrees.
inline bool FrameStopped(FrameWork& work)
{
    if (work.cut.load(std::memory_order_relaxed)) {
        return true;
    }
    const FrameStop* stop = work.stop;
    if (stop == nullptr) {
        return false;
    }
    if (stop->requested.load(std::memory_order_relaxed) ||
        (work.deadlineSet && std::chrono::steady_clock::now() >= stop->deadline)) {
        work.cut.store(true, std::memory_order_relaxed);
        return true;
    }
    return false;
}

// Where chunk c of chunks starts among count items; it ends where chunk c + 1 starts.
inline int32_t RangeStart(int32_t count, int32_t chunk, int32_t chunks)
{
    return static_cast<int32_t>(static_cast<int64_t>(count) * chunk / chunks);
}

// Depth order scatters the faces through memory, so the loops over faces ask for the records
// they will need PREFETCH_DISTANCE faces ahead.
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

// Both ends of a record that may straddle cache lines.
template <typename Record>
inline void PrefetchRecord(const Record& record)
{
    const char* start = reinterpret_cast<const char*>(&record);
    Prefetch(start);
    Prefetch(start + sizeof(Record) - 1);
}

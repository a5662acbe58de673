#include "frame/point_pass.h"

#include "geometry/lighting.h"
#include "geometry/matrix.h"
#include "geometry/visibility.h"
#include "raster/frame_buffer.h"
#include "scene/scene.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// One point on screen for the band path: its square's top-left pixel, eye depth and RGB565
// colour. 12 bytes, and 4 more for each band it is listed in: that path holds about 16 bytes per
// point on screen.
struct ScreenPoint {
    int16_t x, y;
    uint16_t color;
    float depth;
};
static_assert(sizeof(ScreenPoint) == 12, "a point's frame record is 12 bytes");

constexpr int32_t MAX_POINT_SIDE = 5;
// Bands at least this many rows high, so a square crosses at most one band edge and the band
// lists hold little more than one entry per point.
constexpr int32_t MIN_BAND_ROWS = 16;
constexpr int32_t MAX_POINT_BANDS = MAX_CHUNKS;
static_assert(MIN_BAND_ROWS >= MAX_POINT_SIDE, "a square touches one band or two neighbours");

static_assert(NEAR_PLANE_Z > 0.0f, "point depths are positive, so their bits order as they do");
// The private path's buffers of all threads together (8 bytes a pixel each) stay within this; a
// larger frame, or one with more threads, takes the band path.
constexpr uint64_t PRIVATE_DEPTH_BUDGET = uint64_t{64} << 20;
static_assert(MAX_THREADS <= 64, "a bit per private buffer in PointFrame::freeSlots");

// Kept from frame to frame, so that once grown the arrays cost no allocation. A frame uses one
// path's arrays and lets the other's go.
struct PointFrame {
    // Private path: one full-frame buffer of keys per slot, POINT_KEY_EMPTY between frames (the
    // resolve pass empties what the frame wrote); a chunk draws into a slot nobody else holds.
    std::vector<std::vector<uint64_t>> nearest;
    bool nearestEmpty = false; // false after a cut frame: filled again before the next
    std::atomic<uint64_t> freeSlots{0};
    int32_t slots;
    // Band path: chunk c's points on screen, in file order, from
    // points[RangeStart(vertexCount, c, chunks)].
    std::vector<ScreenPoint> points;
    // Chunk c's entries in band b at bandCounts[c * bands + b]; turned in place into where chunk
    // c's entries of band b start in bandEntries.
    std::vector<uint32_t> bandCounts;
    std::vector<uint32_t> bandEntries; // per band, the points[] positions it draws, in file order
    uint32_t bandStart[MAX_POINT_BANDS + 1];
    std::vector<uint16_t> rowBand; // per row of the frame, its band
    std::vector<float> depths;
    int32_t placed[MAX_CHUNKS]; // chunk c's points on screen
    int32_t side;
    int32_t bands;
    bool fog;
    PointShading shading;
    FrameWork* work;
};

PointFrame pointFrame;

// The fog method's fog: each 5-6-5 component moved towards the fog colour by factor f.
uint16_t Fogged(uint16_t color, float f)
{
    const int32_t r = color >> 11, g = color >> 5 & 63, b = color & 31;
    const int32_t fr = r + static_cast<int32_t>(static_cast<float>(fogColorR - r) * f);
    const int32_t fg = g + static_cast<int32_t>(static_cast<float>(fogColorG - g) * f);
    const int32_t fb = b + static_cast<int32_t>(static_cast<float>(fogColorB - b) * f);
    return static_cast<uint16_t>(fr << 11 | fg << 5 | fb);
}

// Point i's pixel word at eye depth depth: PointColor's, fogged in the fog method. Both paths
// colour through here, the band path each point on screen, the private path only each pixel's
// winner.
inline uint16_t PointPixel(const PointFrame& frame, const Vertex* model, uint32_t i, float depth)
{
    const VertexColor c = PointColor(frame.shading, i, model[i]);
    const uint16_t color = PackRgb565(c.r, c.g, c.b);
    return frame.fog ? Fogged(color, FogFactor(depth, FOG_START_Z, FOG_END_Z)) : color;
}

// The bands a square from row y (possibly above the frame) to y + side - 1 touches, from the
// band of every row (rowBand).
inline void BandsOfSquare(const uint16_t* rowBand, int32_t y, int32_t side, int32_t height, int32_t* first, int32_t* last)
{
    *first = rowBand[std::max(y, 0)];
    *last = rowBand[std::min(y + side - 1, height - 1)];
}

#if KORVEX_SSE2_TRANSFORM
static_assert(offsetof(Vertex, y) == 4 && offsetof(Vertex, z) == 8 && offsetof(Vertex, w) == 12,
              "a vertex's coordinates are four floats in a row");

// Four points' placement at once, lane by lane the operations of TransformPointBy, ProjectVertex
// and PointSquareOnFrame, so every lane holds the scalar path's values bit for bit (the scalar
// path places the chunk's last points, and PlacePoint's; PointCloudLogicTest and the point
// goldens hold them equal). ProjectFour returns the lanes in front of the near plane and near
// enough the frame to floor, as bits 0..3, with each lane's square corner in *fx, *fy and its eye
// depth in *depths (all three left alone when it returns 0); SquaresOnFrame the lanes whose
// square touches the frame.
inline int ProjectFour(const Matrix4& eyeMatrix, const Matrix4& screenMatrix, const Vertex* v, int32_t side, float width,
                       float height, __m128* fx, __m128* fy, __m128* depths)
{
    // Each vertex's x, y, z, w in one load, turned into a register per coordinate.
    const __m128 xy01 = _mm_unpacklo_ps(_mm_loadu_ps(&v[0].x), _mm_loadu_ps(&v[1].x));
    const __m128 zw01 = _mm_unpackhi_ps(_mm_loadu_ps(&v[0].x), _mm_loadu_ps(&v[1].x));
    const __m128 xy23 = _mm_unpacklo_ps(_mm_loadu_ps(&v[2].x), _mm_loadu_ps(&v[3].x));
    const __m128 zw23 = _mm_unpackhi_ps(_mm_loadu_ps(&v[2].x), _mm_loadu_ps(&v[3].x));
    const __m128 x = _mm_movelh_ps(xy01, xy23);
    const __m128 y = _mm_movehl_ps(xy23, xy01);
    const __m128 z = _mm_movelh_ps(zw01, zw23);
    const float* e = eyeMatrix.m;
    const float* m = screenMatrix.m;
    const auto column = [&x, &y, &z](const float* matrix, int c) {
        return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(matrix[c]), x), _mm_mul_ps(_mm_set1_ps(matrix[4 + c]), y)),
                                     _mm_mul_ps(_mm_set1_ps(matrix[8 + c]), z)),
                          _mm_set1_ps(matrix[12 + c]));
    };
    const __m128 eyeZ = column(e, 2);
    const __m128 r = _mm_div_ps(_mm_set1_ps(1.0f), column(m, 3));
    const __m128 cx = _mm_mul_ps(column(m, 0), r);
    const __m128 cy = _mm_mul_ps(column(m, 1), r);
    // In front of the near plane, and well inside the range where truncation gives the floor: a
    // point outside it misses the frame (NaN fails every comparison).
    const __m128 guard = _mm_set1_ps(8.0f);
    __m128 keep = _mm_cmpge_ps(eyeZ, _mm_set1_ps(NEAR_PLANE_Z));
    keep = _mm_and_ps(keep, _mm_and_ps(_mm_cmpgt_ps(cx, _mm_sub_ps(_mm_setzero_ps(), guard)),
                                       _mm_cmplt_ps(cx, _mm_add_ps(_mm_set1_ps(width), guard))));
    keep = _mm_and_ps(keep, _mm_and_ps(_mm_cmpgt_ps(cy, _mm_sub_ps(_mm_setzero_ps(), guard)),
                                       _mm_cmplt_ps(cy, _mm_add_ps(_mm_set1_ps(height), guard))));
    const int lanes = _mm_movemask_ps(keep);
    if (lanes == 0) {
        return 0;
    }
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 half = _mm_set1_ps(static_cast<float>((side - 1) / 2));
    const __m128 tx = _mm_cvtepi32_ps(_mm_cvttps_epi32(cx));
    *fx = _mm_sub_ps(_mm_sub_ps(tx, _mm_and_ps(_mm_cmpgt_ps(tx, cx), one)), half);
    const __m128 ty = _mm_cvtepi32_ps(_mm_cvttps_epi32(cy));
    *fy = _mm_sub_ps(_mm_sub_ps(ty, _mm_and_ps(_mm_cmpgt_ps(ty, cy), one)), half);
    *depths = eyeZ;
    return lanes;
}

inline int SquaresOnFrame(__m128 fx, __m128 fy, int32_t side, float width, float height)
{
    const __m128 minusSide = _mm_set1_ps(-static_cast<float>(side));
    const __m128 across = _mm_and_ps(_mm_cmpgt_ps(fx, minusSide), _mm_cmplt_ps(fx, _mm_set1_ps(width)));
    const __m128 down = _mm_and_ps(_mm_cmpgt_ps(fy, minusSide), _mm_cmplt_ps(fy, _mm_set1_ps(height)));
    return _mm_movemask_ps(_mm_and_ps(across, down));
}

// ProjectFour and SquaresOnFrame together: the lanes placed, with each lane's square corner in xs,
// ys and its eye depth in depths.
inline int PlaceFour(const Matrix4& eyeMatrix, const Matrix4& screenMatrix, const Vertex* v, int32_t side, float width,
                     float height, float xs[4], float ys[4], float depths[4])
{
    __m128 fx, fy, eyeZ;
    const int lanes = ProjectFour(eyeMatrix, screenMatrix, v, side, width, height, &fx, &fy, &eyeZ);
    if (lanes == 0) {
        return 0;
    }
    _mm_storeu_ps(xs, fx);
    _mm_storeu_ps(ys, fy);
    _mm_storeu_ps(depths, eyeZ);
    return lanes & SquaresOnFrame(fx, fy, side, width, height);
}

#endif

// Places the points begin to end - 1 in file order: visit(i, x, y, depth) for each one in front
// of the near plane whose square of side pixels touches the frame, with the square's top-left
// pixel (whole numbers, x > -side and y > -side) and the point's eye depth.
template <typename Visit>
void PlacePoints(const FrameWork& work, int32_t side, int32_t begin, int32_t end, Visit&& visit)
{
    const Matrix4 eyeMatrix = work.eyeMatrix; // copies: the visits' stores cannot touch them
    const Matrix4 screenMatrix = work.screenMatrix;
    const float width = static_cast<float>(work.frame.width);
    const float height = static_cast<float>(work.frame.height);
    const Vertex* model = modelVertices.data();
    int32_t i = begin;
#if KORVEX_SSE2_TRANSFORM
    for (; i + 4 <= end; i += 4) {
        float xs[4], ys[4], depths[4];
        const int lanes = PlaceFour(eyeMatrix, screenMatrix, model + i, side, width, height, xs, ys, depths);
        for (int lane = 0; lane < 4; ++lane) {
            if ((lanes >> lane & 1) != 0) {
                visit(i + lane, xs[lane], ys[lane], depths[lane]);
            }
        }
    }
#endif
    for (; i < end; ++i) {
        Vertex eye, screen;
        TransformPointBy(eyeMatrix, eye, model[i]);
        TransformPointBy(screenMatrix, screen, model[i]);
        float x, y;
        if (PointSquareOnFrame(eye, screen, side, width, height, &x, &y)) {
            visit(i, x, y, eye.z);
        }
    }
}

// The private path.

// A slot whose buffer no running chunk holds. The pool runs at most Threads() chunks at once and
// the frame has that many slots (or as many as chunks), so one is always free.
int32_t TakeSlot(std::atomic<uint64_t>& freeSlots)
{
    uint64_t free = freeSlots.load(std::memory_order_relaxed);
    while (!freeSlots.compare_exchange_weak(free, free & (free - 1), std::memory_order_acquire, std::memory_order_relaxed)) {
    }
    int32_t slot = 0;
    while ((free >> slot & 1) == 0) {
        ++slot;
    }
    return slot;
}

void ReleaseSlot(std::atomic<uint64_t>& freeSlots, int32_t slot)
{
    freeSlots.fetch_or(uint64_t{1} << slot, std::memory_order_release);
}

// Keeps key in each pixel of the Side-pixel square whose first pixel is square, in a buffer of
// width pixels a row, where it is smaller than the pixel's. Written without a branch per pixel:
// whether a point is hidden follows no pattern the processor could learn.
template <int32_t Side>
inline void KeepNearest(uint64_t* square, int32_t width, uint64_t key)
{
    for (int32_t dy = 0; dy < Side; ++dy) {
        uint64_t* row = square + static_cast<ptrdiff_t>(dy) * width;
        for (int32_t dx = 0; dx < Side; ++dx) {
            row[dx] = key < row[dx] ? key : row[dx];
        }
    }
}

#if KORVEX_SSE2_TRANSFORM
// KeepNearest with two pixels at a time, key in both lanes: a key's bits read as a double are a
// positive finite number (a depth of at least the near plane's, +inf included, has bits from
// 0x42480000 to 0x7F800000, so the double's exponent lies between 0x424 and 0x7F8), and such
// doubles order as their bits, so the doubles' minimum is the keys'.
// Most squares of a cloud go through here: the point goldens and PointPassTest's cases hold it to
// KeepNearest's rule.
template <int32_t Side>
inline void KeepNearestPairs(uint64_t* square, int32_t width, __m128d key)
{
    for (int32_t dy = 0; dy < Side; ++dy) {
        uint64_t* row = square + static_cast<ptrdiff_t>(dy) * width;
        for (int32_t dx = 0; dx + 2 <= Side; dx += 2) {
            __m128i* pair = reinterpret_cast<__m128i*>(row + dx);
            _mm_storeu_si128(pair, _mm_castpd_si128(_mm_min_pd(key, _mm_castsi128_pd(_mm_loadu_si128(pair)))));
        }
        if (Side % 2 != 0) {
            uint64_t* last = row + Side - 1;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(last),
                             _mm_castpd_si128(_mm_min_sd(key, _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(last))))));
        }
    }
}
#endif

// KeepNearest for a square at (left, top) that may cross the edges of the width x height buffer.
template <int32_t Side>
inline void KeepNearestClipped(uint64_t* nearest, int32_t width, int32_t height, int32_t left, int32_t top, uint64_t key)
{
    if (left >= 0 && top >= 0 && left <= width - Side && top <= height - Side) {
        KeepNearest<Side>(nearest + static_cast<ptrdiff_t>(top) * width + left, width, key);
        return;
    }
    const int32_t bottom = std::min(top + Side, height), right = std::min(left + Side, width);
    for (int32_t y = std::max(top, 0); y < bottom; ++y) {
        uint64_t* row = nearest + static_cast<ptrdiff_t>(y) * width;
        for (int32_t x = std::max(left, 0); x < right; ++x) {
            row[x] = key < row[x] ? key : row[x];
        }
    }
}

#if KORVEX_SSE2_TRANSFORM
// Per mask of four lanes: its lowest lane, and its lanes.
constexpr int8_t LOWEST_LANE[16] = {0, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0};
constexpr int8_t LANE_COUNT[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
static_assert(PRIVATE_DEPTH_BUDGET / sizeof(uint64_t) <= uint64_t{1} << 24,
              "a private buffer's pixel numbers are exact in float");
#endif

// The points begin to end - 1 placed (as PlacePoints places them) and their keys kept in their
// squares of the private buffer nearest. Four at a time, a square wholly on the frame has its
// first pixel found in the lanes; the others are clipped one by one. Returns the points placed.
template <int32_t Side>
int32_t PlaceNearestRange(const FrameWork& work, int32_t begin, int32_t end, uint64_t* nearest)
{
    const int32_t width = work.frame.width;
    const int32_t height = work.frame.height;
    int32_t placed = 0;
    int32_t i = begin;
#if KORVEX_SSE2_TRANSFORM
    const Matrix4 eyeMatrix = work.eyeMatrix; // copies: the stores cannot touch them
    const Matrix4 screenMatrix = work.screenMatrix;
    const Vertex* model = modelVertices.data();
    const float widthF = static_cast<float>(width);
    const float heightF = static_cast<float>(height);
    const __m128 lastLeft = _mm_set1_ps(static_cast<float>(width - Side));
    const __m128 lastTop = _mm_set1_ps(static_cast<float>(height - Side));
    for (; i + 4 <= end; i += 4) {
        __m128 x, y, depths;
        int lanes = ProjectFour(eyeMatrix, screenMatrix, model + i, Side, widthF, heightF, &x, &y, &depths);
        if (lanes == 0) {
            continue;
        }
        // A square wholly on the frame needs no further test: SquaresOnFrame would pass it.
        const __m128 zero = _mm_setzero_ps();
        const __m128 whole = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(x, zero), _mm_cmple_ps(x, lastLeft)),
                                        _mm_and_ps(_mm_cmpge_ps(y, zero), _mm_cmple_ps(y, lastTop)));
        const int wholeLanes = _mm_movemask_ps(whole);
        alignas(16) int32_t first[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(first), _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(y, _mm_set1_ps(widthF)), x)));
        const __m128i index = _mm_add_epi32(_mm_set1_epi32(i), _mm_setr_epi32(0, 1, 2, 3));
        const __m128i depthBits = _mm_castps_si128(depths);
        const __m128i keys01 = _mm_unpacklo_epi32(index, depthBits); // PointKey of lanes 0 and 1
        const __m128i keys23 = _mm_unpackhi_epi32(index, depthBits);
        if ((lanes & wholeLanes) == 15) { // the usual case of a dense cloud on screen
            const __m128d pair01 = _mm_castsi128_pd(keys01);
            const __m128d pair23 = _mm_castsi128_pd(keys23);
            KeepNearestPairs<Side>(nearest + first[0], width, _mm_unpacklo_pd(pair01, pair01));
            KeepNearestPairs<Side>(nearest + first[1], width, _mm_unpackhi_pd(pair01, pair01));
            KeepNearestPairs<Side>(nearest + first[2], width, _mm_unpacklo_pd(pair23, pair23));
            KeepNearestPairs<Side>(nearest + first[3], width, _mm_unpackhi_pd(pair23, pair23));
            placed += 4;
            continue;
        }
        lanes &= SquaresOnFrame(x, y, Side, widthF, heightF);
        placed += LANE_COUNT[lanes];
        alignas(16) float xs[4], ys[4];
        alignas(16) uint64_t keys[4];
        _mm_store_ps(xs, x);
        _mm_store_ps(ys, y);
        _mm_store_si128(reinterpret_cast<__m128i*>(keys), keys01);
        _mm_store_si128(reinterpret_cast<__m128i*>(keys + 2), keys23);
        for (int bits = lanes; bits != 0; bits &= bits - 1) {
            const int lane = LOWEST_LANE[bits];
            const uint64_t key = keys[lane];
            if ((wholeLanes >> lane & 1) != 0) {
                KeepNearest<Side>(nearest + first[lane], width, key);
            } else {
                KeepNearestClipped<Side>(nearest, width, height, static_cast<int32_t>(xs[lane]), static_cast<int32_t>(ys[lane]), key);
            }
        }
    }
#endif
    PlacePoints(work, Side, i, end, [&placed, nearest, width, height](int32_t point, float x, float y, float depth) {
        ++placed;
        KeepNearestClipped<Side>(nearest, width, height, static_cast<int32_t>(x), static_cast<int32_t>(y),
                                 PointKey(depth, static_cast<uint32_t>(point)));
    });
    return placed;
}

// By vertex range: each point placed and its key kept in its square's pixels of a private
// buffer. No colour yet: most points of a dense cloud end up hidden.
template <int32_t Side>
void PlaceNearestChunk(void* context, int32_t chunk)
{
    PointFrame& frame = *static_cast<PointFrame*>(context);
    FrameWork& work = *frame.work;
    frame.placed[chunk] = 0;
    if (FrameStopped(work)) {
        return;
    }
    const int32_t slot = TakeSlot(frame.freeSlots);
    frame.placed[chunk] = PlaceNearestRange<Side>(work, RangeStart(vertexCount, chunk, work.vertexChunks),
                                                  RangeStart(vertexCount, chunk + 1, work.vertexChunks),
                                                  frame.nearest[static_cast<size_t>(slot)].data());
    ReleaseSlot(frame.freeSlots, slot);
}

// By band of rows: each pixel's smallest key over the slots (the nearest point, the first of
// equal depths) coloured, the background elsewhere, and every slot's pixels emptied for the next
// frame.
void ResolvePointBand(void* context, int32_t band)
{
    PointFrame& frame = *static_cast<PointFrame*>(context);
    FrameWork& work = *frame.work;
    const int32_t width = work.frame.width;
    const int32_t rowBegin = RangeStart(work.frame.height, band, frame.bands);
    const int32_t rowEnd = RangeStart(work.frame.height, band + 1, frame.bands);
    ClearFrameRows(work.frame, rowBegin, rowEnd, 0, 0, 255);
    const Vertex* model = modelVertices.data();
    // What PointPixel reads of a point: its colour, else its position and normal. The winners
    // are scattered through the cloud, so the loop asks for them PREFETCH_DISTANCE pixels ahead
    // (an empty pixel's index, 0, is as good an address as any).
    const VertexColor* colors = frame.shading.colors;
    const Vec3* normals = colors == nullptr ? frame.shading.normals : nullptr;
    for (int32_t y = rowBegin; y < rowEnd; ++y) {
        const size_t rowStart = static_cast<size_t>(y) * static_cast<size_t>(width);
        uint64_t* keys = frame.nearest[0].data() + rowStart;
        uint64_t* others[MAX_THREADS];
        for (int32_t slot = 1; slot < frame.slots; ++slot) {
            others[slot - 1] = frame.nearest[static_cast<size_t>(slot)].data() + rowStart;
        }
        MergeNearestKeys(keys, others, frame.slots - 1, width);
        uint16_t* row = reinterpret_cast<uint16_t*>(work.frame.pixels + static_cast<intptr_t>(y) * work.frame.pitch);
        for (int32_t x = 0; x < width; ++x) {
            if (x + PREFETCH_DISTANCE < static_cast<size_t>(width)) {
                const uint32_t ahead = static_cast<uint32_t>(keys[x + PREFETCH_DISTANCE]);
                if (colors != nullptr) {
                    Prefetch(colors + ahead);
                } else {
                    Prefetch(model + ahead);
                    if (normals != nullptr) {
                        Prefetch(normals + ahead);
                    }
                }
            }
            const uint64_t key = keys[x];
            if (key < POINT_KEY_EMPTY) {
                keys[x] = POINT_KEY_EMPTY;
                float depth;
                const uint32_t bits = static_cast<uint32_t>(key >> 32);
                std::memcpy(&depth, &bits, sizeof depth);
                row[x] = PointPixel(frame, model, static_cast<uint32_t>(key), depth);
            }
        }
    }
}

// Empties the private buffers when the last frame was cut before it emptied them, and sizes them
// for pixels each.
void PrepareNearest(PointFrame& frame, size_t pixels)
{
    frame.nearest.resize(static_cast<size_t>(frame.slots));
    for (std::vector<uint64_t>& keys : frame.nearest) {
        if (keys.size() != pixels || !frame.nearestEmpty) {
            keys.assign(pixels, POINT_KEY_EMPTY);
        }
    }
    frame.freeSlots.store(frame.slots == 64 ? ~uint64_t{0} : (uint64_t{1} << frame.slots) - 1, std::memory_order_relaxed);
}

// The band path.

// By vertex range: each point placed, coloured and written as a screen record after the chunk's
// others; each band it touches counted.
void PlacePointChunk(void* context, int32_t chunk)
{
    PointFrame& frame = *static_cast<PointFrame*>(context);
    FrameWork& work = *frame.work;
    frame.placed[chunk] = 0;
    const int32_t bands = frame.bands;
    // Counted on this thread's stack and stored once at the end: the chunks' rows of bandCounts
    // share cache lines, which a count per point would pass between the cores.
    uint32_t counts[MAX_POINT_BANDS] = {};
    uint32_t* const chunkCounts = frame.bandCounts.data() + static_cast<size_t>(chunk) * static_cast<size_t>(bands);
    std::fill(chunkCounts, chunkCounts + bands, 0u);
    if (FrameStopped(work)) {
        return;
    }
    const int32_t begin = RangeStart(vertexCount, chunk, work.vertexChunks);
    const int32_t side = frame.side;
    const int32_t height = work.frame.height;
    const Vertex* model = modelVertices.data();
    const uint16_t* rowBand = frame.rowBand.data();
    ScreenPoint* out = frame.points.data() + begin;
    int32_t placed = 0;
    PlacePoints(work, side, begin, RangeStart(vertexCount, chunk + 1, work.vertexChunks), [&](int32_t i, float x, float y, float depth) {
        ScreenPoint& point = out[placed++];
        point.x = static_cast<int16_t>(x);
        point.y = static_cast<int16_t>(y);
        point.depth = depth;
        point.color = PointPixel(frame, model, static_cast<uint32_t>(i), depth);
        int32_t first, last;
        BandsOfSquare(rowBand, point.y, side, height, &first, &last);
        ++counts[first];
        counts[last] += last != first ? 1u : 0u;
    });
    std::copy(counts, counts + bands, chunkCounts);
    frame.placed[chunk] = placed;
}

// Where every chunk's entries of every band go: band by band, and within a band chunk by chunk,
// so each band lists its points in file order (the order that settles equal depths).
void PlanBandEntries(PointFrame& frame, int32_t chunks)
{
    const int32_t bands = frame.bands;
    uint32_t total = 0;
    for (int32_t band = 0; band < bands; ++band) {
        frame.bandStart[band] = total;
        for (int32_t chunk = 0; chunk < chunks; ++chunk) {
            uint32_t& count = frame.bandCounts[static_cast<size_t>(chunk) * static_cast<size_t>(bands) + static_cast<size_t>(band)];
            const uint32_t entries = count;
            count = total;
            total += entries;
        }
    }
    frame.bandStart[bands] = total;
    if (frame.bandEntries.size() < total) {
        frame.bandEntries.resize(total);
    }
}

// By vertex range again: each of the chunk's records listed in the bands it touches.
void ListPointChunk(void* context, int32_t chunk)
{
    PointFrame& frame = *static_cast<PointFrame*>(context);
    FrameWork& work = *frame.work;
    if (FrameStopped(work)) {
        return;
    }
    const int32_t bands = frame.bands;
    const int32_t side = frame.side;
    const int32_t height = work.frame.height;
    // A copy on this thread's stack, for the reason PlacePointChunk counts there.
    uint32_t next[MAX_POINT_BANDS];
    const uint32_t* const chunkNext = frame.bandCounts.data() + static_cast<size_t>(chunk) * static_cast<size_t>(bands);
    std::copy(chunkNext, chunkNext + bands, next);
    uint32_t* entries = frame.bandEntries.data();
    const uint16_t* rowBand = frame.rowBand.data();
    const uint32_t begin = static_cast<uint32_t>(RangeStart(vertexCount, chunk, work.vertexChunks));
    const ScreenPoint* points = frame.points.data();
    const uint32_t end = begin + static_cast<uint32_t>(frame.placed[chunk]);
    for (uint32_t p = begin; p < end; ++p) {
        int32_t first, last;
        BandsOfSquare(rowBand, points[p].y, side, height, &first, &last);
        entries[next[first]++] = p;
        if (last != first) {
            entries[next[last]++] = p;
        }
    }
}

// One square from row top to bottom - 1 and column left to right - 1 (already clipped), each
// pixel kept where the point's depth is nearer than what the pixel holds. Takes the record's
// fields by value: the stores cannot change them.
inline void DrawSquare(uint8_t* pixels, int32_t pitch, float* depths, int32_t width, float depth, uint16_t color,
                       int32_t top, int32_t bottom, int32_t left, int32_t right)
{
    for (int32_t y = top; y < bottom; ++y) {
        uint16_t* row = reinterpret_cast<uint16_t*>(pixels + static_cast<intptr_t>(y) * pitch);
        float* depthRow = depths + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int32_t x = left; x < right; ++x) {
            if (depth < depthRow[x]) {
                depthRow[x] = depth;
                row[x] = color;
            }
        }
    }
}

// A band's list with squares of Side pixels: the squares wholly inside the band and the frame's
// columns with Side known to the compiler, the others clipped.
template <int32_t Side>
void DrawBandList(const FrameBuffer& target, float* depths, const ScreenPoint* points, const uint32_t* entries,
                  uint32_t begin, uint32_t end, int32_t rowBegin, int32_t rowEnd)
{
    uint8_t* const pixels = target.pixels;
    const int32_t pitch = target.pitch;
    const int32_t width = target.width;
    for (uint32_t k = begin; k < end; ++k) {
        const ScreenPoint point = points[entries[k]];
        const int32_t top = point.y, left = point.x;
        if (top >= rowBegin && top + Side <= rowEnd && left >= 0 && left + Side <= width) {
            DrawSquare(pixels, pitch, depths, width, point.depth, point.color, top, top + Side, left, left + Side);
        } else {
            DrawSquare(pixels, pitch, depths, width, point.depth, point.color, std::max<int32_t>(top, rowBegin),
                       std::min<int32_t>(top + Side, rowEnd), std::max<int32_t>(left, 0), std::min<int32_t>(left + Side, width));
        }
    }
}

// By band of rows: the band cleared, then the squares of its points clipped to it, in file
// order, each pixel kept by the nearest point (the first of equal depths).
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
    void (*const drawList[MAX_POINT_SIDE])(const FrameBuffer&, float*, const ScreenPoint*, const uint32_t*, uint32_t,
                                           uint32_t, int32_t, int32_t) = {DrawBandList<1>, DrawBandList<2>, DrawBandList<3>,
                                                                          DrawBandList<4>, DrawBandList<5>};
    drawList[frame.side - 1](work.frame, depths, frame.points.data(), frame.bandEntries.data(), frame.bandStart[band],
                             frame.bandStart[band + 1], rowBegin, rowEnd);
}

// Sizes the band path's arrays for this frame and numbers every row's band.
void PrepareBands(PointFrame& frame, int32_t height)
{
    frame.points.resize(static_cast<size_t>(vertexCount));
    frame.bandCounts.resize(static_cast<size_t>(frame.work->vertexChunks) * static_cast<size_t>(frame.bands));
    frame.depths.resize(static_cast<size_t>(frame.work->frame.width) * static_cast<size_t>(height));
    frame.rowBand.resize(static_cast<size_t>(height));
    for (int32_t band = 0; band < frame.bands; ++band) {
        const int32_t rowEnd = RangeStart(height, band + 1, frame.bands);
        for (int32_t row = RangeStart(height, band, frame.bands); row < rowEnd; ++row) {
            frame.rowBand[static_cast<size_t>(row)] = static_cast<uint16_t>(band);
        }
    }
}

// The band path's frame: placing and colouring, listing by band, drawing by band.
void DrawPointBands(PointFrame& frame, FrameWork& work)
{
    std::vector<std::vector<uint64_t>>().swap(frame.nearest);
    PrepareBands(frame, work.frame.height);
    work.pool.Run(PlacePointChunk, &frame, work.vertexChunks);
    if (FrameStopped(work)) {
        return;
    }
    PlanBandEntries(frame, work.vertexChunks);
    work.pool.Run(ListPointChunk, &frame, work.vertexChunks);
    work.pool.Run(DrawPointBand, &frame, frame.bands);
}

// The private path's frame: placing into the slots' buffers, then resolving by band.
void DrawPointsNearest(PointFrame& frame, FrameWork& work, size_t pixels)
{
    std::vector<ScreenPoint>().swap(frame.points);
    std::vector<uint32_t>().swap(frame.bandEntries);
    std::vector<float>().swap(frame.depths);
    PrepareNearest(frame, pixels);
    frame.nearestEmpty = false;
    void (*const place[MAX_POINT_SIDE])(void*, int32_t) = {PlaceNearestChunk<1>, PlaceNearestChunk<2>, PlaceNearestChunk<3>,
                                                           PlaceNearestChunk<4>, PlaceNearestChunk<5>};
    work.pool.Run(place[frame.side - 1], &frame, work.vertexChunks);
    if (FrameStopped(work)) {
        return; // the buffers keep what was placed: filled again next frame
    }
    work.pool.Run(ResolvePointBand, &frame, frame.bands);
    frame.nearestEmpty = true;
}

} // namespace

void MergeNearestKeys(uint64_t* keys, uint64_t* const* others, int32_t otherCount, int32_t count)
{
    for (int32_t other = 0; other < otherCount; ++other) {
        uint64_t* theirs = others[other];
        int32_t x = 0;
#if KORVEX_SSE2_TRANSFORM
        // Two pixels at a time, as doubles, for KeepNearestPairs' reason.
        const __m128i empty = _mm_set1_epi64x(static_cast<long long>(POINT_KEY_EMPTY));
        for (; x + 2 <= count; x += 2) {
            __m128i* mine = reinterpret_cast<__m128i*>(keys + x);
            __m128i* pair = reinterpret_cast<__m128i*>(theirs + x);
            const __m128d nearer = _mm_min_pd(_mm_castsi128_pd(_mm_loadu_si128(pair)), _mm_castsi128_pd(_mm_loadu_si128(mine)));
            _mm_storeu_si128(mine, _mm_castpd_si128(nearer));
            _mm_storeu_si128(pair, empty);
        }
#endif
        for (; x < count; ++x) {
            keys[x] = theirs[x] < keys[x] ? theirs[x] : keys[x];
            theirs[x] = POINT_KEY_EMPTY;
        }
    }
}

bool PointFrameUsesPrivateBuffers(int32_t threads, int32_t chunks, int32_t width, int32_t height)
{
    const uint64_t slots = static_cast<uint64_t>(std::max(1, std::min(threads, chunks)));
    return slots * static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * sizeof(uint64_t) <= PRIVATE_DEPTH_BUDGET;
}

int32_t DrawPointCloud(FrameWork& work)
{
    PointFrame& frame = pointFrame;
    frame.work = &work;
    frame.side = std::max(1, std::min(pointSize, MAX_POINT_SIDE));
    const int32_t height = work.frame.height;
    frame.bands = work.pool.Threads() == 1 ? 1 : std::max(1, std::min(work.bands, height / MIN_BAND_ROWS));
    frame.bands = std::min(frame.bands, MAX_POINT_BANDS);
    frame.shading = PointShadingFor(work.eye, work.lit);
    frame.fog = work.method == RENDER_PERSPECTIVE_FOG;
    if (PointFrameUsesPrivateBuffers(work.pool.Threads(), work.vertexChunks, work.frame.width, height)) {
        frame.slots = std::min(work.pool.Threads(), work.vertexChunks);
        DrawPointsNearest(frame, work, static_cast<size_t>(work.frame.width) * static_cast<size_t>(height));
    } else {
        DrawPointBands(frame, work);
    }
    if (FrameStopped(work)) {
        return -1;
    }
    int32_t drawn = 0;
    for (int32_t chunk = 0; chunk < work.vertexChunks; ++chunk) {
        drawn += frame.placed[chunk];
    }
    return drawn;
}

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

// One point on screen: its square's top-left pixel, eye depth and RGB565 colour. 12 bytes, and
// 4 more for each band it is listed in: the frame holds about 16 bytes per point on screen.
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

// Kept from frame to frame, so that once grown the arrays cost no allocation.
struct PointFrame {
    // Chunk c's points on screen, in file order, from points[RangeStart(vertexCount, c, chunks)].
    std::vector<ScreenPoint> points;
    int32_t placed[MAX_CHUNKS];      // chunk c's records
    // Chunk c's entries in band b at bandCounts[c * bands + b]; turned in place into where chunk
    // c's entries of band b start in bandEntries.
    std::vector<uint32_t> bandCounts;
    std::vector<uint32_t> bandEntries; // per band, the points[] positions it draws, in file order
    uint32_t bandStart[MAX_POINT_BANDS + 1];
    std::vector<uint16_t> rowBand; // per row of the frame, its band
    std::vector<float> depths;
    int32_t side;
    int32_t bands;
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

// The bands a square from row y (possibly above the frame) to y + side - 1 touches, from the
// band of every row (rowBand).
inline void BandsOfSquare(const uint16_t* rowBand, int32_t y, int32_t side, int32_t height, int32_t* first, int32_t* last)
{
    *first = rowBand[std::max(y, 0)];
    *last = rowBand[std::min(y + side - 1, height - 1)];
}

#if KORVEX_SSE2_TRANSFORM
// Four points' placement at once, lane by lane the operations of TransformPointBy, ProjectVertex
// and PointSquareOnFrame, so every lane holds the scalar path's values bit for bit (the scalar
// path places the chunk's last points, and PlacePoint's; PointCloudLogicTest and the point
// goldens hold them equal). Returns the lanes placed as bits 0..3, with each lane's square corner
// in xs, ys and its eye depth in depths.
inline int PlaceFour(const Matrix4& eyeMatrix, const Matrix4& screenMatrix, const Vertex* v, int32_t side, float width,
                     float height, float xs[4], float ys[4], float depths[4])
{
    const __m128 x = _mm_setr_ps(v[0].x, v[1].x, v[2].x, v[3].x);
    const __m128 y = _mm_setr_ps(v[0].y, v[1].y, v[2].y, v[3].y);
    const __m128 z = _mm_setr_ps(v[0].z, v[1].z, v[2].z, v[3].z);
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
    if (_mm_movemask_ps(keep) == 0) {
        return 0;
    }
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 half = _mm_set1_ps(static_cast<float>((side - 1) / 2));
    __m128 fx = _mm_cvtepi32_ps(_mm_cvttps_epi32(cx));
    fx = _mm_sub_ps(_mm_sub_ps(fx, _mm_and_ps(_mm_cmpgt_ps(fx, cx), one)), half);
    __m128 fy = _mm_cvtepi32_ps(_mm_cvttps_epi32(cy));
    fy = _mm_sub_ps(_mm_sub_ps(fy, _mm_and_ps(_mm_cmpgt_ps(fy, cy), one)), half);
    const __m128 minusSide = _mm_set1_ps(-static_cast<float>(side));
    keep = _mm_and_ps(keep, _mm_and_ps(_mm_cmpgt_ps(fx, minusSide), _mm_cmplt_ps(fx, _mm_set1_ps(width))));
    keep = _mm_and_ps(keep, _mm_and_ps(_mm_cmpgt_ps(fy, minusSide), _mm_cmplt_ps(fy, _mm_set1_ps(height))));
    _mm_storeu_ps(xs, fx);
    _mm_storeu_ps(ys, fy);
    _mm_storeu_ps(depths, eyeZ);
    return _mm_movemask_ps(keep);
}

// Fogged(colors[k], FogFactor(depths[k], FOG_START_Z, FOG_END_Z)) for four points, lane by lane
// the same operations (PointPassTest's fog case and the point goldens hold them equal).
inline void FogFour(const float depths[4], uint16_t colors[4])
{
    __m128 f = _mm_div_ps(_mm_sub_ps(_mm_loadu_ps(depths), _mm_set1_ps(FOG_START_Z)), _mm_set1_ps(FOG_END_Z - FOG_START_Z));
    f = _mm_min_ps(_mm_set1_ps(1.0f), f);      // f > 1 gives 1; NaN stays NaN
    f = _mm_and_ps(f, _mm_cmpge_ps(f, _mm_setzero_ps())); // below 0 or NaN gives 0
    if (fogEnabled == 0) {
        f = _mm_setzero_ps();
    }
    const __m128i c = _mm_setr_epi32(colors[0], colors[1], colors[2], colors[3]);
    const __m128i r = _mm_srli_epi32(c, 11);
    const __m128i g = _mm_and_si128(_mm_srli_epi32(c, 5), _mm_set1_epi32(63));
    const __m128i b = _mm_and_si128(c, _mm_set1_epi32(31));
    const auto toward = [&f](__m128i channel, int fogChannel) {
        const __m128 distance = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_set1_epi32(fogChannel), channel));
        return _mm_add_epi32(channel, _mm_cvttps_epi32(_mm_mul_ps(distance, f)));
    };
    const __m128i fogged = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(toward(r, fogColorR), 11), _mm_slli_epi32(toward(g, fogColorG), 5)),
                                        toward(b, fogColorB));
    alignas(16) int32_t words[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(words), fogged);
    for (int k = 0; k < 4; ++k) {
        colors[k] = static_cast<uint16_t>(words[k]);
    }
}
#endif

// By vertex range: each point transformed, dropped or placed, coloured and written as a screen
// record after the chunk's others; each band it touches counted.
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
    const int32_t end = RangeStart(vertexCount, chunk + 1, work.vertexChunks);
    const Matrix4 eyeMatrix = work.eyeMatrix; // copies: the loop's stores cannot touch them
    const Matrix4 screenMatrix = work.screenMatrix;
    const PointShading shading = frame.shading;
    const int32_t side = frame.side;
    const int32_t height = work.frame.height;
    const float width = static_cast<float>(work.frame.width);
    const float heightF = static_cast<float>(height);
    const bool fog = work.method == RENDER_PERSPECTIVE_FOG;
    const Vertex* model = modelVertices.data();
    const uint16_t* rowBand = frame.rowBand.data();
    ScreenPoint* out = frame.points.data() + begin;
    int32_t placed = 0;
    const auto colorOf = [&shading, model](int32_t i) {
        const VertexColor c = PointColor(shading, static_cast<size_t>(i), model[i]);
        return PackRgb565(c.r, c.g, c.b);
    };
    const auto keep = [&](float x, float y, float depth, uint16_t color) {
        ScreenPoint& point = out[placed++];
        point.x = static_cast<int16_t>(x);
        point.y = static_cast<int16_t>(y);
        point.depth = depth;
        point.color = color;
        int32_t first, last;
        BandsOfSquare(rowBand, point.y, side, height, &first, &last);
        ++counts[first];
        counts[last] += last != first ? 1u : 0u;
    };
    int32_t i = begin;
#if KORVEX_SSE2_TRANSFORM
    for (; i + 4 <= end; i += 4) {
        float xs[4], ys[4], depths[4];
        const int lanes = PlaceFour(eyeMatrix, screenMatrix, model + i, side, width, heightF, xs, ys, depths);
        if (lanes == 0) {
            continue;
        }
        uint16_t colors[4] = {};
        for (int lane = 0; lane < 4; ++lane) {
            if ((lanes >> lane & 1) != 0) {
                colors[lane] = colorOf(i + lane);
            }
        }
        if (fog) {
            FogFour(depths, colors);
        }
        for (int lane = 0; lane < 4; ++lane) {
            if ((lanes >> lane & 1) != 0) {
                keep(xs[lane], ys[lane], depths[lane], colors[lane]);
            }
        }
    }
#endif
    for (; i < end; ++i) {
        Vertex eye, screen;
        TransformPointBy(eyeMatrix, eye, model[i]);
        TransformPointBy(screenMatrix, screen, model[i]);
        float x, y;
        if (PointSquareOnFrame(eye, screen, side, width, heightF, &x, &y)) {
            const uint16_t color = colorOf(i);
            keep(x, y, eye.z, fog ? Fogged(color, FogFactor(eye.z, FOG_START_Z, FOG_END_Z)) : color);
        }
    }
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

} // namespace

int32_t DrawPointCloud(FrameWork& work)
{
    PointFrame& frame = pointFrame;
    frame.work = &work;
    frame.side = std::max(1, std::min(pointSize, MAX_POINT_SIDE));
    const int32_t height = work.frame.height;
    frame.bands = work.pool.Threads() == 1 ? 1 : std::max(1, std::min(work.bands, height / MIN_BAND_ROWS));
    frame.bands = std::min(frame.bands, MAX_POINT_BANDS);
    frame.shading = PointShadingFor(work.eye, work.lit);
    frame.points.resize(static_cast<size_t>(vertexCount));
    frame.bandCounts.resize(static_cast<size_t>(work.vertexChunks) * static_cast<size_t>(frame.bands));
    frame.depths.resize(static_cast<size_t>(work.frame.width) * static_cast<size_t>(height));
    frame.rowBand.resize(static_cast<size_t>(height));
    for (int32_t band = 0; band < frame.bands; ++band) {
        const int32_t rowEnd = RangeStart(height, band + 1, frame.bands);
        for (int32_t row = RangeStart(height, band, frame.bands); row < rowEnd; ++row) {
            frame.rowBand[static_cast<size_t>(row)] = static_cast<uint16_t>(band);
        }
    }
    work.pool.Run(PlacePointChunk, &frame, work.vertexChunks);
    if (FrameStopped(work)) {
        return -1;
    }
    PlanBandEntries(frame, work.vertexChunks);
    work.pool.Run(ListPointChunk, &frame, work.vertexChunks);
    work.pool.Run(DrawPointBand, &frame, frame.bands);
    if (FrameStopped(work)) {
        return -1;
    }
    int32_t drawn = 0;
    for (int32_t chunk = 0; chunk < work.vertexChunks; ++chunk) {
        drawn += frame.placed[chunk];
    }
    return drawn;
}

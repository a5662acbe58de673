// The six filled triangle methods: each sets up its corners' attributes, runs the shared edge
// walk and fills every row with its span routine. Corners are screen pixels (float); colours are
// floats 0..255; texture coordinates are scaled to texels by 255.
#include "raster/triangle_methods.h"

#include <cmath>
#include <cstddef>

#include "raster/edge_walk.h"
#include "raster/span_perspective_fog.h"
#include "raster/spans.h"

namespace {

constexpr float TEXEL_SCALE = static_cast<float>(TEXTURE_SIZE - 1);
// Rows further than this from the frame are beyond any model's reach in practice; the bound
// keeps every row difference and row count of the walk well inside int32.
constexpr float MAX_CORNER_ROW = 16777216.0f;
// x must satisfy |x| < 32768 so that x x 65536 (and the truncated x shifted left 16) fits in
// int32, and the corners' 16.16 x may differ by at most INT32_MAX.
constexpr float MAX_CORNER_COLUMN = 32768.0f;

// The integer pixel x of methods 1, 2, 3, 5 and 6 (truncated, shifted left 16).
Fixed16 CornerPixelX(const ScreenCorner& c) { return ToFixed16(static_cast<int32_t>(c.x)); }

// Methods 2, 3, 5 and 6 truncate the corners to pixels; method 4 (which the frame also draws for
// a method number it does not know) keeps the corners' sub-pixel x. Method 1 truncates too.
bool KeepsSubPixelX(RenderMethod method)
{
    return method != RENDER_FLAT && method != RENDER_GOURAUD && method != RENDER_AFFINE_BLEND
           && method != RENDER_SUBDIVIDED_BLEND && method != RENDER_SUBDIVIDED;
}

// The corners as the method's walk takes them: truncated rows and 16.16 x. False when the method
// draws nothing at all: a corner beyond the walk's limits (models in large units reach far
// outside the view even after near rejection; such a triangle, or one with a NaN or infinite
// corner, is dropped whole rather than drawn from overflowed arithmetic: the 16.16 walk is exact
// only within them), or no row of the frame between max(yTop, 0) and min(yBottom, limit) - 1.
// The one guard of every filled method and of TriangleDrawsNothing, cheapest tests first.
bool WalkCorners(const ScreenTriangle& triangle, bool subPixelX, int32_t rowLimit, int32_t (&row)[3],
                 Fixed16 (&x)[3])
{
    for (int i = 0; i < 3; ++i) {
        const float y = triangle.corner[i].y;
        if (!(std::fabs(y) < MAX_CORNER_ROW)) {
            return false;
        }
        row[i] = static_cast<int32_t>(y);
    }
    const int32_t yTop = std::min(std::min(row[0], row[1]), row[2]);
    const int32_t yBottom = std::max(std::max(row[0], row[1]), row[2]);
    if (std::max(yTop, 0) >= std::min(yBottom, rowLimit)) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        const float cx = triangle.corner[i].x;
        if (!(std::fabs(cx) < MAX_CORNER_COLUMN)) {
            return false;
        }
        // |x| < 32768, so both forms fit in int32.
        x[i] = subPixelX ? static_cast<Fixed16>(cx * 65536.0f) : CornerPixelX(triangle.corner[i]);
    }
    const int64_t xMin = std::min(std::min(x[0], x[1]), x[2]);
    const int64_t xMax = std::max(std::max(x[0], x[1]), x[2]);
    return xMax - xMin <= INT32_MAX;
}

WalkRows TargetRows(const RasterTarget& target)
{
    return {target.frame.height - 1, target.rowBegin, target.rowEnd};
}

// The guard every filled method starts with: false when the method draws nothing (WalkCorners)
// or no row of the walk lies in the target's band, before the corners' attributes are set up.
bool RowsToWalk(const RasterTarget& target, const ScreenTriangle& triangle, bool subPixelX, int32_t (&row)[3],
                Fixed16 (&x)[3])
{
    if (!WalkCorners(triangle, subPixelX, target.frame.height - 1, row, x)) {
        return false;
    }
    const int32_t yTop = std::min(std::min(row[0], row[1]), row[2]);
    const int32_t yBottom = std::max(std::max(row[0], row[1]), row[2]);
    return std::max(yTop, target.rowBegin) < std::min(yBottom, target.rowEnd);
}

// A lit colour channel (float 0..255) truncated and shifted left 16.
Fixed16 ColorChannel(float value) { return ToFixed16(TruncToInt32(value)); }

SpanColor ToSpanColor(const std::array<Fixed16, 3>& fixed) { return {fixed[0], fixed[1], fixed[2]}; }

// (s, t, q) = (255 u / w, 255 v / w, 1 / w) as the edge's float attributes.
template <int FIXED>
void SetStq(EdgeValues<FIXED, 3>& corner, TexCoord texCoord, float w)
{
    corner.real = {TEXEL_SCALE * texCoord.u / w, TEXEL_SCALE * texCoord.v / w, 1.0f / w};
}

template <int FIXED, int REAL>
SpanStq ToSpanStq(const EdgeValues<FIXED, REAL>& edge)
{
    return {edge.real[0], edge.real[1], edge.real[2]};
}

} // namespace

namespace {

// A span's column for an edge's 16.16 x, as the method's walk takes it.
int32_t SpanColumn(Fixed16 x, bool subPixelX)
{
    return subPixelX ? CeilColumn(x) : IntegerPart(x);
}

// Whether the walk of corners on rows row[i] (spanning two rows or more, as WalkCorners passes
// them) writes a pixel on the middle corner's row, where the triangle is widest: there the long
// edge has taken (middle - top) steps and the short edge stands where the upper half left it, or
// at the middle corner for a flat top; both worked out as WalkTriangle steps them. False when the
// walk does not reach that row or its ends meet there.
bool MiddleRowWrites(const int32_t (&row)[3], const EdgeValues<0, 0> (&corner)[3], bool subPixelX, int32_t frameHeight)
{
    int top = 0, bottom = 0; // as WalkTriangle picks them
    for (int i = 1; i < 3; ++i) {
        if (row[i] < row[top]) {
            top = i;
        }
        if (row[i] > row[bottom]) {
            bottom = i;
        }
    }
    const int middle = 3 - top - bottom;
    const int32_t yTop = row[top], yMid = row[middle], yBottom = row[bottom];
    if (yMid < 0 || yMid >= frameHeight - 1 || yMid >= yBottom) {
        return false; // the walk starts below it, stops above it, or it is the bottom row
    }
    const EdgeValues<0, 0> longEdge =
        AdvanceEdge(corner[top], EdgeStep(corner[top], corner[bottom], yBottom - yTop), yMid - yTop);
    const EdgeValues<0, 0> shortEdge =
        yMid == yTop ? corner[middle]
                     : AdvanceEdge(corner[top], EdgeStep(corner[top], corner[middle], yMid - yTop), yMid - yTop);
    return SpanColumn(longEdge.x, subPixelX) != SpanColumn(shortEdge.x, subPixelX);
}

// Whether the walk of the corners (as WalkCorners gives them) writes a pixel with a span that
// draws nothing between ends on one column: the first row whose two ends differ writes one; no
// later row can change the answer. The middle corner's row settles most triangles that write;
// the others are walked row by row.
bool WalkWritesPixel(const int32_t (&row)[3], const Fixed16 (&x)[3], bool subPixelX, int32_t frameHeight)
{
    int top = 0, middle = 0;
    if (OneRowWalk(row, top, middle)) {
        return middle != top && SpanColumn(x[top], subPixelX) != SpanColumn(x[middle], subPixelX);
    }
    EdgeValues<0, 0> corner[3];
    for (int i = 0; i < 3; ++i) {
        corner[i].x = x[i];
    }
    if (MiddleRowWrites(row, corner, subPixelX, frameHeight)) {
        return true;
    }
    bool writes = false;
    const WalkRows rows = {frameHeight - 1, 0, frameHeight - 1};
    WalkTriangle(corner, row, rows, [&writes, subPixelX](int32_t, const EdgeValues<0, 0>& longEdge,
                                                          const EdgeValues<0, 0>& shortEdge, bool) {
        writes = SpanColumn(longEdge.x, subPixelX) != SpanColumn(shortEdge.x, subPixelX);
        return writes;
    });
    return writes;
}

} // namespace

bool TriangleDrawsNothing(const ScreenTriangle& triangle, RenderMethod method, int32_t frameHeight)
{
    if (method == RENDER_WIREFRAME) {
        return false;
    }
    int32_t row[3];
    Fixed16 x[3];
    const bool subPixelX = KeepsSubPixelX(method);
    if (!WalkCorners(triangle, subPixelX, frameHeight - 1, row, x)) {
        return true;
    }
    if (method == RENDER_FLAT) {
        return false; // a row whose ends meet still gets its pixel
    }
    return !WalkWritesPixel(row, x, subPixelX, frameHeight);
}

void DrawTriangleFlat(const RasterTarget& target, const ScreenTriangle& triangle, float r, float g, float b)
{
    int32_t row[3];
    Fixed16 x[3];
    if (!RowsToWalk(target, triangle, false, row, x)) {
        return;
    }
    EdgeValues<0, 0> corner[3];
    for (int i = 0; i < 3; ++i) {
        corner[i].x = x[i];
    }
    // The short edge is rounded to the nearest column in the upper half only.
    WalkTriangle(corner, row, TargetRows(target), [&target, r, g, b](int32_t y, const EdgeValues<0, 0>& longEdge,
                                        const EdgeValues<0, 0>& shortEdge, bool upperHalf) {
        const int32_t shortX = upperHalf ? IntegerPart(WrapAdd(shortEdge.x, 0x8000)) : IntegerPart(shortEdge.x);
        FillSpanFlat(target, IntegerPart(longEdge.x), shortX, y, r, g, b);
    });
}

void DrawTriangleGouraud(const RasterTarget& target, const ScreenTriangle& triangle, const Face& face)
{
    int32_t row[3];
    Fixed16 x[3];
    if (!RowsToWalk(target, triangle, false, row, x)) {
        return;
    }
    using Edge = EdgeValues<3, 0>;
    Edge corner[3];
    for (int i = 0; i < 3; ++i) {
        corner[i].x = x[i];
        corner[i].fixed = {ColorChannel(face.color[i].r), ColorChannel(face.color[i].g), ColorChannel(face.color[i].b)};
    }
    WalkTriangle(corner, row, TargetRows(target), [&target](int32_t y, const Edge& longEdge, const Edge& shortEdge, bool) {
        FillSpanGouraud(target, IntegerPart(longEdge.x), IntegerPart(shortEdge.x), y, ToSpanColor(longEdge.fixed),
                        ToSpanColor(shortEdge.fixed));
    });
}

void DrawTriangleAffineBlend(const RasterTarget& target, const ScreenTriangle& triangle, const Face& face)
{
    int32_t row[3];
    Fixed16 x[3];
    if (!RowsToWalk(target, triangle, false, row, x)) {
        return;
    }
    using Edge = EdgeValues<5, 0>; // r, g, b, u, v
    Edge corner[3];
    for (int i = 0; i < 3; ++i) {
        corner[i].x = x[i];
        corner[i].fixed = {ColorChannel(face.color[i].r), ColorChannel(face.color[i].g), ColorChannel(face.color[i].b),
                           ToFixed16(TruncToInt32(TEXEL_SCALE * face.texCoord[i].u)),
                           ToFixed16(TruncToInt32(TEXEL_SCALE * face.texCoord[i].v))};
    }
    WalkTriangle(corner, row, TargetRows(target), [&target](int32_t y, const Edge& longEdge, const Edge& shortEdge, bool) {
        const std::array<Fixed16, 5>& a = longEdge.fixed;
        const std::array<Fixed16, 5>& b = shortEdge.fixed;
        FillSpanAffineBlend(target, IntegerPart(longEdge.x), IntegerPart(shortEdge.x), y, {a[0], a[1], a[2]},
                            {b[0], b[1], b[2]}, {a[3], a[4]}, {b[3], b[4]});
    });
}

bool PlacePerspectiveFog(const ScreenTriangle& triangle, int32_t frameHeight, PerspectiveFogTriangle& prepared)
{
    Fixed16 x[3];
    if (!WalkCorners(triangle, true, frameHeight - 1, prepared.row, x)
        || !WalkWritesPixel(prepared.row, x, true, frameHeight)) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        prepared.corner[i].x = x[i]; // sub-pixel x kept
    }
    return true;
}

void ShadePerspectiveFog(const ScreenTriangle& triangle, const Face& face, const float (&fog)[3],
                         PerspectiveFogTriangle& prepared)
{
#if KORVEX_PERSPECTIVE_FOG_VECTOR_EDGES
    // A corner's four 16.16 values and its s, t, q in two registers: the same operations as the
    // scalar form below, lane by lane. cvttps2dq gives 0x80000000 for NaN and every value out of
    // range, which shifted left 16 is 0, as TruncToInt32's 0 and INT32_MIN are; only values from
    // 2^31 up, where TruncToInt32 saturates to INT32_MAX (0xFFFF0000 once shifted), take the mask.
    // The triangle methods' tests hold both forms to the same records.
    const __m128 fogScale = _mm_setr_ps(1.0f, 1.0f, 1.0f, 256.0f); // x 1 keeps every colour exactly
    const __m128 saturates = _mm_set1_ps(2147483648.0f);
    const __m128i highHalf = _mm_set1_epi32(static_cast<int32_t>(0xFFFF0000u));
    const __m128 texelScale = _mm_setr_ps(TEXEL_SCALE, TEXEL_SCALE, 1.0f, 1.0f);
    for (int i = 0; i < 3; ++i) {
        PerspectiveFogCorner& corner = prepared.corner[i];
        const Color3& color = face.color[i];
        const __m128 values = _mm_mul_ps(_mm_setr_ps(color.r, color.g, color.b, fog[i]), fogScale);
        const __m128i fixed = _mm_or_si128(_mm_slli_epi32(_mm_cvttps_epi32(values), FIXED16_SHIFT),
                                           _mm_and_si128(_mm_castps_si128(_mm_cmpge_ps(values, saturates)), highHalf));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(corner.fixed.data()), fixed);
        // (255 u / w, 255 v / w, 1 / w): 255 x u first, then the division, as SetStq rounds them.
        const TexCoord texCoord = face.texCoord[i];
        const __m128 stq = _mm_div_ps(_mm_mul_ps(_mm_setr_ps(texCoord.u, texCoord.v, 1.0f, 1.0f), texelScale),
                                      _mm_set1_ps(triangle.corner[i].w));
        alignas(16) float real[4];
        _mm_store_ps(real, stq);
        corner.real = {real[0], real[1], real[2]};
    }
#else
    for (int i = 0; i < 3; ++i) {
        PerspectiveFogCorner& corner = prepared.corner[i];
        corner.fixed = {ColorChannel(face.color[i].r), ColorChannel(face.color[i].g), ColorChannel(face.color[i].b),
                        ToFixed16(TruncToInt32(fog[i] * 256.0f))};
        SetStq(corner, face.texCoord[i], triangle.corner[i].w);
    }
#endif
}

void DrawPreparedPerspectiveFog(const RasterTarget& target, const PerspectiveFogTriangle& prepared)
{
    const int32_t (&row)[3] = prepared.row;
    const int32_t yTop = std::min(std::min(row[0], row[1]), row[2]);
    const int32_t yBottom = std::max(std::max(row[0], row[1]), row[2]);
    if (std::max(yTop, target.rowBegin) >= std::min(yBottom, target.rowEnd)) {
        return; // no row of the walk in the target's band
    }
#if KORVEX_PERSPECTIVE_FOG_VECTOR_EDGES
    // The walk steps the edges in registers, and the spans take them as they are.
    const PerspectiveFogEdge corner[3] = {ToVectorEdge(prepared.corner[0]), ToVectorEdge(prepared.corner[1]),
                                          ToVectorEdge(prepared.corner[2])};
    WalkPerspectiveFogEdges(target, corner, row);
#else
    using Edge = PerspectiveFogCorner;
    const Edge (&corner)[3] = prepared.corner;
    auto span = [&target](int32_t y, const Edge& longEdge, const Edge& shortEdge, bool) {
        FillSpanPerspectiveFogEnds(target, y, longEdge, shortEdge);
    };
    int top = 0, middle = 0;
    if (OneRowWalk(row, top, middle)) {
        // The walk's one row, straight from the corners: no edge steps to work out.
        if (middle != top) {
            span(yTop, corner[top], corner[middle], false);
        }
        return;
    }
    WalkTriangle(corner, row, TargetRows(target), span);
#endif
}

void DrawTrianglePerspectiveFog(const RasterTarget& target, const ScreenTriangle& triangle, const Face& face,
                                const float (&fog)[3])
{
    PerspectiveFogTriangle prepared;
    if (PlacePerspectiveFog(triangle, target.frame.height, prepared)) {
        ShadePerspectiveFog(triangle, face, fog, prepared);
        DrawPreparedPerspectiveFog(target, prepared);
    }
}

void DrawTriangleSubdividedBlend(const RasterTarget& target, const ScreenTriangle& triangle, const Face& face)
{
    int32_t row[3];
    Fixed16 x[3];
    if (!RowsToWalk(target, triangle, false, row, x)) {
        return;
    }
    using Edge = EdgeValues<3, 3>; // r, g, b; s, t, q
    Edge corner[3];
    for (int i = 0; i < 3; ++i) {
        corner[i].x = x[i];
        corner[i].fixed = {ColorChannel(face.color[i].r), ColorChannel(face.color[i].g), ColorChannel(face.color[i].b)};
        SetStq(corner[i], face.texCoord[i], triangle.corner[i].w);
    }
    WalkTriangle(corner, row, TargetRows(target), [&target](int32_t y, const Edge& longEdge, const Edge& shortEdge, bool) {
        FillSpanSubdividedBlend(target, IntegerPart(longEdge.x), IntegerPart(shortEdge.x), y, ToSpanColor(longEdge.fixed),
                                ToSpanColor(shortEdge.fixed), ToSpanStq(longEdge), ToSpanStq(shortEdge));
    });
}

void DrawTriangleSubdivided(const RasterTarget& target, const ScreenTriangle& triangle, const Face& face)
{
    int32_t row[3];
    Fixed16 x[3];
    if (!RowsToWalk(target, triangle, false, row, x)) {
        return;
    }
    using Edge = EdgeValues<0, 3>; // s, t, q
    Edge corner[3];
    for (int i = 0; i < 3; ++i) {
        corner[i].x = x[i];
        SetStq(corner[i], face.texCoord[i], triangle.corner[i].w);
    }
    WalkTriangle(corner, row, TargetRows(target), [&target](int32_t y, const Edge& longEdge, const Edge& shortEdge, bool) {
        FillSpanSubdivided(target, IntegerPart(longEdge.x), IntegerPart(shortEdge.x), y, ToSpanStq(longEdge),
                           ToSpanStq(shortEdge));
    });
}

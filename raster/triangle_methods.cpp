// The six filled triangle methods: each sets up its corners' attributes, runs the shared edge
// walk and fills every row with its span routine. Corners are screen pixels (float); colours are
// floats 0..255; texture coordinates are scaled to texels by 255.
#include "raster/triangle_methods.h"

#include <cmath>
#include <cstddef>

#include "raster/edge_walk.h"
#include "raster/spans.h"

namespace {

constexpr float TEXEL_SCALE = static_cast<float>(TEXTURE_SIZE - 1);
// Rows further than this from the frame are beyond any model's reach in practice; the bound
// keeps every row difference and row count of the walk well inside int32.
constexpr float MAX_CORNER_ROW = 16777216.0f;
// x must satisfy |x| < 32768 so that x x 65536 (and the truncated x shifted left 16) fits in
// int32, and the corners' 16.16 x may differ by at most INT32_MAX.
constexpr float MAX_CORNER_COLUMN = 32768.0f;

// The 16.16 walk is exact only for corners inside its limits. Models in large units reach far
// outside the view even after near rejection; such a triangle (or one with a NaN or infinite
// corner) is dropped whole rather than drawn from overflowed arithmetic.
bool CornersFitWalk(const ScreenTriangle& triangle, bool subPixelX)
{
    int64_t xMin = INT64_MAX, xMax = INT64_MIN;
    for (const ScreenCorner& c : triangle.corner) {
        if (!(std::fabs(c.x) < MAX_CORNER_COLUMN && std::fabs(c.y) < MAX_CORNER_ROW)) {
            return false;
        }
        const int64_t x = subPixelX ? static_cast<int64_t>(c.x * 65536.0f)
                                    : static_cast<int64_t>(static_cast<int32_t>(c.x)) * FIXED16_ONE;
        xMin = std::min(xMin, x);
        xMax = std::max(xMax, x);
    }
    return xMax - xMin <= INT32_MAX;
}

// The integer pixel x of methods 1, 2, 3, 5 and 6 (truncated, shifted left 16) and every
// method's truncated row.
Fixed16 CornerPixelX(const ScreenCorner& c) { return ToFixed16(static_cast<int32_t>(c.x)); }

void CornerRows(const ScreenTriangle& triangle, int32_t (&row)[3])
{
    for (int i = 0; i < 3; ++i) {
        row[i] = static_cast<int32_t>(triangle.corner[i].y);
    }
}

// No row of the frame lies between max(yTop, 0) and min(yBottom, 479) - 1: the walk calls no
// span. Checked before the corners' attributes are set up, which small triangles rarely need.
bool FillsNoRow(const int32_t (&row)[3])
{
    const int32_t yTop = std::min(std::min(row[0], row[1]), row[2]);
    const int32_t yBottom = std::max(std::max(row[0], row[1]), row[2]);
    return std::max(yTop, 0) >= std::min(yBottom, WALK_ROW_LIMIT);
}

// The guard every filled method starts with: false when the corners lie beyond the walk's limits
// or fill no row; otherwise row holds the corners' truncated rows.
bool RowsToWalk(const ScreenTriangle& triangle, bool subPixelX, int32_t (&row)[3])
{
    if (!CornersFitWalk(triangle, subPixelX)) {
        return false;
    }
    CornerRows(triangle, row);
    return !FillsNoRow(row);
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

// The corner's fog factor from eyeVertices (0 when the vertex index has no entry).
float CornerFog(int32_t vertexIndex)
{
    if (vertexIndex < 0 || static_cast<size_t>(vertexIndex) >= eyeVertices.size()) {
        return 0.0f;
    }
    return eyeVertices[static_cast<size_t>(vertexIndex)].fog;
}

} // namespace

bool TriangleFillsNoRow(const ScreenTriangle& triangle)
{
    for (const ScreenCorner& c : triangle.corner) {
        if (!(std::fabs(c.y) < MAX_CORNER_ROW)) {
            return true; // the methods drop such a triangle whole
        }
    }
    int32_t row[3];
    CornerRows(triangle, row);
    return FillsNoRow(row);
}

bool TriangleDrawsNothing(const ScreenTriangle& triangle, RenderMethod method)
{
    if (method == RENDER_WIREFRAME) {
        return false;
    }
    // The tests of TriangleFillsNoRow and CornersFitWalk, each made once, cheapest first.
    int32_t row[3];
    for (int i = 0; i < 3; ++i) {
        const float y = triangle.corner[i].y;
        if (!(std::fabs(y) < MAX_CORNER_ROW)) {
            return true; // every method drops such a triangle whole
        }
        row[i] = static_cast<int32_t>(y);
    }
    if (FillsNoRow(row)) {
        return true;
    }
    if (method == RENDER_FLAT) {
        return false;
    }
    // Methods 2, 3, 5 and 6 truncate the corners to pixels and take each end's integer part;
    // method 4 (which the frame also draws for a method number it does not know) keeps the
    // corners' sub-pixel x and rounds each end up to a column.
    const bool subPixelX = method != RENDER_GOURAUD && method != RENDER_AFFINE_BLEND
                           && method != RENDER_SUBDIVIDED_BLEND && method != RENDER_SUBDIVIDED;
    EdgeValues<0, 0> corner[3];
    for (int i = 0; i < 3; ++i) {
        const float x = triangle.corner[i].x;
        if (!(std::fabs(x) < MAX_CORNER_COLUMN)) {
            return true; // as CornersFitWalk: every method drops such a triangle whole
        }
        // |x| < 32768, so both forms fit in int32.
        corner[i].x = subPixelX ? static_cast<Fixed16>(x * 65536.0f) : CornerPixelX(triangle.corner[i]);
    }
    const int64_t xMin = std::min(std::min(corner[0].x, corner[1].x), corner[2].x);
    const int64_t xMax = std::max(std::max(corner[0].x, corner[1].x), corner[2].x);
    if (xMax - xMin > INT32_MAX) {
        return true;
    }
    // The first row whose two ends differ writes a pixel; no later row can change the answer.
    bool writes = false;
    WalkTriangle(corner, row, [&writes, subPixelX](int32_t, const EdgeValues<0, 0>& longEdge,
                                                    const EdgeValues<0, 0>& shortEdge, bool) {
        const int32_t a = subPixelX ? CeilColumn(longEdge.x) : IntegerPart(longEdge.x);
        const int32_t b = subPixelX ? CeilColumn(shortEdge.x) : IntegerPart(shortEdge.x);
        writes = a != b;
        return writes;
    });
    return !writes;
}

void DrawTriangleFlat(const ScreenTriangle& triangle, float r, float g, float b)
{
    int32_t row[3];
    if (!RowsToWalk(triangle, false, row)) {
        return;
    }
    EdgeValues<0, 0> corner[3];
    for (int i = 0; i < 3; ++i) {
        corner[i].x = CornerPixelX(triangle.corner[i]);
    }
    // The short edge is rounded to the nearest column in the upper half only.
    WalkTriangle(corner, row, [r, g, b](int32_t y, const EdgeValues<0, 0>& longEdge,
                                        const EdgeValues<0, 0>& shortEdge, bool upperHalf) {
        const int32_t shortX = upperHalf ? IntegerPart(WrapAdd(shortEdge.x, 0x8000)) : IntegerPart(shortEdge.x);
        FillSpanFlat(IntegerPart(longEdge.x), shortX, y, r, g, b);
    });
}

void DrawTriangleGouraud(const ScreenTriangle& triangle, const Face& face)
{
    int32_t row[3];
    if (!RowsToWalk(triangle, false, row)) {
        return;
    }
    using Edge = EdgeValues<3, 0>;
    Edge corner[3];
    for (int i = 0; i < 3; ++i) {
        corner[i].x = CornerPixelX(triangle.corner[i]);
        corner[i].fixed = {ColorChannel(face.color[i].r), ColorChannel(face.color[i].g), ColorChannel(face.color[i].b)};
    }
    WalkTriangle(corner, row, [](int32_t y, const Edge& longEdge, const Edge& shortEdge, bool) {
        FillSpanGouraud(IntegerPart(longEdge.x), IntegerPart(shortEdge.x), y, ToSpanColor(longEdge.fixed),
                        ToSpanColor(shortEdge.fixed));
    });
}

void DrawTriangleAffineBlend(const ScreenTriangle& triangle, const Face& face)
{
    int32_t row[3];
    if (!RowsToWalk(triangle, false, row)) {
        return;
    }
    using Edge = EdgeValues<5, 0>; // r, g, b, u, v
    Edge corner[3];
    for (int i = 0; i < 3; ++i) {
        corner[i].x = CornerPixelX(triangle.corner[i]);
        corner[i].fixed = {ColorChannel(face.color[i].r), ColorChannel(face.color[i].g), ColorChannel(face.color[i].b),
                           ToFixed16(TruncToInt32(TEXEL_SCALE * face.texCoord[i].u)),
                           ToFixed16(TruncToInt32(TEXEL_SCALE * face.texCoord[i].v))};
    }
    WalkTriangle(corner, row, [](int32_t y, const Edge& longEdge, const Edge& shortEdge, bool) {
        const std::array<Fixed16, 5>& a = longEdge.fixed;
        const std::array<Fixed16, 5>& b = shortEdge.fixed;
        FillSpanAffineBlend(IntegerPart(longEdge.x), IntegerPart(shortEdge.x), y, {a[0], a[1], a[2]},
                            {b[0], b[1], b[2]}, {a[3], a[4]}, {b[3], b[4]});
    });
}

void DrawTrianglePerspectiveFog(const ScreenTriangle& triangle, const Face& face)
{
    int32_t row[3];
    if (!RowsToWalk(triangle, true, row)) {
        return;
    }
    using Edge = EdgeValues<4, 3>; // r, g, b, fog level; s, t, q
    Edge corner[3];
    for (int i = 0; i < 3; ++i) {
        const ScreenCorner& c = triangle.corner[i];
        corner[i].x = static_cast<Fixed16>(c.x * 65536.0f); // sub-pixel x kept
        corner[i].fixed = {ColorChannel(face.color[i].r), ColorChannel(face.color[i].g), ColorChannel(face.color[i].b),
                           ToFixed16(TruncToInt32(CornerFog(face.vertex[i]) * 256.0f))};
        SetStq(corner[i], face.texCoord[i], c.w);
    }
    WalkTriangle(corner, row, [](int32_t y, const Edge& longEdge, const Edge& shortEdge, bool) {
        const std::array<Fixed16, 4>& a = longEdge.fixed;
        const std::array<Fixed16, 4>& b = shortEdge.fixed;
        FillSpanPerspectiveFog(longEdge.x, shortEdge.x, y, {a[0], a[1], a[2]}, {b[0], b[1], b[2]},
                               ToSpanStq(longEdge), ToSpanStq(shortEdge), a[3], b[3]);
    });
}

void DrawTriangleSubdividedBlend(const ScreenTriangle& triangle, const Face& face)
{
    int32_t row[3];
    if (!RowsToWalk(triangle, false, row)) {
        return;
    }
    using Edge = EdgeValues<3, 3>; // r, g, b; s, t, q
    Edge corner[3];
    for (int i = 0; i < 3; ++i) {
        corner[i].x = CornerPixelX(triangle.corner[i]);
        corner[i].fixed = {ColorChannel(face.color[i].r), ColorChannel(face.color[i].g), ColorChannel(face.color[i].b)};
        SetStq(corner[i], face.texCoord[i], triangle.corner[i].w);
    }
    WalkTriangle(corner, row, [](int32_t y, const Edge& longEdge, const Edge& shortEdge, bool) {
        FillSpanSubdividedBlend(IntegerPart(longEdge.x), IntegerPart(shortEdge.x), y, ToSpanColor(longEdge.fixed),
                                ToSpanColor(shortEdge.fixed), ToSpanStq(longEdge), ToSpanStq(shortEdge));
    });
}

void DrawTriangleSubdivided(const ScreenTriangle& triangle, const Face& face)
{
    int32_t row[3];
    if (!RowsToWalk(triangle, false, row)) {
        return;
    }
    using Edge = EdgeValues<0, 3>; // s, t, q
    Edge corner[3];
    for (int i = 0; i < 3; ++i) {
        corner[i].x = CornerPixelX(triangle.corner[i]);
        SetStq(corner[i], face.texCoord[i], triangle.corner[i].w);
    }
    WalkTriangle(corner, row, [](int32_t y, const Edge& longEdge, const Edge& shortEdge, bool) {
        FillSpanSubdivided(IntegerPart(longEdge.x), IntegerPart(shortEdge.x), y, ToSpanStq(longEdge),
                           ToSpanStq(shortEdge));
    });
}

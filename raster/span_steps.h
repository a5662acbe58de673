// Set-up pieces shared by the span routines: the per-pixel steps over a span's width and the
// left-clip advance. Widths are taken in 64 bits so that any pair of int32 ends is safe; within
// the rasterizer's limits every result equals the plain 32-bit formula.
#pragma once

#include <cstdint>

#include "raster/fixed_point.h"
#include "raster/frame_buffer.h"
#include "raster/spans.h"

// Columns from xa to xb (xb > xa).
inline int64_t SpanWidth(int32_t xa, int32_t xb) { return static_cast<int64_t>(xb) - xa; }

// 16.16 step per column, the integer division truncating toward zero. The difference wraps in
// 32 bits like the edge walk's, so texel coordinates that have wrapped past the 16.16 range
// (texture coordinates beyond 128) still step the short way round.
inline Fixed16 SpanStep(Fixed16 a, Fixed16 b, int64_t width)
{
    // Within int32 the narrower division truncates alike and costs less; a one-column span (a
    // tiny triangle's) needs none.
    const int32_t difference = WrapSub(b, a);
    if (width == 1) {
        return difference;
    }
    return width <= INT32_MAX ? difference / static_cast<int32_t>(width) : static_cast<Fixed16>(difference / width);
}

inline SpanColor SpanColorStep(SpanColor a, SpanColor b, int64_t width)
{
    return {SpanStep(a.r, b.r, width), SpanStep(a.g, b.g, width), SpanStep(a.b, b.b, width)};
}

inline SpanStq SpanStqStep(SpanStq a, SpanStq b, int64_t width)
{
    if (width == 1) {
        return {b.s - a.s, b.t - a.t, b.q - a.q}; // divided by 1.0f: exactly the differences
    }
    const float w = static_cast<float>(width);
    return {(b.s - a.s) / w, (b.t - a.t) / w, (b.q - a.q) / w};
}

// value + step x columns, wrapping.
inline Fixed16 Advance(Fixed16 value, Fixed16 step, int32_t columns)
{
    return WrapAdd(value, WrapMul(step, columns));
}

inline SpanColor Advance(SpanColor value, SpanColor step, int32_t columns)
{
    return {Advance(value.r, step.r, columns), Advance(value.g, step.g, columns),
            Advance(value.b, step.b, columns)};
}

inline SpanStq Advance(SpanStq value, SpanStq step, float columns)
{
    return {value.s + columns * step.s, value.t + columns * step.t, value.q + columns * step.q};
}

// Columns to skip to bring xa < 0 to column 0, as an int32 (wraps only for xa = INT32_MIN,
// whose steps wrap alike) and as a float for the float attributes.
inline int32_t LeftClipColumns(int32_t xa) { return WrapSub(0, xa); }
inline float LeftClipColumnsFloat(int32_t xa) { return -static_cast<float>(xa); }

// The target's band holds the row (never the frame's bottom row, which the walk never fills).
inline bool RowIsFillable(const RasterTarget& target, int32_t y) { return y >= target.rowBegin && y < target.rowEnd; }

inline int32_t LastColumn(const RasterTarget& target) { return target.frame.width - 1; }

// The span routines of the six filled methods: each fills columns of one frame-buffer row
// between the long edge's end (xa, with the A values) and the short edge's end (xb, B values),
// in either order, clipped to the target's columns. Rows outside the target's band are ignored.
#pragma once

#include <cstdint>

#include "raster/fixed_point.h"
#include "raster/frame_buffer.h"

constexpr int32_t SUBDIVISION_LENGTH = 16;

struct SpanColor {
    Fixed16 r, g, b; // 16.16, integer part 0..255
};

struct SpanTexel {
    Fixed16 u, v; // texel coordinates, 16.16
};

struct SpanStq {
    float s, t, q; // 255 u / w, 255 v / w, 1 / w
};

// Method 4's column for an edge's 16.16 x: the ceiling (arithmetic shift, so also for negatives).
inline int32_t CeilColumn(Fixed16 x) { return IntegerPart(WrapAdd(x, 0xFFFF)); }

// Method 1: one colour (floats 0..255, truncated, low 8 bits kept); xa = xb writes one pixel.
void FillSpanFlat(const RasterTarget& target, int32_t xa, int32_t xb, int32_t y, float r, float g, float b);
// Method 2: colour interpolated from A to B; xa = xb writes nothing.
void FillSpanGouraud(const RasterTarget& target, int32_t xa, int32_t xb, int32_t y, SpanColor colorA, SpanColor colorB);
// Method 3: affine texel coordinates, texel averaged with the colour.
void FillSpanAffineBlend(const RasterTarget& target, int32_t xa, int32_t xb, int32_t y, SpanColor colorA, SpanColor colorB,
                         SpanTexel texA, SpanTexel texB);
// Methods 5 and 6: perspective-correct texel coordinates every 16 columns, linear between.
void FillSpanSubdividedBlend(const RasterTarget& target, int32_t xa, int32_t xb, int32_t y, SpanColor colorA, SpanColor colorB,
                             SpanStq stqA, SpanStq stqB);
void FillSpanSubdivided(const RasterTarget& target, int32_t xa, int32_t xb, int32_t y, SpanStq stqA, SpanStq stqB);
// Method 4: xa, xb are the edges' 16.16 x; columns from ceil(left) to ceil(right). Per-pixel
// perspective divide, texel modulated by the colour, blended toward the fog colour by fog
// levels (16.16, integer part 0..256).
void FillSpanPerspectiveFog(const RasterTarget& target, Fixed16 xa, Fixed16 xb, int32_t y, SpanColor colorA, SpanColor colorB,
                            SpanStq stqA, SpanStq stqB, Fixed16 fogA, Fixed16 fogB);

// Method 2's span: the 16.16 colour interpolated linearly between the two ends, packed per pixel.
#include "raster/spans.h"

#include <algorithm>

#include "raster/frame_buffer.h"
#include "raster/span_steps.h"

void FillSpanGouraud(const RasterTarget& target, int32_t xa, int32_t xb, int32_t y, SpanColor colorA, SpanColor colorB)
{
    if (xa == xb || !RowIsFillable(target, y)) {
        return; // a zero-width span draws nothing in this method
    }
    if (xa > xb) {
        std::swap(xa, xb);
        std::swap(colorA, colorB);
    }
    const SpanColor step = SpanColorStep(colorA, colorB, SpanWidth(xa, xb));
    SpanColor color = colorA;
    if (xa < 0) {
        color = Advance(color, step, LeftClipColumns(xa));
        xa = 0;
    }
    xb = std::min(xb, LastColumn(target));

    // r, g, b: 16.16 colour; only bits 16..23 of each are used.
    uint16_t* row = TargetRow(target, y);
    Fixed16 r = color.r, g = color.g, b = color.b;
    for (int32_t x = xa; x <= xb; ++x) {
        row[x] = PackRgb565(IntegerPart(r) & 255, IntegerPart(g) & 255, IntegerPart(b) & 255);
        r = WrapAdd(r, step.r);
        g = WrapAdd(g, step.g);
        b = WrapAdd(b, step.b);
    }
}

// Method 3's span: texel coordinates interpolated linearly in 16.16 across the row, each texel
// averaged with the interpolated colour by BlendHalf. Integer-only.
#include "raster/spans.h"

#include <algorithm>

#include "raster/frame_buffer.h"
#include "raster/span_steps.h"
#include "raster/texel.h"

// Fills row y from the left end to the right end, both included; equal ends draw nothing, and
// swapped ends are reordered together with their colours and texel coordinates so that either
// order draws the same pixels.
void FillSpanAffineBlend(const RasterTarget& target, int32_t xa, int32_t xb, int32_t y, SpanColor colorA, SpanColor colorB,
                         SpanTexel texA, SpanTexel texB)
{
    if (xa == xb || !RowIsFillable(target, y)) {
        return;
    }
    if (xa > xb) {
        std::swap(xa, xb);
        std::swap(colorA, colorB);
        std::swap(texA, texB);
    }
    const int64_t width = SpanWidth(xa, xb);
    const SpanColor colorStep = SpanColorStep(colorA, colorB, width);
    const Fixed16 du = SpanStep(texA.u, texB.u, width);
    const Fixed16 dv = SpanStep(texA.v, texB.v, width);
    SpanColor color = colorA;
    Fixed16 u = texA.u, v = texA.v;
    // A span starting left of column 0 advances colour, u and v by LeftClipColumns(xa) steps, then
    // starts at column 0.
    if (xa < 0) {
        const int32_t skip = LeftClipColumns(xa);
        color = Advance(color, colorStep, skip);
        u = Advance(u, du, skip);
        v = Advance(v, dv, skip);
        xa = 0;
    }
    xb = std::min(xb, LastColumn(target));

    // r, g, b: 16.16 colour; u, v: texel coordinates 16.16.
    const uint16_t* texels = target.texels;
    uint16_t* row = TargetRow(target, y);
    Fixed16 r = color.r, g = color.g, b = color.b;
    // IntegerPart floors each coordinate, e.g. u = 0x00038000 (3.5) reads texel column 3; WrapAdd
    // keeps any overflow of the steps defined.
    for (int32_t x = xa; x <= xb; ++x) {
        row[x] = BlendHalf(TexelAt(texels, IntegerPart(u), IntegerPart(v)), r, g, b);
        r = WrapAdd(r, colorStep.r);
        g = WrapAdd(g, colorStep.g);
        b = WrapAdd(b, colorStep.b);
        u = WrapAdd(u, du);
        v = WrapAdd(v, dv);
    }
}

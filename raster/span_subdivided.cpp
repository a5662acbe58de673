// Methods 5 and 6: perspective-correct texel coordinates at every 16th column (two float
// divisions per block), stepped linearly in 16.16 between them. Method 5 averages each texel
// with the interpolated colour, method 6 writes the texel itself.
#include "raster/spans.h"

#include <algorithm>

#include "raster/frame_buffer.h"
#include "raster/span_steps.h"
#include "raster/texel.h"

namespace {

// 16.16 texel coordinate of s (or t) at a point with reciprocal inv = 1 / q; +32767 rounds to
// the nearest texel, one unit short of a half.
inline Fixed16 SubdivisionTexel(float s, float inv)
{
    return TruncToInt32(s * inv * 65536.0f + 32767.0f);
}

// A block's texel coordinates (uu, vv: 16.16) at its first column and their per-column steps:
// exact at the block's two ends (s / q, t / q), the difference over `columns` columns truncated
// toward zero in between.
struct BlockTexels {
    Fixed16 u, v, du, dv;
};

inline BlockTexels StepBlockTexels(SpanStq start, SpanStq end, int32_t columns)
{
    const float inv = 1.0f / start.q;
    const float invEnd = 1.0f / end.q;
    const Fixed16 u = SubdivisionTexel(start.s, inv), v = SubdivisionTexel(start.t, inv);
    return {u, v, WrapSub(SubdivisionTexel(end.s, invEnd), u) / columns,
            WrapSub(SubdivisionTexel(end.t, invEnd), v) / columns};
}

// The set-up common to both spans after the ends are ordered: float steps, left clip of s, t, q,
// right clamp. Returns the column count n = xb - xa of the clipped span (0 or less: nothing).
int32_t ClipSubdividedSpan(int32_t lastColumn, int32_t& xa, int32_t& xb, SpanStq& stq, SpanStq& stqStep, SpanStq stqB)
{
    stqStep = SpanStqStep(stq, stqB, SpanWidth(xa, xb));
    if (xa < 0) {
        stq = Advance(stq, stqStep, LeftClipColumnsFloat(xa));
        xa = 0;
    }
    xb = std::min(xb, lastColumn);
    return xb - xa; // xa >= 0 and xb <= 639: no overflow
}

} // namespace

void FillSpanSubdividedBlend(const RasterTarget& target, int32_t xa, int32_t xb, int32_t y, SpanColor colorA, SpanColor colorB,
                             SpanStq stqA, SpanStq stqB)
{
    if (xa == xb || !RowIsFillable(target, y)) {
        return;
    }
    if (xa > xb) {
        std::swap(xa, xb);
        std::swap(colorA, colorB);
        std::swap(stqA, stqB);
    }
    const SpanColor colorStep = SpanColorStep(colorA, colorB, SpanWidth(xa, xb));
    SpanColor color = colorA;
    if (xa < 0) {
        color = Advance(color, colorStep, LeftClipColumns(xa));
    }
    SpanStq stq = stqA, stqStep{};
    const int32_t n = ClipSubdividedSpan(LastColumn(target), xa, xb, stq, stqStep, stqB);
    if (n <= 0) {
        return; // shrunk to one column by the clamps, or wholly outside columns 0..639
    }
    const int32_t blocks = n / SUBDIVISION_LENGTH;
    const int32_t rest = n - SUBDIVISION_LENGTH * blocks;

    // Per block: uu, vv texel 16.16 from the exact coordinates at both ends; r, g, b colour
    // 16.16, one step per column. Each block writes 17 columns: its last is the next block's (or
    // the tail's) first and is written again there.
    const uint16_t* texels = target.texels;
    uint16_t* row = TargetRow(target, y);
    const float blockLength = static_cast<float>(SUBDIVISION_LENGTH);
    int32_t c0 = xa;
    for (int32_t k = 0; k < blocks; ++k) {
        const SpanStq end = Advance(stq, stqStep, blockLength);
        const BlockTexels texel = StepBlockTexels(stq, end, SUBDIVISION_LENGTH);
        const Fixed16 du = texel.du, dv = texel.dv;
        Fixed16 uu = texel.u, vv = texel.v;
        Fixed16 r = color.r, g = color.g, b = color.b;
        for (int32_t x = c0; x <= c0 + SUBDIVISION_LENGTH; ++x) {
            row[x] = BlendHalf(TexelAt(texels, IntegerPart(uu), IntegerPart(vv)), r, g, b);
            uu = WrapAdd(uu, du);
            vv = WrapAdd(vv, dv);
            r = WrapAdd(r, colorStep.r);
            g = WrapAdd(g, colorStep.g);
            b = WrapAdd(b, colorStep.b);
        }
        color = Advance(color, colorStep, SUBDIVISION_LENGTH);
        stq = end;
        c0 += SUBDIVISION_LENGTH;
    }
    if (rest == 0) {
        return;
    }
    const BlockTexels texel = StepBlockTexels(stq, Advance(stq, stqStep, static_cast<float>(rest)), rest);
    const Fixed16 du = texel.du, dv = texel.dv;
    Fixed16 uu = texel.u, vv = texel.v;
    Fixed16 r = color.r, g = color.g, b = color.b;
    for (int32_t x = c0; x <= xb; ++x) {
        row[x] = BlendHalf(TexelAt(texels, IntegerPart(uu), IntegerPart(vv)), r, g, b);
        uu = WrapAdd(uu, du);
        vv = WrapAdd(vv, dv);
        r = WrapAdd(r, colorStep.r);
        g = WrapAdd(g, colorStep.g);
        b = WrapAdd(b, colorStep.b);
    }
}

void FillSpanSubdivided(const RasterTarget& target, int32_t xa, int32_t xb, int32_t y, SpanStq stqA, SpanStq stqB)
{
    if (xa == xb || !RowIsFillable(target, y)) {
        return;
    }
    if (xa > xb) {
        std::swap(xa, xb);
        std::swap(stqA, stqB);
    }
    SpanStq stq = stqA, stqStep{};
    const int32_t n = ClipSubdividedSpan(LastColumn(target), xa, xb, stq, stqStep, stqB);
    if (n <= 0) {
        return;
    }
    const int32_t blocks = n / SUBDIVISION_LENGTH;
    const int32_t rest = n - SUBDIVISION_LENGTH * blocks;

    // uu, vv: texel 16.16, as in the blended span; 17 columns per block, the last written again.
    const uint16_t* texels = target.texels;
    uint16_t* row = TargetRow(target, y);
    const float blockLength = static_cast<float>(SUBDIVISION_LENGTH);
    int32_t c0 = xa;
    for (int32_t k = 0; k < blocks; ++k) {
        const SpanStq end = Advance(stq, stqStep, blockLength);
        const BlockTexels texel = StepBlockTexels(stq, end, SUBDIVISION_LENGTH);
        const Fixed16 du = texel.du, dv = texel.dv;
        Fixed16 uu = texel.u, vv = texel.v;
        for (int32_t x = c0; x <= c0 + SUBDIVISION_LENGTH; ++x) {
            row[x] = TexelAt(texels, IntegerPart(uu), IntegerPart(vv));
            uu = WrapAdd(uu, du);
            vv = WrapAdd(vv, dv);
        }
        stq = end;
        c0 += SUBDIVISION_LENGTH;
    }
    if (rest == 0) {
        return;
    }
    const BlockTexels texel = StepBlockTexels(stq, Advance(stq, stqStep, static_cast<float>(rest)), rest);
    const Fixed16 du = texel.du, dv = texel.dv;
    Fixed16 uu = texel.u, vv = texel.v;
    for (int32_t x = c0; x <= xb; ++x) {
        row[x] = TexelAt(texels, IntegerPart(uu), IntegerPart(vv));
        uu = WrapAdd(uu, du);
        vv = WrapAdd(vv, dv);
    }
}

// Method 4's span: a perspective divide at every pixel (texel = round(s / q), round(t / q),
// halves to even), the texel modulated by the 5-6-5 colour, then blended toward the fog colour
// by the interpolated fog level. Ends arrive as the edges' 16.16 x and round up to columns.
#include "raster/spans.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "geometry/lighting.h"
#include "raster/frame_buffer.h"
#include "raster/span_steps.h"
#include "raster/texel.h"

namespace {

// Nearest integer, halves to even (the default rounding mode). Out-of-range values and NaN give
// INT32_MIN, whose texel lookup is still wrapped into the texture.
inline int32_t RoundHalfEven(float value)
{
#if defined(__SSE2__) || defined(_M_X64)
    return _mm_cvtss_si32(_mm_set_ss(value));
#else
    if (!(value > -2147483648.0f && value < 2147483648.0f)) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(std::nearbyint(value));
#endif
}

// Ceiling of a 16.16 value as a column (arithmetic shift: also the ceiling for negatives).
inline int32_t CeilColumn(Fixed16 x) { return IntegerPart(WrapAdd(x, 0xFFFF)); }

} // namespace

void FillSpanPerspectiveFog(Fixed16 xa, Fixed16 xb, int32_t y, SpanColor colorA, SpanColor colorB,
                            SpanStq stqA, SpanStq stqB, Fixed16 fogA, Fixed16 fogB)
{
    int32_t left = CeilColumn(xa), right = CeilColumn(xb);
    if (left == right || !RowIsFillable(y)) {
        return; // both ends round up to the same column
    }
    if (left > right) {
        std::swap(left, right);
        std::swap(colorA, colorB);
        std::swap(stqA, stqB);
        std::swap(fogA, fogB);
    }
    // No sub-pixel correction: the values at the left column are the edge's values as they are.
    const int64_t width = SpanWidth(left, right);
    const SpanColor colorStep = SpanColorStep(colorA, colorB, width);
    const SpanStq stqStep = SpanStqStep(stqA, stqB, width);
    const Fixed16 fogStep = SpanStep(fogA, fogB, width);
    SpanColor color = colorA;
    SpanStq stq = stqA;
    Fixed16 fog = fogA;
    if (left < 0) {
        color = Advance(color, colorStep, LeftClipColumns(left));
        stq = Advance(stq, stqStep, LeftClipColumnsFloat(left));
        fog = Advance(fog, fogStep, LeftClipColumns(left));
        left = 0;
    }
    right = std::min(right, MAX_FILL_COLUMN);

    // r, g, b: colour 16.16; s, t, q: float, texel = (s / q, t / q); fog: level 16.16, 0..256.
    const uint16_t* texels = ActiveTexels();
    uint16_t* row = FrameRow(y);
    const int32_t fogRed = fogColorR, fogGreen = fogColorG, fogBlue = fogColorB;
    Fixed16 r = color.r, g = color.g, b = color.b;
    float s = stq.s, t = stq.t, q = stq.q;
    for (int32_t x = left; x <= right; ++x) {
        const float inv = 1.0f / q;
        const uint32_t texel = TexelAt(texels, RoundHalfEven(s * inv), RoundHalfEven(t * inv));
        const int32_t tR = static_cast<int32_t>(texel >> 11), tG = static_cast<int32_t>((texel >> 5) & 63),
                      tB = static_cast<int32_t>(texel & 31);
        const int32_t mR = ((r >> 19) * tR) >> 5;
        const int32_t mG = ((g >> 18) * tG) >> 6;
        const int32_t mB = ((b >> 19) * tB) >> 5;
        const int32_t level = IntegerPart(fog);
        const int32_t oR = mR + (((fogRed - mR) * level) >> 8);
        const int32_t oG = mG + (((fogGreen - mG) * level) >> 8);
        const int32_t oB = mB + (((fogBlue - mB) * level) >> 8);
        row[x] = static_cast<uint16_t>((static_cast<uint32_t>(oR) << 11) | (static_cast<uint32_t>(oG) << 5)
                                       | static_cast<uint32_t>(oB));
        r = WrapAdd(r, colorStep.r);
        g = WrapAdd(g, colorStep.g);
        b = WrapAdd(b, colorStep.b);
        s += stqStep.s;
        t += stqStep.t;
        q += stqStep.q;
        fog = WrapAdd(fog, fogStep);
    }
}

// The ways method 4's span can run: the scalar loop every build ships, the SSE2 four-pixel groups
// and, chosen at run time on processors that have it, the AVX2 eight-pixel groups. Every way
// writes the same words; FillSpanPerspectiveFog (spans.h) takes the fastest one available, and
// the tests hold the others to its pixels.
#pragma once

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KORVEX_PERSPECTIVE_FOG_VECTOR_EDGES 1
#else
#define KORVEX_PERSPECTIVE_FOG_VECTOR_EDGES 0
#endif

#include "raster/edge_walk.h"
#include "raster/spans.h"

#include <cstddef>

// One end of a span as the edge walk carries it: x (16.16), r, g, b and the fog level (16.16),
// then s, t, q.
using PerspectiveFogEnd = EdgeValues<4, 3>;

enum class PerspectiveFogPath {
    SCALAR, // one pixel at a time, the reference
    SSE2,   // groups of four, the last one cut short
    AVX2,   // groups of eight, the last one cut short; SSE2 for rows of up to four columns
};

// The path runs on this build and this processor.
bool PerspectiveFogPathAvailable(PerspectiveFogPath path);

// The path FillSpanPerspectiveFog takes: the widest available one, chosen once.
PerspectiveFogPath FastestPerspectiveFogPath();

// FillSpanPerspectiveFog on the given path, which must be available.
void FillSpanPerspectiveFogOn(PerspectiveFogPath path, const RasterTarget& target, Fixed16 xa, Fixed16 xb, int32_t y,
                              SpanColor colorA, SpanColor colorB, SpanStq stqA, SpanStq stqB, Fixed16 fogA,
                              Fixed16 fogB);

// FillSpanPerspectiveFog from the two edges' records, on the fastest path: the edge walk's way in.
void FillSpanPerspectiveFogEnds(const RasterTarget& target, int32_t y, const PerspectiveFogEnd& a,
                                const PerspectiveFogEnd& b);

#if KORVEX_PERSPECTIVE_FOG_VECTOR_EDGES
// The same end with its values in registers, the form the edge walk steps and the span reads:
// r, g, b, fog in one (16.16), s, t, q, 0 in the other. Each lane takes exactly the operations
// the EdgeValues walk gives its value, so the walk reaches the same values row for row.
struct PerspectiveFogEdge {
    Fixed16 x;
    __m128i fixed;
    __m128 stq;
};

// fog, s, t and q are the record's last 16 bytes: one load, moved down a lane with +0 behind q.
inline PerspectiveFogEdge ToVectorEdge(const PerspectiveFogEnd& end)
{
    static_assert(sizeof(PerspectiveFogEnd) == 32 && offsetof(PerspectiveFogEnd, fixed) == 4
                      && offsetof(PerspectiveFogEnd, real) == 20,
                  "an end is x, then r, g, b, fog, then s, t, q, with nothing between them");
    const char* bytes = reinterpret_cast<const char*>(&end);
    const __m128i fogStq = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16));
    return {end.x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 4)),
            _mm_castsi128_ps(_mm_srli_si128(fogStq, 4))};
}

// DivideTruncating (edge_walk.h) in each lane: four int32 quotients, truncated toward zero, by an
// integer divisor 1 to 2^32 held exactly in a double.
inline __m128i DivideTruncating(__m128i dividend, double divisor)
{
    const __m128d by = _mm_set1_pd(divisor);
    const __m128i low = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(dividend), by));
    const __m128i high = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(dividend, 0xEE)), by));
    return _mm_unpacklo_epi64(low, high);
}

// value x factor in each lane, wrapping: the low 32 bits of the products, which are the same
// for signed and unsigned operands.
inline __m128i MultiplyWrapping(__m128i value, int32_t factor)
{
    const __m128i by = _mm_set1_epi32(factor);
    const __m128i even = _mm_mul_epu32(value, by);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(value, 32), by);
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
}

// The walk's operations (edge_walk.h) on these edges.
inline PerspectiveFogEdge EdgeStep(const PerspectiveFogEdge& from, const PerspectiveFogEdge& to, int32_t rows)
{
    PerspectiveFogEdge step = {WrapSub(to.x, from.x), _mm_sub_epi32(to.fixed, from.fixed), _mm_sub_ps(to.stq, from.stq)};
    if (rows != 1) {
        const double by = static_cast<double>(rows);
        step.x = DivideTruncating(step.x, by);
        step.fixed = DivideTruncating(step.fixed, by);
        step.stq = _mm_div_ps(step.stq, _mm_set1_ps(static_cast<float>(rows)));
    }
    return step;
}

inline PerspectiveFogEdge AdvanceEdge(const PerspectiveFogEdge& value, const PerspectiveFogEdge& step, int32_t rows)
{
    return {WrapAdd(value.x, WrapMul(step.x, rows)), _mm_add_epi32(value.fixed, MultiplyWrapping(step.fixed, rows)),
            _mm_add_ps(value.stq, _mm_mul_ps(step.stq, _mm_set1_ps(static_cast<float>(rows))))};
}

inline void StepEdge(PerspectiveFogEdge& value, const PerspectiveFogEdge& step)
{
    value.x = WrapAdd(value.x, step.x);
    value.fixed = _mm_add_epi32(value.fixed, step.fixed);
    value.stq = _mm_add_ps(value.stq, step.stq);
}

// FillSpanPerspectiveFog from the two edges in registers, on the fastest path.
void FillSpanPerspectiveFogEdges(const RasterTarget& target, int32_t y, const PerspectiveFogEdge& a,
                                 const PerspectiveFogEdge& b);

// The edge walk (WalkTriangle) of a placed and shaded triangle, corners on their rows, over the
// target's band, every row's span drawn as FillSpanPerspectiveFogEdges draws it; a walk of one
// row (OneRowWalk) takes its span straight from the corners. The walk and the spans of the
// fastest path are compiled as one routine, so the edges stay in registers from row to row.
void WalkPerspectiveFogEdges(const RasterTarget& target, const PerspectiveFogEdge (&corner)[3],
                             const int32_t (&row)[3]);

// WalkPerspectiveFogEdges with the spans of the given path, which must be available.
void WalkPerspectiveFogEdgesOn(PerspectiveFogPath path, const RasterTarget& target,
                               const PerspectiveFogEdge (&corner)[3], const int32_t (&row)[3]);
#endif

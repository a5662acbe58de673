// The ways method 4's span can run: the scalar loop every build ships, the SSE2 four-pixel groups
// and, chosen at run time on processors that have it, the AVX2 eight-pixel groups. Every way
// writes the same words; FillSpanPerspectiveFog (spans.h) takes the fastest one available, and
// the tests hold the others to its pixels.
#pragma once

#include "raster/edge_walk.h"
#include "raster/spans.h"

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

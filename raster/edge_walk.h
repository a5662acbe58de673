// The edge walk shared by the six filled methods: corners ordered by row, the triangle split at
// the middle corner, the long edge (top to bottom) and the short edge (through the middle) walked
// one row at a time in 16.16 with the attributes each method interpolates, one span per row.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>

#include "raster/fixed_point.h"

// The rows of one walk: it fills rows max(yTop, 0) to min(yBottom, limit) - 1, where limit is the
// frame's height - 1 (the walk never fills the frame's bottom row), and calls the span for those
// of them in the band begin .. end - 1 (0 <= begin, end <= limit). Rows above the band are
// stepped through as the whole walk steps them, so every row gets the values it gets in a walk
// of the whole frame.
struct WalkRows {
    int32_t limit;
    int32_t begin;
    int32_t end;
};

// What an edge carries at one row: x in 16.16, FIXED 16.16 attributes (colour channels, texel
// coordinates, fog level) and REAL float attributes (s, t, q). The same record holds the
// per-row steps.
template <int FIXED, int REAL>
struct EdgeValues {
    Fixed16 x;
    std::array<Fixed16, FIXED> fixed;
    std::array<float, REAL> real;
};

// dividend / divisor truncated toward zero, as the integer division gives it, for every int32
// dividend and integer divisor 1 to 2^32 (given as a double, which holds it exactly): both
// convert exactly, and the rounded quotient lies within |dividend / divisor| x 2^-53 < 1 / divisor
// of the exact one, so it never reaches the next integer (at least 1 / divisor away when the
// exact quotient is not an integer; an integer quotient is exact) and truncates to the same.
inline int32_t DivideTruncating(int32_t dividend, double divisor)
{
    return static_cast<int32_t>(static_cast<double>(dividend) / divisor);
}

// Per-row steps from one corner to another over rows > 0 rows: 16.16 differences divided by the
// row count (truncating toward zero), float differences divided in float32. An edge of one row
// (most edges of a dense model's tiny triangles) takes the differences as they are: a division
// by one, integer or float, gives its dividend exactly.
template <int FIXED, int REAL>
EdgeValues<FIXED, REAL> EdgeStep(const EdgeValues<FIXED, REAL>& from, const EdgeValues<FIXED, REAL>& to,
                                 int32_t rows)
{
    EdgeValues<FIXED, REAL> step;
    if (rows == 1) {
        step.x = WrapSub(to.x, from.x);
        for (int i = 0; i < FIXED; ++i) {
            step.fixed[i] = WrapSub(to.fixed[i], from.fixed[i]);
        }
        for (int i = 0; i < REAL; ++i) {
            step.real[i] = to.real[i] - from.real[i];
        }
        return step;
    }
    // The 16.16 quotients through double division, which the compiler can do several at a time:
    // see DivideTruncating.
    const double by = static_cast<double>(rows);
    step.x = DivideTruncating(WrapSub(to.x, from.x), by);
    for (int i = 0; i < FIXED; ++i) {
        step.fixed[i] = DivideTruncating(WrapSub(to.fixed[i], from.fixed[i]), by);
    }
    for (int i = 0; i < REAL; ++i) {
        step.real[i] = (to.real[i] - from.real[i]) / static_cast<float>(rows);
    }
    return step;
}

// value + step x rows, each value by its own step.
template <int FIXED, int REAL>
EdgeValues<FIXED, REAL> AdvanceEdge(const EdgeValues<FIXED, REAL>& value, const EdgeValues<FIXED, REAL>& step,
                                    int32_t rows)
{
    EdgeValues<FIXED, REAL> result;
    result.x = WrapAdd(value.x, WrapMul(step.x, rows));
    for (int i = 0; i < FIXED; ++i) {
        result.fixed[i] = WrapAdd(value.fixed[i], WrapMul(step.fixed[i], rows));
    }
    for (int i = 0; i < REAL; ++i) {
        result.real[i] = value.real[i] + step.real[i] * static_cast<float>(rows);
    }
    return result;
}

template <int FIXED, int REAL>
void StepEdge(EdgeValues<FIXED, REAL>& value, const EdgeValues<FIXED, REAL>& step)
{
    value.x = WrapAdd(value.x, step.x);
    for (int i = 0; i < FIXED; ++i) {
        value.fixed[i] = WrapAdd(value.fixed[i], step.fixed[i]);
    }
    for (int i = 0; i < REAL; ++i) {
        value.real[i] += step.real[i];
    }
}

// Calls span for one row; a span that returns bool ends the walk by returning true (one that
// only asks whether any row would be written needs no more rows after the first).
template <typename Span, typename Edge>
bool SpanEndsWalk(Span& span, int32_t y, const Edge& longEdge, const Edge& shortEdge, bool upperHalf)
{
    if constexpr (std::is_same_v<decltype(span(y, longEdge, shortEdge, upperHalf)), bool>) {
        return span(y, longEdge, shortEdge, upperHalf);
    } else {
        span(y, longEdge, shortEdge, upperHalf);
        return false;
    }
}

// Whether an edge's values are all 16.16, which a multiplication advances to where stepping
// would bring them (wrapping alike); float values must be stepped one row at a time.
template <typename Edge>
struct EdgeIsAllFixed : std::false_type {};
template <int FIXED>
struct EdgeIsAllFixed<EdgeValues<FIXED, 0>> : std::true_type {};

// Brings the edges from row y to row target (target > y) one step at a time, as the walk does;
// the 16.16 values alone take one multiplication, which wraps to the same result.
template <typename Edge>
void SkipRows(Edge& longEdge, const Edge& longStep, Edge& shortEdge, const Edge& shortStep, int32_t rows)
{
    if constexpr (EdgeIsAllFixed<Edge>::value) {
        longEdge = AdvanceEdge(longEdge, longStep, rows);
        shortEdge = AdvanceEdge(shortEdge, shortStep, rows);
    } else {
        for (int32_t i = 0; i < rows; ++i) {
            StepEdge(longEdge, longStep);
            StepEdge(shortEdge, shortStep);
        }
    }
}

// Walks the triangle with corners' values corner[i] on rows row[i] (|row| small enough that row
// differences fit in int32) and calls span(y, longEdge, shortEdge, upperHalf) for every row of
// the walk (see WalkRows) in the band, or until a span returning bool returns true. The edges
// are EdgeValues, or any record with EdgeStep, AdvanceEdge and StepEdge of its own.
template <typename Edge, typename Span>
void WalkTriangle(const Edge (&corner)[3], const int32_t (&row)[3], const WalkRows& rows, Span span)
{
    // Top: smallest row, bottom: largest row, ties to the lowest-numbered corner.
    int top = 0, bottom = 0;
    for (int i = 1; i < 3; ++i) {
        if (row[i] < row[top]) {
            top = i;
        }
        if (row[i] > row[bottom]) {
            bottom = i;
        }
    }
    if (row[top] == row[bottom]) {
        return; // all three corners on one row
    }
    const int middle = 3 - top - bottom;
    const int32_t yTop = row[top];
    int32_t yMid = row[middle];
    int32_t yBottom = row[bottom];
    const bool flatTop = yMid == yTop;

    int32_t y = yTop;
    Edge longEdge = corner[top];
    Edge shortEdge = corner[top];
    const Edge longStep = EdgeStep(corner[top], corner[bottom], yBottom - yTop);
    Edge upperStep{};
    if (flatTop) {
        shortEdge = corner[middle];
    } else {
        upperStep = EdgeStep(corner[top], corner[middle], yMid - yTop);
        yMid = std::min(yMid, rows.limit); // the clamped row is used from here on
        if (yTop < 0) {
            longEdge = AdvanceEdge(longEdge, longStep, -yTop);
            shortEdge = AdvanceEdge(shortEdge, upperStep, -yTop);
            y = 0;
        }
        if (yMid >= 0) {
            const int32_t bandTop = std::min(yMid, rows.begin);
            if (y < bandTop) {
                SkipRows(longEdge, longStep, shortEdge, upperStep, bandTop - y);
                y = bandTop;
            }
            const int32_t upperEnd = std::min(yMid, rows.end);
            for (; y < upperEnd; ++y) {
                if (SpanEndsWalk(span, y, longEdge, shortEdge, true)) {
                    return;
                }
                StepEdge(longEdge, longStep);
                StepEdge(shortEdge, upperStep);
            }
            if (y >= rows.end) {
                return; // the band ends in the upper half
            }
        }
    }

    if (yBottom == yMid) {
        return; // flat bottom
    }
    const Edge lowerStep = EdgeStep(corner[middle], corner[bottom], yBottom - yMid);
    yBottom = std::min(yBottom, rows.limit);
    if (yMid < 0) {
        // The upper half drew nothing: place both edges on row 0 straight from the corners.
        longEdge = AdvanceEdge(corner[top], longStep, -yTop);
        const Edge start = flatTop ? corner[middle] : AdvanceEdge(corner[top], upperStep, yMid - yTop);
        shortEdge = AdvanceEdge(start, lowerStep, -yMid);
        y = 0;
    }
    // Otherwise the short edge keeps where the upper half left it and only changes its step.
    const int32_t bandTop = std::min(yBottom, rows.begin);
    if (y < bandTop) {
        SkipRows(longEdge, longStep, shortEdge, lowerStep, bandTop - y);
        y = bandTop;
    }
    yBottom = std::min(yBottom, rows.end);
    for (; y < yBottom; ++y) {
        if (SpanEndsWalk(span, y, longEdge, shortEdge, false)) {
            return;
        }
        StepEdge(longEdge, longStep);
        StepEdge(shortEdge, lowerStep);
    }
}

// The walk of a triangle whose corners' rows span one row (row[i] in y and y + 1, WalkCorners
// passed), most of a dense model's: it fills row y alone, from the top corner (the first on row
// y) to the middle one when two corners share row y (a flat top), else with both edges at the top
// corner. Sets top, and middle to the other corner on row y or to top when there is none.
inline bool OneRowWalk(const int32_t (&row)[3], int& top, int& middle)
{
    const int32_t yTop = std::min(std::min(row[0], row[1]), row[2]);
    const int32_t yBottom = std::max(std::max(row[0], row[1]), row[2]);
    if (yBottom - yTop != 1) {
        return false;
    }
    top = row[0] == yTop ? 0 : (row[1] == yTop ? 1 : 2);
    middle = top;
    for (int i = top + 1; i < 3; ++i) {
        if (row[i] == yTop) {
            middle = i;
        }
    }
    return true;
}

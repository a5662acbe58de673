// Method 4's edges in registers walk exactly as the EdgeValues records do: the exact double
// division behind the 16.16 quotients, each step operation lane by lane, and whole walks with
// clipped tops and bands.
#include "raster/span_perspective_fog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

TEST(DivideTruncatingTest, GivesTheIntegerQuotientEverywhere)
{
    // The dividends cover both int32 ends, zero, and values on either side of multiples of 7 and
    // 65536.
    const int32_t dividends[] = {INT32_MIN, INT32_MIN + 1, -65536 * 7, -7, -6, -1, 0, 1, 6, 7, 65536 * 7 - 1, INT32_MAX};
    // Divisors reach 2^32 - 1, beyond int32, which is why they are held as int64 and passed as
    // double.
    const int64_t divisors[] = {1, 2, 3, 6, 7, 640, 65535, 65536, INT32_MAX, int64_t{1} << 31, (int64_t{1} << 32) - 1};
    // A fixed seed makes every failure reproducible.
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> anyWord(INT32_MIN, INT32_MAX), small(1, 2000);
    std::vector<std::pair<int32_t, int64_t>> cases;
    for (int32_t dividend : dividends) {
        for (int64_t divisor : divisors) {
            cases.push_back({dividend, divisor});
        }
    }
    for (int i = 0; i < 100000; ++i) {
        const int32_t divisor = small(random);
        // Exact multiples and their neighbours, where a rounded quotient would show first.
        const int32_t multiple = static_cast<int32_t>(anyWord(random) / divisor * divisor);
        cases.push_back({multiple, divisor});
        // INT32_MIN - 1 would overflow, so that case reuses the multiple itself.
        cases.push_back({multiple == INT32_MIN ? multiple : multiple - 1, divisor});
        cases.push_back({anyWord(random), divisor});
    }
    for (const auto& [dividend, divisor] : cases) {
        // int64 division truncates toward zero, and the double version must match it: -7 / 2 is
        // -3, not -4.
        const int32_t expected = static_cast<int32_t>(dividend / divisor);
        ASSERT_EQ(DivideTruncating(dividend, static_cast<double>(divisor)), expected) << dividend << " / " << divisor;
#if KORVEX_PERSPECTIVE_FOG_VECTOR_EDGES
        // -INT32_MIN does not fit in int32, so that lane gets 0 instead.
        const int32_t negated = dividend == INT32_MIN ? 0 : -dividend;
        alignas(16) int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes),
                        DivideTruncating(_mm_setr_epi32(dividend, negated, 0, dividend), static_cast<double>(divisor)));
        ASSERT_EQ(lanes[0], expected);
        ASSERT_EQ(lanes[1], static_cast<int32_t>(negated / divisor));
        ASSERT_EQ(lanes[2], 0);
        ASSERT_EQ(lanes[3], expected);
#endif
    }
}

#if KORVEX_PERSPECTIVE_FOG_VECTOR_EDGES

// Bit for bit, floats included.
bool SameEdge(const PerspectiveFogEdge& a, const PerspectiveFogEdge& b)
{
    // Comparing the floats by bytes means two identical NaNs match, while -0.0 and 0.0 do not.
    return a.x == b.x && std::memcmp(&a.fixed, &b.fixed, sizeof a.fixed) == 0
           && std::memcmp(&a.stq, &b.stq, sizeof a.stq) == 0;
}

void ExpectSameEdge(const PerspectiveFogEdge& vector, const PerspectiveFogEnd& record)
{
    EXPECT_TRUE(SameEdge(vector, ToVectorEdge(record)));
}

PerspectiveFogEnd RandomEnd(std::mt19937& random, bool wild)
{
    // Normal values span levels 0 to 256 in 16.16. Wild ends take any 32-bit value instead, so
    // differences between ends can overflow int32.
    std::uniform_int_distribution<int32_t> anyWord(INT32_MIN, INT32_MAX), level(0, 256 << 16), column(-100, 800);
    std::uniform_real_distribution<float> depth(0.5f, 1000.0f), coordinate(-4.0f, 4.0f);
    const float w = depth(random);
    auto value = [&] { return wild ? anyWord(random) : level(random); };
    return {wild ? anyWord(random) : ToFixed16(column(random)),
            {value(), value(), value(), value()},
            {255.0f * coordinate(random) / w, 255.0f * coordinate(random) / w, 1.0f / w}};
}

TEST(PerspectiveFogEdgeTest, StepOperationsMatchTheRecords)
{
    std::mt19937 random(11);
    // The row counts run from a single row up to INT32_MAX.
    const int32_t rowCounts[] = {1, 2, 3, 7, 40, 479, 65536, INT32_MAX};
    for (int i = 0; i < 2000; ++i) {
        // Every fourth start and every eighth end is wild.
        const PerspectiveFogEnd from = RandomEnd(random, i % 4 == 0), to = RandomEnd(random, i % 8 == 0);
        const PerspectiveFogEdge vectorFrom = ToVectorEdge(from), vectorTo = ToVectorEdge(to);
        for (int32_t rows : rowCounts) {
            const PerspectiveFogEnd step = EdgeStep(from, to, rows);
            const PerspectiveFogEdge vectorStep = EdgeStep(vectorFrom, vectorTo, rows);
            ExpectSameEdge(vectorStep, step);
            // Each of EdgeStep, AdvanceEdge and StepEdge is compared against its record
            // counterpart for the same inputs.
            ExpectSameEdge(AdvanceEdge(vectorFrom, vectorStep, rows), AdvanceEdge(from, step, rows));
            PerspectiveFogEnd stepped = from;
            PerspectiveFogEdge vectorStepped = vectorFrom;
            StepEdge(stepped, step);
            StepEdge(vectorStepped, vectorStep);
            ExpectSameEdge(vectorStepped, stepped);
        }
        // EXPECT inside the loop reports every mismatch of a case, and the case index is added
        // once afterwards.
        if (HasFailure()) {
            FAIL() << "case " << i;
        }
    }
}

struct WalkedRow {
    int32_t y;
    PerspectiveFogEdge longEdge, shortEdge;
};

// Whole walks: tops above the frame, bands that start and end inside either half, one-row and
// flat halves; every row the span is called for, with both edges.
TEST(PerspectiveFogEdgeTest, WalksMatchTheRecords)
{
    std::mt19937 random(12);
    // Corner rows from -30 to 60 include rows above 0 and past 50, the first WalkRows value, while
    // the band ends stay within 0 to 50.
    std::uniform_int_distribution<int32_t> rowOf(-30, 60), bandEdge(0, 50);
    for (int i = 0; i < 3000; ++i) {
        PerspectiveFogEnd corner[3];
        PerspectiveFogEdge vectorCorner[3];
        int32_t row[3];
        for (int c = 0; c < 3; ++c) {
            corner[c] = RandomEnd(random, i % 5 == 0);
            vectorCorner[c] = ToVectorEdge(corner[c]);
            row[c] = rowOf(random);
        }
        int32_t begin = bandEdge(random), end = bandEdge(random);
        // Ordered so that begin is never past end.
        if (begin > end) {
            std::swap(begin, end);
        }
        const WalkRows rows = {50, begin, end};
        std::vector<WalkedRow> expected, walked;
        // The record walk converts each row's edges to vector form, so both lists can be compared
        // with SameEdge.
        WalkTriangle(corner, row, rows, [&](int32_t y, const PerspectiveFogEnd& a, const PerspectiveFogEnd& b, bool) {
            expected.push_back({y, ToVectorEdge(a), ToVectorEdge(b)});
        });
        WalkTriangle(vectorCorner, row, rows, [&](int32_t y, const PerspectiveFogEdge& a, const PerspectiveFogEdge& b, bool) {
            walked.push_back({y, a, b});
        });
        // Checking equal row counts first keeps the per-row loop from indexing past either list.
        ASSERT_EQ(walked.size(), expected.size()) << "case " << i;
        for (size_t r = 0; r < walked.size(); ++r) {
            ASSERT_EQ(walked[r].y, expected[r].y);
            ASSERT_TRUE(SameEdge(walked[r].longEdge, expected[r].longEdge)) << "case " << i << " row " << walked[r].y;
            ASSERT_TRUE(SameEdge(walked[r].shortEdge, expected[r].shortEdge)) << "case " << i << " row " << walked[r].y;
        }
    }
}

#endif

} // namespace

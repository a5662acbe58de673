// 16.16 fixed point as the rasterizer uses it: an int32_t holding value x 65536. Additions,
// subtractions, multiplications and shifts left wrap like 32-bit two's-complement integers and
// go through uint32_t here, because signed overflow is undefined behaviour.
#pragma once

#include <cstdint>

using Fixed16 = int32_t;

constexpr int32_t FIXED16_SHIFT = 16;
constexpr Fixed16 FIXED16_ONE = 1 << FIXED16_SHIFT;

// The integer part: an arithmetic shift right, which floors negative values (-0.5 gives -1).
inline int32_t IntegerPart(Fixed16 value) { return value >> FIXED16_SHIFT; }

inline int32_t WrapAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t WrapSub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

inline int32_t WrapMul(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Integer i as 16.16 (i << 16, wrapping for |i| >= 32768).
inline Fixed16 ToFixed16(int32_t i)
{
    return static_cast<Fixed16>(static_cast<uint32_t>(i) << FIXED16_SHIFT);
}

// Truncation toward zero to int32 for any float: NaN gives 0 and values beyond the int32 range
// saturate, so no out-of-range float ever reaches the cast.
inline int32_t TruncToInt32(float value)
{
    if (value >= 2147483648.0f) {
        return INT32_MAX;
    }
    if (value > -2147483648.0f) {
        return static_cast<int32_t>(value);
    }
    return value == value ? INT32_MIN : 0;
}

// Method 4's span: a perspective divide at every pixel (texel = round(s / q), round(t / q),
// halves to even), the texel modulated by the 5-6-5 colour, then blended toward the fog colour
// by the interpolated fog level. Ends arrive as the edges' 16.16 x and round up to columns.
#include "raster/span_perspective_fog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KORVEX_SSE2_SPANS 1
#else
#define KORVEX_SSE2_SPANS 0
#endif

// The AVX2 groups are compiled for GCC and Clang on x86 whatever the build's baseline, and run
// only where the processor reports AVX2 (and the system saves its registers).
#if KORVEX_SSE2_SPANS && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define KORVEX_AVX2_SPANS 1
#else
#define KORVEX_AVX2_SPANS 0
#endif

#include "raster/frame_buffer.h"
#include "raster/span_steps.h"
#include "raster/texel.h"

// The spans' set-up is compiled into the walk of the path it belongs to (always inlined, the
// walks flattened), so that a row's edges stay in registers.
#if defined(__GNUC__)
#define KORVEX_ALWAYS_INLINE __attribute__((always_inline)) inline
#define KORVEX_FLATTEN __attribute__((flatten))
#else
#define KORVEX_ALWAYS_INLINE inline
#define KORVEX_FLATTEN
#endif

namespace {

// Nearest integer, halves to even (the default rounding mode). Out-of-range values and NaN give
// INT32_MIN, whose texel lookup is still wrapped into the texture.
inline int32_t RoundHalfEven(float value)
{
#if KORVEX_SSE2_SPANS
    return _mm_cvtss_si32(_mm_set_ss(value));
#else
    if (!(value > -2147483648.0f && value < 2147483648.0f)) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(std::nearbyint(value));
#endif
}

// The per-pixel accumulators of the span and their steps: colour and fog level in 16.16, s, t, q
// in float32, advanced once per column in that order.
struct PixelState {
    Fixed16 r, g, b, fog;
    float s, t, q;
};

using PixelSteps = PixelState;

inline void StepPixel(PixelState& p, const PixelSteps& d)
{
    p.r = WrapAdd(p.r, d.r);
    p.g = WrapAdd(p.g, d.g);
    p.b = WrapAdd(p.b, d.b);
    p.fog = WrapAdd(p.fog, d.fog);
    p.s += d.s;
    p.t += d.t;
    p.q += d.q;
}

// One pixel: perspective divide, texel, 5-6-5 modulation, fog blend with arithmetic shifts.
inline uint16_t ShadePixel(const RasterTarget& target, const PixelState& p)
{
    const float inv = 1.0f / p.q;
    const uint32_t texel = TexelAt(target.texels, RoundHalfEven(p.s * inv), RoundHalfEven(p.t * inv));
    const int32_t tR = static_cast<int32_t>(texel >> 11);
    const int32_t tG = static_cast<int32_t>((texel >> 5) & 63);
    const int32_t tB = static_cast<int32_t>(texel & 31);
    const int32_t mR = ((p.r >> 19) * tR) >> 5;
    const int32_t mG = ((p.g >> 18) * tG) >> 6;
    const int32_t mB = ((p.b >> 19) * tB) >> 5;
    const int32_t level = IntegerPart(p.fog);
    const int32_t oR = mR + (((target.fogR - mR) * level) >> 8);
    const int32_t oG = mG + (((target.fogG - mG) * level) >> 8);
    const int32_t oB = mB + (((target.fogB - mB) * level) >> 8);
    return static_cast<uint16_t>((static_cast<uint32_t>(oR) << 11) | (static_cast<uint32_t>(oG) << 5)
                                 | static_cast<uint32_t>(oB));
}

#if KORVEX_SSE2_SPANS
// a x b for 32-bit lanes whose values fit in int16, where b's upper halves are zero: pmaddwd
// then adds a_lo x b_lo and 0. SSE2 has no 32-bit multiply.
inline __m128i MultiplySmall(__m128i a, __m128i bUpperZero) { return _mm_madd_epi16(a, bUpperZero); }

// The state of four columns at once: 16.16 colour and fog in lane i for column i, and s, t, q
// of the group's first column in one register (s, t, q, 0).
struct FourColumns {
    __m128i r, g, b, fog;
    __m128 stq;
};

// What every group of a span shares: the steps over four columns (16.16, wrapping), the
// one-column float step (s, t, q, 0), the fog colour and the texture.
struct FourColumnConstants {
    __m128i r4, g4, b4, fog4;
    __m128 stqStep;
    __m128i fogR, fogG, fogB;
    const uint16_t* texels; // 256 x 256 words
};

// The words of four columns, in order, in the low half, exactly as ShadePixel writes them one by
// one; steps the state past them. s, t and q advance by one addition of the packed register per
// column (each lane is exactly the scalar addition), then the four registers are transposed into
// s, t and q rows. The divide, the roundings (cvtps2dq, nearest even like cvtss2si), the
// modulation and the fog run on four pixels at once. Fog colour components must be 0..63.
inline __m128i ShadeFourColumns(FourColumns& c, const FourColumnConstants& k)
{
    const __m128 c0 = c.stq, c1 = _mm_add_ps(c0, k.stqStep), c2 = _mm_add_ps(c1, k.stqStep);
    const __m128 c3 = _mm_add_ps(c2, k.stqStep);
    c.stq = _mm_add_ps(c3, k.stqStep);
    const __m128 st01 = _mm_unpacklo_ps(c0, c1), st23 = _mm_unpacklo_ps(c2, c3); // s s t t
    const __m128 q01 = _mm_unpackhi_ps(c0, c1), q23 = _mm_unpackhi_ps(c2, c3);   // q q 0 0
    const __m128 s = _mm_movelh_ps(st01, st23), t = _mm_movehl_ps(st23, st01), q = _mm_movelh_ps(q01, q23);
    const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), q);
    const __m128i tu = _mm_cvtps_epi32(_mm_mul_ps(s, inv));
    const __m128i tv = _mm_cvtps_epi32(_mm_mul_ps(t, inv));
    const __m128i mask = _mm_set1_epi32(TEXEL_MASK);
    const __m128i index = _mm_or_si128(_mm_slli_epi32(_mm_and_si128(tv, mask), 8), _mm_and_si128(tu, mask));
    // Indices are below 65536: the low word of each lane is the whole index.
    const uint16_t* texels = k.texels;
    __m128i texel = _mm_cvtsi32_si128(texels[_mm_extract_epi16(index, 0)]);
    texel = _mm_insert_epi16(texel, texels[_mm_extract_epi16(index, 2)], 2);
    texel = _mm_insert_epi16(texel, texels[_mm_extract_epi16(index, 4)], 4);
    texel = _mm_insert_epi16(texel, texels[_mm_extract_epi16(index, 6)], 6);
    const __m128i tR = _mm_srli_epi32(texel, 11);
    const __m128i tG = _mm_and_si128(_mm_srli_epi32(texel, 5), _mm_set1_epi32(63));
    const __m128i tB = _mm_and_si128(texel, _mm_set1_epi32(31));
    // The colours reduce to at most 13 bits and the products stay inside int32.
    const __m128i mR = _mm_srai_epi32(MultiplySmall(_mm_srai_epi32(c.r, 19), tR), 5);
    const __m128i mG = _mm_srai_epi32(MultiplySmall(_mm_srai_epi32(c.g, 18), tG), 6);
    const __m128i mB = _mm_srai_epi32(MultiplySmall(_mm_srai_epi32(c.b, 19), tB), 5);
    const __m128i level = _mm_srai_epi32(c.fog, 16);
    const __m128i low16 = _mm_set1_epi32(0xFFFF);
    auto blend = [&](__m128i m, __m128i fogColor) {
        const __m128i toward = _mm_and_si128(_mm_sub_epi32(fogColor, m), low16);
        return _mm_add_epi32(m, _mm_srai_epi32(MultiplySmall(level, toward), 8));
    };
    const __m128i out = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(blend(mR, k.fogR), 11),
                                                  _mm_slli_epi32(blend(mG, k.fogG), 5)),
                                     blend(mB, k.fogB));
    c.r = _mm_add_epi32(c.r, k.r4);
    c.g = _mm_add_epi32(c.g, k.g4);
    c.b = _mm_add_epi32(c.b, k.b4);
    c.fog = _mm_add_epi32(c.fog, k.fog4);
    // Keep the low 16 bits of each lane: sign-extend them so that the saturating pack is exact.
    const __m128i packed = _mm_srai_epi32(_mm_slli_epi32(out, 16), 16);
    return _mm_packs_epi32(packed, packed);
}

// Stores the first columns (1 to 3) of a group's words.
inline void StoreFirstColumns(uint16_t* to, __m128i words, int32_t columns)
{
    if (columns & 2) {
        const uint32_t two = static_cast<uint32_t>(_mm_cvtsi128_si32(words));
        std::memcpy(to, &two, sizeof two);
        words = _mm_srli_si128(words, 4);
        to += 2;
    }
    if (columns & 1) {
        *to = static_cast<uint16_t>(_mm_cvtsi128_si32(words));
    }
}

// Columns 0 to 3's values from column x's (16.16 r, g, b, fog) and their step per column,
// wrapping, transposed into one register per value; stq is column x's (s, t, q, 0).
KORVEX_ALWAYS_INLINE FourColumns FirstFourColumns(__m128i fixed, __m128i fixedStep, __m128 stq)
{
    const __m128i step2 = _mm_add_epi32(fixedStep, fixedStep);
    const __m128i f1 = _mm_add_epi32(fixed, fixedStep), f2 = _mm_add_epi32(fixed, step2);
    const __m128i f3 = _mm_add_epi32(f1, step2);
    const __m128i rg01 = _mm_unpacklo_epi32(fixed, f1), rg23 = _mm_unpacklo_epi32(f2, f3);
    const __m128i bf01 = _mm_unpackhi_epi32(fixed, f1), bf23 = _mm_unpackhi_epi32(f2, f3);
    return {_mm_unpacklo_epi64(rg01, rg23), _mm_unpackhi_epi64(rg01, rg23), _mm_unpacklo_epi64(bf01, bf23),
            _mm_unpackhi_epi64(bf01, bf23), stq};
}

// Columns x to right, one to four of them, as one group: no steps over four columns. Most rows
// of a dense model's faces are this short, and the walks compile it in place, so that the
// edges they carry stay in registers instead of going to memory around a call.
KORVEX_ALWAYS_INLINE void FillOneFourColumnGroup(const RasterTarget& target, uint16_t* row, int32_t x, int32_t right,
                                                 __m128i fixed, __m128i fixedStep, __m128 stq, __m128 stqStep)
{
    FourColumns c = FirstFourColumns(fixed, fixedStep, stq);
    const __m128i none = _mm_setzero_si128();
    const FourColumnConstants one = {none, none, none, none, stqStep, _mm_set1_epi32(target.fogR),
                                     _mm_set1_epi32(target.fogG), _mm_set1_epi32(target.fogB), target.texels};
    const __m128i words = ShadeFourColumns(c, one);
    if (right - x == 3) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row + x), words);
    } else {
        StoreFirstColumns(row + x, words, right - x + 1);
    }
}

// Columns x to right (any number, none if right < x), four at a time, the last group's words
// stored only as far as right: its lanes beyond only step values and read texels, wrapped into
// the texture. fixed holds r, g, b, fog (16.16) of column x, stq its (s, t, q, 0); the steps
// are per column.
void FillFourColumnGroups(const RasterTarget& target, uint16_t* row, int32_t x, int32_t right, __m128i fixed,
                          __m128i fixedStep, __m128 stq, __m128 stqStep)
{
    if (right < x) {
        return;
    }
    if (right - x < 4) {
        FillOneFourColumnGroup(target, row, x, right, fixed, fixedStep, stq, stqStep);
        return;
    }
    FourColumns c = FirstFourColumns(fixed, fixedStep, stq);
    const __m128i step4 = _mm_slli_epi32(fixedStep, 2); // x 4, wrapping
    const FourColumnConstants k = {
        _mm_shuffle_epi32(step4, 0x00),  _mm_shuffle_epi32(step4, 0x55),  _mm_shuffle_epi32(step4, 0xAA),
        _mm_shuffle_epi32(step4, 0xFF),  stqStep,
        _mm_set1_epi32(target.fogR),     _mm_set1_epi32(target.fogG),     _mm_set1_epi32(target.fogB),
        target.texels,
    };
    for (; x + 3 <= right; x += 4) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row + x), ShadeFourColumns(c, k));
    }
    if (x <= right) {
        StoreFirstColumns(row + x, ShadeFourColumns(c, k), right - x + 1);
    }
}

#endif

#if KORVEX_AVX2_SPANS
#define KORVEX_AVX2 __attribute__((target("avx2")))
#define KORVEX_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// The state of eight columns at once: 16.16 colour and fog in lane i for column i, and s, t, q
// of the group's first column in one four-lane register (s, t, q, 0).
struct EightColumns {
    __m256i r, g, b, fog;
    __m128 stq;
};

// What every group of a span shares: the steps over eight columns (16.16, wrapping), the
// one-column float step (s, t, q, 0), the fog colour and the texture.
struct EightColumnConstants {
    __m256i r8, g8, b8, fog8;
    __m128 stqStep;
    __m256i fogR, fogG, fogB;
    const uint16_t* texels; // 256 x 256 words
};

// value + i x step in lane i, wrapping, from lane 0 of value and step.
KORVEX_AVX2_INLINE __m256i EightLanes(__m128i value, __m128i step)
{
    const __m256i laneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return _mm256_add_epi32(_mm256_broadcastd_epi32(value),
                            _mm256_mullo_epi32(_mm256_broadcastd_epi32(step), laneIndex));
}

// The texel's colour blended toward the fog colour by level (pmaddwd as in ShadeFourColumns).
KORVEX_AVX2_INLINE __m256i BlendTowardFog(__m256i m, __m256i fogColor, __m256i level)
{
    const __m256i toward = _mm256_and_si256(_mm256_sub_epi32(fogColor, m), _mm256_set1_epi32(0xFFFF));
    return _mm256_add_epi32(m, _mm256_srai_epi32(_mm256_madd_epi16(level, toward), 8));
}

// The words of eight columns, in order, as ShadePixel writes them; steps the state past them.
// s, t and q advance by one addition of the packed register per column: each lane is exactly
// the scalar addition, and the chain costs one instruction per column instead of three. Eight
// such registers are then transposed into s, t and q rows. The eight texels are loaded one by
// one (on the processors we measured, faster than a gather instruction).
KORVEX_AVX2_INLINE __m128i ShadeEightColumns(EightColumns& c, const EightColumnConstants& k)
{
    const __m128 c0 = c.stq, c1 = _mm_add_ps(c0, k.stqStep), c2 = _mm_add_ps(c1, k.stqStep);
    const __m128 c3 = _mm_add_ps(c2, k.stqStep), c4 = _mm_add_ps(c3, k.stqStep), c5 = _mm_add_ps(c4, k.stqStep);
    const __m128 c6 = _mm_add_ps(c5, k.stqStep), c7 = _mm_add_ps(c6, k.stqStep);
    c.stq = _mm_add_ps(c7, k.stqStep);
    // Columns i and i + 4 share a register; two unpacks and a shuffle per row transpose them.
    const __m256 k04 = _mm256_insertf128_ps(_mm256_castps128_ps256(c0), c4, 1);
    const __m256 k15 = _mm256_insertf128_ps(_mm256_castps128_ps256(c1), c5, 1);
    const __m256 k26 = _mm256_insertf128_ps(_mm256_castps128_ps256(c2), c6, 1);
    const __m256 k37 = _mm256_insertf128_ps(_mm256_castps128_ps256(c3), c7, 1);
    const __m256 st01 = _mm256_unpacklo_ps(k04, k15), st23 = _mm256_unpacklo_ps(k26, k37); // s s t t
    const __m256 q01 = _mm256_unpackhi_ps(k04, k15), q23 = _mm256_unpackhi_ps(k26, k37);   // q q 0 0
    const __m256 s = _mm256_shuffle_ps(st01, st23, 0x44), t = _mm256_shuffle_ps(st01, st23, 0xEE);
    const __m256 q = _mm256_shuffle_ps(q01, q23, 0x44);
    const __m256 inv = _mm256_div_ps(_mm256_set1_ps(1.0f), q);
    const __m256i tu = _mm256_cvtps_epi32(_mm256_mul_ps(s, inv));
    const __m256i tv = _mm256_cvtps_epi32(_mm256_mul_ps(t, inv));
    const __m256i mask = _mm256_set1_epi32(TEXEL_MASK);
    const __m256i index = _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(tv, mask), 8), _mm256_and_si256(tu, mask));
    const __m128i lo = _mm256_castsi256_si128(index), hi = _mm256_extracti128_si256(index, 1);
    const uint16_t* texels = k.texels;
    __m128i t8 = _mm_cvtsi32_si128(texels[_mm_cvtsi128_si32(lo)]);
    t8 = _mm_insert_epi16(t8, texels[_mm_extract_epi32(lo, 1)], 1);
    t8 = _mm_insert_epi16(t8, texels[_mm_extract_epi32(lo, 2)], 2);
    t8 = _mm_insert_epi16(t8, texels[_mm_extract_epi32(lo, 3)], 3);
    t8 = _mm_insert_epi16(t8, texels[_mm_cvtsi128_si32(hi)], 4);
    t8 = _mm_insert_epi16(t8, texels[_mm_extract_epi32(hi, 1)], 5);
    t8 = _mm_insert_epi16(t8, texels[_mm_extract_epi32(hi, 2)], 6);
    t8 = _mm_insert_epi16(t8, texels[_mm_extract_epi32(hi, 3)], 7);
    const __m256i texel = _mm256_cvtepu16_epi32(t8);
    const __m256i tR = _mm256_srli_epi32(texel, 11);
    const __m256i tG = _mm256_and_si256(_mm256_srli_epi32(texel, 5), _mm256_set1_epi32(63));
    const __m256i tB = _mm256_and_si256(texel, _mm256_set1_epi32(31));
    // pmaddwd as in ShadeFourColumns: the colours reduce to at most 13 bits.
    const __m256i mR = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_srai_epi32(c.r, 19), tR), 5);
    const __m256i mG = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_srai_epi32(c.g, 18), tG), 6);
    const __m256i mB = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_srai_epi32(c.b, 19), tB), 5);
    const __m256i level = _mm256_srai_epi32(c.fog, 16);
    const __m256i out = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(BlendTowardFog(mR, k.fogR, level), 11),
                                                        _mm256_slli_epi32(BlendTowardFog(mG, k.fogG, level), 5)),
                                        BlendTowardFog(mB, k.fogB, level));
    c.r = _mm256_add_epi32(c.r, k.r8);
    c.g = _mm256_add_epi32(c.g, k.g8);
    c.b = _mm256_add_epi32(c.b, k.b8);
    c.fog = _mm256_add_epi32(c.fog, k.fog8);
    // The low 16 bits of each lane, packed without saturation, columns in order.
    const __m256i packed = _mm256_packus_epi32(_mm256_and_si256(out, _mm256_set1_epi32(0xFFFF)), _mm256_setzero_si256());
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08)); // quadwords 0 and 2
}

// Stores the first columns (1 to 8) of a group's words.
KORVEX_AVX2_INLINE void StoreEightColumns(uint16_t* to, __m128i words, int32_t columns)
{
    if (columns == 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), words);
        return;
    }
    if (columns & 4) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), words);
        words = _mm_srli_si128(words, 8);
        to += 4;
    }
    StoreFirstColumns(to, words, columns & 3);
}

// Columns x to right (any number), eight at a time, the last group's words copied only as far
// as right: its lanes beyond only step values and read texels, wrapped into the texture. Never
// "fma" in these targets: a fused multiply-add would round differently from the scalar pixels.
KORVEX_AVX2 void FillEightColumnGroups(const RasterTarget& target, uint16_t* row, int32_t x, int32_t right,
                                       __m128i fixed, __m128i fixedStep, __m128 stq, __m128 stqStep)
{
    EightColumns c = {EightLanes(fixed, fixedStep),
                      EightLanes(_mm_shuffle_epi32(fixed, 0x55), _mm_shuffle_epi32(fixedStep, 0x55)),
                      EightLanes(_mm_shuffle_epi32(fixed, 0xAA), _mm_shuffle_epi32(fixedStep, 0xAA)),
                      EightLanes(_mm_shuffle_epi32(fixed, 0xFF), _mm_shuffle_epi32(fixedStep, 0xFF)), stq};
    if (right - x < 8) {
        // The span's one group: no steps over eight columns.
        const __m256i none = _mm256_setzero_si256();
        const EightColumnConstants one = {none,
                                          none,
                                          none,
                                          none,
                                          stqStep,
                                          _mm256_set1_epi32(target.fogR),
                                          _mm256_set1_epi32(target.fogG),
                                          _mm256_set1_epi32(target.fogB),
                                          target.texels};
        StoreEightColumns(row + x, ShadeEightColumns(c, one), right - x + 1);
        return;
    }
    const __m128i step8 = _mm_slli_epi32(fixedStep, 3); // x 8, wrapping
    const EightColumnConstants k = {
        _mm256_broadcastd_epi32(step8),
        _mm256_broadcastd_epi32(_mm_shuffle_epi32(step8, 0x55)),
        _mm256_broadcastd_epi32(_mm_shuffle_epi32(step8, 0xAA)),
        _mm256_broadcastd_epi32(_mm_shuffle_epi32(step8, 0xFF)),
        stqStep,
        _mm256_set1_epi32(target.fogR),
        _mm256_set1_epi32(target.fogG),
        _mm256_set1_epi32(target.fogB),
        target.texels,
    };
    for (; x + 7 <= right; x += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), ShadeEightColumns(c, k));
    }
    if (x <= right) { // 1 to 7 columns left
        StoreEightColumns(row + x, ShadeEightColumns(c, k), right - x + 1);
    }
}
#endif

} // namespace

bool PerspectiveFogPathAvailable(PerspectiveFogPath path)
{
    switch (path) {
    case PerspectiveFogPath::SCALAR:
        return true;
    case PerspectiveFogPath::SSE2:
        return KORVEX_SSE2_SPANS != 0;
    case PerspectiveFogPath::AVX2:
#if KORVEX_AVX2_SPANS
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    }
    return false;
}

namespace {

PerspectiveFogPath ChooseFastestPath()
{
    if (PerspectiveFogPathAvailable(PerspectiveFogPath::AVX2)) {
        return PerspectiveFogPath::AVX2;
    }
    return PerspectiveFogPathAvailable(PerspectiveFogPath::SSE2) ? PerspectiveFogPath::SSE2 : PerspectiveFogPath::SCALAR;
}

// Chosen while the program starts; a span drawn before then (from another file's static
// initialiser) finds it zero, the scalar path, and is drawn alike.
const PerspectiveFogPath fastestPath = ChooseFastestPath();

// The scalar loop from column left to right, with its steps worked out one value at a time.
void FillScalarColumns(const RasterTarget& target, uint16_t* row, int32_t left, int32_t right, int64_t width,
                       const PerspectiveFogEnd& a, const PerspectiveFogEnd& b)
{
    const SpanColor colorA = {a.fixed[0], a.fixed[1], a.fixed[2]}, colorB = {b.fixed[0], b.fixed[1], b.fixed[2]};
    const SpanStq stqA = {a.real[0], a.real[1], a.real[2]}, stqB = {b.real[0], b.real[1], b.real[2]};
    const SpanColor colorStep = SpanColorStep(colorA, colorB, width);
    const SpanStq stqStep = SpanStqStep(stqA, stqB, width);
    const Fixed16 fogStep = SpanStep(a.fixed[3], b.fixed[3], width);
    SpanColor color = colorA;
    SpanStq stq = stqA;
    Fixed16 fog = a.fixed[3];
    if (left < 0) {
        color = Advance(color, colorStep, LeftClipColumns(left));
        stq = Advance(stq, stqStep, LeftClipColumnsFloat(left));
        fog = Advance(fog, fogStep, LeftClipColumns(left));
        left = 0;
    }
    // r, g, b: colour 16.16; s, t, q: float, texel = (s / q, t / q); fog: level 16.16, 0..256.
    PixelState state = {color.r, color.g, color.b, fog, stq.s, stq.t, stq.q};
    const PixelSteps steps = {colorStep.r, colorStep.g, colorStep.b, fogStep, stqStep.s, stqStep.t, stqStep.q};
    for (int32_t x = left; x <= right; ++x) {
        row[x] = ShadePixel(target, state);
        StepPixel(state, steps);
    }
}

#if KORVEX_SSE2_SPANS
// The vector paths' start: the same steps and left clip as FillScalarColumns, four values to a
// register: 16.16 differences divided by DivideTruncating, s, t, q by one float division per
// lane, a one-column span's differences taken as they are.
KORVEX_ALWAYS_INLINE void FillVectorColumns(PerspectiveFogPath path, const RasterTarget& target, uint16_t* row,
                                           int32_t left, int32_t right, int64_t width, const PerspectiveFogEdge& a,
                                           const PerspectiveFogEdge& b)
{
    __m128i fixed = a.fixed;
    __m128 stq = a.stq;
    __m128i fixedStep = _mm_sub_epi32(b.fixed, fixed);
    __m128 stqStep = _mm_sub_ps(b.stq, stq);
    if (width != 1) {
        fixedStep = DivideTruncating(fixedStep, static_cast<double>(width));
        stqStep = _mm_div_ps(stqStep, _mm_set1_ps(static_cast<float>(width)));
    }
    if (left < 0) {
        fixed = _mm_add_epi32(fixed, MultiplyWrapping(fixedStep, LeftClipColumns(left)));
        stq = _mm_add_ps(stq, _mm_mul_ps(_mm_set1_ps(LeftClipColumnsFloat(left)), stqStep));
        left = 0;
    }
#if KORVEX_AVX2_SPANS
    // Up to four columns cost less as one group of four than as a group of eight.
    if (path == PerspectiveFogPath::AVX2 && right - left + 1 > 4) {
        FillEightColumnGroups(target, row, left, right, fixed, fixedStep, stq, stqStep);
        return;
    }
#else
    (void)path;
#endif
    if (right - left < 4) {
        if (right >= left) { // else the span lies beyond the frame's right edge
            FillOneFourColumnGroup(target, row, left, right, fixed, fixedStep, stq, stqStep);
        }
        return;
    }
    FillFourColumnGroups(target, row, left, right, fixed, fixedStep, stq, stqStep);
}

using SpanEnd = PerspectiveFogEdge;

PerspectiveFogEnd ToScalarEnd(const PerspectiveFogEdge& edge)
{
    alignas(16) Fixed16 fixed[4];
    alignas(16) float stq[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(fixed), edge.fixed);
    _mm_store_ps(stq, edge.stq);
    return {edge.x, {fixed[0], fixed[1], fixed[2], fixed[3]}, {stq[0], stq[1], stq[2]}};
}

SpanEnd ToEnd(Fixed16 x, SpanColor color, SpanStq stq, Fixed16 fog)
{
    return {x, _mm_setr_epi32(color.r, color.g, color.b, fog), _mm_setr_ps(stq.s, stq.t, stq.q, 0.0f)};
}
#else
using SpanEnd = PerspectiveFogEnd;

const PerspectiveFogEnd& ToScalarEnd(const PerspectiveFogEnd& end) { return end; }

SpanEnd ToEnd(Fixed16 x, SpanColor color, SpanStq stq, Fixed16 fog)
{
    return {x, {color.r, color.g, color.b, fog}, {stq.s, stq.t, stq.q}};
}
#endif

// The span on the given path: the entry points inline it, so the shipping ones cost no extra call.
KORVEX_ALWAYS_INLINE void FillSpanOn(PerspectiveFogPath path, const RasterTarget& target, int32_t y,
                                     const SpanEnd& endA, const SpanEnd& endB)
{
    int32_t left = CeilColumn(endA.x), right = CeilColumn(endB.x);
    if (left == right || !RowIsFillable(target, y)) {
        return; // both ends round up to the same column
    }
    const SpanEnd* a = &endA;
    const SpanEnd* b = &endB;
    if (left > right) {
        std::swap(left, right);
        std::swap(a, b);
    }
    // No sub-pixel correction: the values at the left column are the edge's values as they are.
    const int64_t width = SpanWidth(left, right);
    right = std::min(right, LastColumn(target));
    uint16_t* row = TargetRow(target, y);
#if KORVEX_SSE2_SPANS
    if (path != PerspectiveFogPath::SCALAR) {
        FillVectorColumns(path, target, row, left, right, width, *a, *b);
        return;
    }
#else
    (void)path; // the scalar loop is the only one here
#endif
    FillScalarColumns(target, row, left, right, width, ToScalarEnd(*a), ToScalarEnd(*b));
}

} // namespace

PerspectiveFogPath FastestPerspectiveFogPath() { return fastestPath; }

void FillSpanPerspectiveFog(const RasterTarget& target, Fixed16 xa, Fixed16 xb, int32_t y, SpanColor colorA, SpanColor colorB,
                            SpanStq stqA, SpanStq stqB, Fixed16 fogA, Fixed16 fogB)
{
    FillSpanOn(fastestPath, target, y, ToEnd(xa, colorA, stqA, fogA), ToEnd(xb, colorB, stqB, fogB));
}

#if KORVEX_SSE2_SPANS
void FillSpanPerspectiveFogEdges(const RasterTarget& target, int32_t y, const PerspectiveFogEdge& a,
                                 const PerspectiveFogEdge& b)
{
    FillSpanOn(fastestPath, target, y, a, b);
}

namespace {

// WalkPerspectiveFogEdges on one path, the spans compiled into the walk.
KORVEX_ALWAYS_INLINE void WalkOn(PerspectiveFogPath path, const RasterTarget& target,
                                 const PerspectiveFogEdge (&corner)[3], const int32_t (&row)[3])
{
    auto span = [path, &target](int32_t y, const PerspectiveFogEdge& a, const PerspectiveFogEdge& b, bool) {
        FillSpanOn(path, target, y, a, b);
    };
    int top = 0, middle = 0;
    if (OneRowWalk(row, top, middle)) {
        if (middle != top) {
            span(row[top], corner[top], corner[middle], false);
        }
        return;
    }
    WalkTriangle(corner, row, WalkRows{target.frame.height - 1, target.rowBegin, target.rowEnd}, span);
}

KORVEX_FLATTEN void WalkSse2(const RasterTarget& target, const PerspectiveFogEdge (&corner)[3], const int32_t (&row)[3])
{
    WalkOn(PerspectiveFogPath::SSE2, target, corner, row);
}

#if KORVEX_AVX2_SPANS
// Compiled for AVX2 whole, so that the eight-column groups inline into it.
KORVEX_AVX2 KORVEX_FLATTEN void WalkAvx2(const RasterTarget& target, const PerspectiveFogEdge (&corner)[3],
                                         const int32_t (&row)[3])
{
    WalkOn(PerspectiveFogPath::AVX2, target, corner, row);
}
#endif

} // namespace

void WalkPerspectiveFogEdgesOn(PerspectiveFogPath path, const RasterTarget& target,
                               const PerspectiveFogEdge (&corner)[3], const int32_t (&row)[3])
{
    switch (path) {
    case PerspectiveFogPath::SCALAR:
        WalkOn(PerspectiveFogPath::SCALAR, target, corner, row);
        return;
    case PerspectiveFogPath::SSE2:
        WalkSse2(target, corner, row);
        return;
    case PerspectiveFogPath::AVX2:
#if KORVEX_AVX2_SPANS
        WalkAvx2(target, corner, row);
#endif
        return;
    }
}

void WalkPerspectiveFogEdges(const RasterTarget& target, const PerspectiveFogEdge (&corner)[3],
                             const int32_t (&row)[3])
{
    WalkPerspectiveFogEdgesOn(fastestPath, target, corner, row);
}
#endif

void FillSpanPerspectiveFogEnds(const RasterTarget& target, int32_t y, const PerspectiveFogEnd& a,
                                const PerspectiveFogEnd& b)
{
#if KORVEX_SSE2_SPANS
    FillSpanOn(fastestPath, target, y, ToVectorEdge(a), ToVectorEdge(b));
#else
    FillSpanOn(fastestPath, target, y, a, b);
#endif
}

void FillSpanPerspectiveFogOn(PerspectiveFogPath path, const RasterTarget& target, Fixed16 xa, Fixed16 xb, int32_t y,
                              SpanColor colorA, SpanColor colorB, SpanStq stqA, SpanStq stqB, Fixed16 fogA,
                              Fixed16 fogB)
{
    FillSpanOn(path, target, y, ToEnd(xa, colorA, stqA, fogA), ToEnd(xb, colorB, stqB, fogB));
}

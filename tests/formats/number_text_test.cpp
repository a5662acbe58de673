// The number reading of the ASCII STL and PLY readers: whatever the token, the value and the
// verdict are strtof's and strtod's (what the readers used before), to the bit: a table of the
// forms that take the slow way, and random decimal tokens of every length and exponent.
#include "formats/reader_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The result a token gives: whether it was taken whole, and the value's bits (NaNs as one).
template <typename T>
std::string Outcome(bool whole, T value)
{
    if (std::isnan(value)) {
        return std::string(whole ? "whole " : "part ") + "nan";
    }
    unsigned char bits[sizeof(T)];
    std::memcpy(bits, &value, sizeof(T));
    std::string text = whole ? "whole " : "part ";
    for (unsigned char byte : bits) {
        text += std::to_string(byte) + ".";
    }
    return text;
}

void ExpectAsTheCLibrary(const std::string& token)
{
    ASSERT_LE(token.size(), NUMBER_TEXT_LIMIT);
    char* after = nullptr;
    const float expectedFloat = std::strtof(token.c_str(), &after);
    const bool floatWhole = after == token.c_str() + token.size();
    const double expectedDouble = std::strtod(token.c_str(), &after);
    const bool doubleWhole = after == token.c_str() + token.size();
    float f = 0.0f;
    double d = 0.0;
    const bool fWhole = ParseFloatText(token.data(), token.size(), f);
    const bool dWhole = ParseDoubleText(token.data(), token.size(), d);
    EXPECT_EQ(Outcome(fWhole, f), Outcome(floatWhole, expectedFloat)) << token;
    EXPECT_EQ(Outcome(dWhole, d), Outcome(doubleWhole, expectedDouble)) << token;
}

TEST(NumberTextTest, EveryFormReadsAsStrtofAndStrtod)
{
    const char* forms[] = {"0", "-0", "+1.5", "+-1", "-+1", ".5", "5.", ".", "-", "+", "", "1e5", "1E+05", "1e-5", "1e",
                           "1e+", "0x1p3", "0X1.8P-2", "-0x10", "inf", "-INF", "infinity", "+Infinity", "nan", "NaN(12)",
                           "nanx", "1e39", "-1e39", "1e-46", "1e-40", "1.17549435e-38", "3.4028235e38",
                           "3.40282357e38", "1e309", "4.9e-324", "2.4703282292062327e-324", "1,5", "1.5.2", "12abc",
                           "0000000000000000000000000001.5", "1.000000059604644775390625", "1.00000005960464477539062"};
    for (const char* form : forms) {
        ExpectAsTheCLibrary(form);
    }
}

TEST(NumberTextTest, RandomDecimalTokensReadAsStrtofAndStrtod)
{
    uint32_t seed = 2024;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    for (int i = 0; i < 200000; ++i) {
        std::string token = next(4) == 0 ? "-" : "";
        for (uint32_t digits = next(20); digits > 0; --digits) {
            token += static_cast<char>('0' + next(10));
        }
        if (next(3) != 0) {
            token += '.';
            for (uint32_t digits = next(20); digits > 0; --digits) {
                token += static_cast<char>('0' + next(10));
            }
        }
        if (next(2) == 0) {
            token += next(2) == 0 ? "e" : "E";
            token += next(2) == 0 ? "-" : "";
            token += std::to_string(next(70));
        }
        ExpectAsTheCLibrary(token);
    }
}

} // namespace

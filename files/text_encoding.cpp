#include "files/text_encoding.h"

#include <cstdint>

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Reads the sequence starting at text[i] into *c; false, with *c REPLACEMENT, for the maximal
// ill-formed subsequence there. *length is the bytes taken (at least 1). Second-byte ranges as
// Unicode's table of well-formed sequences gives them (no overlong forms, nothing above
// U+10FFFF), except that 0xED takes 0x80-0xBF: the surrogates' forms.
bool DecodeAt(const std::string& text, size_t i, char32_t* c, size_t* length)
{
    const auto byte = [&](size_t at) { return static_cast<uint8_t>(text[at]); };
    const uint8_t lead = byte(i);
    *length = 1;
    *c = REPLACEMENT;
    if (lead < 0x80) {
        *c = lead;
        return true;
    }
    size_t count = 0;
    uint8_t low = 0x80, high = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 1;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 2;
        value = lead & 0x0Fu;
        low = lead == 0xE0 ? 0xA0 : 0x80;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 3;
        value = lead & 0x07u;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return false; // a continuation byte, C0, C1 or F5-FF
    }
    for (size_t k = 1; k <= count; ++k) {
        if (i + k >= text.size() || byte(i + k) < low || byte(i + k) > high) {
            *length = k; // the bytes so far were a valid start: one replacement for all of them
            return false;
        }
        value = (value << 6) | (byte(i + k) & 0x3Fu);
        low = 0x80;
        high = 0xBF;
    }
    *length = count + 1;
    *c = value;
    return true;
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

std::u16string Utf8ToUtf16(const std::string& text)
{
    std::u16string out;
    out.reserve(text.size());
    size_t length = 0;
    for (size_t i = 0; i < text.size(); i += length) {
        char32_t c = REPLACEMENT;
        DecodeAt(text, i, &c, &length);
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

std::string Utf16ToUtf8(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

bool IsUtf8(const std::string& text)
{
    size_t length = 0;
    char32_t c = 0;
    for (size_t i = 0; i < text.size(); i += length) {
        if (!DecodeAt(text, i, &c, &length)) {
            return false;
        }
    }
    return true;
}

// Text encodings at the file-name edge. The core keeps every path and name as UTF-8; Windows
// names files in UTF-16, so the Windows build converts at the edge with the two conversions
// here, written out so they behave the same (and are tested) on every system. Names Windows
// allows but Unicode does not (a lone surrogate) travel as the 3-byte form UTF-8 would give that
// code point (WTF-8), so every Windows file name round-trips through the core unchanged.
// The system's ANSI code page, which only Windows knows, is system_text.h's.
#pragma once

#include <string>

// UTF-8 to UTF-16. Each maximal ill-formed subsequence (a stray continuation byte, a cut or
// overlong sequence, a value above U+10FFFF) becomes one U+FFFD; a surrogate's 3-byte form
// becomes that surrogate.
std::u16string Utf8ToUtf16(const std::string& text);

// UTF-16 to UTF-8: a surrogate pair as one 4-byte sequence, a lone surrogate as its 3-byte form.
std::string Utf16ToUtf8(const std::u16string& text);

// Whether Utf8ToUtf16 takes text without a replacement: well-formed UTF-8, surrogates' 3-byte
// forms allowed.
bool IsUtf8(const std::string& text);

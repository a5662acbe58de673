// The wide strings of the Win32 functions, whose wchar_t is a UTF-16 unit, to and from the core's
// UTF-8 (text_encoding.h). For Windows code only: elsewhere wchar_t is 32 bits wide.
#pragma once

#include "files/text_encoding.h"

#include <cwchar>
#include <string>

inline std::wstring WideFromUtf8(const std::string& text)
{
    const std::u16string units = Utf8ToUtf16(text);
    return std::wstring(units.begin(), units.end());
}

inline std::string Utf8FromWide(const std::wstring& text)
{
    return Utf16ToUtf8(std::u16string(text.begin(), text.end()));
}

inline std::string Utf8FromWide(const wchar_t* text)
{
    return Utf8FromWide(std::wstring(text != nullptr ? text : L""));
}

// SystemTextToUtf8 and SystemFullPath on Windows: the ANSI code page (CP_ACP) to UTF-16 by the
// system, then to UTF-8; the full path by GetFullPathNameW, of any length.
#include "files/system_text.h"

#include "files/wide_text.h"

#include <windows.h>

#include <climits>

std::string SystemTextToUtf8(const std::string& text)
{
    if (text.empty() || text.size() > INT_MAX) {
        return std::string();
    }
    const int size = static_cast<int>(text.size());
    const int units = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    if (units <= 0) {
        return std::string();
    }
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, &wide[0], units);
    return Utf8FromWide(wide);
}

std::string SystemFullPath(const std::string& path)
{
    const std::wstring wide = WideFromUtf8(path);
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr); // terminator included
    if (path.empty() || needed == 0) {
        return std::string();
    }
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, &full[0], nullptr);
    if (length == 0 || length >= needed) {
        return std::string();
    }
    full.resize(length);
    return Utf8FromWide(full);
}

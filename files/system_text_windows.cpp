// SystemTextToUtf8 on Windows: the ANSI code page (CP_ACP) to UTF-16 by the system, then to UTF-8.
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

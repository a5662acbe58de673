// SystemTextToUtf8 on POSIX systems: a name is the bytes it holds, used as they are.
#include "files/system_text.h"

std::string SystemTextToUtf8(const std::string& text)
{
    return text;
}

// SystemTextToUtf8 and SystemFullPath on POSIX systems: a name is the bytes it holds, used as they
// are; a relative path goes after the current folder as it is.
#include "files/system_text.h"

#include <cstdlib>
#include <unistd.h>

std::string SystemTextToUtf8(const std::string& text)
{
    return text;
}

std::string SystemFullPath(const std::string& path)
{
    if (path.empty() || path[0] == '/') {
        return path;
    }
    char* folder = getcwd(nullptr, 0);
    if (folder == nullptr) {
        return std::string();
    }
    std::string full = std::string(folder) + "/" + path;
    std::free(folder);
    return full;
}

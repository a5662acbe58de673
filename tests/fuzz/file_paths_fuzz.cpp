// libFuzzer target for the path helpers: the input is a folder, a newline, then a name a model
// holds. Whenever JoinCompanion takes the name, the path it gives is the folder followed by plain
// parts only (no root, drive, scheme, ".", "..", empty part or device name), so it stays inside
// the folder on either system; and FolderOf and LastComponent always put a path back together.
#include "files/file_paths.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Check(bool holds)
{
    if (!holds) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string folder = newline == std::string::npos ? std::string("/models/") : input.substr(0, newline);
    const std::string name = newline == std::string::npos ? input : input.substr(newline + 1);

    std::string path;
    if (JoinCompanion(folder, name, &path) == COMPANION_INSIDE) {
        Check(path.compare(0, folder.size(), folder) == 0);
        std::string rest = path.substr(folder.size());
        if (!rest.empty() && IsPathSeparator(rest[0]) && !IsPathSeparator(folder.back())) {
            rest.erase(0, 1); // the separator the join put after a folder without one
        }
        Check(!rest.empty() && rest.find(':') == std::string::npos && rest.find('\0') == std::string::npos);
        size_t start = 0;
        while (start <= rest.size()) {
            size_t end = rest.find_first_of("/\\", start);
            end = end == std::string::npos ? rest.size() : end;
            const std::string part = rest.substr(start, end - start);
            Check(!part.empty() && part != "." && part != ".." && !IsDeviceName(part));
            start = end + 1;
        }
        if (folder == "/models/") {
            Check(PathInsideFolder(folder, path, false) && PathInsideFolder(folder, path, true));
        }
    }

    const std::string joined = FolderOf(name) + LastComponent(name);
    Check(joined == name || joined == "./" + name);
    return 0;
}

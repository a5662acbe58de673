// OpenRegularFile on POSIX systems: open with O_NONBLOCK (a FIFO with no writer would otherwise
// block the open), fstat the descriptor, and compare realpath of the file with that of the folder.
#include "files/file_open.h"

#include "files/file_paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string RealPath(const char* path)
{
    // With a null buffer realpath allocates the result with malloc, so it is released with
    // std::free after copying; "" marks any failure, and the caller treats that as outside the
    // folder.
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr) {
        return std::string();
    }
    std::string text(resolved);
    std::free(resolved);
    return text;
}

} // namespace

FileAccess OpenRegularFile(const char* path, const char* folder, std::FILE** file, uint64_t* bytes)
{
    *file = nullptr;
    *bytes = 0;
    if (path == nullptr || *path == '\0') {
        return FILE_NOT_FOUND;
    }
    // Device names are refused by name before any open, as on Windows, so a model behaves the same
    // on both systems.
    if (IsDeviceName(LastComponent(path))) {
        return FILE_DEVICE_NAME;
    }
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        // ENOENT or ENOTDIR means some part of the path is missing; any other errno (no
        // permission, too many open files) becomes FILE_CANNOT_OPEN.
        return errno == ENOENT || errno == ENOTDIR ? FILE_NOT_FOUND : FILE_CANNOT_OPEN;
    }
    struct stat status {};
    FileAccess access = FILE_OPENED;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
        access = FILE_NOT_REGULAR;
    } else if (folder != nullptr && *folder != '\0') {
        const std::string realFolder = RealPath(folder);
        // The file's own path is resolved, not the descriptor's, and compared with case kept,
        // since POSIX names are bytes.
        const std::string realFile = RealPath(path);
        if (realFolder.empty() || realFile.empty() || !PathInsideFolder(realFolder, realFile, false)) {
            access = FILE_OUTSIDE_FOLDER;
        }
    }
    // O_NONBLOCK only served the open; it is cleared once the file is known to be regular, so
    // reads through the FILE wait as usual.
    const int flags = access == FILE_OPENED ? fcntl(descriptor, F_GETFL) : -1;
    if (access == FILE_OPENED && (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0)) {
        access = FILE_CANNOT_OPEN;
    }
    std::FILE* opened = access == FILE_OPENED ? fdopen(descriptor, "rb") : nullptr;
    if (opened == nullptr) {
        // The descriptor is closed here on a refusal or a failed fdopen; after a successful fdopen
        // the FILE owns it and fclose closes it.
        close(descriptor);
        return access == FILE_OPENED ? FILE_CANNOT_OPEN : access;
    }
    *file = opened;
    *bytes = static_cast<uint64_t>(status.st_size);
    return FILE_OPENED;
}

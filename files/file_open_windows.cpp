// OpenRegularFile on Windows: device names are refused by name (opening COM1 or a pipe may block
// or reach other machines), the open file must be a regular file by _fstat64, and its final path
// (links and junctions resolved by GetFinalPathNameByHandle) must lie inside the folder's, letters
// compared without case as NTFS does. The only core file that includes <windows.h>.
#include "files/file_open.h"

#include "files/file_paths.h"

#include <windows.h>

#include <io.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

std::string FinalPath(HANDLE handle)
{
    char path[32768];
    const DWORD length = GetFinalPathNameByHandleA(handle, path, sizeof path, FILE_NAME_NORMALIZED);
    return length > 0 && length < sizeof path ? std::string(path, length) : std::string();
}

std::string FolderFinalPath(const char* folder)
{
    const HANDLE handle = CreateFileA(folder, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::string();
    }
    std::string path = FinalPath(handle);
    CloseHandle(handle);
    return path;
}

std::string FullPath(const char* path)
{
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
    return length > 0 && length < sizeof full ? std::string(full, length) : std::string();
}

// "\\.\COM1", "\\?\GLOBALROOT\..." and the like name devices and pipes, not files.
bool IsDeviceNamespace(const char* path)
{
    return IsPathSeparator(path[0]) && IsPathSeparator(path[1]) && (path[2] == '.' || path[2] == '?') &&
           IsPathSeparator(path[3]);
}

} // namespace

FileAccess OpenRegularFile(const char* path, const char* folder, std::FILE** file, uint64_t* bytes)
{
    *file = nullptr;
    *bytes = 0;
    if (path == nullptr || *path == '\0') {
        return FILE_NOT_FOUND;
    }
    if (IsDeviceName(LastComponent(path)) || (std::string(path).size() >= 4 && IsDeviceNamespace(path))) {
        return FILE_DEVICE_NAME;
    }
    std::FILE* opened = std::fopen(path, "rb");
    if (opened == nullptr) {
        const DWORD attributes = GetFileAttributesA(path);
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return FILE_NOT_FOUND;
        }
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FILE_NOT_REGULAR : FILE_CANNOT_OPEN;
    }
    struct _stat64 status {};
    FileAccess access = FILE_OPENED;
    if (_fstat64(_fileno(opened), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG || status.st_size < 0) {
        access = FILE_NOT_REGULAR;
    } else if (folder != nullptr && *folder != '\0') {
        std::string realFile = FinalPath(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(opened))));
        std::string realFolder = FolderFinalPath(folder);
        if (realFile.empty() || realFolder.empty()) { // a system that cannot tell: the full paths, unresolved
            realFile = FullPath(path);
            realFolder = FullPath(folder);
        }
        if (realFile.empty() || realFolder.empty() || !PathInsideFolder(realFolder, realFile, true)) {
            access = FILE_OUTSIDE_FOLDER;
        }
    }
    if (access != FILE_OPENED) {
        std::fclose(opened);
        return access;
    }
    *file = opened;
    *bytes = static_cast<uint64_t>(status.st_size);
    return FILE_OPENED;
}

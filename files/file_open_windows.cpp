// OpenRegularFile on Windows: device names are refused by name (opening COM1 or a pipe may block
// or reach other machines), the open file must be a regular file by _fstat64, and its final path
// (links and junctions resolved by GetFinalPathNameByHandle) must lie inside the folder's, letters
// compared without case as NTFS does. Paths arrive as UTF-8 and are opened by their UTF-16 form
// (the wide functions), so a name of any characters opens whatever the ANSI code page.
#include "files/file_open.h"

#include "files/file_paths.h"
#include "files/system_text.h"
#include "files/wide_text.h"

#include <windows.h>

#include <io.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

std::string FinalPath(HANDLE handle)
{
    std::wstring path(32768, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(handle, &path[0], static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
    if (length == 0 || length >= path.size()) {
        return std::string();
    }
    path.resize(length);
    return Utf8FromWide(path);
}

std::string FolderFinalPath(const std::wstring& folder)
{
    const HANDLE handle = CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::string();
    }
    std::string path = FinalPath(handle);
    CloseHandle(handle);
    return path;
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
    const std::wstring widePath = WideFromUtf8(path);
    std::FILE* opened = _wfopen(widePath.c_str(), L"rb");
    if (opened == nullptr) {
        const DWORD attributes = GetFileAttributesW(widePath.c_str());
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
        const std::wstring wideFolder = WideFromUtf8(folder);
        std::string realFolder = FolderFinalPath(wideFolder);
        if (realFile.empty() || realFolder.empty()) { // a system that cannot tell: the full paths, unresolved
            realFile = SystemFullPath(path);
            realFolder = SystemFullPath(folder);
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

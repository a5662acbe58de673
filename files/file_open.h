// Opening a file for reading only when it is what a model or picture may be: a regular file, and,
// for a file a model names, one whose real place (links resolved) lies inside the model's folder.
// A folder, FIFO, socket or device is refused before a byte is read, and a FIFO cannot block the
// open. One implementation per system, chosen by CMake: file_open_posix.cpp, file_open_windows.cpp.
#pragma once

#include <cstdint>
#include <cstdio>

enum FileAccess : int {
    FILE_OPENED,
    FILE_NOT_FOUND,
    FILE_NOT_REGULAR,    // a folder, FIFO, socket or device
    FILE_DEVICE_NAME,    // CON, NUL, COM1... (file_paths.h IsDeviceName), refused without opening
    FILE_OUTSIDE_FOLDER, // a link (or junction) leading out of the folder
    FILE_CANNOT_OPEN,    // anything else: no permission, too many open files
};

// Opens path for reading ("rb") when it is a regular file and, when folder is neither null nor
// empty, resolves to a place inside folder. On FILE_OPENED *file is the open file at its start and
// *bytes its size then; otherwise *file is null and *bytes 0.
FileAccess OpenRegularFile(const char* path, const char* folder, std::FILE** file, uint64_t* bytes);

// One short phrase for a refusal ("not a regular file"); "" for FILE_OPENED.
const char* FileAccessProblem(FileAccess access);

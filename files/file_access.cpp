// The words for OpenRegularFile's outcomes, shared by both systems' implementations.
#include "files/file_open.h"

const char* FileAccessProblem(FileAccess access)
{
    switch (access) {
    case FILE_OPENED:
        return "";
    case FILE_NOT_FOUND:
        return "not found";
    case FILE_NOT_REGULAR:
        return "not a regular file";
    case FILE_DEVICE_NAME:
        return "a device name, not a file";
    case FILE_OUTSIDE_FOLDER:
        return "outside the model's folder";
    case FILE_CANNOT_OPEN:
        // FILE_CANNOT_OPEN breaks out of the switch to share the closing phrase, so it and any
        // value outside the enum both read "cannot be opened".
        break;
    }
    return "cannot be opened";
}

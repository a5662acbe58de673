// File > Open ASE: the common open dialog and the model load (ASE, OBJ, STL, PLY, glTF). The
// dialog starts in .\data relative to the current directory and, as it has no OFN_NOCHANGEDIR, leaves the current
// directory at the chosen file's folder. A file that cannot be read keeps the current model.
// OpenModelFile starts the load every route shares (shell/model_load_thread.cpp reads the file on
// its worker thread); InstallOpenedModel installs the read and keeps the shown model's path.
#include "shell/app.h"

#include "formats/model_loader.h"

#include <cderr.h>
#include <commdlg.h>

#include <cstdio>
#include <string>

namespace {

constexpr DWORD FILE_BUFFER_SIZE = 1024;
constexpr DWORD FILE_NAME_LIMIT = 256; // characters the dialog may write, terminator included
constexpr DWORD CUSTOM_FILTER_SIZE = 40;
constexpr size_t MESSAGE_SIZE = FILE_BUFFER_SIZE + 128;

// Tells the user why the chosen file was not loaded: it cannot be opened, it is not a 3DS MAX
// ASCII export, or the reader of its format refused it, with the reader's reason. The reader
// leaves the scene as it was.
void ReportFailedOpen(HWND owner, const char* shownName)
{
    char message[MESSAGE_SIZE];
    switch (LastModelFailureWording()) {
    case MODEL_FAILURE_NOT_A_FILE: // a folder, FIFO or device: "not a regular file"
        std::snprintf(message, sizeof message, "Cannot open the file \"%s\": %s.", shownName, ModelLoadFailure());
        break;
    case MODEL_FAILURE_CANNOT_OPEN:
        std::snprintf(message, sizeof message, "Cannot open the file \"%s\".", shownName);
        break;
    case MODEL_FAILURE_NOT_AN_EXPORT:
        std::snprintf(message, sizeof message, "\"%s\" is not a 3DS MAX ASE export file.", shownName);
        break;
    case MODEL_FAILURE_REFUSED:
    default:
        std::snprintf(message, sizeof message, "\"%s\" cannot be read: %s.", shownName, ModelLoadFailure());
        break;
    }
    MessageBoxA(owner, message, "Error", MB_OK);
}

std::string currentModelPath;

// The name as the dialog's file title shows it: the part after the last folder separator.
const char* ShownName(const char* path)
{
    const char* name = path;
    for (const char* c = path; *c != '\0'; c = CharNextA(c)) { // whole characters in a multi-byte code page
        if (*c == '\\' || *c == '/' || *c == ':') {
            name = c + 1;
        }
    }
    return *name != '\0' ? name : path;
}

} // namespace

int OpenModelFile(HWND owner, const char* path, int flags)
{
    char fullPath[MAX_PATH];
    const DWORD length = GetFullPathNameA(path, MAX_PATH, fullPath, nullptr);
    const char* named = length > 0 && length < MAX_PATH ? fullPath : path;
    const DWORD attributes = GetFileAttributesA(named);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        char message[MESSAGE_SIZE];
        std::snprintf(message, sizeof message, "\"%s\" is a folder, not a model file.", named);
        MessageBoxA(owner, message, "Error", MB_OK);
        return 0;
    }
    return StartModelLoad(owner, named, flags);
}

int InstallOpenedModel(HWND owner, const char* path, ModelFileRead& fileRead)
{
    if (InstallModelFile(fileRead)) {
        currentModelPath = path;
        NoteRecentFile(path);
        return 1;
    }
    if (LastModelLoad() != MODEL_CANCELLED) {
        ReportFailedOpen(owner, ShownName(path));
    }
    return 0;
}

const char* CurrentModelPath()
{
    return currentModelPath.c_str();
}

int OpenModel(HWND owner)
{
    char fileName[FILE_BUFFER_SIZE] = "*.ase";
    char fileTitle[FILE_BUFFER_SIZE] = ""; // asked for as always; OpenModelFile shows the same name

    OPENFILENAMEA request{};
    // The layout without the Windows 2000 extension fields, as the dialog has always been asked.
    request.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    request.hwndOwner = owner;
    request.lpstrFilter = "3DS MAX ASE Files (*.ASE)\0*.ase\0"
                          "All models (*.ase;*.obj;*.stl;*.ply;*.gltf;*.glb;*.3mf;*.off)\0*.ase;*.obj;*.stl;*.ply;*.gltf;*.glb;*.3mf;*.off\0"
                          "Wavefront OBJ Files (*.obj)\0*.obj\0"
                          "STL Files (*.stl)\0*.stl\0"
                          "PLY Files (*.ply)\0*.ply\0"
                          "glTF 2.0 Files (*.gltf;*.glb)\0*.gltf;*.glb\0"
                          "3MF Files (*.3mf)\0*.3mf\0"
                          "OFF Files (*.off)\0*.off\0";
    request.nMaxCustFilter = CUSTOM_FILTER_SIZE;
    request.nFilterIndex = 0;
    request.lpstrFile = fileName;
    request.nMaxFile = FILE_NAME_LIMIT;
    request.lpstrFileTitle = fileTitle;
    request.nMaxFileTitle = FILE_BUFFER_SIZE;
    request.lpstrInitialDir = ".\\data";
    request.lpstrTitle = "Open ASE";
    request.Flags = 0;
    request.lpstrDefExt = "ase";

    if (!GetOpenFileNameA(&request)) {
        if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL) {
            MessageBoxA(owner, "The path of the chosen file is too long to open.", "Error", MB_OK);
        }
        return 0;
    }
    // The full path, not the file title: it names the same file without depending on the
    // dialog having moved the current directory.
    return OpenModelFile(owner, fileName, 0);
}

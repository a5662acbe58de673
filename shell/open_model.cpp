// File > Open ASE: the common open dialog and the model load (ASE, OBJ, STL, PLY, glTF). The
// dialog starts in .\data relative to the current directory and, as it has no OFN_NOCHANGEDIR, leaves the current
// directory at the chosen file's folder. A file that cannot be read keeps the current model.
// OpenModelFile starts the load every route shares (shell/model_load_thread.cpp reads the file on
// its worker thread); InstallOpenedModel installs the read and keeps the shown model's path.
#include "shell/app.h"

#include "files/system_text.h"
#include "files/wide_text.h"
#include "formats/model_loader.h"

#include <cderr.h>
#include <commdlg.h>

#include <string>

namespace {

constexpr DWORD FILE_BUFFER_SIZE = 1024;
constexpr DWORD FILE_NAME_LIMIT = 256; // characters the dialog may write, terminator included
constexpr DWORD CUSTOM_FILTER_SIZE = 40;

// Tells the user why the chosen file was not loaded: it cannot be opened, it is not a 3DS MAX
// ASCII export, or the reader of its format refused it, with the reader's reason. The reader
// leaves the scene as it was.
void ReportFailedOpen(HWND owner, const char* shownName)
{
    const std::string name = shownName;
    std::string message;
    switch (LastModelFailureWording()) {
    case MODEL_FAILURE_NOT_A_FILE: // a folder, FIFO or device: "not a regular file"
        message = "Cannot open the file \"" + name + "\": " + ModelLoadFailure() + ".";
        break;
    case MODEL_FAILURE_CANNOT_OPEN:
        message = "Cannot open the file \"" + name + "\".";
        break;
    case MODEL_FAILURE_NOT_AN_EXPORT:
        message = "\"" + name + "\" is not a 3DS MAX ASE export file.";
        break;
    case MODEL_FAILURE_REFUSED:
    default:
        message = "\"" + name + "\" cannot be read: " + ModelLoadFailure() + ".";
        break;
    }
    ShowMessageBox(owner, message.c_str(), "Error", MB_OK);
}

std::string currentModelPath;

// The name as the dialog's file title shows it: the part after the last folder separator. In
// UTF-8 no byte of a longer character is an ASCII one, so bytes can be looked at one by one.
const char* ShownName(const char* path)
{
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c) {
        if (*c == '\\' || *c == '/' || *c == ':') {
            name = c + 1;
        }
    }
    return *name != '\0' ? name : path;
}

} // namespace

int OpenModelFile(HWND owner, const char* path, int flags)
{
    std::string named = SystemFullPath(path);
    if (named.empty()) {
        named = path;
    }
    const DWORD attributes = GetFileAttributesW(WideFromUtf8(named).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        const std::string message = "\"" + named + "\" is a folder, not a model file.";
        ShowMessageBox(owner, message.c_str(), "Error", MB_OK);
        return 0;
    }
    return StartModelLoad(owner, named.c_str(), flags);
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
    wchar_t fileName[FILE_BUFFER_SIZE] = L"*.ase";
    wchar_t fileTitle[FILE_BUFFER_SIZE] = L""; // asked for as always; OpenModelFile shows the same name

    OPENFILENAMEW request{};
    // The layout without the Windows 2000 extension fields, as the dialog has always been asked.
    request.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
    request.hwndOwner = owner;
    request.lpstrFilter = L"3DS MAX ASE Files (*.ASE)\0*.ase\0"
                          L"All models (*.ase;*.obj;*.stl;*.ply;*.gltf;*.glb;*.3mf;*.off)\0*.ase;*.obj;*.stl;*.ply;*.gltf;*.glb;*.3mf;*.off\0"
                          L"Wavefront OBJ Files (*.obj)\0*.obj\0"
                          L"STL Files (*.stl)\0*.stl\0"
                          L"PLY Files (*.ply)\0*.ply\0"
                          L"glTF 2.0 Files (*.gltf;*.glb)\0*.gltf;*.glb\0"
                          L"3MF Files (*.3mf)\0*.3mf\0"
                          L"OFF Files (*.off)\0*.off\0";
    request.nMaxCustFilter = CUSTOM_FILTER_SIZE;
    request.nFilterIndex = 0;
    request.lpstrFile = fileName;
    request.nMaxFile = FILE_NAME_LIMIT;
    request.lpstrFileTitle = fileTitle;
    request.nMaxFileTitle = FILE_BUFFER_SIZE;
    request.lpstrInitialDir = L".\\data";
    request.lpstrTitle = L"Open ASE";
    request.Flags = 0;
    request.lpstrDefExt = L"ase";

    if (!GetOpenFileNameW(&request)) {
        if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL) {
            ShowMessageBox(owner, "The path of the chosen file is too long to open.", "Error", MB_OK);
        }
        return 0;
    }
    // The full path, not the file title: it names the same file without depending on the
    // dialog having moved the current directory.
    return OpenModelFile(owner, Utf8FromWide(fileName).c_str(), 0);
}

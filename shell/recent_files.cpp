// The recent files: the list (most recent first, at most RECENT_FILE_LIMIT), kept in the settings
// file, shown in the File menu between Save Image and Exit, and opened from it.
#include "shell/app.h"

#include "files/wide_text.h"
#include "shell/resources/resource_ids.h"
#include "shell/settings_text.h"

#include <string>
#include <vector>

namespace {

std::vector<std::string> recentFiles;

void SaveRecentFiles()
{
    StoreRecentFilesSetting(recentFiles);
}

void OpenRecentFile(HWND hwnd, size_t index)
{
    if (index >= recentFiles.size()) {
        return;
    }
    const std::string path = recentFiles[index];
    if (!OpenAndShowModel(hwnd, path.c_str(), MODEL_OPEN_FROM_RECENT)) {
        ForgetRecentFile(hwnd, path.c_str());
    }
}

// "&1 C:\models\tank.ase", with the path's own ampersands doubled.
std::wstring RecentMenuText(size_t index, const std::string& path)
{
    std::string shown = "&" + std::to_string(index + 1) + " ";
    for (char c : path) {
        shown += c;
        if (c == '&') {
            shown += '&';
        }
    }
    return WideFromUtf8(shown);
}

} // namespace

void LoadRecentFiles()
{
    recentFiles = ReadRecentFilesSetting();
}

// Gone away or no longer a model: it leaves the list.
void ForgetRecentFile(HWND hwnd, const char* path)
{
    RemoveRecentFile(&recentFiles, path);
    SaveRecentFiles();
    ShowRecentFiles(hwnd);
}

void NoteRecentFile(const char* path)
{
    AddRecentFile(&recentFiles, path);
    SaveRecentFiles();
    if (mainWindow != nullptr) {
        ShowRecentFiles(mainWindow);
    }
}

// The File menu: Open ASE, Save Image, separator, [recent files, separator], Exit.
void ShowRecentFiles(HWND hwnd)
{
    HMENU menu = ViewerMenu(hwnd);
    HMENU fileMenu = menu != nullptr ? GetSubMenu(menu, 0) : nullptr;
    if (fileMenu == nullptr) {
        return;
    }
    for (UINT id = IDM_FILE_RECENT_FIRST; id <= IDM_FILE_RECENT_LAST; ++id) {
        DeleteMenu(fileMenu, id, MF_BYCOMMAND);
    }
    DeleteMenu(fileMenu, IDM_FILE_RECENT_SEPARATOR, MF_BYCOMMAND);
    if (recentFiles.empty()) {
        return;
    }
    // Inserted before Exit, by command: the separator first, so the files land above it.
    InsertMenuW(fileMenu, IDM_FILE_EXIT, MF_BYCOMMAND | MF_SEPARATOR, IDM_FILE_RECENT_SEPARATOR, nullptr);
    for (size_t i = 0; i < recentFiles.size() && i < RECENT_FILE_LIMIT; ++i) {
        const std::wstring text = RecentMenuText(i, recentFiles[i]);
        InsertMenuW(fileMenu, IDM_FILE_RECENT_SEPARATOR, MF_BYCOMMAND | MF_STRING,
                    IDM_FILE_RECENT_FIRST + static_cast<UINT>(i), text.c_str());
    }
    DrawMenuBar(hwnd);
}

int OpenRecentCommand(HWND hwnd, WORD command)
{
    if (command < IDM_FILE_RECENT_FIRST || command > IDM_FILE_RECENT_LAST) {
        return 0;
    }
    OpenRecentFile(hwnd, command - IDM_FILE_RECENT_FIRST);
    return 1;
}

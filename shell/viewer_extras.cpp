// The viewer's comforts beside the window procedure's own keys and menu: frame (F) and reset
// (Home) the view, wheel zoom, dropped files, the recent files of the File menu and the settings
// file that keeps them, the key list (F1) and the Save Image commands (Ctrl+S, F12).
#include "shell/app.h"

#include "frame/frame_driver.h"
#include "geometry/framing.h"
#include "scene/model_texture.h"
#include "scene/scene.h"
#include "shell/resources/resource_ids.h"
#include "shell/settings_text.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr char SETTINGS_FOLDER[] = "Korvex3D";
constexpr char SETTINGS_FILE[] = "korvex.ini";
constexpr size_t MENU_TEXT_SIZE = MAX_PATH * 2 + 8;

const char KEY_LIST[] =
    "Keys\n"
    "Esc\tQuit\n"
    "Space\tNext rendering method (0 to 6, then 0)\n"
    "0 to 6\tRendering method (software mode)\n"
    "Left, Right\tMove the eye left or right\n"
    "Up, Down\tMove the eye up or down\n"
    "F\tFrame the model (View > Frame Model)\n"
    "Home\tReset the view (View > Reset View)\n"
    "Ctrl+S\tSave the picture as... (File > Save Image)\n"
    "F12\tSave the picture as korvex-NNNN.png beside the model\n"
    "F1\tThis list (Help > Keys)\n"
    "\n"
    "Mouse\n"
    "Left drag\tTurn the model\n"
    "Right drag up, down\tMove the eye nearer, farther\n"
    "Wheel\tZoom: each notch a tenth of the distance nearer or farther\n"
    "Drop a file\tOpen it as a model\n"
    "\n"
    "Menus\n"
    "File > Open ASE, Save Image, recent files (1 to 8), Exit\n"
    "Render > Fog, Model Texture\n"
    "View > Frame Model, Reset View\n"
    "Help > About, Keys";

SettingsStore settings;
std::vector<std::string> recentFiles;
int wheelRemainder = 0; // a wheel's partial notches, kept until they make a whole one

std::string SettingsPath(bool createFolder)
{
    char folder[MAX_PATH];
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) {
        return std::string();
    }
    std::string path = std::string(folder) + "\\" + SETTINGS_FOLDER;
    if (createFolder) {
        CreateDirectoryA(path.c_str(), nullptr); // already there is fine
    }
    return path + "\\" + SETTINGS_FILE;
}

void ReadSettings()
{
    settings = SettingsStore{};
    const std::string path = SettingsPath(false);
    std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return;
    }
    std::string text;
    char block[4096];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0 && text.size() <= SETTINGS_TEXT_LIMIT) {
        text.append(block, got);
    }
    std::fclose(file);
    if (!ParseSettingsText(text, &settings)) {
        settings = SettingsStore{}; // damaged or not ours: ignored, and replaced at the next save
    }
}

// Written whole under a temporary name, then put in place, so a failed write keeps the old file.
void WriteSettings()
{
    const std::string path = SettingsPath(true);
    if (path.empty()) {
        return;
    }
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        return;
    }
    const std::string text = FormatSettingsText(settings);
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) == 0 && written && MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return;
    }
    DeleteFileA(temporary.c_str());
}

void SaveRecentFiles()
{
    ReadSettings(); // keeps what another run wrote meanwhile
    StoreRecentFiles(&settings, recentFiles);
    WriteSettings();
}

void OpenRecentFile(HWND hwnd, size_t index)
{
    if (index >= recentFiles.size()) {
        return;
    }
    const std::string path = recentFiles[index];
    if (!OpenAndShowModel(hwnd, path.c_str())) {
        RemoveRecentFile(&recentFiles, path); // gone away or no longer a model: it leaves the list
        SaveRecentFiles();
        ShowRecentFiles(hwnd);
    }
}

// "&1 C:\models\tank.ase", with the path's own ampersands doubled.
void RecentMenuText(size_t index, const std::string& path, char* text, size_t size)
{
    std::string shown;
    for (char c : path) {
        shown += c;
        if (c == '&') {
            shown += '&';
        }
    }
    std::snprintf(text, size, "&%u %s", static_cast<unsigned>(index + 1), shown.c_str());
}

} // namespace

int OpenAndShowModel(HWND hwnd, const char* path)
{
    if (!OpenModelFile(hwnd, path)) {
        return 0;
    }
    modelLoaded = 1;
    if (modelTextureEnabled) {
        UpdateSceneTexture(hwnd);
    }
    return 1;
}

int ReadSettingFlag(const char* key, int fallback)
{
    ReadSettings();
    const std::string* value = FindSetting(settings, key);
    if (value == nullptr || (*value != "0" && *value != "1")) {
        return fallback; // absent or not a flag: never trusted
    }
    return *value == "1" ? 1 : 0;
}

void LoadRenderThreadsSetting()
{
    ReadSettings();
    renderThreads = RenderThreadsFromSettings(settings);
}

void StoreSettingFlag(const char* key, int value)
{
    ReadSettings(); // keeps what another run wrote meanwhile
    if (SetSetting(&settings, key, value ? "1" : "0")) {
        WriteSettings();
    }
}

void LoadRecentFiles()
{
    ReadSettings();
    recentFiles = RecentFilesFromSettings(settings);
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
    HMENU menu = GetMenu(hwnd);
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
    InsertMenuA(fileMenu, IDM_FILE_EXIT, MF_BYCOMMAND | MF_SEPARATOR, IDM_FILE_RECENT_SEPARATOR, nullptr);
    for (size_t i = 0; i < recentFiles.size() && i < RECENT_FILE_LIMIT; ++i) {
        char text[MENU_TEXT_SIZE];
        RecentMenuText(i, recentFiles[i], text, sizeof text);
        InsertMenuA(fileMenu, IDM_FILE_RECENT_SEPARATOR, MF_BYCOMMAND | MF_STRING,
                    IDM_FILE_RECENT_FIRST + static_cast<UINT>(i), text);
    }
    DrawMenuBar(hwnd);
}

void ShowKeyList(HWND hwnd)
{
    MessageBoxA(hwnd, KEY_LIST, "Keys", MB_ICONINFORMATION);
}

int HandleExtraKey(HWND hwnd, WPARAM key)
{
    switch (key) {
    case 'F':
        FrameModel();
        return 1;
    case VK_HOME:
        ResetView();
        return 1;
    case VK_F1:
        ShowKeyList(hwnd);
        return 1;
    case VK_F12:
        SaveImageNumbered(hwnd);
        return 1;
    case 'S':
        if (GetKeyState(VK_CONTROL) < 0) {
            SaveImageAs(hwnd);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

int HandleExtraCommand(HWND hwnd, WORD command)
{
    switch (command) {
    case IDM_VIEW_FRAME:
        FrameModel();
        return 1;
    case IDM_VIEW_RESET:
        ResetView();
        return 1;
    case IDM_FILE_SAVE_IMAGE:
        SaveImageAs(hwnd);
        return 1;
    case IDM_HELP_KEYS:
        ShowKeyList(hwnd);
        return 1;
    default:
        if (command >= IDM_FILE_RECENT_FIRST && command <= IDM_FILE_RECENT_LAST) {
            OpenRecentFile(hwnd, command - IDM_FILE_RECENT_FIRST);
            return 1;
        }
        return 0;
    }
}

void HandleMouseWheel(WPARAM wParam)
{
    wheelRemainder += GET_WHEEL_DELTA_WPARAM(wParam);
    const int notches = wheelRemainder / WHEEL_DELTA; // toward zero: the rest waits for more
    wheelRemainder -= notches * WHEEL_DELTA;
    if (notches != 0) {
        viewZ = WheelZoomViewZ(viewZ, notches);
    }
}

// The first file opens; the others are not looked at.
void HandleDroppedFiles(HWND hwnd, HDROP drop)
{
    char path[MAX_PATH];
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
    const UINT needed = count > 0 ? DragQueryFileA(drop, 0, nullptr, 0) : 0; // characters, without the end
    const UINT length = needed > 0 && needed < sizeof path ? DragQueryFileA(drop, 0, path, sizeof path) : 0;
    DragFinish(drop);
    if (count == 0) {
        return;
    }
    if (length == 0 || length >= sizeof path) {
        MessageBoxA(hwnd, "The path of the dropped file is too long to open.", "Error", MB_OK);
        return;
    }
    OpenAndShowModel(hwnd, path);
}

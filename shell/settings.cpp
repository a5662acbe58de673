// The settings file, %APPDATA%\Korvex3D\korvex.ini: read whole before every use (another run
// may have written it meanwhile), written whole under a temporary name and then put in place.
// Its text form is shell/settings_text.cpp's; the flags, the thread count, the view settings,
// the recent files and the display mode last chosen in the mode dialog are kept here.
#include "shell/app.h"

#include "frame/frame_driver.h"
#include "shell/settings_text.h"

#include <shlobj.h>

#include <cstdio>
#include <string>

namespace {

constexpr char SETTINGS_FOLDER[] = "Korvex3D";
constexpr char SETTINGS_FILE[] = "korvex.ini";

SettingsStore settings;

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

void ReadSettingsFile()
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
void WriteSettingsFile()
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

} // namespace

int ReadSettingFlag(const char* key, int fallback)
{
    ReadSettingsFile();
    return SettingFlag(settings, key, fallback);
}

void LoadRenderThreadsSetting()
{
    ReadSettingsFile();
    renderThreads = RenderThreadsFromSettings(settings);
}

void StoreSettingFlag(const char* key, int value)
{
    ReadSettingsFile(); // keeps what another run wrote meanwhile
    if (SetSetting(&settings, key, value ? "1" : "0")) {
        WriteSettingsFile();
    }
}

std::vector<std::string> ReadRecentFilesSetting()
{
    ReadSettingsFile();
    return RecentFilesFromSettings(settings);
}

void StoreRecentFilesSetting(const std::vector<std::string>& files)
{
    ReadSettingsFile(); // keeps what another run wrote meanwhile
    StoreRecentFiles(&settings, files);
    WriteSettingsFile();
}

int ReadDisplayModeSetting()
{
    ReadSettingsFile();
    return DisplayModeFromSettings(settings);
}

void StoreDisplayModeSetting(int mode)
{
    ReadSettingsFile(); // keeps what another run wrote meanwhile
    if (StoreDisplayMode(&settings, mode)) {
        WriteSettingsFile();
    }
}

ViewSettings ReadViewSettings(const ViewSettings& fallback)
{
    ReadSettingsFile();
    return ViewSettingsFromStore(settings, fallback);
}

void StoreViewSettingsFile(const ViewSettings& view)
{
    ReadSettingsFile(); // keeps what another run wrote meanwhile
    StoreViewSettings(&settings, view);
    WriteSettingsFile();
}

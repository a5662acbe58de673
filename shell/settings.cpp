// The settings file, %APPDATA%\Korvex3D\korvex.ini, in UTF-8: read whole before every use
// (another run may have written it meanwhile), written whole under a temporary name and then put
// in place.
// Its text form is shell/settings_text.cpp's; the flags, the thread count, the view settings,
// the recent files and the display mode last chosen in the mode dialog are kept here.
#include "shell/app.h"

#include "frame/frame_driver.h"
#include "shell/settings_text.h"

#include <shlobj.h>

#include <cstdio>
#include <string>

namespace {

constexpr wchar_t SETTINGS_FOLDER[] = L"Korvex3D";
constexpr wchar_t SETTINGS_FILE[] = L"korvex.ini";
// A UTF-16 file takes two bytes for each character a UTF-8 one takes one for, and its mark.
constexpr size_t SETTINGS_BYTES_LIMIT = 2 * SETTINGS_TEXT_LIMIT + 2;

SettingsStore settings;

std::wstring SettingsPath(bool createFolder)
{
    wchar_t folder[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) {
        return std::wstring();
    }
    std::wstring path = std::wstring(folder) + L"\\" + SETTINGS_FOLDER;
    if (createFolder) {
        CreateDirectoryW(path.c_str(), nullptr); // already there is fine
    }
    return path + L"\\" + SETTINGS_FILE;
}

// The file is UTF-8 (DecodeSettingsBytes reads older and edited ones too).
void ReadSettingsFile()
{
    settings = SettingsStore{};
    const std::wstring path = SettingsPath(false);
    std::FILE* file = path.empty() ? nullptr : _wfopen(path.c_str(), L"rb");
    if (file == nullptr) {
        return;
    }
    std::string bytes;
    char block[4096];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0 && bytes.size() <= SETTINGS_BYTES_LIMIT) {
        bytes.append(block, got);
    }
    std::fclose(file);
    std::string text;
    DecodeSettingsBytes(bytes, &text);
    if (bytes.size() > SETTINGS_BYTES_LIMIT || !ParseSettingsText(text, &settings)) {
        settings = SettingsStore{}; // damaged or not ours: ignored, and replaced at the next save
    }
}

// Written whole under a temporary name, then put in place, so a failed write keeps the old file.
void WriteSettingsFile()
{
    const std::wstring path = SettingsPath(true);
    if (path.empty()) {
        return;
    }
    const std::wstring temporary = path + L".tmp";
    std::FILE* file = _wfopen(temporary.c_str(), L"wb");
    if (file == nullptr) {
        return;
    }
    const std::string text = FormatSettingsText(settings);
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) == 0 && written && MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return;
    }
    DeleteFileW(temporary.c_str());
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

// The viewer's settings file as text: a "[Korvex3D]" section of key=value lines in UTF-8, read
// into a small store that keeps any key (the recent files today; other toggles can join it). A
// file that is damaged or not ours is refused whole, never half-trusted. Portable: no platform
// header.
#pragma once

#include <string>
#include <utility>
#include <vector>

constexpr size_t SETTINGS_TEXT_LIMIT = 64 * 1024; // bytes; a bigger file is not ours
constexpr size_t SETTINGS_KEY_LIMIT = 64;
constexpr size_t SETTINGS_VALUE_LIMIT = 1024;
constexpr size_t RECENT_FILE_LIMIT = 8;

struct SettingsStore {
    std::vector<std::pair<std::string, std::string>> entries; // in file order, keys unique
};

// How a settings file's bytes were written. Ours are UTF-8 without a byte-order mark (the format
// older versions read); a file saved by an editor may carry a UTF-8 or a UTF-16 LE mark; a file
// from before the settings were UTF-8 holds its names in the system's ANSI code page.
enum SettingsEncoding : int {
    SETTINGS_UTF8,             // valid UTF-8, a byte-order mark (EF BB BF) or none
    SETTINGS_UTF16LE,          // after the mark FF FE
    SETTINGS_SYSTEM_CODE_PAGE, // no mark and not valid UTF-8
};
// The text of a settings file's bytes, as UTF-8 for ParseSettingsText: the mark dropped, UTF-16
// converted (an odd last byte dropped), system code page text read by SystemTextToUtf8.
SettingsEncoding DecodeSettingsBytes(const std::string& bytes, std::string* text);

// Reads the text of a settings file. Returns false, with the store left empty, when the text is
// not a settings file of ours: no "[Korvex3D]" heading first, another section, a line that is not
// key=value, a key of other characters than letters, digits, '.', '_' and '-', a key given twice,
// a control character or NUL, or a size beyond the limits. Blank lines and ';' comments pass.
bool ParseSettingsText(const std::string& text, SettingsStore* store);
std::string FormatSettingsText(const SettingsStore& store);

// Null when the key is not set.
const std::string* FindSetting(const SettingsStore& store, const std::string& key);
// False, with the store unchanged, for a key or value that the file could not hold.
bool SetSetting(SettingsStore* store, const std::string& key, const std::string& value);
void RemoveSetting(SettingsStore* store, const std::string& key);

// The recent files, most recent first, from keys recent1 .. recent8 (gaps and repeats skipped).
std::vector<std::string> RecentFilesFromSettings(const SettingsStore& store);
void StoreRecentFiles(SettingsStore* store, const std::vector<std::string>& files);
// Puts path first, dropping an earlier entry for the same file (names compared without regard to
// ASCII case, as Windows does) and anything beyond the eighth.
void AddRecentFile(std::vector<std::string>* files, const std::string& path);
void RemoveRecentFile(std::vector<std::string>* files, const std::string& path);

// The software frame's thread count from the "threads" key: 1 to 64 as written (digits only), 0
// (one thread per processor) when the key is absent, "0" or anything else.
constexpr int SETTINGS_THREADS_MAX = 64;
int RenderThreadsFromSettings(const SettingsStore& store);

// The display mode last chosen in the mode dialog, from the "mode" key: software, opengl or
// direct3d (the command line's names), read as its DisplayMode value (0, 2 or 3). -1 when the key
// is absent or names no mode the dialog offers.
int DisplayModeFromSettings(const SettingsStore& store);
// False, with the store unchanged, for a mode the dialog does not offer (DirectDraw, anything else).
bool StoreDisplayMode(SettingsStore* store, int mode);
// A whole number kept under key: digits only, from low to high; fallback when the key is absent
// or holds anything else (a sign, a blank, a number out of range).
int SettingNumber(const SettingsStore& store, const std::string& key, int low, int high, int fallback);
// A 0/1 switch kept under key; fallback when the key is absent or holds anything else.
int SettingFlag(const SettingsStore& store, const std::string& key, int fallback);

// The window's render and view settings kept in the file: the scene's vertexColorsEnabled and
// clipNearPlane switches ("vertexColors", "clipNearPlane", 0 or 1) and pointSize ("pointSize",
// POINT_SIZE_MIN to POINT_SIZE_MAX). A file written before they existed gives the fallback.
constexpr int POINT_SIZE_MIN = 1;
constexpr int POINT_SIZE_MAX = 5;
struct ViewSettings {
    int vertexColors;
    int clipNearPlane;
    int pointSize;
};
// Each setting read on its own: one that is absent or out of range takes fallback's value.
ViewSettings ViewSettingsFromStore(const SettingsStore& store, const ViewSettings& fallback);
void StoreViewSettings(SettingsStore* store, const ViewSettings& view);

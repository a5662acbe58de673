/*
 * Parses, formats and edits the viewer's settings text, held in a SettingsStore as an ordered list
 * of key/value pairs. DecodeSettingsBytes turns a file's bytes into UTF-8 text. ParseSettingsText
 * then checks that text line by line and fills the store only if every line passes, and
 * FormatSettingsText writes the store back in the same form. SetSetting and RemoveSetting keep
 * keys unique and values writable. The typed readers (flags, bounded numbers, thread count,
 * display mode, view settings, recent files) each return a fallback for any value they do not
 * accept.
 */
#include "shell/settings_text.h"

#include "files/system_text.h"
#include "files/text_encoding.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

// This line must be the first line that is not blank or a comment, matched exactly after trimming;
// FormatSettingsText writes it first.
constexpr char SECTION[] = "[Korvex3D]";
constexpr char RECENT_KEY[] = "recent";
constexpr char MODE_KEY[] = "mode";

// The modes the dialog offers, by DisplayMode value; DirectDraw (1) is not among them.
struct ModeName {
    int mode;
    const char* name;
};
// DisplayModeFromSettings searches this table by name and StoreDisplayMode by value, so a mode
// missing from it is neither read nor written.
constexpr ModeName MODE_NAMES[] = {{0, "software"}, {2, "opengl"}, {3, "direct3d"}};
constexpr char VERTEX_COLORS_KEY[] = "vertexColors";
constexpr char CLIP_NEAR_PLANE_KEY[] = "clipNearPlane";
constexpr char POINT_SIZE_KEY[] = "pointSize";

// Only ASCII letters, digits and '.', '_', '-' are allowed; since '=' and blanks are excluded, a
// key never contains the separator.
bool IsKeyCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

bool ValidKey(const std::string& key)
{
    // Keys are 1 to SETTINGS_KEY_LIMIT (64) characters long.
    return !key.empty() && key.size() <= SETTINGS_KEY_LIMIT && std::all_of(key.begin(), key.end(), IsKeyCharacter);
}

// Bytes 0x80 and above pass: values are file names in UTF-8.
bool ValidValue(const std::string& value)
{
    // Refusing bytes below 0x20 and 0x7F keeps CR, LF and tab out of values, so a stored value can
    // never split a line. An empty value passes.
    return value.size() <= SETTINGS_VALUE_LIMIT &&
           std::none_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

std::string Trimmed(const std::string& text)
{
    // Only spaces and tabs are trimmed, e.g. "  a b\t" gives "a b"; an all-blank text gives an
    // empty string.
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool SameFileName(const std::string& a, const std::string& b)
{
    // Only 'A' to 'Z' are lowered, byte by byte. UTF-8 bytes must match exactly, so
    // "C:\Models\A.ase" equals "c:\models\a.ASE", but names whose non-ASCII letters differ only in
    // case do not.
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        x = (x >= 'A' && x <= 'Z') ? static_cast<char>(x - 'A' + 'a') : x;
        y = (y >= 'A' && y <= 'Z') ? static_cast<char>(y - 'A' + 'a') : y;
        if (x != y) {
            return false;
        }
    }
    return true;
}

std::string RecentKey(size_t index)
{
    // Index 0 gives "recent1"; the numbers shown are index + 1.
    char key[16];
    std::snprintf(key, sizeof key, "%s%u", RECENT_KEY, static_cast<unsigned>(index + 1));
    return key;
}

} // namespace

SettingsEncoding DecodeSettingsBytes(const std::string& bytes, std::string* text)
{
    // The order of tests is UTF-8 mark, UTF-16 LE mark, unmarked text that IsUtf8 accepts, and
    // finally the system code page. Bytes shorter than a mark simply fail its comparison.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        *text = bytes.substr(3);
        return SETTINGS_UTF8;
    }
    if (bytes.compare(0, 2, "\xFF\xFE") == 0) {
        std::u16string units;
        units.reserve(bytes.size() / 2);
        // Bytes are paired as little-endian units, so 41 00 gives 'A'; the bound i + 1 stops the
        // loop before an odd last byte.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            units += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
        }
        *text = Utf16ToUtf8(units);
        return SETTINGS_UTF16LE;
    }
    if (IsUtf8(bytes)) {
        *text = bytes;
        return SETTINGS_UTF8;
    }
    *text = SystemTextToUtf8(bytes);
    return SETTINGS_SYSTEM_CODE_PAGE;
}

bool ParseSettingsText(const std::string& text, SettingsStore* store)
{
    store->entries.clear();
    // The store is emptied first, so every false return below leaves it empty. The limit applies
    // to the decoded text.
    if (text.size() > SETTINGS_TEXT_LIMIT || text.find('\0') != std::string::npos) {
        return false;
    }
    // Entries gather in read and reach store only after the whole text passes.
    SettingsStore read;
    bool sectionSeen = false;
    size_t start = 0;
    // Using <= reads a last line that has no newline. A text ending in '\n' gets one final empty
    // line, which is skipped; "a\n" yields "a", then "", then the loop ends.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Dropping CR makes CRLF text (as FormatSettingsText writes it) parse the same as LF text.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::string trimmed = Trimmed(line);
        // Only whole lines starting with ';' are comments; a ';' after '=' belongs to the value.
        if (trimmed.empty() || trimmed[0] == ';') {
            continue;
        }
        if (!sectionSeen) {
            if (trimmed != SECTION) {
                return false;
            }
            sectionSeen = true;
            continue;
        }
        const size_t equals = trimmed.find('=');
        if (equals == std::string::npos) {
            return false; // a second section or a stray line
        }
        // The text is split at the first '=', and both sides are trimmed: " a = b=c " gives key
        // "a" and value "b=c".
        const std::string key = Trimmed(trimmed.substr(0, equals));
        const std::string value = Trimmed(trimmed.substr(equals + 1));
        // A repeated key rejects the whole text.
        if (!ValidKey(key) || !ValidValue(value) || FindSetting(read, key) != nullptr) {
            return false;
        }
        read.entries.emplace_back(key, value);
    }
    // A text holding only blanks and comments is refused.
    if (!sectionSeen) {
        return false;
    }
    *store = std::move(read);
    return true;
}

std::string FormatSettingsText(const SettingsStore& store)
{
    // Lines end in CRLF, in store order; entries are written exactly as stored, with no checks.
    std::string text = std::string(SECTION) + "\r\n";
    for (const auto& entry : store.entries) {
        text += entry.first + "=" + entry.second + "\r\n";
    }
    return text;
}

// Linear search with the first match returned; the pointer stays valid only until the store's
// entries change.
const std::string* FindSetting(const SettingsStore& store, const std::string& key)
{
    for (const auto& entry : store.entries) {
        if (entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}

bool SetSetting(SettingsStore* store, const std::string& key, const std::string& value)
{
    // A value with outer blanks is refused because parsing trims them and would read back a
    // different value.
    if (!ValidKey(key) || !ValidValue(value) || Trimmed(value) != value) {
        return false;
    }
    // An existing key is updated in place and keeps its position; a new key is appended.
    for (auto& entry : store->entries) {
        if (entry.first == key) {
            entry.second = value;
            return true;
        }
    }
    store->entries.emplace_back(key, value);
    return true;
}

void RemoveSetting(SettingsStore* store, const std::string& key)
{
    auto& entries = store->entries;
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first == key; }),
                  entries.end());
}

int RenderThreadsFromSettings(const SettingsStore& store)
{
    // At most two digits are accepted, so "12" gives 12, while "65", "064" and "-1" give 0.
    const std::string* value = FindSetting(store, "threads");
    if (value == nullptr || value->empty() || value->size() > 2 ||
        !std::all_of(value->begin(), value->end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    const int threads = std::stoi(*value);
    return threads <= SETTINGS_THREADS_MAX ? threads : 0;
}

int SettingNumber(const SettingsStore& store, const std::string& key, int low, int high, int fallback)
{
    const std::string* value = FindSetting(store, key);
    constexpr size_t DIGITS_LIMIT = 9; // below INT_MAX whatever the digits
    if (value == nullptr || value->empty() || value->size() > DIGITS_LIMIT ||
        !std::all_of(value->begin(), value->end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return fallback;
    }
    // With low 1 and high 5, "03" gives 3 and "7" gives fallback.
    const int number = std::stoi(*value);
    return number >= low && number <= high ? number : fallback;
}

int SettingFlag(const SettingsStore& store, const std::string& key, int fallback)
{
    const std::string* value = FindSetting(store, key);
    if (value == nullptr || (*value != "0" && *value != "1")) {
        return fallback; // absent or not a flag: never trusted
    }
    return *value == "1" ? 1 : 0;
}

ViewSettings ViewSettingsFromStore(const SettingsStore& store, const ViewSettings& fallback)
{
    ViewSettings view;
    // Each field falls back separately, so a bad pointSize leaves the two flags as read.
    view.vertexColors = SettingFlag(store, VERTEX_COLORS_KEY, fallback.vertexColors);
    view.clipNearPlane = SettingFlag(store, CLIP_NEAR_PLANE_KEY, fallback.clipNearPlane);
    view.pointSize = SettingNumber(store, POINT_SIZE_KEY, POINT_SIZE_MIN, POINT_SIZE_MAX, fallback.pointSize);
    return view;
}

void StoreViewSettings(SettingsStore* store, const ViewSettings& view)
{
    SetSetting(store, VERTEX_COLORS_KEY, view.vertexColors ? "1" : "0");
    SetSetting(store, CLIP_NEAR_PLANE_KEY, view.clipNearPlane ? "1" : "0");
    SetSetting(store, POINT_SIZE_KEY, std::to_string(view.pointSize));
}

std::vector<std::string> RecentFilesFromSettings(const SettingsStore& store)
{
    std::vector<std::string> files;
    // Keys are read in order from recent1, skipping empty values and repeats: recent1=a.ase,
    // recent2=A.ASE, recent4=b.ase gives {a.ase, b.ase}.
    for (size_t i = 0; i < RECENT_FILE_LIMIT; ++i) {
        const std::string* value = FindSetting(store, RecentKey(i));
        if (value == nullptr || value->empty()) {
            continue;
        }
        if (std::none_of(files.begin(), files.end(), [&](const std::string& file) { return SameFileName(file, *value); })) {
            files.push_back(*value);
        }
    }
    return files;
}

void StoreRecentFiles(SettingsStore* store, const std::vector<std::string>& files)
{
    // Every recent key is removed first, so a shorter list leaves no stale entry.
    for (size_t i = 0; i < RECENT_FILE_LIMIT; ++i) {
        RemoveSetting(store, RecentKey(i));
    }
    size_t next = 0;
    for (const std::string& file : files) {
        // A file that SetSetting refuses uses no number, so keys stay gapless from recent1; files
        // past the limit are dropped.
        if (next < RECENT_FILE_LIMIT && SetSetting(store, RecentKey(next), file)) {
            ++next;
        }
    }
}

void AddRecentFile(std::vector<std::string>* files, const std::string& path)
{
    // Removing before inserting means adding the list's third file moves it to the front, under
    // the new spelling.
    RemoveRecentFile(files, path);
    files->insert(files->begin(), path);
    if (files->size() > RECENT_FILE_LIMIT) {
        files->resize(RECENT_FILE_LIMIT);
    }
}

void RemoveRecentFile(std::vector<std::string>* files, const std::string& path)
{
    // Every entry matching path is removed, not only the first.
    files->erase(std::remove_if(files->begin(), files->end(), [&](const std::string& file) { return SameFileName(file, path); }),
                 files->end());
}

int DisplayModeFromSettings(const SettingsStore& store)
{
    const std::string* value = FindSetting(store, MODE_KEY);
    // The name must match exactly, case included.
    if (value == nullptr) {
        return -1;
    }
    for (const ModeName& entry : MODE_NAMES) {
        if (*value == entry.name) {
            return entry.mode;
        }
    }
    return -1;
}

bool StoreDisplayMode(SettingsStore* store, int mode)
{
    for (const ModeName& entry : MODE_NAMES) {
        if (entry.mode == mode) {
            // Returns SetSetting's result.
            return SetSetting(store, MODE_KEY, entry.name);
        }
    }
    return false;
}

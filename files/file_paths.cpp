/*
 * Paths are worked as text split on either separator, never touching the file system. PartsOf
 * splits a path into its non-empty parts, which JoinCompanion and PathInsideFolder both walk.
 * JoinCompanion keeps a stack of parts so ".." pops one and refuses to leave the folder.
 * PathInsideFolder first checks that both paths have the same kind of root, then compares part by
 * part. Letter case is folded only for ASCII, so bytes of multibyte UTF-8 are compared as they
 * are.
 */
#include "files/file_paths.h"

#include <cstddef>
#include <vector>

namespace {

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool HasDrive(const std::string& path)
{
    // A drive needs an ASCII letter before the colon, so "1:x" is no drive and its whole text is a
    // name.
    return path.size() >= 2 && path[1] == ':' && LowerAscii(path[0]) >= 'a' && LowerAscii(path[0]) <= 'z';
}

// The parts of a path between separators, empty ones dropped.
std::vector<std::string> PartsOf(const std::string& path, size_t from)
{
    std::vector<std::string> parts;
    size_t start = from;
    // The <= lets the text after the last separator count as a part. Example: "a//b/" gives "a"
    // (0..1), nothing at 2, "b" (3..4), nothing at 5, and then start 6 ends the loop.
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsPathSeparator(path[end])) {
            ++end;
        }
        if (end > start) {
            parts.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

bool SamePart(const std::string& a, const std::string& b, bool ignoreCase)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && !(ignoreCase && LowerAscii(a[i]) == LowerAscii(b[i]))) {
            return false;
        }
    }
    return true;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = LowerAscii(c);
    // -1 marks a character that is not a hex digit, which DecodeUriEscapes takes as a broken
    // escape.
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

} // namespace

bool IsPathSeparator(char c)
{
    return c == '/' || c == '\\';
}

std::string FolderOf(const std::string& path)
{
    const size_t separator = path.find_last_of("/\\");
    if (separator != std::string::npos) {
        return path.substr(0, separator + 1);
    }
    // With no separator, a bare drive ("C:a.obj") keeps "C:" so the name stays relative to that
    // drive's current folder, while anything else falls back to "./".
    return HasDrive(path) ? path.substr(0, 2) : std::string("./");
}

std::string LastComponent(const std::string& path)
{
    const size_t separator = path.find_last_of("/\\");
    if (separator != std::string::npos) {
        return path.substr(separator + 1);
    }
    return HasDrive(path) ? path.substr(2) : path;
}

bool IsDeviceName(const std::string& component)
{
    // Only the text before the first dot counts, so "nul.tar.gz" gives "nul", and "nul .txt" gives
    // "nul " before the trailing blank is dropped.
    std::string base = component.substr(0, component.find('.'));
    while (!base.empty() && (base.back() == ' ' || base.back() == '.')) {
        base.pop_back();
    }
    for (char& c : base) {
        c = LowerAscii(c);
    }
    if (base == "con" || base == "prn" || base == "aux" || base == "nul" || base == "conin$" || base == "conout$") {
        return true;
    }
    // Only one digit from 1 to 9 makes a port name: "com0" and "com10" are ordinary names.
    return base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) && base[3] >= '1' &&
           base[3] <= '9';
}

bool DecodeUriEscapes(const std::string& text, std::string* decoded)
{
    decoded->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded->push_back(text[i]);
            continue;
        }
        // An escape needs two hex digits after the '%': "%2" at the end fails, while "%20" gives a
        // blank.
        if (i + 2 >= text.size() || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0) {
            return false;
        }
        decoded->push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
        i += 2;
    }
    return true;
}

CompanionJoin JoinCompanion(const std::string& folder, const std::string& name, std::string* path)
{
    if (folder.empty() || name.empty() || name.find('\0') != std::string::npos) {
        return COMPANION_BAD_NAME;
    }
    // A colon anywhere is a drive ("C:x"), a scheme ("http:", "file:") or an NTFS stream: none
    // names a plain file beside the model. A leading separator is a root or a UNC server.
    if (name.find(':') != std::string::npos || IsPathSeparator(name[0])) {
        return COMPANION_OUTSIDE;
    }
    std::vector<std::string> kept;
    // Parts are handled in order, so "a/../b" keeps only "b", while a ".." reached with nothing
    // kept would leave the folder.
    for (std::string& part : PartsOf(name, 0)) {
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            if (kept.empty()) {
                return COMPANION_OUTSIDE;
            }
            kept.pop_back();
            continue;
        }
        if (IsDeviceName(part)) {
            return COMPANION_BAD_NAME;
        }
        kept.push_back(std::move(part));
    }
    // A name ending in a separator, or one whose parts all cancel ("a/.."), names a folder and not
    // a file.
    if (kept.empty() || IsPathSeparator(name.back())) {
        return COMPANION_BAD_NAME; // the folder itself, or a folder in it
    }
    std::string joined = folder;
    // A bare drive folder ("C:") gets no '/', since "C:/t.png" would name the drive's root instead
    // of its current folder.
    if (!IsPathSeparator(joined.back()) && !(joined.size() == 2 && HasDrive(joined))) {
        joined.push_back('/');
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        joined += i == 0 ? kept[i] : "/" + kept[i];
    }
    *path = std::move(joined);
    return COMPANION_INSIDE;
}

bool PathInsideFolder(const std::string& folder, const std::string& path, bool ignoreCase)
{
    // Roots must agree too: "/" against "\\server\share" or "C:" against "D:".
    const bool folderRooted = !folder.empty() && IsPathSeparator(folder[0]);
    const bool pathRooted = !path.empty() && IsPathSeparator(path[0]);
    const bool folderUnc = folder.size() >= 2 && IsPathSeparator(folder[0]) && IsPathSeparator(folder[1]);
    const bool pathUnc = path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]);
    // Both paths must be rooted alike and be UNC alike, so a relative path is never taken as
    // inside a rooted folder.
    if (folder.empty() || folderRooted != pathRooted || folderUnc != pathUnc) {
        return false;
    }
    const std::vector<std::string> folderParts = PartsOf(folder, 0);
    const std::vector<std::string> pathParts = PartsOf(path, 0);
    // Strictly below: a path with no more parts than the folder is the folder itself or lies
    // elsewhere.
    if (pathParts.size() <= folderParts.size()) {
        return false;
    }
    for (size_t i = 0; i < folderParts.size(); ++i) {
        // A "." or ".." part in either path means it was not resolved, so the comparison cannot be
        // trusted and is refused.
        if (!SamePart(folderParts[i], pathParts[i], ignoreCase) || folderParts[i] == ".." || folderParts[i] == ".") {
            return false;
        }
    }
    for (size_t i = folderParts.size(); i < pathParts.size(); ++i) {
        if (pathParts[i] == ".." || pathParts[i] == ".") {
            return false;
        }
    }
    return true;
}

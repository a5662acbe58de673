// Paths as plain text, the same on every system: the folder of a path, its last component, the
// join of a name a model holds with the model's folder, and whether a path lies inside a folder.
// Both separators ('/' and '\'), drive letters ("C:") and UNC roots ("\\server\share\") are
// understood everywhere, since the Windows program hands the core backslash paths.
#pragma once

#include <string>

bool IsPathSeparator(char c);

// The folder part of a path, with its trailing separator: "C:\m\a.obj" -> "C:\m\", "C:a.obj" ->
// "C:", "a.obj" -> "./" (the current folder).
std::string FolderOf(const std::string& path);

// What follows the last separator or drive colon: "C:\m\t.png" -> "t.png", "C:t.png" -> "t.png".
std::string LastComponent(const std::string& path);

// A name Windows opens as a device whatever folder it is in: CON, PRN, AUX, NUL, COM1-COM9,
// LPT1-LPT9, CONIN$, CONOUT$, in any case, with or without an extension, and with the trailing
// blanks or dots Windows drops ("nul .txt"). Refused by name on every system, so a model behaves
// the same wherever it is opened.
bool IsDeviceName(const std::string& component);

// Decodes the %XX escapes of a URI path ('+' is an ordinary character there). False on a broken
// escape.
bool DecodeUriEscapes(const std::string& text, std::string* decoded);

enum CompanionJoin : int {
    COMPANION_INSIDE,   // *path is folder + the name's parts
    COMPANION_OUTSIDE,  // absolute, a drive, UNC, a scheme ("http:") or ".." leaving the folder
    COMPANION_BAD_NAME, // empty, a NUL byte, a device name, or no folder to look in
};

// The path of a file a model names (an OBJ material library or texture, a glTF buffer or image):
// the name's parts below folder, "." dropped and ".." taken back only while it stays inside,
// joined with '/' (which both systems take). folder is a model's FolderOf; "" means the model was
// read from memory and may name no file.
CompanionJoin JoinCompanion(const std::string& folder, const std::string& name, std::string* path);

// Whether path names something strictly below folder, both already resolved (no "." or ".."
// parts): part by part, either separator, trailing separators ignored, letters compared without
// case when ignoreCase (Windows file systems).
bool PathInsideFolder(const std::string& folder, const std::string& path, bool ignoreCase);

// What only the system can say about a name: its text in the ANSI code page a Windows program
// wrote (an ASE model's *BITMAP, a settings file from before it was UTF-8), and the full path of a
// relative one. One implementation per system, chosen by CMake: system_text_windows.cpp converts
// from the ANSI code page, system_text_posix.cpp keeps the bytes, as names on POSIX systems are
// bytes.
#pragma once

#include <string>

// text, in the system's ANSI code page, as UTF-8.
std::string SystemTextToUtf8(const std::string& text);

// The full path of a UTF-8 path, a relative one put after the current folder (and drive) as the
// system does it (GetFullPathNameW on Windows, which also drops "." and ".." parts); "" when the
// system cannot tell.
std::string SystemFullPath(const std::string& path);

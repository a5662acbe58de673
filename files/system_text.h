// The system's text that only the system can read: names in the ANSI code page a Windows program
// wrote (an ASE model's *BITMAP, a settings file from before it was UTF-8). One implementation
// per system, chosen by CMake: system_text_windows.cpp converts from the ANSI code page,
// system_text_posix.cpp keeps the bytes, as names on POSIX systems are bytes.
#pragma once

#include <string>

// text, in the system's ANSI code page, as UTF-8.
std::string SystemTextToUtf8(const std::string& text);

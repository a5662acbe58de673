// The viewer's main window as every mode makes it: its class (the viewer's window procedure, menu
// and icon from the DisplayHost) and a window whose client area is 640 x 480 at 100 % (scaled by
// the monitor's DPI: 1280 x 960 at 200 %), centred on the primary monitor.
#pragma once

#include "backends/display_backend.h"

#include <windows.h>

// Client area of the main window at start-up (at 100 %) and size of every software frame, in pixels.
constexpr int CLIENT_WIDTH = 640;
constexpr int CLIENT_HEIGHT = 480;

// Registers a window class of the viewer: the host's window procedure, menu and icon, arrow
// cursor, black background, with the given class style and name. Returns 1 or 0. The class is a
// wide (Unicode) one, as are the windows made of it: titles and text of any characters.
int RegisterViewerWindowClass(const DisplayHost& host, UINT style, const wchar_t* className);
// Registers "KV3D Class" (CS_HREDRAW | CS_VREDRAW | CS_OWNDC). Returns 1 on success, 0 on failure.
int RegisterMainWindowClass(const DisplayHost& host);

// Where a window with a menu bar and a 640 x 480 client area (at 100 %, scaled by the primary
// monitor's DPI) stands centred on the primary monitor: the client rectangle grown by the
// overlapped-window frame at that DPI, its top-left kept on the monitor.
struct WindowPlacement {
    int x, y, width, height;
};
WindowPlacement CenteredWindowPlacement();

// The DPI the window is shown at (96 at 100 %): the window's own where the system tracks it, else
// its monitor's, else the screen's.
int WindowDpi(HWND window);

// A message box of UTF-8 text and caption (MessageBoxW): names of any characters show as they are.
int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type);

// Creates, shows and updates a centred "KV3D Class" window whose client area is 640 x 480 at
// 100 %, scaled by the DPI, and stores it in host->window. Returns 1, or 0 with host->window null.
int CreateMainWindow(DisplayHost* host, const wchar_t* title);

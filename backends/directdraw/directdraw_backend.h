// The DirectDraw display mode: the software path's frames while DirectDraw holds the display in
// exclusive full-screen 800 x 600 x 16. No surface is made; the object only keeps the mode.
#pragma once

#include <windows.h>

#include <ddraw.h>

struct DisplayHost;

extern IDirectDraw4* directDraw; // present from a successful start-up until ReleaseDirectDraw

// 0 on success; otherwise the failing result after a topmost "DirectDraw Error" box. A nonzero
// success code counts as failure too. The caller releases with ReleaseDirectDraw on failure.
HRESULT SetupDirectDraw(HWND window);
// Releases directDraw if present; with nothing created it does nothing.
void ReleaseDirectDraw();

// Main window "Korvex3D(DirectDraw)", the display, the software display objects, the scene.
// Returns 1, or 0 after releasing what it took. The mode's start operation (DIRECTDRAW_BACKEND);
// its shutdown releases the software display, which releases directDraw, and the scene.
int InitDirectDrawMode(DisplayHost* host);

// The software back end's presentation on Windows: the frame buffer as an RGB565 top-down DIB
// section of the frame's size (640 x 480 at start-up) in a memory DC, the overlay text and the
// one blit per frame.
#pragma once

#include "backends/display_backend.h"

#include <windows.h>

#include <cstdint>

extern HDC windowDC;      // the main window's DC, kept for the whole run; the blit target
extern HDC memoryDC;      // holds the DIB section; the overlay text is drawn here
extern int frameBufferReady;

// Creates the DCs over host->window, the two DIB sections and the frame thread, aims the core's
// frameBuffer at the first DIB's bits and enables rendering (host->renderingEnabled). Returns 1,
// or 0 after releasing what it made when a DC or a DIB cannot be made.
int SetupSoftwareDisplay(DisplayHost* host);

// A top-down BI_BITFIELDS 5-6-5 DIB section of width x height; its bits go to *pixelsOut.
// Returns null when it cannot be created.
HBITMAP CreateFrameBufferDib(HDC hdc, int width, int height, uint8_t** pixelsOut);

// Renders, overlays, blits and counts one frame (host->frameCounter); does nothing until a model
// is loaded, nor while the window is minimised. A frame still running after 100 ms is stopped by
// a waiting message, and dropped unseen and uncounted. The Software and DirectDraw modes' frame
// operation.
void SoftwareFrame(DisplayHost* host);

// Makes the frame width x height (WM_SIZE's client size, held to MIN_FRAME_* .. MAX_FRAME_*):
// two new DIB sections, the shown one blank until the next frame. 0 x 0 (minimised) keeps the
// frame, and so does a size the system has no memory for. Called with no frame running.
void ResizeSoftwareFrame(int width, int height);

// Releases the GDI objects and DirectDraw's display object (the scene stays). Returns 1.
int ReleaseSoftwareDisplay(HWND hwnd);

// The software frame's DIB as it was last presented, overlay lines included (the Software and
// DirectDraw modes' capture). 0 before a model is shown.
int ReadSoftwareFrame(CapturedImage* image);
int CaptureSoftwareFrame(DisplayHost* host, CapturedImage* image);
// The display released, then the scene freed: both software modes' shutdown.
void ShutdownSoftwareDisplay(DisplayHost* host);

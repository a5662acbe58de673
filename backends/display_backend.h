// The display back ends as the shell sees them: one table of operations per back end, and the
// plain data the shell hands every operation. The shell keeps the four rows in one array indexed
// by the display mode; nothing else in the program decides per mode.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

struct CapturedImage;

// What a back end needs of the program around it. The shell owns one and passes it to every
// operation; a test program fills its own.
struct DisplayHost {
    HINSTANCE instance;
    int showCommand;         // WinMain's nCmdShow, for the mode's window
    WNDPROC windowProcedure; // the viewer's window procedure: every mode's window uses it
    int menuId;              // the class menu and icon resources of the viewer's windows
    int iconId;
    HWND window;             // the main window; the mode's start sets it
    int renderingEnabled;    // the idle loop draws a frame while nonzero
    int frameCounter;        // frames presented since the FPS title last read it
};

struct DisplayBackend {
    const char* aboutMode;      // the About box's "Mode: ..." name
    int textureForm;            // the scene texture the frames sample: BITMAP_FORM_RGB565 or _BGR24
    int keepsFallbackTexture;   // 1 when start-up read check.bmp, which Render > Model Texture returns to
    // Window, display, texture and scene: 1, or 0 after telling the user (the window goes with the
    // process).
    int (*start)(DisplayHost* host);
    // Draws, presents and counts one frame while a model is shown.
    void (*frame)(DisplayHost* host);
    // WM_SIZE with the new client size.
    void (*resize)(DisplayHost* host, int width, int height);
    // The client area as shown, for File > Save Image; 0 when there is none to read.
    int (*capture)(DisplayHost* host, CapturedImage* image);
    // The scene's texture changed (source: a SceneTextureSource); hands it to the device. notice
    // receives one line when it cannot be used.
    void (*useSceneTexture)(DisplayHost* host, int source, std::string* notice);
    // Lines of the About box after the mode's name (null: nothing more).
    void (*appendAbout)(char* text, size_t size);
    // Releases what start took, the scene included; safe to call twice.
    void (*shutdown)(DisplayHost* host);
};

extern const DisplayBackend SOFTWARE_BACKEND;
extern const DisplayBackend DIRECTDRAW_BACKEND;
extern const DisplayBackend OPENGL_BACKEND;
extern const DisplayBackend DIRECT3D_BACKEND;

// Appends piece to text (a buffer of size bytes), cutting it at the buffer's end.
void AppendBounded(char* text, size_t size, const char* piece);

// The application shell's shared state and entry points: the chosen display mode, the main
// window, the idle-loop switch and the frame counter behind the FPS title. Every back end
// includes this file to reach the window and the counter.
#pragma once

#include <windows.h>
#include <shellapi.h> // HDROP

// Which back end draws the frames; chosen once in the mode dialog.
enum DisplayMode : int {
    DISPLAY_SOFTWARE = 0,
    DISPLAY_DIRECTDRAW = 1,
    DISPLAY_OPENGL = 2,
    DISPLAY_DIRECT3D = 3,
};

// Client area of the main window and size of every software frame, in pixels.
constexpr int CLIENT_WIDTH = 640;
constexpr int CLIENT_HEIGHT = 480;

extern DisplayMode displayMode;
extern HWND mainWindow;
extern HINSTANCE appInstance;
extern int renderingEnabled; // while nonzero the idle loop calls the mode's frame operation
extern int frameCounter;     // frames presented since the last FPS title

int GetFrameCount();
void SetFrameCount(int count);

// Registers a window class of the viewer: window procedure MainWindowProc, menu 102, icon 101,
// arrow cursor, black background, with the given class style and name. Returns 1 or 0.
int RegisterViewerWindowClass(HINSTANCE hInstance, UINT style, const char* className);
// Registers "KV3D Class" (CS_HREDRAW | CS_VREDRAW | CS_OWNDC). Returns 1 on success, 0 on failure.
int RegisterMainWindowClass(HINSTANCE hInstance);

// Where a window with a menu bar and a 640 x 480 client area stands centred on the screen: the
// inclusive rectangle (0, 0)-(639, 479) grown by the overlapped-window frame.
struct WindowPlacement {
    int x, y, width, height;
};
WindowPlacement CenteredWindowPlacement();

// Creates, shows and updates a centred window whose client area is 640 x 480 and stores it in
// mainWindow. Returns 1, or 0 with mainWindow null.
int CreateMainWindow(const char* title, HINSTANCE hInstance, int nCmdShow);

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void ShowAboutBox(HWND hwnd);

// File > Open ASE: runs the open dialog and reads the chosen model. Returns nonzero when a model
// was read into the scene, 0 when the user cancelled or the file could not be read (the user
// has then been told why and the scene is unchanged).
int OpenModel(HWND owner);

// Render > Model Texture (shell/scene_texture.cpp). KeepStartupTexture keeps check.bmp, just read
// by the mode's start-up, to return to. ShowModelTextureItem sets the item's check mark from the
// switch. UpdateSceneTexture hands the texture the switch chooses to the running back end and
// tells the user once, in an Error box, when the model's texture was asked for and cannot be
// used; call it after a toggle or a model load. ToggleModelTexture is the menu command and keeps
// the switch in the settings file, from which LoadModelTextureSetting reads it at start-up.
void KeepStartupTexture();
void LoadModelTextureSetting();
void ShowModelTextureItem(HWND hwnd);
void UpdateSceneTexture(HWND owner);
void ToggleModelTexture(HWND hwnd);
// Loads the model at path into the scene, the one way every route opens a model (the dialog,
// a dropped file, the command line, the recent list). Returns nonzero when the model was read
// (the path then heads the recent list); 0 after an Error box saying why, the scene unchanged.
int OpenModelFile(HWND owner, const char* path);
// The full path of the model shown, empty before one is opened.
const char* CurrentModelPath();

// The viewer's additions beside the window procedure (viewer_extras.cpp). Each returns 1 when it
// handled the message, 0 to leave it to the procedure's own handling.
int HandleExtraKey(HWND hwnd, WPARAM key);
int HandleExtraCommand(HWND hwnd, WORD command);
void HandleMouseWheel(WPARAM wParam);
void HandleDroppedFiles(HWND hwnd, HDROP drop);
// Opens a model as the File menu does, marks it loaded and, with Model Texture on, hands its
// texture to the back end; nonzero on success.
int OpenAndShowModel(HWND hwnd, const char* path);
// A 0/1 switch kept in the settings file; fallback when it is absent or not 0 or 1.
int ReadSettingFlag(const char* key, int fallback);
void StoreSettingFlag(const char* key, int value);
// Sets the software frame's thread count from the settings file's "threads" key (0 = one per
// processor when absent or not a count from 1 to 64).
void LoadRenderThreadsSetting();
// The recent files: read from the settings file, and shown in the window's File menu.
void LoadRecentFiles();
void ShowRecentFiles(HWND hwnd);
void NoteRecentFile(const char* path);
void ShowKeyList(HWND hwnd);

// File > Save Image (a save dialog) and F12 (korvex-NNNN.png beside the model). 1 when written.
int SaveImageAs(HWND hwnd);
int SaveImageNumbered(HWND hwnd);

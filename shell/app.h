// The application shell's shared state and entry points: the chosen display mode and its back
// end, the main window, and the shell's operations shared between its files.
#pragma once

#include "backends/display_backend.h"
#include "backends/viewer_window.h"
#include "shell/settings_text.h" // ViewSettings
#include "formats/model_loader.h" // ModelFileRead

#include <windows.h>
#include <shellapi.h> // HDROP

#include <string>
#include <vector>

// Which back end draws the frames; chosen once in the mode dialog.
enum DisplayMode : int {
    DISPLAY_SOFTWARE = 0,
    DISPLAY_DIRECTDRAW = 1,
    DISPLAY_OPENGL = 2,
    DISPLAY_DIRECT3D = 3,
};

extern DisplayMode displayMode;
extern HWND mainWindow;
extern HINSTANCE appInstance;
// What the running back end gets from the shell: instance, window, the idle loop's switch
// (renderingEnabled) and the frame counter behind the FPS title.
extern DisplayHost viewerHost;

// The back end of displayMode: the one place a mode is turned into its operations.
const DisplayBackend& CurrentBackend();

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void ShowAboutBox(HWND hwnd);

// File > Open ASE: runs the open dialog and starts reading the chosen model (StartModelLoad).
// Returns nonzero when the load started, 0 when the user cancelled or it could not start (the user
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
// What to do once a model opened: frame it (the command line's --frame); or, when it fails, drop
// it from the recent list it was opened from.
enum ModelOpenFlags : int {
    MODEL_OPEN_FRAMED = 1,
    MODEL_OPEN_FROM_RECENT = 2,
};
// Starts loading the model at path (StartModelLoad), the one way every route opens a model (the
// dialog, a dropped file, the command line, the recent list). Returns nonzero when the load
// started; 0 after an Error box saying why (a folder), the scene unchanged.
int OpenModelFile(HWND owner, const char* path, int flags);
// Installs a finished read of the model at path (a full path) into the scene. Returns nonzero
// when it was installed (the path then heads the recent list); 0 after an Error box saying why,
// or silently after a cancel, the scene unchanged.
int InstallOpenedModel(HWND owner, const char* path, ModelFileRead& fileRead);
// The full path of the model shown, empty before one is opened.
const char* CurrentModelPath();

// The viewer's additions beside the window procedure (viewer_extras.cpp). Each returns 1 when it
// handled the message, 0 to leave it to the procedure's own handling.
int HandleExtraKey(HWND hwnd, WPARAM key);
int HandleExtraCommand(HWND hwnd, WORD command);
void HandleMouseWheel(WPARAM wParam);
void HandleDroppedFiles(HWND hwnd, HDROP drop);
// A model was just read into the scene: it is shown and, with Model Texture on, its texture is
// handed to the back end.
void ShowOpenedModel(HWND hwnd);
// Opens a model as the File menu does, ShowOpenedModel once it is read; nonzero when it started.
int OpenAndShowModel(HWND hwnd, const char* path, int flags);

// The model load on its worker thread (shell/model_load_thread.cpp). StartModelLoad cancels a
// load already running and starts reading path (a full path); 1, or 0 after an Error box.
// CancelModelLoad (Esc) cancels a running load, keeping the model: 1, or 0 when none runs.
// HandleModelLoadMessage takes the worker's message and the progress timer: 1 when it was one.
// DrawModelLoadBar draws the progress bar over the client area while a load runs (after each
// frame). StopModelLoads cancels every load and waits for its worker, at the program's end.
int StartModelLoad(HWND hwnd, const char* path, int flags);
int ModelLoadRunning();
int CancelModelLoad(HWND hwnd);
int HandleModelLoadMessage(HWND hwnd, UINT message, WPARAM wParam);
void DrawModelLoadBar(HWND hwnd);
void StopModelLoads();
// The settings file (shell/settings.cpp). A 0/1 switch kept in it; fallback when it is absent or
// not 0 or 1.
int ReadSettingFlag(const char* key, int fallback);
void StoreSettingFlag(const char* key, int value);
// Sets the software frame's thread count from the settings file's "threads" key (0 = one per
// processor when absent or not a count from 1 to 64).
void LoadRenderThreadsSetting();
// The display mode last chosen in the mode dialog: a DisplayMode, or -1 when none is remembered.
// Storing DirectDraw, which the dialog does not offer, leaves the file as it is.
int ReadDisplayModeSetting();
void StoreDisplayModeSetting(int mode);
std::vector<std::string> ReadRecentFilesSetting();
void StoreRecentFilesSetting(const std::vector<std::string>& files);
// The recent files (shell/recent_files.cpp): read from the settings file, shown in the window's
// File menu, opened by their menu command (OpenRecentCommand: 1 when the command was one).
void LoadRecentFiles();
void ShowRecentFiles(HWND hwnd);
void NoteRecentFile(const char* path);
// Takes a file that no longer opens off the recent list.
void ForgetRecentFile(HWND hwnd, const char* path);
int OpenRecentCommand(HWND hwnd, WORD command);
void ShowKeyList(HWND hwnd);

// The window's render and view settings in the settings file; fallback for each one absent.
ViewSettings ReadViewSettings(const ViewSettings& fallback);
void StoreViewSettingsFile(const ViewSettings& view);

// View > Full Screen (shell/full_screen.cpp): a borderless window covering its monitor, without
// the menu, in every mode but DirectDraw (full screen already); leaving puts back the style,
// placement and menu the window had. ViewerMenu is the window's menu, also while full screen
// keeps it off the window. HandleDpiChanged follows WM_DPICHANGED's suggested rectangle (full
// screen: the monitor). ForgetFullScreen, after the window's end, frees a menu full screen held.
int IsFullScreen();
void ToggleFullScreen(HWND hwnd);
void LeaveFullScreen(HWND hwnd);
HMENU ViewerMenu(HWND hwnd);
void HandleDpiChanged(HWND hwnd, const RECT* suggested);
void ForgetFullScreen();

// The View and Render settings beside the originals (shell/view_settings.cpp): Vertex Colours,
// Clip at Near Plane and Point Size, read from the settings file at start-up (LoadViewSettings),
// shown as check marks (ShowViewSettingItems) and kept in the file on every change.
// HandleViewSettingCommand returns 1 when the command was one of them.
void LoadViewSettings();
void ShowViewSettingItems(HWND hwnd);
int HandleViewSettingCommand(HWND hwnd, WORD command);
// The empty window's hint, centred in the client area; drawn by WM_PAINT while no model is shown.
void DrawEmptyWindowHint(HWND hwnd, HDC dc);

// File > Save Image (a save dialog) and F12 (korvex-NNNN.png beside the model). 1 when written.
int SaveImageAs(HWND hwnd);
int SaveImageNumbered(HWND hwnd);

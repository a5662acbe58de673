// Program entry: the command line, the mode dialog, the start-up and shutdown of the chosen
// display mode, and the message loop that draws one frame in every idle moment. Everything runs
// on this one thread; a start-up failure ends the program with exit code 0, bad options with 2.
#include "shell/app.h"

#include "backends/direct3d/direct3d_backend.h"
#include "backends/directdraw/directdraw_backend.h"
#include "backends/opengl/opengl_backend.h"
#include "backends/software/display_gdi.h"
#include "geometry/framing.h"
#include "images/bitmap_reader.h"
#include "scene/scene.h"
#include "shell/command_line_text.h"
#include "shell/resources/resource_ids.h"

#include <shellapi.h>
#include <stdlib.h> // __argc, __argv

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

DisplayMode displayMode = DISPLAY_SOFTWARE;
HWND mainWindow = nullptr;
HINSTANCE appInstance = nullptr;
int renderingEnabled = 0;
int frameCounter = 0;

int GetFrameCount()
{
    return frameCounter;
}

void SetFrameCount(int count)
{
    frameCounter = count;
}

namespace {

constexpr int DIALOG_WIDTH = 400;
constexpr int DIALOG_HEIGHT = 200;

// The radios are each a group of their own (so a click does not move focus among them); the
// dialog procedure keeps exactly one checked and displayMode in step with it.
INT_PTR CALLBACK ModeDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        MoveWindow(hDlg, GetSystemMetrics(SM_CXSCREEN) / 2 - DIALOG_WIDTH / 2,
                   GetSystemMetrics(SM_CYSCREEN) / 2 - DIALOG_HEIGHT / 2, DIALOG_WIDTH, DIALOG_HEIGHT, FALSE);
        CheckRadioButton(hDlg, IDC_MODE_SOFTWARE, IDC_MODE_DIRECT3D, IDC_MODE_SOFTWARE);
        return TRUE;
    case WM_COMMAND:
        // Compared as a whole: only clicks (notification code 0) count.
        switch (wParam) {
        case IDOK:
            EndDialog(hDlg, IDOK);
            break;
        case IDCANCEL:
            EndDialog(hDlg, IDCANCEL);
            break;
        case IDC_MODE_SOFTWARE:
        case IDC_MODE_DIRECTDRAW:
        case IDC_MODE_OPENGL:
        case IDC_MODE_DIRECT3D:
            displayMode = static_cast<DisplayMode>(wParam - IDC_MODE_SOFTWARE);
            CheckRadioButton(hDlg, IDC_MODE_SOFTWARE, IDC_MODE_DIRECT3D, static_cast<int>(wParam));
            break;
        default:
            break;
        }
        return TRUE;
    default:
        return FALSE;
    }
}

// Window, software display, texture, scene. On failure everything acquired so far is released
// (the window goes with the process) and 0 is returned.
int InitSoftwareMode(HINSTANCE hInstance, int nCmdShow)
{
    if (!RegisterMainWindowClass(hInstance)) {
        return 0;
    }
    if (!CreateMainWindow("Korvex3D(Software)", hInstance, nCmdShow)) {
        return 0;
    }
    if (!SetupSoftwareDisplay(mainWindow)) {
        MessageBoxA(mainWindow, "Cannot create the frame buffer", "Error", MB_OK);
        return 0;
    }
    BitmapImage texture{};
    std::string refusal; // empty when the file is missing
    if (!ReadBitmapFile("check.bmp", BITMAP_FORM_RGB565, &texture, &refusal)) {
        MessageBoxA(mainWindow, refusal.empty() ? "Cannot find Texture check.bmp" : refusal.c_str(), "Error", MB_OK);
        ReleaseSoftwareDisplay(mainWindow);
        return 0;
    }
    textureTexels = std::move(texture.texels);
    InitScene();
    return 1;
}

int ShutdownSoftwareMode(HWND hwnd)
{
    ReleaseSoftwareDisplay(hwnd);
    return 1;
}

// Starts the chosen mode; 0 when its start-up failed (the user has been told).
int StartDisplayMode(HINSTANCE hInstance, int nCmdShow)
{
    switch (displayMode) {
    case DISPLAY_SOFTWARE:
        return InitSoftwareMode(hInstance, nCmdShow);
    case DISPLAY_DIRECTDRAW:
        return InitDirectDrawMode(hInstance, nCmdShow);
    case DISPLAY_OPENGL:
        mainWindow = InitOpenGLMode(hInstance, nCmdShow);
        if (mainWindow == nullptr) {
            MessageBoxA(nullptr, "OpenGL", "Error", MB_OK);
            return 0;
        }
        return 1;
    case DISPLAY_DIRECT3D:
        RegisterMainWindowClass(hInstance);
        CreateMainWindow("Direct3d", hInstance, nCmdShow);
        if (InitDirect3DMode(mainWindow) != 0) {
            MessageBoxA(mainWindow, "Direct3D", "Error", MB_OK);
            return 0;
        }
        renderingEnabled = 1;
        return 1;
    }
    return 0;
}

void DrawModeFrame()
{
    switch (displayMode) {
    case DISPLAY_SOFTWARE:
    case DISPLAY_DIRECTDRAW:
        SoftwareFrame();
        break;
    case DISPLAY_OPENGL:
        OpenGLFrame();
        break;
    case DISPLAY_DIRECT3D:
        Direct3DFrame();
        break;
    }
}

void ShutdownDisplayMode()
{
    switch (displayMode) {
    case DISPLAY_SOFTWARE:
        ShutdownSoftwareMode(mainWindow);
        break;
    case DISPLAY_DIRECTDRAW:
        ShutdownDirectDrawMode(mainWindow);
        break;
    case DISPLAY_OPENGL:
        ShutdownOpenGLMode();
        break;
    case DISPLAY_DIRECT3D:
        ShutdownDirect3DMode();
        break;
    }
}

// Handles every waiting message; draws one frame whenever the queue is empty, without pacing.
// With no model shown or the window minimised a frame would draw nothing anyone sees, so the
// loop then waits for the next message instead of turning round at full speed.
// Returns the code given to PostQuitMessage.
WPARAM RunMessageLoop()
{
    MSG msg{};
    for (;;) {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!GetMessageA(&msg, nullptr, 0, 0)) {
                return msg.wParam;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } else if (renderingEnabled && modelLoaded && !IsIconic(mainWindow)) {
            DrawModeFrame();
        } else {
            WaitMessage();
        }
    }
}

constexpr int EXIT_BAD_OPTIONS = 2;

// The words after the program name, as the C runtime split them from the ANSI command line.
std::vector<std::string> CommandLineWords()
{
    std::vector<std::string> words;
    for (int i = 1; i < __argc; ++i) {
        words.emplace_back(__argv[i]);
    }
    return words;
}

} // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int nCmdShow)
{
    CommandLineOptions options;
    if (!ParseCommandLine(CommandLineWords(), &options)) {
        const std::string text = options.error + "\n\n" + COMMAND_LINE_USAGE;
        MessageBoxA(nullptr, text.c_str(), "Error", MB_OK);
        return EXIT_BAD_OPTIONS;
    }
    if (options.help) {
        MessageBoxA(nullptr, COMMAND_LINE_USAGE, "Korvex3D Usage", MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    // Named before any mode start or dialog can move the current directory.
    char modelPath[MAX_PATH] = "";
    if (!options.model.empty()) {
        const DWORD length = GetFullPathNameA(options.model.c_str(), MAX_PATH, modelPath, nullptr);
        if (length == 0 || length >= MAX_PATH) {
            std::snprintf(modelPath, sizeof modelPath, "%s", options.model.c_str());
        }
    }
    if (options.mode >= 0) {
        displayMode = static_cast<DisplayMode>(options.mode);
    } else if (DialogBoxParamA(hInstance, "DIALOG_SELECTION1", nullptr, ModeDialogProc, 0) == IDCANCEL) {
        return 0;
    }
    if (!StartDisplayMode(hInstance, nCmdShow)) {
        return 0;
    }
    KeepStartupTexture();
    LoadModelTextureSetting();
    LoadRenderThreadsSetting();
    ShowModelTextureItem(mainWindow);
    appInstance = hInstance;
    LoadRecentFiles();
    ShowRecentFiles(mainWindow);
    DragAcceptFiles(mainWindow, TRUE);
    if (modelPath[0] != '\0' && OpenAndShowModel(mainWindow, modelPath) && options.frame) {
        FrameModel();
    }
    const WPARAM exitCode = RunMessageLoop();
    ShutdownDisplayMode();
    DestroyWindow(mainWindow);
    return static_cast<int>(exitCode);
}

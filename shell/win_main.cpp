// Program entry: the command line, the mode dialog, the start-up and shutdown of the chosen
// display mode, and the message loop that draws one frame in every idle moment. Everything runs
// on this one thread; a start-up failure ends the program with exit code 0, bad options with 2.
#include "shell/app.h"

#include "geometry/framing.h"
#include "scene/model_texture.h"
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
DisplayHost viewerHost{nullptr, 0, MainWindowProc, IDR_MAIN_MENU, IDI_KORVEX, nullptr, 0, 0};

const DisplayBackend& CurrentBackend()
{
    // Indexed by DisplayMode: Software, DirectDraw, OpenGL, Direct3D.
    static const DisplayBackend* const backends[] = {&SOFTWARE_BACKEND, &DIRECTDRAW_BACKEND, &OPENGL_BACKEND,
                                                     &DIRECT3D_BACKEND};
    return *backends[displayMode];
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

// Starts the chosen mode; 0 when its start-up failed (the user has been told).
int StartDisplayMode(HINSTANCE hInstance, int nCmdShow)
{
    viewerHost.instance = hInstance;
    viewerHost.showCommand = nCmdShow;
    const int started = CurrentBackend().start(&viewerHost);
    mainWindow = viewerHost.window;
    return started;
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
        } else if (viewerHost.renderingEnabled && modelLoaded && !IsIconic(mainWindow)) {
            CurrentBackend().frame(&viewerHost);
            DrawModelLoadBar(mainWindow);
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
    if (modelPath[0] != '\0') {
        OpenAndShowModel(mainWindow, modelPath, options.frame ? MODEL_OPEN_FRAMED : 0);
    }
    const WPARAM exitCode = RunMessageLoop();
    StopModelLoads();
    CurrentBackend().shutdown(&viewerHost);
    ReleaseFallbackTexture();
    DestroyWindow(mainWindow);
    return static_cast<int>(exitCode);
}

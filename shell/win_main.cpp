// Program entry: the command line, the mode dialog, the start-up and shutdown of the chosen
// display mode, and the message loop that draws one frame in every idle moment. Everything runs
// on this one thread; a start-up failure ends the program with exit code 0, bad options with 2.
#include "shell/app.h"

#include "files/system_text.h"
#include "files/wide_text.h"
#include "geometry/framing.h"
#include "scene/model_texture.h"
#include "scene/scene.h"
#include "shell/command_line_text.h"
#include "shell/resources/resource_ids.h"

#include <shellapi.h>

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
        // displayMode holds the mode last chosen here, Software on the first run.
        CheckRadioButton(hDlg, IDC_MODE_SOFTWARE, IDC_MODE_DIRECT3D, IDC_MODE_SOFTWARE + displayMode);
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
// Ctrl+O and F11 become the main window's menu commands here. Returns the code given to
// PostQuitMessage.
WPARAM RunMessageLoop(HACCEL accelerators)
{
    MSG msg{};
    for (;;) {
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!GetMessageW(&msg, nullptr, 0, 0)) {
                return msg.wParam;
            }
            if (accelerators != nullptr && TranslateAcceleratorW(mainWindow, accelerators, &msg)) {
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else if (viewerHost.renderingEnabled && modelLoaded && !IsIconic(mainWindow)) {
            CurrentBackend().frame(&viewerHost);
            DrawModelLoadBar(mainWindow);
        } else {
            WaitMessage();
        }
    }
}

constexpr int EXIT_BAD_OPTIONS = 2;

// The words after the program name, split from the wide command line as the shell splits it, in
// UTF-8: a model path of any characters survives, whatever the ANSI code page.
std::vector<std::string> CommandLineWords()
{
    std::vector<std::string> words;
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr) {
        return words;
    }
    for (int i = 1; i < count; ++i) {
        words.push_back(Utf8FromWide(arguments[i]));
    }
    LocalFree(arguments);
    return words;
}

// Explorer's Open starts the viewer in the model's folder, while check.bmp and data\ lie beside
// the program. When the current folder has no check.bmp and the program's folder has one, the
// program's folder becomes the current one, as a start from the Start menu would have it.
void EnterProgramFolderForTexture()
{
    constexpr wchar_t TEXTURE_FILE[] = L"check.bmp";
    if (GetFileAttributesW(TEXTURE_FILE) != INVALID_FILE_ATTRIBUTES) {
        return;
    }
    constexpr DWORD PROGRAM_PATH_LIMIT = 32768; // characters: the longest path Windows has
    std::wstring folder(PROGRAM_PATH_LIMIT, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, &folder[0], PROGRAM_PATH_LIMIT);
    if (length == 0 || length >= PROGRAM_PATH_LIMIT) {
        return;
    }
    folder.resize(length);
    const size_t separator = folder.find_last_of(L"\\/");
    if (separator == std::wstring::npos) {
        return;
    }
    folder.resize(separator);
    if (GetFileAttributesW((folder + L"\\" + TEXTURE_FILE).c_str()) != INVALID_FILE_ATTRIBUTES) {
        SetCurrentDirectoryW(folder.c_str());
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int nCmdShow)
{
    CommandLineOptions options;
    if (!ParseCommandLine(CommandLineWords(), &options)) {
        const std::string text = options.error + "\n\n" + COMMAND_LINE_USAGE;
        ShowMessageBox(nullptr, text.c_str(), "Error", MB_OK);
        return EXIT_BAD_OPTIONS;
    }
    if (options.help) {
        ShowMessageBox(nullptr, COMMAND_LINE_USAGE, "Korvex3D Usage", MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    // Named before any mode start or dialog can move the current directory.
    std::string modelPath = options.model.empty() ? std::string() : SystemFullPath(options.model);
    if (modelPath.empty()) {
        modelPath = options.model; // no usable full path: as given
    }
    EnterProgramFolderForTexture();
    // A model named on the command line (as Explorer's Open gives it) starts in the mode last
    // chosen, framed, without the dialog; otherwise the dialog offers that mode first.
    const int rememberedMode = options.mode < 0 ? ReadDisplayModeSetting() : -1;
    bool chosenInDialog = false;
    if (options.mode >= 0) {
        displayMode = static_cast<DisplayMode>(options.mode);
    } else if (rememberedMode >= 0 && !modelPath.empty()) {
        displayMode = static_cast<DisplayMode>(rememberedMode);
        options.frame = true;
    } else {
        if (rememberedMode >= 0) {
            displayMode = static_cast<DisplayMode>(rememberedMode);
        }
        if (DialogBoxParamW(hInstance, L"DIALOG_SELECTION1", nullptr, ModeDialogProc, 0) == IDCANCEL) {
            return 0;
        }
        chosenInDialog = true;
    }
    if (!StartDisplayMode(hInstance, nCmdShow)) {
        return 0;
    }
    // Remembered only once it started: a mode that fails here is not tried again unasked.
    if (chosenInDialog) {
        StoreDisplayModeSetting(displayMode);
    }
    KeepStartupTexture();
    LoadModelTextureSetting();
    LoadRenderThreadsSetting();
    ShowModelTextureItem(mainWindow);
    LoadViewSettings();
    ShowViewSettingItems(mainWindow);
    appInstance = hInstance;
    LoadRecentFiles();
    ShowRecentFiles(mainWindow);
    DragAcceptFiles(mainWindow, TRUE);
    // Painted again once the mode's start-up has drawn what it draws, so the hint shows on top.
    InvalidateRect(mainWindow, nullptr, TRUE);
    if (!modelPath.empty()) {
        OpenAndShowModel(mainWindow, modelPath.c_str(), options.frame ? MODEL_OPEN_FRAMED : 0);
    }
    const WPARAM exitCode = RunMessageLoop(LoadAcceleratorsW(hInstance, MAKEINTRESOURCEW(IDR_MAIN_ACCELERATORS)));
    StopModelLoads();
    CurrentBackend().shutdown(&viewerHost);
    ReleaseFallbackTexture();
    DestroyWindow(mainWindow);
    ForgetFullScreen();
    return static_cast<int>(exitCode);
}

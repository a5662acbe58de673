// Test program for the DirectDraw display object, which the mode dialog never offers. It calls
// SetupDirectDraw and ReleaseDirectDraw directly and prints, one line each, every message box
// they show (caption, text, topmost) and every result, for tests/e2e to compare:
//   directdraw_check setup      start-up on a real window, then release twice
//   directdraw_check nowindow   start-up without a window: the cooperative level is refused
//   directdraw_check pick       clicks DirectDraw (id 1001) and OK in a running korvex.exe's mode
//                               dialog by message, since the button itself is disabled
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "backends/directdraw/directdraw_backend.h"

namespace {

HHOOK boxHook = nullptr;
HWND pendingBox = nullptr;

// Runs inside the box's own message loop, after its set-up (topmost included) is done.
void CALLBACK ReportBox(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    char caption[128] = "";
    char text[256] = "";
    GetWindowTextA(pendingBox, caption, sizeof caption);
    GetDlgItemTextA(pendingBox, 0xFFFF, text, sizeof text); // the box's static text
    const bool topmost = (GetWindowLongA(pendingBox, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    std::printf("box: %s | %s | %s\n", caption, text, topmost ? "topmost" : "normal");
    std::fflush(stdout);
    PostMessageA(pendingBox, WM_COMMAND, IDOK, 0);
}

// Reports and dismisses each message box once it is shown, so the program never blocks.
LRESULT CALLBACK BoxHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE) {
        HWND box = reinterpret_cast<HWND>(wParam);
        char className[32] = "";
        GetClassNameA(box, className, sizeof className);
        if (std::strcmp(className, "#32770") == 0 && box != pendingBox) {
            pendingBox = box;
            SetTimer(nullptr, 0, 100, ReportBox);
        }
    }
    return CallNextHookEx(boxHook, code, wParam, lParam);
}

void ReportRelease()
{
    ReleaseDirectDraw();
    std::printf("release: %s\n", directDraw == nullptr ? "absent" : "present");
    ReleaseDirectDraw(); // nothing left: must do nothing
    std::printf("release again: %s\n", directDraw == nullptr ? "absent" : "present");
}

int RunSetup(HWND window)
{
    boxHook = SetWindowsHookExA(WH_CBT, BoxHook, nullptr, GetCurrentThreadId());
    std::printf("release before start-up: ");
    ReleaseDirectDraw();
    std::printf("%s\n", directDraw == nullptr ? "absent" : "present");
    const HRESULT result = SetupDirectDraw(window);
    std::printf("setup: 0x%08lX, object %s\n", static_cast<unsigned long>(result),
                directDraw != nullptr ? "present" : "absent");
    ReportRelease();
    UnhookWindowsHookEx(boxHook);
    std::fflush(stdout);
    return 0;
}

HWND CreateTestWindow(HINSTANCE instance)
{
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = "DirectDrawCheck";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "DirectDrawCheck", "Korvex3D(DirectDraw)", WS_OVERLAPPEDWINDOW, 0, 0, 656,
                                  538, nullptr, nullptr, instance, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    return window;
}

// Sends the dialog the clicks a person cannot make: DirectDraw, then OK.
int PickDirectDrawMode()
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        HWND dialog = FindWindowA("#32770", "Korvex3D");
        if (dialog != nullptr) {
            PostMessageA(dialog, WM_COMMAND, 1001, 0);
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
            std::printf("picked\n");
            return 0;
        }
        Sleep(100);
    }
    std::printf("no mode dialog\n");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const char* job = argc > 1 ? argv[1] : "setup";
    if (std::strcmp(job, "pick") == 0) {
        return PickDirectDrawMode();
    }
    if (std::strcmp(job, "nowindow") == 0) {
        return RunSetup(nullptr);
    }
    HWND window = CreateTestWindow(GetModuleHandleA(nullptr));
    const int code = RunSetup(window);
    DestroyWindow(window);
    return code;
}

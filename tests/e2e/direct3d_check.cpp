// Test program of the Direct3D back end's re-creation, which the viewer reaches only when the
// display mode changes under it. It links the real back end over a window of its own (its window
// and counters handed over as a DisplayHost) and prints one line per finding for tests/e2e to compare:
//   direct3d_check recreate MODEL ELSEWHERE
//       start-up in the current folder (which holds check.bmp), MODEL loaded and the view moved,
//       then the current directory moved to ELSEWHERE (as File > Open does) and the device
//       re-created: the result, the view after it, and a frame drawn after it
//   direct3d_check broken MODEL
//       as above, but check.bmp is gone when the device is re-created: the re-creation fails, and
//       the idle loop that follows must show one "D3DX Error" box, stop the frames and quit
//   direct3d_check wait
//       the recovery's wait: it handles the window's messages meanwhile, and a close request (the
//       viewer's WM_CLOSE posts the quit message) ends it early with the quit posted again
// Every message box is reported ("box: CAPTION | TEXT") and dismissed.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "backends/direct3d/direct3d_backend.h"
#include "formats/model_loader.h"
#include "scene/scene.h"
#include "backends/viewer_window.h"

namespace {

DisplayHost host{GetModuleHandleA(nullptr), SW_SHOWNORMAL, DefWindowProcA, 0, 0, nullptr, 0, 0};
HHOOK boxHook = nullptr;
HWND pendingBox = nullptr;
int boxCount = 0;

void CALLBACK ReportBox(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    char caption[128] = "";
    char text[256] = "";
    GetWindowTextA(pendingBox, caption, sizeof caption);
    GetDlgItemTextA(pendingBox, 0xFFFF, text, sizeof text);
    std::printf("box: %s | %s\n", caption, text);
    std::fflush(stdout);
    PostMessageA(pendingBox, WM_COMMAND, IDOK, 0);
}

LRESULT CALLBACK BoxHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE) {
        HWND box = reinterpret_cast<HWND>(wParam);
        char className[32] = "";
        GetClassNameA(box, className, sizeof className);
        if (std::strcmp(className, "#32770") == 0 && box != pendingBox) {
            pendingBox = box;
            ++boxCount;
            SetTimer(nullptr, 0, 100, ReportBox);
        }
    }
    return CallNextHookEx(boxHook, code, wParam, lParam);
}

HWND CreateTestWindow(HINSTANCE instance)
{
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = "Direct3DCheck";
    RegisterClassA(&windowClass);
    RECT rect{0, 0, CLIENT_WIDTH, CLIENT_HEIGHT};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowExA(0, "Direct3DCheck", "Direct3DCheck", WS_OVERLAPPEDWINDOW, 0, 0,
                                  rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, instance, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    return window;
}

// The shell's idle loop, bounded: frames while rendering is enabled, until the quit message or
// 200 frames. Prints how it ended.
void RunIdleLoop()
{
    int frames = 0;
    MSG message{};
    for (;;) {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                std::printf("loop: quit after %d frames\n", frames);
                return;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        } else if (host.renderingEnabled && frames < 200) {
            Direct3DFrame(&host);
            ++frames;
        } else {
            std::printf("loop: no quit, %d frames, rendering %s\n", frames, host.renderingEnabled ? "on" : "off");
            return;
        }
    }
}

int Run(bool broken, const char* model, const char* elsewhere)
{
    host.window = CreateTestWindow(GetModuleHandleA(nullptr));
    boxHook = SetWindowsHookExA(WH_CBT, BoxHook, nullptr, GetCurrentThreadId());
    HRESULT result = InitDirect3DMode(&host);
    std::printf("start: 0x%08lX\n", static_cast<unsigned long>(result));
    if (FAILED(result) || !LoadModelFile(model)) {
        std::printf("no start\n");
        return 1;
    }
    modelLoaded = 1;
    host.renderingEnabled = 1;
    rotX = 10.0f;
    rotY = 30.0f;
    viewZ = -300.0f;
    result = Direct3DFrame(&host);
    std::printf("frame before: 0x%08lX\n", static_cast<unsigned long>(result));

    if (broken) {
        MoveFileA("check.bmp", "check.bmp.away");
    }
    SetCurrentDirectoryA(elsewhere);
    result = RecreateDirect3D();
    std::printf("recreate: 0x%08lX\n", static_cast<unsigned long>(result));
    std::printf("view: %g %g %g\n", static_cast<double>(rotX), static_cast<double>(rotY),
                static_cast<double>(viewZ));
    if (!broken) {
        result = Direct3DFrame(&host);
        std::printf("frame after: 0x%08lX\n", static_cast<unsigned long>(result));
    }
    RunIdleLoop();
    std::printf("boxes: %d\n", boxCount);
    ShutdownDirect3DMode();
    UnhookWindowsHookEx(boxHook);
    DestroyWindow(host.window);
    std::fflush(stdout);
    return 0;
}

int handledMessages = 0;

// Counts WM_USER and, like the viewer's window, answers WM_CLOSE with the quit message.
LRESULT CALLBACK CountingWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER) {
        ++handledMessages;
        return 0;
    }
    if (message == WM_CLOSE) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

int RunWait()
{
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = CountingWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "Direct3DWaitCheck";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "Direct3DWaitCheck", "Direct3DWaitCheck", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                  nullptr, nullptr, windowClass.hInstance, nullptr);

    PostMessageA(window, WM_USER, 0, 0);
    DWORD start = GetTickCount();
    int result = WaitHandlingMessages(500);
    DWORD elapsed = GetTickCount() - start;
    std::printf("wait: %d, handled %d, %s\n", result, handledMessages, elapsed >= 450 ? "full" : "short");

    PostMessageA(window, WM_CLOSE, 0, 0);
    start = GetTickCount();
    result = WaitHandlingMessages(2000);
    elapsed = GetTickCount() - start;
    std::printf("wait on close: %d, %s\n", result, elapsed < 1000 ? "early" : "late");
    MSG message{};
    const BOOL got = PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
    std::printf("quit again: %s\n", got && message.message == WM_QUIT ? "yes" : "no");
    DestroyWindow(window);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "wait") == 0) {
        return RunWait();
    }
    if (argc == 4 && std::strcmp(argv[1], "recreate") == 0) {
        return Run(false, argv[2], argv[3]);
    }
    if (argc == 4 && std::strcmp(argv[1], "broken") == 0) {
        return Run(true, argv[2], argv[3]);
    }
    std::fprintf(stderr, "usage: direct3d_check recreate|broken MODEL ELSEWHERE | wait\n");
    return 2;
}

#include "backends/viewer_window.h"

#include "backends/viewer_window_logic.h"
#include "files/wide_text.h"

int RegisterViewerWindowClass(const DisplayHost& host, UINT style, const wchar_t* className)
{
    WNDCLASSW windowClass{};
    windowClass.style = style;
    windowClass.lpfnWndProc = host.windowProcedure;
    windowClass.hInstance = host.instance;
    windowClass.hIcon = LoadIconW(host.instance, MAKEINTRESOURCEW(host.iconId));
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)); // an id, not text
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszMenuName = MAKEINTRESOURCEW(host.menuId);
    windowClass.lpszClassName = className;
    return RegisterClassW(&windowClass) != 0 ? 1 : 0;
}

int RegisterMainWindowClass(const DisplayHost& host)
{
    // CS_OWNDC: the software display keeps the window's DC from start-up to shutdown.
    return RegisterViewerWindowClass(host, CS_HREDRAW | CS_VREDRAW | CS_OWNDC, L"KV3D Class");
}

namespace {

// The DPI functions of newer systems, looked up at run time so the program still starts where
// they are missing: GetDpiForWindow and AdjustWindowRectExForDpi (Windows 10 1607) in user32,
// GetDpiForMonitor (Windows 8.1) in shcore.
using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
constexpr int MDT_EFFECTIVE_DPI_VALUE = 0; // MONITOR_DPI_TYPE's MDT_EFFECTIVE_DPI

template <typename Function>
Function SystemFunction(const wchar_t* module, const char* name)
{
    HMODULE loaded = GetModuleHandleW(module);
    if (loaded == nullptr) {
        loaded = LoadLibraryW(module); // kept for the program's life, like user32 itself
    }
    return loaded != nullptr ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(loaded, name)))
                             : nullptr;
}

// The DPI of the whole screen, as systems before per-monitor DPI give it.
int ScreenDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : DEFAULT_DPI;
    if (screen != nullptr) {
        ReleaseDC(nullptr, screen);
    }
    return dpi > 0 ? dpi : DEFAULT_DPI;
}

int MonitorDpi(HMONITOR monitor)
{
    static const auto getDpiForMonitor = SystemFunction<GetDpiForMonitorFunction>(L"shcore.dll", "GetDpiForMonitor");
    UINT dpiX = 0, dpiY = 0;
    if (getDpiForMonitor != nullptr && monitor != nullptr &&
        SUCCEEDED(getDpiForMonitor(monitor, MDT_EFFECTIVE_DPI_VALUE, &dpiX, &dpiY)) && dpiY > 0) {
        return static_cast<int>(dpiY);
    }
    return ScreenDpi();
}

// The window size, frame and menu bar included, around a client area of the given size.
SIZE WindowSizeAround(ClientSize client, DWORD style, DWORD exStyle, BOOL menu, int dpi)
{
    static const auto adjustForDpi =
        SystemFunction<AdjustWindowRectExForDpiFunction>(L"user32.dll", "AdjustWindowRectExForDpi");
    // The rectangle is inclusive, hence width - 1 and the + 1 below.
    RECT rect{0, 0, client.width - 1, client.height - 1};
    if (adjustForDpi == nullptr || !adjustForDpi(&rect, style, menu, exStyle, static_cast<UINT>(dpi))) {
        rect = RECT{0, 0, client.width - 1, client.height - 1};
        AdjustWindowRectEx(&rect, style, menu, exStyle);
    }
    return SIZE{rect.right - rect.left + 1, rect.bottom - rect.top + 1};
}

} // namespace

int WindowDpi(HWND window)
{
    static const auto getDpiForWindow = SystemFunction<GetDpiForWindowFunction>(L"user32.dll", "GetDpiForWindow");
    if (getDpiForWindow != nullptr) {
        const UINT dpi = getDpiForWindow(window);
        if (dpi > 0) {
            return static_cast<int>(dpi);
        }
    }
    return MonitorDpi(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

WindowPlacement CenteredWindowPlacement()
{
    // The primary monitor, where a new window opens.
    HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) {
        info.rcMonitor = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    const int dpi = MonitorDpi(monitor);
    const SIZE size = WindowSizeAround(ScaledClientSize(CLIENT_WIDTH, CLIENT_HEIGHT, dpi), WS_OVERLAPPEDWINDOW, 0, TRUE, dpi);
    WindowPlacement placement;
    placement.width = size.cx;
    placement.height = size.cy;
    placement.x = CentredStart(info.rcMonitor.left, info.rcMonitor.right - info.rcMonitor.left, placement.width);
    placement.y = CentredStart(info.rcMonitor.top, info.rcMonitor.bottom - info.rcMonitor.top, placement.height);
    return placement;
}

int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type)
{
    return MessageBoxW(owner, WideFromUtf8(text).c_str(), WideFromUtf8(caption).c_str(), type);
}

int CreateMainWindow(DisplayHost* host, const wchar_t* title)
{
    const WindowPlacement at = CenteredWindowPlacement();
    host->window = CreateWindowExW(0, L"KV3D Class", title, WS_OVERLAPPEDWINDOW, at.x, at.y, at.width, at.height,
                                   nullptr, nullptr, host->instance, nullptr);
    if (host->window == nullptr) {
        return 0;
    }
    ShowWindow(host->window, host->showCommand);
    UpdateWindow(host->window);
    return 1;
}

#include "backends/viewer_window.h"

int RegisterViewerWindowClass(const DisplayHost& host, UINT style, const char* className)
{
    WNDCLASSA windowClass{};
    windowClass.style = style;
    windowClass.lpfnWndProc = host.windowProcedure;
    windowClass.hInstance = host.instance;
    windowClass.hIcon = LoadIconA(host.instance, MAKEINTRESOURCEA(host.iconId));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszMenuName = MAKEINTRESOURCEA(host.menuId);
    windowClass.lpszClassName = className;
    return RegisterClassA(&windowClass) != 0 ? 1 : 0;
}

int RegisterMainWindowClass(const DisplayHost& host)
{
    // CS_OWNDC: the software display keeps the window's DC from start-up to shutdown.
    return RegisterViewerWindowClass(host, CS_HREDRAW | CS_VREDRAW | CS_OWNDC, "KV3D Class");
}

WindowPlacement CenteredWindowPlacement()
{
    // The rectangle is inclusive, hence 639 x 479 and the + 1 below.
    RECT rect{0, 0, CLIENT_WIDTH - 1, CLIENT_HEIGHT - 1};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, TRUE);
    WindowPlacement placement;
    placement.width = rect.right - rect.left + 1;
    placement.height = rect.bottom - rect.top + 1;
    placement.x = (GetSystemMetrics(SM_CXSCREEN) - placement.width) / 2;
    placement.y = (GetSystemMetrics(SM_CYSCREEN) - placement.height) / 2;
    return placement;
}

int CreateMainWindow(DisplayHost* host, const char* title)
{
    const WindowPlacement at = CenteredWindowPlacement();
    host->window = CreateWindowExA(0, "KV3D Class", title, WS_OVERLAPPEDWINDOW, at.x, at.y, at.width, at.height,
                                   nullptr, nullptr, host->instance, nullptr);
    if (host->window == nullptr) {
        return 0;
    }
    ShowWindow(host->window, host->showCommand);
    UpdateWindow(host->window);
    return 1;
}

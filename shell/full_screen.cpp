// View > Full Screen (F11): the main window as a borderless popup covering the monitor it is on,
// and back to the style, placement and menu it had; and the window following a change of its
// monitor's DPI. The menu leaves the window while full screen and is kept here meanwhile.
#include "shell/app.h"

namespace {

struct WindowBeforeFullScreen {
    int active;
    LONG_PTR style;
    LONG_PTR exStyle;
    WINDOWPLACEMENT placement;
    HMENU menu;
};

WindowBeforeFullScreen before{};

// The monitor's whole rectangle, taskbar included; 0 when the system cannot say.
int MonitorRectangle(HMONITOR monitor, RECT* rect)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) {
        return 0;
    }
    *rect = info.rcMonitor;
    return 1;
}

void CoverMonitor(HWND hwnd, HMONITOR monitor)
{
    RECT rect;
    if (MonitorRectangle(monitor, &rect)) {
        SetWindowPos(hwnd, HWND_TOP, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_FRAMECHANGED | SWP_NOOWNERZORDER | SWP_SHOWWINDOW);
    }
}

void EnterFullScreen(HWND hwnd)
{
    before.placement = WINDOWPLACEMENT{};
    before.placement.length = sizeof before.placement;
    HMONITOR monitor = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
    RECT rect;
    if (!MonitorRectangle(monitor, &rect) || !GetWindowPlacement(hwnd, &before.placement)) {
        return;
    }
    before.style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    before.exStyle = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    before.menu = GetMenu(hwnd);
    before.active = 1;
    SetMenu(hwnd, nullptr);
    // WS_MAXIMIZE goes too: the popup's size is the monitor's, not a maximised frame's.
    SetWindowLongPtrW(hwnd, GWL_STYLE, (before.style & ~(WS_OVERLAPPEDWINDOW | WS_MAXIMIZE)) | WS_POPUP);
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE,
                      before.exStyle & ~(WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME | WS_EX_STATICEDGE));
    CoverMonitor(hwnd, monitor);
}

} // namespace

int IsFullScreen()
{
    return before.active;
}

void ToggleFullScreen(HWND hwnd)
{
    if (displayMode == DISPLAY_DIRECTDRAW) {
        return; // its display is the whole screen already
    }
    if (before.active) {
        LeaveFullScreen(hwnd);
    } else {
        EnterFullScreen(hwnd);
    }
}

void LeaveFullScreen(HWND hwnd)
{
    if (!before.active) {
        return;
    }
    before.active = 0;
    SetWindowLongPtrW(hwnd, GWL_STYLE, before.style);
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, before.exStyle);
    SetMenu(hwnd, before.menu);
    before.menu = nullptr;
    SetWindowPlacement(hwnd, &before.placement);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

HMENU ViewerMenu(HWND hwnd)
{
    return before.active ? before.menu : GetMenu(hwnd);
}

void HandleDpiChanged(HWND hwnd, const RECT* suggested)
{
    if (displayMode == DISPLAY_DIRECTDRAW || suggested == nullptr) {
        return;
    }
    if (before.active) {
        CoverMonitor(hwnd, MonitorFromRect(suggested, MONITOR_DEFAULTTONEAREST));
        return;
    }
    SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void ForgetFullScreen()
{
    if (before.active && before.menu != nullptr) {
        DestroyMenu(before.menu); // off the window, so the window's end did not free it
    }
    before = WindowBeforeFullScreen{};
}

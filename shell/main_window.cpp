// The main window's procedure, which turns keys, drags and menu commands into view and render
// changes between frames, shows the FPS title once a second and the About box, and the hint of
// an empty window. Keys and commands it does not know, the wheel and dropped files go to
// viewer_extras.cpp.
#include "shell/app.h"

#include "backends/point_cloud_logic.h"
#include "geometry/framing.h"
#include "scene/model_texture.h"
#include "scene/scene.h"
#include "shell/resources/resource_ids.h"

#include <cstring>
#include <cwchar>
#include <string>

namespace {

constexpr UINT_PTR FPS_TIMER_ID = 1;
constexpr UINT FPS_TIMER_PERIOD_MS = 1000;
constexpr float ARROW_STEP = 5.0f;      // world units per arrow key press
constexpr double EYE_PIXELS_PER_UNIT = 3.0; // right drag: 3 pixels up bring the eye 1 unit nearer
constexpr size_t ABOUT_TEXT_SIZE = 1024;    // bytes, terminator included
constexpr int PRODUCT_TITLE_SIZE = 256;

// Drag state. The start point is shared by both buttons: a press of the other button moves it,
// so a running drag then jumps as if the mouse had returned to where its own press was.
int leftDragging = 0;
int rightDragging = 0;
int dragStartX = 0;
int dragStartY = 0;
float dragStartRotX = 0.0f;
float dragStartRotY = 0.0f;
int dragStartViewZ = 0;

// Pan drag: the middle button, or the left one pressed with Shift (touchpads); its own start
// point. panButton is the button-up message that ends it, 0 while no pan runs.
UINT panButton = 0;
int panStartX = 0;
int panStartY = 0;
float panStartViewX = 0.0f;
float panStartViewY = 0.0f;
float panWorldPerPixel = 0.0f;

// Not while a model loads: the title shows the load's progress then.
void ShowFpsTitle(HWND hwnd)
{
    if (ModelLoadRunning()) {
        viewerHost.frameCounter = 0;
        return;
    }
    wchar_t fps[80];
    if (modelLoaded != 0 && SceneIsPointCloud()) { // drawn: in front of the near plane and on the frame
        std::swprintf(fps, sizeof fps / sizeof fps[0], L"  FPS: %2d  Points: %d / %d  ", viewerHost.frameCounter,
                      static_cast<int>(pointCloudDrawn), static_cast<int>(vertexCount));
    } else {
        std::swprintf(fps, sizeof fps / sizeof fps[0], L"  FPS: %2d  ", viewerHost.frameCounter);
    }
    wchar_t title[PRODUCT_TITLE_SIZE];
    if (LoadStringW(appInstance, IDS_PRODUCT_TITLE, title, PRODUCT_TITLE_SIZE) <= 0) {
        title[0] = L'\0';
    }
    SetWindowTextW(hwnd, (std::wstring(title) + fps).c_str());
    viewerHost.frameCounter = 0;
}

// Returns 1 when the key is one of the viewer's, 0 to let the default procedure have it.
int HandleKey(HWND hwnd, WPARAM key)
{
    switch (key) {
    case VK_ESCAPE:
        if (CancelModelLoad(hwnd)) { // a load running is cancelled first
            return 1;
        }
        if (IsFullScreen()) {
            LeaveFullScreen(hwnd); // the next Esc quits
            return 1;
        }
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
        return 1;
    case VK_SPACE:
        renderMethod = static_cast<RenderMethod>(renderMethod + 1 >= RENDER_METHOD_COUNT ? 0 : renderMethod + 1);
        return 1;
    case VK_LEFT:
        viewX -= ARROW_STEP;
        return 1;
    case VK_RIGHT:
        viewX += ARROW_STEP;
        return 1;
    case VK_UP:
        viewY += ARROW_STEP;
        return 1;
    case VK_DOWN:
        viewY -= ARROW_STEP;
        return 1;
    default:
        if (key >= '0' && key <= '6') {
            renderMethod = static_cast<RenderMethod>(key - '0');
            return 1;
        }
        return HandleExtraKey(hwnd, key);
    }
}

// Returns 1 for the menu commands, 0 for anything else.
int HandleCommand(HWND hwnd, WORD command)
{
    switch (command) {
    case IDM_FILE_OPEN_ASE:
        OpenModel(hwnd); // the model is shown once its load ends
        return 1;
    case IDM_FILE_EXIT:
        PostQuitMessage(0);
        return 1;
    case IDM_HELP_ABOUT:
        ShowAboutBox(hwnd);
        return 1;
    case IDM_RENDER_FOG:
        fogEnabled = fogEnabled == 1 ? 0 : 1;
        CheckMenuItem(ViewerMenu(hwnd), IDM_RENDER_FOG, fogEnabled ? MF_CHECKED : MF_UNCHECKED);
        return 1;
    case IDM_RENDER_MODEL_TEXTURE:
        ToggleModelTexture(hwnd);
        return 1;
    case IDM_VIEW_FULL_SCREEN:
        ToggleFullScreen(hwnd);
        return 1;
    default:
        return HandleViewSettingCommand(hwnd, command) || HandleExtraCommand(hwnd, command);
    }
}

int Dragging()
{
    return leftDragging == 1 || rightDragging == 1 || panButton != 0;
}

void StartPan(HWND hwnd, UINT endingMessage, int x, int y)
{
    panButton = endingMessage;
    SetCapture(hwnd);
    panStartX = x;
    panStartY = y;
    panStartViewX = viewX;
    panStartViewY = viewY;
    RECT client{};
    GetClientRect(hwnd, &client);
    panWorldPerPixel = PanWorldPerPixel(client.bottom); // at the model's depth as the drag starts
}

void HandleMouse(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const int x = static_cast<short>(LOWORD(lParam)); // signed: negative outside while captured
    const int y = static_cast<short>(HIWORD(lParam));
    switch (message) {
    case WM_MBUTTONDOWN:
        if (panButton == 0) {
            StartPan(hwnd, WM_MBUTTONUP, x, y);
        }
        break;
    case WM_LBUTTONDOWN:
        if ((wParam & MK_SHIFT) != 0 && panButton == 0) {
            StartPan(hwnd, WM_LBUTTONUP, x, y);
            break;
        }
        leftDragging = 1;
        SetCapture(hwnd);
        dragStartX = x;
        dragStartY = y;
        dragStartRotX = rotX;
        dragStartRotY = rotY;
        break;
    case WM_RBUTTONDOWN:
        rightDragging = 1;
        SetCapture(hwnd);
        dragStartX = x;
        dragStartY = y;
        dragStartViewZ = static_cast<int>(viewZ); // truncated: the next right drag starts whole
        break;
    // A button's release keeps the capture while another drag goes on.
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
    case WM_RBUTTONUP:
        if (message == panButton) {
            panButton = 0;
        } else if (message == WM_LBUTTONUP) {
            leftDragging = 0;
        } else if (message == WM_RBUTTONUP) {
            rightDragging = 0;
        }
        if (!Dragging()) {
            ReleaseCapture();
        }
        break;
    case WM_MOUSEMOVE:
        if (leftDragging == 1) {
            rotY = static_cast<float>(x - dragStartX) + dragStartRotY; // one degree per pixel
            rotX = static_cast<float>(y - dragStartY) + dragStartRotX;
        }
        if (rightDragging == 1) {
            viewZ = static_cast<float>(dragStartViewZ - (y - dragStartY) / EYE_PIXELS_PER_UNIT);
        }
        if (panButton != 0) {
            PanEye(panStartViewX, panStartViewY, x - panStartX, y - panStartY, panWorldPerPixel);
        }
        break;
    default:
        break;
    }
}

void HandleResize(HWND hwnd, LPARAM lParam)
{
    CurrentBackend().resize(&viewerHost, LOWORD(lParam), HIWORD(lParam));
    if (!modelLoaded) {
        InvalidateRect(hwnd, nullptr, TRUE); // the hint stays centred, whatever the class redraws
    }
}

} // namespace

void ShowAboutBox(HWND hwnd)
{
    char text[ABOUT_TEXT_SIZE] = "";
    AppendBounded(text, sizeof text, "Korvex 3D\n\nA model viewer with its own software 3D engine, version " KORVEX_VERSION ".\n\n");
    const DisplayBackend& backend = CurrentBackend();
    AppendBounded(text, sizeof text, "Mode: ");
    AppendBounded(text, sizeof text, backend.aboutMode);
    AppendBounded(text, sizeof text, "\n\n");
    if (backend.appendAbout != nullptr) {
        backend.appendAbout(text, sizeof text); // OpenGL's extension list is cut at the buffer's end
    }
    ShowMessageBox(hwnd, text, "About", MB_ICONINFORMATION);
}

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (HandleModelLoadMessage(hwnd, message, wParam)) {
        return 0;
    }
    switch (message) {
    case WM_CREATE:
        SetTimer(hwnd, FPS_TIMER_ID, FPS_TIMER_PERIOD_MS, nullptr);
        return 0;
    case WM_DESTROY:
        KillTimer(hwnd, FPS_TIMER_ID);
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        HandleResize(hwnd, lParam);
        break;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        if (!modelLoaded && dc != nullptr) {
            DrawEmptyWindowHint(hwnd, dc);
        }
        EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_CLOSE:
        PostQuitMessage(0); // the window is destroyed after the mode's shutdown
        return 0;
    case WM_KEYDOWN:
        if (HandleKey(hwnd, wParam)) {
            return 0;
        }
        break;
    case WM_COMMAND:
        if (HandleCommand(hwnd, LOWORD(wParam))) {
            return 0;
        }
        break;
    case WM_TIMER:
        ShowFpsTitle(hwnd);
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the mouse (Alt+Tab, a box, a release): no drag can go on, as its
        // button-up would go elsewhere.
        if (reinterpret_cast<HWND>(lParam) != hwnd) {
            leftDragging = 0;
            rightDragging = 0;
            panButton = 0;
        }
        return 0;
    case WM_DPICHANGED:
        HandleDpiChanged(hwnd, reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_MOUSEWHEEL:
        HandleMouseWheel(wParam);
        return 0;
    case WM_DROPFILES:
        HandleDroppedFiles(hwnd, reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        HandleMouse(hwnd, message, wParam, lParam);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

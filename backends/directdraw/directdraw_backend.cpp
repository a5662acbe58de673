// The DirectDraw back end: takes the display exclusively and switches it to 800 x 600 x 16; the
// frames themselves are the software path's (backends/software/display_gdi.cpp), which also calls
// ReleaseDirectDraw when it releases its own objects.
#include "backends/directdraw/directdraw_backend.h"

#include "backends/software/display_gdi.h"
#include "scene/scene.h"
#include "shell/app.h"

IDirectDraw4* directDraw = nullptr;

namespace {

constexpr DWORD COOPERATIVE_LEVEL = DDSCL_FULLSCREEN | DDSCL_NOWINDOWCHANGES | DDSCL_EXCLUSIVE; // 0x15
static_assert(COOPERATIVE_LEVEL == 0x15, "full-screen, exclusive, no window changes");
constexpr DWORD DISPLAY_WIDTH = 800;
constexpr DWORD DISPLAY_HEIGHT = 600;
constexpr DWORD DISPLAY_BITS = 16;

HRESULT ShowDirectDrawError(const char* text, HRESULT result)
{
    MessageBoxA(nullptr, text, "DirectDraw Error", MB_OK | MB_TOPMOST);
    return result;
}

} // namespace

HRESULT SetupDirectDraw(HWND window)
{
    IDirectDraw* created = nullptr;
    HRESULT result = DirectDrawCreate(nullptr, &created, nullptr);
    if (result != DD_OK) {
        // A success code other than DD_OK may still have handed out an object.
        if (created != nullptr) {
            created->Release();
        }
        return ShowDirectDrawError("Create DirectDraw Failed!", result);
    }
    IDirectDraw4* queried = nullptr;
    result = created->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&queried));
    if (result != S_OK) {
        if (SUCCEEDED(result) && queried != nullptr) {
            queried->Release();
        }
        created->Release();
        return ShowDirectDrawError("Query IDirectDraw4 Failed!", result);
    }
    directDraw = queried;
    created->Release();

    result = directDraw->SetCooperativeLevel(window, COOPERATIVE_LEVEL);
    if (result != DD_OK) {
        return ShowDirectDrawError("Set Cooperative Level Failed!", result);
    }
    result = directDraw->SetDisplayMode(DISPLAY_WIDTH, DISPLAY_HEIGHT, DISPLAY_BITS, 0, 0);
    if (result != DD_OK) {
        return ShowDirectDrawError("Set display Mode Failed!", result);
    }
    return DD_OK;
}

void ReleaseDirectDraw()
{
    if (directDraw != nullptr) {
        directDraw->Release();
        directDraw = nullptr;
    }
}

int InitDirectDrawMode(HINSTANCE hInstance, int nCmdShow)
{
    if (!RegisterMainWindowClass(hInstance)) {
        return 0;
    }
    if (!CreateMainWindow("Korvex3D(DirectDraw)", hInstance, nCmdShow)) {
        return 0;
    }
    if (SetupDirectDraw(mainWindow) != DD_OK) {
        ReleaseDirectDraw();
        return 0;
    }
    if (!SetupSoftwareDisplay(mainWindow)) {
        MessageBoxA(mainWindow, "Cannot create the frame buffer", "Error", MB_OK);
        ReleaseDirectDraw();
        return 0;
    }
    // This mode reads no texture: the textured methods draw with the texture absent.
    InitScene();
    return 1;
}

int ShutdownDirectDrawMode(HWND hwnd)
{
    ReleaseSoftwareDisplay(hwnd);
    return 1;
}
